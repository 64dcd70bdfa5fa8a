#pragma once
// Eight polyphonic gain channels. Each multiplies its input by a gain (linear, or given in dB),
// optionally inverted and amplitude-modulated with a linear law, target = sign x max(0, gain +
// depth x am); the gain glides per sample with a 0.3 ms one-pole so that changes never click, and
// the AM depth glides once per block with the same time constant. A linked channel also adds its
// output into its chain head, the nearest lower unlinked channel. A per-channel lag (one-pole,
// time in ms) smooths each channel's output after the links have added into it.
//
// Every channel decides for itself whether to compute: it runs when it has listeners, or when it
// is linked and its chain head has listeners. process() runs every block.
#include "Module.h"

namespace morvox {

class VoltageProcessor : public ModuleBase<8, 8> {
public:
    static constexpr int kChannels = 8;

    static constexpr int kSizeTag = 116;  // init takes its sizes from the block
    enum Code {
        CodeVoiceCount = 116,
        CodeVoiceState = 118,
        CodeGain = 119,
        CodeAmDepth = 120,
        CodeLink = 121,
        CodeLag = 128,
    };
    // Input, output and AM ports are the channel numbers.
    enum Port { PortChannel1, PortChannel2, PortChannel3, PortChannel4, PortChannel5, PortChannel6, PortChannel7, PortChannel8 };

    VoltageProcessor();

    void process() override;
    SignalBuffer* acquireOutput(int channel, int voice) override;
    void releaseOutput(int channel, int voice) override;
    void connectInput(int channel, const SignalBuffer* source, int voice) override;
    void disconnectInput(int channel, int voice) override { connectInput(channel, nullptr, voice); }

    void connectAmInput(int channel, const SignalBuffer* source, int voice);
    void disconnectAmInput(int channel, int voice) { connectAmInput(channel, nullptr, voice); }

    // Views for tests.
    float gain(int channel) const { return gain_[clampChannel(channel)]; }
    float sign(int channel) const { return sign_[clampChannel(channel)]; }
    int32_t link(int channel) const { return link_[clampChannel(channel)]; }
    float lagCoefficient(int channel) const { return lagCoefficient_[clampChannel(channel)]; }
    float gainState(int channel, int voice) const { return gainState_[clampChannel(channel)][static_cast<size_t>(voice)]; }
    float sampleGlide() const { return sampleGlide_; }
    float blockGlide() const { return blockGlide_; }
    int channelListeners(int channel) const { return channelListeners_[clampChannel(channel)]; }

protected:
    int initModule(ModuleParams& params) override;
    void onSampleRate() override;
    void applyParams(ModuleParams& params, int code) override;
    void onVoiceDropped(int voice) override;

private:
    static size_t clampChannel(int channel) { return static_cast<size_t>(std::clamp(channel, 0, kChannels - 1)); }
    float lagCoefficientFor(float ms) const;
    int chainHead(int channel) const;
    void clearVoice(int channel, int voice);
    void idleChannel(int channel);
    void runChannel(int channel);
    struct GlidingVoice {
        int voice;
        const float* in;
        const float* am;  // null: the target is constant over the block
        float* out;
        float target;
    };
    void glide(int channel, const GlidingVoice* voices, int count);
    void lagChannel(int channel);

    using PerVoice = std::array<float, kMaxVoices>;

    float samplesPerMs_ = 44.1f;
    float sampleGlide_ = 0.0f;  // 0.3 ms per sample
    float blockGlide_ = 0.0f;   // 0.3 ms per block
    std::array<std::array<const SignalBuffer*, kMaxVoices>, kChannels> amInputs_{};
    std::array<int32_t, kChannels> channelListeners_{};
    std::array<int32_t, kChannels> channelNeedsClear_{};
    std::array<int32_t, kChannels> computed_{};  // this block
    std::array<std::array<int32_t, kMaxVoices>, kChannels> written_{};
    std::array<float, kChannels> sign_{};
    std::array<float, kChannels> gain_{};
    std::array<PerVoice, kChannels> gainState_{};
    std::array<float, kChannels> amDepth_{};
    std::array<float, kChannels> smoothedDepth_{};
    std::array<PerVoice, kChannels> lagState_{};
    std::array<float, kChannels> lagCoefficient_{};
    std::array<float, kChannels> lagTime_{};
    std::array<int32_t, kChannels> link_{};
};

} // namespace morvox
