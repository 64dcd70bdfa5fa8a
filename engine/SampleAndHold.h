#pragma once
// Per-voice sample-and-hold. Each voice samples its audio input (1) at every edge of a clock,
// holds the value, smooths it with a short one-pole lag and scales it by the level: output 4.
// The clock is the clock input (2) when patched, else the module's own square clock, free in
// hertz (two samples per cycle) or locked to the tempo; the own clock is also output 5.
//
// Edges have hysteresis: a sample is taken when the clock rises above 0.5 and when it falls
// below 0.4. The own clock changes level clock-rate times per second; it runs for every voice
// below the voice count, sounding or not, while anything needs it.
//
// The held value is one buffer for all voices (voice-shared) only when both the audio and the
// clock are the same for every voice: a voice-shared audio source and the own clock or a
// voice-shared clock input. Then voice 0 alone computes it.
#include <array>

#include "Module.h"

namespace morvox {

class SampleAndHold : public ModuleBase<2, 2> {
public:
    static constexpr int kSizeTag = 52;  // init takes its sizes from the block
    enum Code { CodeVoiceCount = 52, CodeVoiceState = 54, CodeParameters = 55 };
    enum Output { OutValue, OutClock };
    enum Port { PortValue = 4, PortClock = 5 };
    enum InputPort { PortAudio = 1, PortClockIn = 2 };
    enum Input { InAudio, InClock };
    static constexpr float kRiseThreshold = 0.5f;
    static constexpr float kFallThreshold = 0.4f;

    SampleAndHold();
    // The base's destructor cannot reach freeModule any more.
    ~SampleAndHold() override { freeBuffers(); }

    void releaseOutput(int port, int voice) override;

    // Own-clock level changes per second.
    float clockRate() const { return clockRate_; }
    float lagCoefficient() const { return lagCoefficient_; }
    float clockPhase(int voice) const { return voices_[static_cast<size_t>(voice)].phase; }

protected:
    int initModule(ModuleParams& params) override;
    void freeModule() override;
    void onSampleRate() override;
    void applyParams(ModuleParams& params, int code) override;
    void onAcquire(int output, int voice) override;
    void onCleared() override;
    void onVoiceDropped(int voice) override;
    void processActive() override;

private:
    struct Voice {
        float clockLevel = 0.0f;  // 0 or 1
        float phase = 0.0f;       // samples since the own clock last changed level
        float held = 0.0f;
        float lagged = 0.0f;
        bool armed = false;       // waiting for the clock to rise
        bool valueWritten = true;
    };

    void setLag(float lag);
    void runOwnClock(int voice, float period);
    void renderValue(int voice, bool ownClock);
    void silenceValue(int voice);

    float samplesPer10ms_ = 441.0f;
    float clockRate_ = 10.0f;
    float lag_ = 0.01f;
    float lagCoefficient_ = 1.0f;
    float level_ = 0.0f;
    float* decay_ = nullptr;  // the lag's step response over one block
    std::array<Voice, kMaxVoices> voices_{};
    std::array<int32_t, 2> outputListeners_{};
};

} // namespace morvox
