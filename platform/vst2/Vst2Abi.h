/*
 * Fixes the memory layout and numbers that both sides of the plug-in boundary share. The host
 * calls through the function pointers in AEffect, and the plug-in calls back through an
 * audioMasterCallback. Both directions pass an opcode with index, value, ptr and opt, whose
 * meaning depends on that opcode; larger records such as VstEvents travel by pointer. Reordering
 * fields or renumbering enumerators would break the exchange with existing hosts.
 */
#pragma once
// The VST 2.4 binary interface between a host and a plug-in library, written from its public
// description: records, opcodes and constants that cross the library boundary. Every record's
// layout is fixed by the hosts that already exist, so each size is checked below.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vst2 {

using VstInt32 = int32_t;
using VstIntPtr = intptr_t;

// The function types take an AEffect pointer and AEffect holds such functions, so the name has to
// be known first.
struct AEffect;

using audioMasterCallback = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                          void* ptr, float opt);
using AEffectDispatcherProc = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                            void* ptr, float opt);
using AEffectProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames);
using AEffectProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs,
                                          VstInt32 sampleFrames);
using AEffectSetParameterProc = void (*)(AEffect* effect, VstInt32 index, float parameter);
using AEffectGetParameterProc = float (*)(AEffect* effect, VstInt32 index);

// Four-character codes with the first character in the most significant byte.
constexpr VstInt32 fourCharCode(const char (&s)[5])
{
    // Going through unsigned char keeps a character of 0x80 or above from sign-extending over its
    // neighbours, and shifting as uint32_t avoids signed overflow in the top byte.
    return static_cast<VstInt32>((static_cast<uint32_t>(static_cast<unsigned char>(s[0])) << 24) |
                                 (static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 16) |
                                 (static_cast<uint32_t>(static_cast<unsigned char>(s[2])) << 8) |
                                 static_cast<uint32_t>(static_cast<unsigned char>(s[3])));
}

// The characters are 56, 73, 74 and 50 in hex, which makes 0x56737450.
inline constexpr VstInt32 kEffectMagic = fourCharCode("VstP");

struct AEffect {
    VstInt32 magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;  // the older accumulating callback
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;
    // Eight-byte alignment leaves a four-byte gap after flags, so this starts at 64; there is
    // another such gap after magic.
    VstIntPtr resvd1;
    VstIntPtr resvd2;
    VstInt32 initialDelay;
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    // For the plug-in's use: AudioEffect keeps its own address here, and fromAeffect reads it back
    // on calls from the host.
    void* object;
    void* user;
    VstInt32 uniqueID;
    VstInt32 version;
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    // Fills the record from byte 136 to its full 192.
    char future[56];
};

// The bits combine in AEffect::flags: an editor, replacing processing and a synth give 1 + 16 +
// 256 = 273.
enum VstAEffectFlags : VstInt32 {
    effFlagsHasEditor = 1 << 0,
    effFlagsHasClip = 1 << 1,
    effFlagsHasVu = 1 << 2,
    effFlagsCanMono = 1 << 3,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Host -> plug-in.
enum AEffectOpcodes : VstInt32 {
    // An opcode listed without a case in either dispatcher, such as effGetTailSize, gets the
    // answer 0.
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effGetVu = 9,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effIdentify = 22,
    effGetChunk = 23,
    effSetChunk = 24,
    // AudioEffect::dispatcher has cases only up to effSetChunk; from here on they are in
    // AudioEffectX.
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetProgramNameIndexed = 29,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effSetSpeakerArrangement = 42,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effSetViewPosition = 55,
    effGetParameterProperties = 56,
    effGetVstVersion = 58,
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,
    effGetMidiProgramName = 62,
    effGetCurrentMidiProgram = 63,
    effGetMidiProgramCategory = 64,
    effHasMidiProgramsChanged = 65,
    effGetMidiKeyName = 66,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetProcessPrecision = 77,
};

// Plug-in -> host.
enum AudioMasterOpcodes : VstInt32 {
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterCanDo = 37,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

enum VstPlugCategory : VstInt32 {
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
};

inline constexpr VstInt32 kVstMidiType = 1;

// The general form of an event. Its first four fields match those of VstMidiEvent, so read type
// first and cast only when it is kVstMidiType.
struct VstEvent {
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    char data[16];
};

struct VstEvents {
    VstInt32 numEvents;
    VstIntPtr reserved;
    // With numEvents of 5, events[4] is valid although the type says 2. Loop to numEvents, and do
    // not copy the struct by value, which would keep only two pointers.
    VstEvent* events[2];  // numEvents entries in practice
};

struct VstMidiEvent {
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 noteLength;
    VstInt32 noteOffset;
    // Where char is signed, a status byte of 0x90 reads as -112, so convert to unsigned char
    // before comparing.
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// The Valid bits tell which fields of VstTimeInfo hold data, and they also form the request given
// to getTimeInfo: ppqPos and tempo are 512 + 1024 = 1536. A host may leave requested bits unset,
// so test flags before using a field.
enum VstTimeInfoFlags : VstInt32 {
    kVstTransportChanged = 1,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15,
};

struct VstTimeInfo {
    // Eight doubles, then six 32-bit integers: 64 + 24 = 88 bytes without padding.
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;
    VstInt32 smpteFrameRate;
    VstInt32 samplesToNextClock;
    VstInt32 flags;
};

enum VstPinPropertiesFlags : VstInt32 {
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2,
};

struct VstPinProperties {
    char label[64];
    VstInt32 flags;
    VstInt32 arrangementType;
    char shortLabel[8];
    char future[48];
};

// Top comes before left: a 600 by 400 editor at the origin is 0, 0, 400, 600. getRect hands the
// host a pointer to this record, so it has to outlive that call.
struct ERect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// String limits of the interface in characters; the host's buffer holds one byte more for the
// terminating zero.
inline constexpr int kVstMaxProgNameLen = 24;
// A nine-character text such as -12.50 dB loses its last letter.
inline constexpr int kVstMaxParamStrLen = 8;
inline constexpr int kVstMaxVendorStrLen = 64;
inline constexpr int kVstMaxProductStrLen = 64;
inline constexpr int kVstMaxEffectNameLen = 32;

inline constexpr VstInt32 kVstVersion = 2400;

// Writes at most maxChars characters of text and a terminating zero into a host buffer.
inline void copyHostString(char* dst, const char* src, size_t maxChars)
{
    if (!dst)
        return;
    const char* text = src ? src : "";
    // strnlen reads no further than maxChars, so src may lack a terminator within that length. dst
    // needs maxChars + 1 bytes, since the zero lands at dst[maxChars] when the text is cut.
    const size_t length = ::strnlen(text, maxChars);
    std::memcpy(dst, text, length);
    dst[length] = 0;
}

// With 4-byte pointers the sizes and offsets would differ, so such a build stops here.
static_assert(sizeof(void*) == 8, "the layout checks below are those of 64-bit hosts");
static_assert(sizeof(AEffect) == 192);
static_assert(sizeof(VstEvent) == 32);
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(sizeof(VstTimeInfo) == 88);
static_assert(sizeof(VstPinProperties) == 128);
static_assert(sizeof(ERect) == 8);
// A size check alone would miss two fields of equal width changing places.
static_assert(offsetof(AEffect, flags) == 56 && offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, uniqueID) == 112 && offsetof(AEffect, processReplacing) == 120);
// Four bytes of numEvents, four of padding and eight of reserved.
static_assert(offsetof(VstEvents, events) == 16);

} // namespace vst2
