#pragma once
// Ring modulator, per voice: x = amount 1 x input 1 (carrier), m = input 2 (modulator);
// out = a2 x x x m + (1 - a2) x x, so amount 2 crossfades from the plain carrier to the product.
// With oversampling on, both factors are interpolated to twice the rate by a symmetric 66-tap
// low-pass FIR (32 taps per phase), multiplied there and decimated by the same FIR, which keeps
// the sum frequencies above half the rate from folding back (more than 40 dB down). The FIR has
// a DC gain of 1.00632, each interpolated phase 1.00713, and the oversampled product lags the
// dry term by about 33 samples.
// Rate: audio; amounts apply as they come, without smoothing.
#include <array>
#include <cstdint>

#include "Module.h"

namespace morvox {

class RingModulator : public ModuleBase<1, 2> {
public:
    enum Code : int { CodeParams = 34, CodeVoiceCount = 35, CodeVoiceState = 36 };
    enum Port { PortOut = 0 };
    enum InputPort { PortCarrier = 1, PortModulator = 2 };
    static constexpr int kSizeTag = 35;
    static constexpr int kTaps = 66;
    static constexpr int kFactor = 2;
    static constexpr int kTapsPerPhase = 33;
    static constexpr int kHistorySize = 512;  // mirrored: the upper half repeats the lower
    static constexpr int kWrap = 256;

    // The FIR, symmetric: h[k] = h[65 - k].
    static const std::array<double, kTaps>& coefficients();

    RingModulator();
    ~RingModulator() override { freeBuffers(); }

    bool oversampling() const { return oversampling_; }

protected:
    int initModule(ModuleParams& params) override;
    void freeModule() override;
    void applyParams(ModuleParams& params, int code) override;
    void processActive() override;
    void renderVoice(int voice) override;
    void onCleared() override;
    void onVoiceDropped(int voice) override;

private:
    // A history whose last 256 values always lie contiguously just before `upper`. Values are
    // floats; they are kept as doubles so that the sums read them without conversion.
    struct History {
        double* data = nullptr;
        int32_t upper = kWrap;
        int32_t lower = 0;
        void push(double v)
        {
            data[upper] = v;
            data[lower] = v;
            if (++upper == kHistorySize) {
                upper = kWrap;
                lower = 0;
            } else {
                ++lower;
            }
        }
        void clear();
    };
    struct Voice {
        History interp1, interp2, decimator;
        int32_t written = 1;
    };

    static void interpolate(History& h, float x, float& out0, float& out1);
    static float decimate(History& h, float a, float b);

    Voice voices_[kMaxVoices]{};
    double* histories_ = nullptr;  // every voice's three histories
    float amount1_ = 0.0f;
    float amount2_ = 0.0f;
    bool oversampling_ = false;
};

} // namespace morvox
