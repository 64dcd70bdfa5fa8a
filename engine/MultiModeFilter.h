#pragma once
// Multi-mode voltage-controlled filter, one per voice.
//
// Types (code 0, per voice and block):
//   5  high-pass 12 dB/oct, 6 low-pass 12 dB/oct, 7 band-pass, 10 notch (zeros at notch ratio x
//      cutoff): second-order analog prototypes through the bilinear transform, the cutoff
//      prewarped with tan. Coefficients glide toward their targets with a 0.3 ms one-pole.
//   12 four-pole low-pass ladder: w^4 / ((s + w)^4 + k w^4), the same transform, feedback k in
//      0..4 (self-oscillating at 4), output gain 2, so the gain at 0 Hz is 2 / (1 + k). A level
//      tracker lowers k when the output grows past 1 and resets the loop at 5.
// Any other type code is treated as 6.
//
// Units: cutoff in hertz (master tune and voice detune applied by the engine), clamped to
// 30 Hz .. 0.45 x rate (ladder: (4 - k / 16) / 4 of that). FM inputs are exponential: the
// cutoff is multiplied by 512^sum, so a sum of 1 is nine octaves. The five audio inputs are mixed
// with their amounts, clamped to +-5 and run through a 10-sample line: the output lags the input
// mix by 10 samples. A slow logistic-map drift wanders the cutoff.
// Rate: audio. Recursions run in double precision; tan and 512^x come from 8192-entry tables.
#include <cstdint>

#include "Module.h"
#include "VoiceLanes.h"

namespace morvox {

class MultiModeFilter : public ModuleBase<1, 8> {
public:
    enum Type : int32_t { TypeHighPass = 5, TypeLowPass = 6, TypeBandPass = 7, TypeNotch = 10, TypeLadder = 12 };
    enum Code : int {
        CodeTune = 0,          // voice, cutoff, resonance, type, aux, notch ratio
        CodeAudioAmounts = 1,  // audioAmount[0..4]
        CodeFmAmounts = 2,     // fmAmount[0..2]
        CodeVoiceState = 4,
        CodeVoiceCount = 6,
        CodeDrift = 11,        // driftRate, driftAmount
    };
    static constexpr int kSizeTag = 3;
    enum Port { PortOut = 0 };
    enum InputPort { PortFm1 = 0, PortFm2 = 1, PortFm3 = 2, PortAudio1 = 3, PortAudio2 = 4, PortAudio3 = 5, PortAudio4 = 6, PortAudio5 = 7 };
    static constexpr int kInputDelay = 10;  // samples between the input mix and the filter
    static constexpr int kFmInputs = 3;     // ports 0..2
    static constexpr int kAudioInputs = 5;  // ports 3..7
    static constexpr float kCutoffFloor = 30.0f;
    static constexpr float kCeilingRatio = 0.45f;  // of the sample rate

    MultiModeFilter();
    ~MultiModeFilter() override { freeBuffers(); }

    // The size tag is not needed: the filter always takes its sizes from the block.
    int init(ModuleParams& params, int sizeTag, int rate) override;
    void setSampleRate(float rate) override;

    // Read-only views for tests.
    float cutoffInUse(int voice) const { return voices_[slot(voice)].cutoffInUse; }
    float feedback(int voice) const { return voices_[slot(voice)].resApplied; }
    float kickCounter(int voice) const { return voices_[slot(voice)].kickCounter; }
    float level(int voice) const { return voices_[slot(voice)].level; }
    int32_t type(int voice) const { return voices_[slot(voice)].type; }
    float sampleRate() const { return rate_; }

protected:
    int initModule(ModuleParams& params) override;
    void freeModule() override;
    void onSampleRate() override;
    void applyParams(ModuleParams& params, int code) override;
    void processActive() override;
    void renderVoice(int voice) override;

private:
    enum Mode : int32_t { ModeLadder = 1, ModeBiquad = 2 };

