#pragma once
// The program record: the instrument's whole sound state in one fixed binary layout, which is also
// the VST chunk, the unit preset files are read into and the unit the sound map copies and morphs.
// Host byte order, no padding, 5,276 bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ParamTable.h"

namespace morvox {

inline constexpr int kCurveCount = 4;
inline constexpr int kCurvePoints = 255;
inline constexpr int kParamSlotCount = 260;

struct ProgramRecord {
    float marker;                              // 1.0
    char tag[32];                              // version tag, NUL-terminated
    float slots[kParamSlotCount];              // ids 0..258 and 263, at their table offsets
    float curves[kCurveCount][kCurvePoints];   // the four drawn tracking curves
    char path[64];                             // "bank/sub-bank/preset", NUL-terminated
    char name[48];                             // program name, NUL-terminated
    float midiChannel;                         // ParamMidiChannel
    int32_t controlMapId;                      // selected MIDI control map
};

static_assert(sizeof(float) == 4 && sizeof(int32_t) == 4);
static_assert(offsetof(ProgramRecord, marker) == 0);
static_assert(offsetof(ProgramRecord, tag) == 4);
static_assert(offsetof(ProgramRecord, slots) == 36);
static_assert(offsetof(ProgramRecord, curves) == 1076);
static_assert(offsetof(ProgramRecord, curves) + 1 * sizeof(float[kCurvePoints]) == 2096);
static_assert(offsetof(ProgramRecord, curves) + 2 * sizeof(float[kCurvePoints]) == 3116);
static_assert(offsetof(ProgramRecord, curves) + 3 * sizeof(float[kCurvePoints]) == 4136);
static_assert(offsetof(ProgramRecord, path) == 5156);
static_assert(offsetof(ProgramRecord, name) == 5220);
static_assert(offsetof(ProgramRecord, midiChannel) == 5268);
static_assert(offsetof(ProgramRecord, controlMapId) == 5272);
static_assert(sizeof(ProgramRecord) == 5276);

inline constexpr char kProgramTag[] = "Morvox V2.0";
inline constexpr char kDefaultProgramName[] = "defaut";

// The stored float of an id, or null for ids that store nothing (curves, editor-only, negative).
inline float* paramSlot(ProgramRecord& record, int32_t id)
{
    const ParamInfo* info = paramInfo(id);
    if (info == nullptr || info->offset < 0)
        return nullptr;
    if (id == ParamMidiChannel)
        return &record.midiChannel;
    return &record.slots[(info->offset - offsetof(ProgramRecord, slots)) / sizeof(float)];
}

inline const float* paramSlot(const ProgramRecord& record, int32_t id)
{
    return paramSlot(const_cast<ProgramRecord&>(record), id);
}

// The stored float of an id; 0 for ids that store nothing.
inline float storedValue(const ProgramRecord& record, int32_t id)
{
    const float* slot = paramSlot(record, id);
    return slot != nullptr ? *slot : 0.0f;
}

// Writes the default program: name, marker, tag, every default of the table and zero curves.
// The selectors, the MIDI channel, the preset path, the control-map id and the bytes behind the
// tag's and name's NUL keep what the record held; callers complete them.
void initDefaultProgram(ProgramRecord& record);

// A value as an id's slot may store it: finite and in the range its kind gives (0..1; cables whole
// numbers -2..62; the voice menu 0..9; the MIDI channel a whole 0..16, any other value 0; the
// selectors 0 up to the largest the start-up place stores, 110); a value that is not a number
// becomes the id's default (0 for the ids the default program leaves unset). Every way a value
// comes in (the host's calls, a chunk, a preset file and so an imported bank) passes through
// here. Ids that store nothing keep any finite value.
float limitedValue(int32_t id, float value);
// The same for every slot of a record, and the curve points to -1..1 (not a number: 0).
void limitStoredValues(ProgramRecord& record);

// "bank/sub-bank/preset" into the path field, cut to 63 bytes so that it always ends with a NUL.
void buildPresetPath(ProgramRecord& record, std::string_view bank, std::string_view subBank,
                     std::string_view preset);

} // namespace morvox
