#pragma once
// ADSR / AR envelope generator; the engine holds two with the same code (the AR one has decay 0
// and sustain 1). One contour per voice from a gate input, read once per block with hysteresis
// (high above 0.4, low below 0.1).
//
// Each segment is a one-pole approach x += (target - x) * c toward a target beyond its end level
// (1.5 for the attack, sustain - 0.1 for the decay, -0.1 for the release), so it ends in finite
// time; c = 1 - exp(-1 / (samples per ms * time constant)). Computed per sample in double, stored
// as float. Times in milliseconds, output 0..1. The output is flagged block-constant, as the
// engine's consumers of envelope streams expect, although it changes every sample.
//
// The stage tells the engine whether a voice still sounds: StageFinished lets it go idle.
#include "Module.h"
#include "VoiceLanes.h"

namespace morvox {

enum EnvelopeStage : int32_t {
    StageAttack = 66,
    StageDecay = 67,
    StageSustain = 68,
    StageRelease = 70,
    StageFinished = 72,
    StageReset = 73,
};

class EnvelopeGenerator : public ModuleBase<1, 1> {
public:
    ~EnvelopeGenerator() override { freeBuffers(); }
    static constexpr int kSizeTag = 52;  // init takes its sizes from the block
    enum Code { CodeVoiceCount = 52, CodeResetVoice = 53, CodeParameters = 54, CodeRetrigger = 56 };

    enum Port { PortOut = 80 };
    enum InputPort { PortGate = 0 };
    EnvelopeGenerator()
        : ModuleBase(ModuleTraits{kSizeTag, CodeVoiceCount, -1}, {{OutputPort{PortOut, true, false}}}, {{PortGate}})
    {
    }

    // The voice's stage while the module is active, StageFinished otherwise.
    int32_t stage(int voice) const
    {
        if (!active_ || voice < 0 || voice >= kMaxVoices)
            return StageFinished;
        return stage_[static_cast<size_t>(voice)];
    }

    float attackCoefficient() const { return attackCoef_; }
    float decayCoefficient() const { return decayCoef_; }
    float sustainCoefficient() const { return sustainCoef_; }
    float releaseCoefficient() const { return releaseCoef_; }

protected:
    int initModule(ModuleParams& params) override;
    void freeModule() override;
    void onSampleRate() override;
    void applyParams(ModuleParams& params, int code) override;
    void processActive() override;
    void renderVoice(int voice) override;
    void onCleared() override;
    void onVoiceDropped(int voice) override;

private:
    void updateCoefficients();

    std::array<int32_t, kMaxVoices> stage_{};
    std::array<int32_t, kMaxVoices> gate_{};
    std::array<int32_t, kMaxVoices> written_{};  // output written since the last gate-on
    // Settled sustain blocks written in a row at one level: 1 the block holds it, 2 the history too.
    std::array<int32_t, kMaxVoices> held_{};
    // Voices whose block runs in lanes, with their lane slots.
    bool batching_ = false;
    std::array<int32_t, kLaneSlots> queuedVoice_{};
    EnvelopeLanes lanes_;
    float* sink_ = nullptr;  // output of unused lanes
    float samplesPerMs_ = 44.1f;
    float attackCoef_ = 1.0f;
    float decayCoef_ = 1.0f;
    float sustainCoef_ = 1.0f;
    float releaseCoef_ = 1.0f;
    float sustainLevel_ = 1.0f;
    // The times of the last parameter code, kept so that a rate change can recompute the
    // coefficients; until the first one the segments move instantly.
    bool haveTimes_ = false;
    float attackMs_ = 0.0f;
    float decayMs_ = 0.0f;
    float releaseMs_ = 0.0f;
};

} // namespace morvox