    // The biquad's coefficients and states live in lanes_, in the voice's slot.
    // What every block reads comes first, within one cache line; the ladder's state after it.
    struct alignas(64) Voice {
        float resTarget;     // Q (biquads) or k (ladder) from code 0
        float resApplied;    // biquads: Q last used; ladder: smoothed k
        float notchRatio, notchApplied;
        uint32_t aux, auxApplied;  // stored word, used by no type
        int32_t type, typeApplied;
        int32_t mode, modeApplied;
        float cutoffCurrent;  // drifted and smoothed once per block
        float cutoffInput;    // from code 0
        float cutoffInUse;    // after FM, clamping and per-sample smoothing
        int32_t previousState;
        float level;          // ladder output level tracker
        float resScale;       // ladder resonance limiter
        float limiterGain;
        float kickCounter;    // blocks of self-oscillation kick left
        float kickPeriod;     // seconds: one cutoff period at the last kick request
        double x1, x2, x3, x4, y1, y2, y3, y4;  // the ladder's input and output histories
        double num[5];       // ladder numerator b0..b4
        double den[5];       // ladder denominator d0..d4 (k-independent part)
    };

    static int slot(int voice) { return voice < 0 ? 0 : (voice >= kMaxVoices ? kMaxVoices - 1 : voice); }
    void updateRateFields();
    void applyTune(const FilterParams& p);
    void mixAudioInputs(int voice, float* line);
    void gatherFm(int voice);
    void advanceDrift(Voice& s);
    void renderBiquad(int voice, Voice& s, const float* in, float* out);
    void startBiquad(int voice, Voice& s);
    bool moveConstantBiquad(Voice& s);
    double glideFor(int voice) const;
    double prepareConstantBiquad(int voice, Voice& s);
    void finishBiquad(int voice, double x1, double x2, double y1, double y2);
    void setBiquadTargets(int voice, const double* c);
    void queueBiquad(int voice, Voice& s, const float* in, float* out);
    void runQueuedBiquads();
    void renderLadder(Voice& s, float* in, float* out);
    void queueLadder(Voice& s, const float* in, float* out);
    void runQueuedLadders();
    void biquadCoefficients(const Voice& s, float f, double* c) const;
    void ladderCoefficients(Voice& s, float f) const;
    float kickBlocks(float period) const;
    float expLookup(float x) const { return exp_.read(x); }
    float tanLookup(float x) const { return tan_.read(x); }

    Voice voices_[kMaxVoices]{};
    float samplesPerMs_ = 44.1f;
    float invRate_ = 1.0f / 44100.0f;
    float ceiling_ = 0.0f;
    float coefSmoothing_ = 0.0f;
    float cutoffSmoothing_ = 0.0f;
    float resSmoothing_ = 0.0f;
    float levelRelease_ = 0.0f;
    float resScaleSmoothing_ = 0.0f;
    float audioAmount_[kAudioInputs]{};
    float fmAmount_[kFmInputs]{};
    float* fmSum_ = nullptr;  // block samples, shared by the voices in turn
    bool fmBlockConstant_ = true;
    bool fmSumInUse_ = false;
    float* lines_ = nullptr;  // per voice: kInputDelay delayed samples, then the block
    int lineLength_ = 0;
    float driftRate_ = 2e-06f;
    float driftAmount_ = 1.0f;
    double driftX_ = 0.1;
    double driftR_ = 1.0;
    float driftState_ = 0.0f;
    TableReader exp_;
    TableReader tan_;
    // Every voice's biquad, in the slot of its voice number: kept in lanes from block to block,
    // the block-constant ones run there together, the others on the scalar path.
    bool batching_ = false;
    MixClampedKernel mixClamped_ = nullptr;  // the lanes' input mix, or null on the scalar path
    bool biquadQueued_ = false;      // some voice's biquad waits for the lanes this block
    bool queuedMoved_[kLaneSlots]{};  // whose targets must be computed anew
    int movedVoice_[kLaneSlots]{};
    float* laneZero_ = nullptr;  // input and output of lanes not queued
    float* laneSink_ = nullptr;
    BiquadLanes lanes_;
    BiquadTargetLanes targetLanes_;
    alignas(64) double movedTargets_[5][kLaneSlots];
    int queuedLadder_[kLaneSlots]{};
    LadderLanes ladderLanes_;
    LookupTable ownExp_;  // built only when the engine supplies no table
    LookupTable ownTan_;
};

} // namespace morvox
