#pragma once
// Coloured noise, one stream per voice. The source is a logistic map per voice,
// x := 4r * x * (1 - x) with r just below 1 (chaotic, and different per voice), centred to -1..1
// and coloured by a two-pole low-pass with both poles at the colour b:
//   y[n] = (1 - b)^2 u[n] + 2b y[n-1] - b^2 y[n-2]   (gain exactly 1 at 0 Hz)
// then scaled by (colour + 1) * 2 * level to make up for the lost loudness. All in double.
// The map and filter states persist for the module's life; inactive periods freeze them.
#include "Module.h"
#include "VoiceLanes.h"

namespace morvox {

class NoiseGenerator : public ModuleBase<1, 0> {
public:
    static constexpr int kSizeTag = 36;  // init takes its sizes from the block
    enum Code { CodeVoiceCount = 36, CodeVoiceState = 38, CodeParameters = 39 };
    enum Port { PortOut = 0 };

    NoiseGenerator()
        : ModuleBase(ModuleTraits{kSizeTag, CodeVoiceCount, CodeVoiceState}, {{OutputPort{PortOut, false, false}}}, {{}})
    {
    }

    float outputGain() const { return gain_; }
    float colour() const { return colour_; }
    double g0() const { return g0_; }
    double a1() const { return a1_; }
    double a2() const { return a2_; }

protected:
    int initModule(ModuleParams& params) override;
    void applyParams(ModuleParams& params, int code) override;
    void processActive() override;
    void renderVoice(int voice) override;

private:
    std::array<double, kMaxVoices> x_{};
    std::array<double, kMaxVoices> r_{};
    std::array<double, kMaxVoices> y1_{};
    std::array<double, kMaxVoices> y2_{};
    float gain_ = 1.0f;
    float colour_ = 0.0f;
    double g0_ = 1.0;
    double a1_ = 0.0;
    double a2_ = 0.0;
    // The sounding voices' blocks in lanes.
    std::array<int32_t, kLaneSlots> queuedVoice_{};
    std::array<float, kBlockLength> laneSink_{};  // output of unused lanes
    NoiseLanes lanes_;
};

} // namespace morvox
