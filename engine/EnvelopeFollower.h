#pragma once
// Per-voice envelope follower: the rectified input (1) through a one-pole lag whose time is set
// in units of 10 ms (time constant = time x 0.01 s; one time for rise and fall): output 3.
//
// A slow follower (time 10 or more) is marked control-rate; a fast one carries the input's
// block-constant flag. The output is never voice-shared: each voice follows its own level, also
// from a voice-shared input. A voice whose input is unpatched gives 0.
#include <array>

#include "Module.h"

namespace morvox {

class EnvelopeFollower : public ModuleBase<1, 1> {
public:
    static constexpr int kSizeTag = 36;  // init takes its sizes from the block
    enum Code { CodeVoiceCount = 36, CodeVoiceState = 38, CodeParameters = 39 };
    enum Port { PortOut = 3 };
    enum InputPort { PortAudio = 1 };
    static constexpr float kFastBelow = 10.0f;

    EnvelopeFollower();

    float coefficient() const { return coefficient_; }
    bool fast() const { return fast_; }
    float level(int voice) const { return level_[static_cast<size_t>(voice)]; }

protected:
    int initModule(ModuleParams& params) override;
    void onSampleRate() override;
    void applyParams(ModuleParams& params, int code) override;
    void onCleared() override;
    void onVoiceDropped(int voice) override;
    void processActive() override;

private:
    static constexpr int kGroup = 4;
    template <int N>
    void followGroup(const int* voices);

    float time_ = 20.0f;
    float coefficient_ = 1.0f;
    bool fast_ = false;
    std::array<float, kMaxVoices> level_{};
    std::array<bool, kMaxVoices> written_{};
};

} // namespace morvox
