#pragma once
// One parameter block per module kind. The engine fills the fields a call needs and hands the
// block to the module's setParams with a module code; every block starts with the common header.
#include <cstdint>

#include "LookupTable.h"

namespace morvox {

struct ModuleParams {
    int32_t voiceCount = 0;     // read by init and by the voice-count code
    int32_t blockLength = 0;    // read by init
    int32_t historyLength = 0;  // read by init
    int32_t voice = 0;          // read by the voice-state code and by per-voice codes
    int32_t voiceState = 0;     // VoiceSounding or VoiceIdle
    const SharedTables* tables = nullptr;
};

struct OscillatorParams : ModuleParams {
    float frequency = 0.0f;  // code 3: hertz, master tune and voice detune applied
    float width = 0.0f;      // code 3: 0..0.99
    int32_t sync = 0;        // code 3
    int32_t keyboardOff = 0; // codes 3 and 8: 1 in the free low range
    float fmAmount[4] = {};  // code 5
    float pwmAmount = 0.0f;  // code 6
    float driftRate = 0.0f;  // code 9
    float driftAmount = 0.0f;
};

struct FilterParams : ModuleParams {
    float cutoff = 0.0f;     // code 0: hertz, master tune and voice detune applied
    float resonance = 0.0f;
    int32_t type = 0;
    uint32_t aux = 0;
    float notchRatio = 0.0f;
    float audioAmount[5] = {};  // code 1
    float fmAmount[3] = {};     // code 2
    float driftRate = 0.0f;     // code 11
    float driftAmount = 0.0f;
};

struct EnvelopeParams : ModuleParams {
    float attack = 0.0f;   // code 54: milliseconds
    float decay = 0.0f;
    float release = 0.0f;
    float sustain = 0.0f;  // 0..1
};

struct AmplifierParams : ModuleParams {
    float audio1Amount = 0.0f;  // code 102
    float audio2Amount = 0.0f;
    float linearAmAmount = 0.0f;
    float expAmAmount = 0.0f;
    int32_t linearResponse = 0;
    int32_t expResponse = 0;
};

struct VoltageProcessorParams : ModuleParams {
    int32_t channel = 0;
    float gain = 0.0f;      // code 119
    int32_t invert = 0;
    int32_t decibel = 0;
    float depth = 0.0f;     // code 120
    int32_t link = 0;       // code 121
    float lagTime = 0.0f;   // code 128
};

struct NoiseParams : ModuleParams {
    float colour = 0.0f;  // code 39
    float level = 0.0f;
};

struct LfoParams : ModuleParams {
    float rate = 0.0f;       // code 1: hertz while tempoSync is 0
    float symmetry = 0.0f;   // fraction of the cycle in which the triangle rises
    float delay = 0.0f;      // fade-in delay, milliseconds
    float smoothing = 0.0f;  // fade-in time parameter
    float amount[3] = {};    // the message's three amounts; the AM amount is amount[Lfo::kAmAmountSlot]
    int32_t tempoSync = 0;
    float tempo = 0.0f;      // beats per minute
    int32_t division = 0;    // positive: cycles per beat; negative: beats per cycle
};

struct EnvelopeFollowerParams : ModuleParams {
    float time = 0.0f;       // code 39: lag time in units of 10 ms
    float threshold = 0.0f;  // decibels; carried, not used
};

struct RingModulatorParams : ModuleParams {
    float amount1 = 0.0f;  // code 34
    float amount2 = 0.0f;
    int32_t oversampling = 0;
};

struct SampleAndHoldParams : ModuleParams {
    float rate = 0.0f;       // code 55: own clock in hertz (two samples per cycle) while tempoSync is 0
    float level = 0.0f;      // output gain
    float outputLag = 0.0f;  // lag time in units of 10 ms
    int32_t tempoSync = 0;
    float tempo = 0.0f;      // beats per minute
    int32_t division = 0;    // positive: samples per beat; negative: beats per sample
};

struct SwitchParams : ModuleParams {};

struct TrackingParams : ModuleParams {
    float inputAmount = 0.0f;  // code 39: scale of the input's offset of the playhead
    float smoothing = 0.0f;    // output lag time in units of 10 ms; 0 = none
    float rate = 0.0f;         // playhead cycles per second while tempoSync is 0
    int32_t tempoSync = 0;
    float tempo = 0.0f;        // beats per minute
    int32_t division = 0;      // positive: cycles per beat; negative: beats per cycle
};

struct SequencerParams : ModuleParams {
    int32_t stepIndex = 0;   // codes 21, 22
    float stepValue = 0.0f;  // code 21
    int32_t applying = 0;    // code 21
    float rate = 0.0f;       // code 23
    float clockFm = 0.0f;
    float pwm = 0.0f;
    float width = 0.0f;
    int32_t sixteenSteps = 0;
    int32_t randomOrder = 0;
    int32_t onOffMode = 0;
    int32_t skipMode = 0;
    int32_t tempoSync = 0;
    float tempo = 0.0f;
    int32_t division = 0;
    int32_t advanceButton = 0;  // code 16
    int32_t busPosition = 0;    // code 22
};

// The delay's block, in the order the message fills it.
struct DelayParams {
    float timeLeft = 0.0f;
    int32_t divisionLeft = 0;
    float feedbackLeft = 0.0f;
    int32_t divisionRight = 0;
    float timeRight = 0.0f;
    float feedbackRight = 0.0f;
    int32_t reserved1 = 0;
    int32_t reserved2 = 0;
    int32_t tempoSync = 0;
    float tempo = 0.0f;
    float wet = 0.0f;
};

// The chorus's block (code 25); the rate and block length reach it through init.
struct ChorusParams {
    float offset = 0.0f;            // kept, not used by the chorus
    float lfoRate = 0.0f;           // hertz
    float depth = 0.0f;             // 0..1
    float slowLfoRate = 0.02f;      // hertz
    float offsetScale = 0.25f;
    float modulationTime = 20.0f;   // milliseconds
    float wet = 0.0f;
};

struct ReverbParams : ModuleParams {
    float amountLeft = 0.0f;  // code 2
    float amountRight = 0.0f;
    int32_t mode = 0;
};

} // namespace morvox
