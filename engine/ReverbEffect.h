#pragma once
// The algorithmic reverb: a mono input, two returns (ports 1 left and 2 right; port 2 is also
// OUTPUT_REVERB). Both outputs are voice-shared: one stream each, which every voice slot is given,
// so that a sum over the sounding voices hears it once per voice as any other shared source.
//
// The input passes an input stage in a 4096-sample buffer (three feedback taps, a fixed resonant
// filter with a notch at 1120 Hz and a peak at 560 Hz, a 10.1 ms pre-delay), then feeds two
// parallel chains, one per output. Each chain is eight one-multiplier allpass sections embedded
// in one 65536-sample circular buffer, closed into a loop of about 126 ms through a two-pole
// damping filter with loop gain 0.7, and read out at two taps; each output is its chain's taps
// plus the pre-delayed input. All lengths are fixed in milliseconds: one program (6), reloaded
// at every sample-rate change.
//
// Silence checks: values below 1e-37 are flushed to 0. A stage whose input and output have
// stayed quiet (below 1e-20) for longer than a sample can stay in it unheard is erased, so a
// decayed tail ends in exact silence instead of lingering in denormals or rounding limit
// cycles; a stage carrying the start of a sound is never erased.
#include <array>

#include "Module.h"

namespace morvox {

class ReverbEffect : public ModuleBase<2, 0> {
public:
    static constexpr int kSizeTag = 1;  // init takes its sizes from the block
    enum Code { CodeParameters = 2 };
    enum Port { PortLeft = 1, PortRight = 2 };
    static constexpr int32_t kProgram = 6;
    static constexpr int32_t kChainLength = 65536;
    static constexpr int32_t kInputLength = 4096;
    static constexpr int32_t kSections = 8;
    static constexpr int kWindow = 4;  // samples taken at once, one per lane
    using Window = float __attribute__((vector_size(sizeof(float) * kWindow)));

    struct Biquad {
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    ReverbEffect()
        : ModuleBase(ModuleTraits{kSizeTag, -1, -1}, {{OutputPort{PortLeft, false, true}, OutputPort{PortRight, false, true}}}, {{}})
    {
    }
    ~ReverbEffect() override { freeBuffers(); }

    SignalBuffer* acquireOutput(int port, int voice) override
    {
        return ModuleBase::acquireOutput(port, voice) ? &output(outputIndex(port), 0) : nullptr;
    }

    // One block of the engine's reverb send (B samples); null reads as silence. Runs every
    // block: an inactive reverb returns at once after its one clearing pass.
    void processInput(const float* input);

    bool isConfigured() const { return configured_; }
    int32_t preDelaySamples() const { return preDelay_; }
    int32_t loopTapSamples(int chain) const { return chains_[static_cast<size_t>(chain)].loopTap; }
    const Biquad& inputFilter() const { return filter_; }
    // Whether blocks run a window of samples at a time (with the engine's lanes on).
    bool takesWindows() const { return windowed_; }

protected:
    int initModule(ModuleParams& params) override;
    void freeModule() override;
    void onSampleRate() override;
    void applyParams(ModuleParams& params, int code) override;
    void processActive() override;
    void onCleared() override;

private:
    struct Section {
        int32_t first = 0;   // samples back from the write position
        int32_t second = 0;
        float gain = 0.0f;
    };
    struct Tap {
        int32_t delay = 0;
        float gain = 0.0f;
    };
    // A silence check: how long the stage has been quiet in a row, and whether it carried
    // anything since it was last erased.
    struct FilterState {
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };
    struct QuietRun {
        int32_t count = 0;
        bool live = false;
    };
    struct Chain {
        float* buffer = nullptr;
        std::array<Section, kSections> sections{};
        int32_t sectionCount = 0;
        int32_t loopTap = 0;
        std::array<Tap, 2> taps{};
        int32_t tapCount = 0;
        float y1 = 0.0f, y2 = 0.0f;  // damping filter
        QuietRun quiet;
        int32_t quietRun = 1000;     // samples of quiet before the chain may be erased
    };

    void setRateFields();
    void setSize();
    void loadProgram();
    bool windowsFit() const;
    bool eraseWithin(int samples) const;
    bool silentBlock() const;
    float inputSample(int i) const;
    static float inputFilterStep(const Biquad& f, FilterState& s, float b);
    struct Damping {
        float c0 = 0.0f, c1 = 0.0f, c2 = 0.0f;
    };
    static float dampingStep(const Damping& c, float& y1, float& y2, float x);
    float runChain(Chain& chain);
    void processSample(int i, float* left, float* right);
    template <bool Wraps>
    void processWindows(int i, int windows, float* left, float* right);
    // Whether no position of any stage reaches its buffer's end within the next samples.
    bool clearOfEnds(int samples) const;
    // Flushes a tiny output and runs the stage's silence check; true when the stage is to be erased.
    static bool quietCheck(QuietRun& q, float in, float& out, int32_t run);
    static Window quietWindow(QuietRun& q, Window in, Window out);
    void eraseInputStage();
    static void eraseChain(Chain& chain);
    void clearState();

    const float* input_ = nullptr;
    float samplesPerMs_ = 0.0f;
    int32_t mode_ = 0;
    bool configured_ = false;
    bool dirty_ = false;  // something was rendered since the buffers were last zeroed
    bool windowed_ = false;  // the program's positions allow processWindows

    std::array<Chain, 2> chains_{};
    float chainLengthMs_ = 0.0f;
    int32_t w_ = 0;

    float* inputBuffer_ = nullptr;
    float inputLengthMs_ = 0.0f;
    int32_t wc_ = 0;
    std::array<Tap, 3> inputTaps_{};
    int32_t inputTapCount_ = 0;
    int32_t preDelay_ = 0;
    Biquad filter_;
    FilterState inputState_;
    QuietRun inputQuiet_;
    int32_t inputQuietRun_ = 1000;

    Damping damping_;  // shared by both chains
};

} // namespace morvox
