#pragma once
// Voltage-controlled amplifier. Per voice and sample: (in1 * a1 + in2 * a2) * gain, where the
// gain sums the two AM inputs' contributions. An input with linear response contributes x * a;
// with exponential response it contributes a level that glides (1 ms one-pole) toward
// 10^(8 * x * a - 8): 1.0 at x * a = 1, 160 dB down at 0. The exponent is capped at +40 dB so
// that an out-of-range control signal cannot overflow the level into inf or NaN.
// With no AM input (or both amounts 0) the output is silent.
//
// Active only while it has a listener and at least one connected input.
#include "Module.h"
#include "VoiceLanes.h"

namespace morvox {

class Amplifier : public ModuleBase<1, 4> {
public:
    static constexpr int kSizeTag = 100;  // init takes its sizes from the block
    enum Code { CodeVoiceCount = 100, CodeVoiceState = 101, CodeParameters = 102 };
    enum Input { InAudio1 = 0, InAudio2 = 1, InAmLinear = 2, InAmExponential = 3 };
    enum Port { PortOut = 2 };
    enum InputPort { PortAudio1 = 0, PortAudio2 = 1, PortAmLinear = 3, PortAmExponential = 4 };

    Amplifier()
        : ModuleBase(ModuleTraits{kSizeTag, CodeVoiceCount, CodeVoiceState}, {{OutputPort{PortOut, false, false}}},
                     {{PortAudio1, PortAudio2, PortAmLinear, PortAmExponential}})
    {
    }
    // The base destructor can no longer reach freeModule, so the gain block is freed here.
    ~Amplifier() override { freeBuffers(); }

    SignalBuffer* acquireOutput(int port, int voice) override;
    void releaseOutput(int port, int voice) override;
    void connectInput(int port, const SignalBuffer* source, int voice) override;

    int connectedInputCount() const { return connectedInputs_; }
    float smoothingCoefficient() const { return smoothing_; }

protected:
    int initModule(ModuleParams& params) override;
    void freeModule() override;
    void onSampleRate() override;
    void applyParams(ModuleParams& params, int code) override;
    void processActive() override;
    void onCleared() override;
    void onVoiceDropped(int voice) override;

private:
    // What the AM inputs give a voice's block: no input in play (the output is then silent), one
    // gain for every sample (most blocks: a settled envelope), or a block of gains in gain_.
    enum class Gain { Closed, Constant, Varying };
    // allEqual is the lanes' kernel, or null on the scalar path.
    Gain computeGain(int voice, float& constant, AllEqualKernel allEqual);
    void updateActivity() { active_ = listeners_ > 0 && connectedInputs_ > 0; }

    std::array<std::array<float, kMaxVoices>, 2> level_{};  // exponential levels of the two AM inputs
    // The last exponential target computed for a block's first sample, and the x * a it came
    // from: a settled envelope gives the same one block after block.
    std::array<std::array<float, kMaxVoices>, 2> targetOf_{};
    std::array<std::array<float, kMaxVoices>, 2> target_{};
    std::array<int32_t, kMaxVoices> written_{};
    float* gain_ = nullptr;  // one block of gains, reused voice after voice
    int connectedInputs_ = 0;
    float amount_[4] = {};   // audio 1, audio 2, linear AM, exponential AM
    bool exponential_[2] = {false, true};  // response of the two AM inputs
    float smoothing_ = 0.0f;
};

} // namespace morvox
