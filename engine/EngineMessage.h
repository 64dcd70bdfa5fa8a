#pragma once
// The flat message record through which the plug-in core drives the engine, and its codes.
// Every code reads only its own fields; a field keeps whatever an earlier message left there.
#include <cstdint>

namespace morvox {

struct EngineMessage {
    float sampleRate = 0.0f;
    int32_t channelCount = 0;
    int32_t flag = 0;
    int32_t note = 0;
    int32_t velocity = 0;
    float attack = 0.0f;
    float decay = 0.0f;
    float release = 0.0f;
    float sustain = 0.0f;
    int32_t oscillator = 0;
    int32_t rangeMode = 0;
    float width = 0.0f;
    float tune = 0.0f;
    float coarse = 0.0f;
    int32_t sync = 0;
    int32_t voiceCount = 0;
    int32_t keyboardMode = 0;
    int32_t legato = 0;
    int32_t randomOrder = 0;
    int32_t portamentoOn = 0;
    float portamentoTime = 0.0f;
    int32_t filterType = 0;
    float resonance = 0.0f;
    float notchRatio = 0.0f;
    float cutoff = 0.0f;
    uint32_t filterAux = 0;  // a 32-bit word handed to the filter unchanged
    float bendRange = 0.0f;
    float pitchBend = 0.0f;
    float modWheel = 0.0f;
    float pressure = 0.0f;
    int32_t channel = 0;
    float level = 0.0f;
    int32_t option = 0;
    float amount1 = 0.0f;
    float amount2 = 0.0f;
    float amount3 = 0.0f;
    float amount4 = 0.0f;
    float amount5 = 0.0f;
    float delayTimeLeft = 0.0f;
    float delayTimeRight = 0.0f;
    float feedbackLeft = 0.0f;
    float feedbackRight = 0.0f;
    int32_t tempoSync = 0;
    float tempo = 0.0f;
    int32_t division1 = 0;
    int32_t division2 = 0;
    float dryWet = 0.0f;
    float chorusOffset = 0.0f;
    float chorusDepth = 0.0f;
    float chorusRate = 0.0f;
    float rate = 0.0f;
    float symmetry = 0.0f;
    float delay = 0.0f;
    float smoothing = 0.0f;
    int32_t step = 0;
    float stepValue = 0.0f;
    int32_t position = 0;
};

static_assert(sizeof(EngineMessage) == 57 * 4, "EngineMessage is a flat record of 32-bit fields");

enum EngineMessageCode : int32_t {
    MsgNote = 0,
    MsgEnvelopeAdsr = 1,
    MsgEnvelopeAr = 2,
    MsgOscillatorTune = 3,
    MsgOscillatorMod = 4,
    MsgFilterTune = 5,
    MsgFilterAudioAmounts = 6,
    MsgFilterModAmounts = 7,
    MsgProcessorGain = 9,
    MsgProcessorAmDepth = 16,
    MsgProcessorLink = 17,
    MsgAmplifier = 18,
    MsgKeyboardMode = 19,
    MsgSampleRate = 20,
    MsgPortamento = 21,
    MsgBendRange = 22,
    MsgPitchBend = 23,
    MsgModWheel = 24,
    MsgAftertouch = 25,
    MsgNoise = 32,
    MsgDelay = 33,
    MsgChorus = 34,
    MsgLfo = 35,
    MsgSequencerStep = 36,
    MsgSequencerClock = 37,
    MsgSequencerAdvance = 38,
    MsgSequencerReset = 39,
    MsgSequencerRun = 40,
    MsgSequencerBusSwitch = 41,
    MsgVoiceCount = 48,
    MsgA440 = 49,
    MsgHold = 50,
    MsgEnvelopeFollower = 51,
    MsgSampleAndHold = 52,
    MsgRingModulator = 53,
    MsgVoiceSpread = 54,
    MsgDrift = 55,
    MsgMaster = 56,
    MsgMixer = 57,
    MsgGateAllOn = 64,
    MsgGateAllOff = 65,
    MsgTracking = 66,
    MsgProcessorLag = 67,
    MsgVibratoDepth = 68,
    MsgExternalInputGain = 69,
    MsgReverb = 70,
    MsgPortamentoDefault = 71,
};

inline constexpr int kEngineMessageCodeCount = 47;
// One past the highest code.
inline constexpr int32_t kMessageCodeLimit = MsgPortamentoDefault + 1;

// True for the 47 codes the engine acts on; every other code is ignored.
constexpr bool isEngineMessageCode(int32_t code)
{
    return (code >= 0 && code <= 7) || code == 9 || (code >= 16 && code <= 25) ||
           (code >= 32 && code <= 41) || (code >= 48 && code <= 57) || (code >= 64 && code <= 71);
}

// Typed views of the record for the codes that reuse its generic fields: each binds to one
// record and names what the fields mean for that code, so that a sender writes
// `AmplifierMessage(m).linearAm = 1.0f` and the engine reads the same name.
struct OscillatorModMessage {  // MsgOscillatorMod
    explicit OscillatorModMessage(EngineMessage& m)
        : fm1(m.amount1), fm2(m.amount2), fm3(m.amount3), fm4(m.amount4), pwm(m.amount5) {}
    float& fm1;
    float& fm2;
    float& fm3;
    float& fm4;
    float& pwm;
};

struct FilterAudioAmountsMessage {  // MsgFilterAudioAmounts
    explicit FilterAudioAmountsMessage(EngineMessage& m)
        : audio1(m.amount1), audio2(m.amount2), audio3(m.amount3), audio4(m.amount4), audio5(m.amount5) {}
    float& audio1;
    float& audio2;
    float& audio3;
    float& audio4;
    float& audio5;
};

struct FilterModAmountsMessage {  // MsgFilterModAmounts
    explicit FilterModAmountsMessage(EngineMessage& m) : fm1(m.amount1), fm2(m.amount2), fm3(m.amount3) {}
    float& fm1;
    float& fm2;
    float& fm3;
};

struct AmplifierMessage {  // MsgAmplifier
    explicit AmplifierMessage(EngineMessage& m)
        : audio1(m.amount1), audio2(m.amount2), linearAm(m.amount3), exponentialAm(m.amount4),
          linearResponse(m.flag), exponentialResponse(m.option) {}
    float& audio1;
    float& audio2;
    float& linearAm;
    float& exponentialAm;
    int32_t& linearResponse;
    int32_t& exponentialResponse;
};

struct NoiseMessage {  // MsgNoise
    explicit NoiseMessage(EngineMessage& m) : colour(m.amount1), level(m.amount2) {}
    float& colour;
    float& level;
};

struct RingModulatorMessage {  // MsgRingModulator
    explicit RingModulatorMessage(EngineMessage& m) : audio1(m.amount1), audio2(m.amount2), oversampling(m.flag) {}
    float& audio1;
    float& audio2;
    int32_t& oversampling;
};

struct SequencerClockMessage {  // MsgSequencerClock
    explicit SequencerClockMessage(EngineMessage& m)
        : clockFm(m.amount1), pwm(m.amount2), sixteenSteps(m.flag), onOffMode(m.option), skipMode(m.position) {}
    float& clockFm;
    float& pwm;
    int32_t& sixteenSteps;
    int32_t& onOffMode;
    int32_t& skipMode;
};

struct MixerMessage {  // MsgMixer
    explicit MixerMessage(EngineMessage& m) : audio1(m.amount1), audio2(m.amount2), pan(m.amount3) {}
    float& audio1;
    float& audio2;
    float& pan;
};

struct ReverbMessage {  // MsgReverb
    explicit ReverbMessage(EngineMessage& m) : left(m.amount1), right(m.amount2), program(m.flag) {}
    float& left;
    float& right;
    int32_t& program;
};

// MsgNote's flag value for a note-on; any other value is a note-off.
inline constexpr int32_t kNoteOnFlag = 3;

} // namespace morvox
