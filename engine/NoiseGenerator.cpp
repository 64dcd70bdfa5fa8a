#include "NoiseGenerator.h"

#include <algorithm>
#include <cmath>

namespace morvox {
namespace {

// Above this the poles come so close to 1 that the filter would lose its stability margin.
constexpr float kColourLimit = 0.9999f;
constexpr float kColourHeld = 0.99999f;

} // namespace

int NoiseGenerator::initModule(ModuleParams& /*params*/)
{
    for (int v = 0; v < kMaxVoices; ++v) {
        const size_t vi = static_cast<size_t>(v);
        x_[vi] = 0.1 + static_cast<double>(static_cast<float>(v) * 0.01f);
        r_[vi] = 0.9999999 + v * 1e-10;
        y1_[vi] = y2_[vi] = 0.0;
    }
    gain_ = 1.0f;
    colour_ = 0.0f;
    g0_ = 1.0;
    a1_ = a2_ = 0.0;
    return 0;
}

void NoiseGenerator::applyParams(ModuleParams& params, int code)
{
    if (code != CodeParameters)
        return;
    const auto& p = static_cast<const NoiseParams&>(params);
    // The make-up gain uses the colour as given; a non-finite setting silences the noise. A
    // colour or level beyond what the controls give would scale the noise past any sane bound.
    const float gain = (std::clamp(p.colour, -1.0f, 1.0f) + 1.0f) * 2.0f * std::clamp(p.level, 0.0f, 1.0f);
    gain_ = std::isfinite(gain) ? gain : 0.0f;
    // Poles outside 0..0.99999 (or NaN) would make the filter unstable for good.
    float b = std::isfinite(p.colour) ? std::max(p.colour, 0.0f) : 0.0f;
    if (b > kColourLimit)
        b = kColourHeld;
    colour_ = b;
    a1_ = 2.0f * b;
    a2_ = b * b;
    g0_ = 1.0f - 2.0f * b + b * b;
}

void NoiseGenerator::renderVoice(int voice)
{
    const size_t vi = static_cast<size_t>(voice);
    SignalBuffer& out = output(0, voice);
    shiftHistory(out);
    const double r4 = 4.0 * r_[vi];
    const double g0 = g0_;
    const double a1 = a1_;
    const double a2 = a2_;
    const float gain = gain_;
    double x = x_[vi];
    double y1 = y1_[vi];
    double y2 = y2_[vi];
    float* s = out.samples;
    for (int i = 0; i < blockLength_; ++i) {
        x = r4 * x * (1.0 - x);
        const double y = (2.0 * x - 1.0) * g0 + a1 * y1 - a2 * y2;
        s[i] = static_cast<float>(y) * gain;
        y2 = y1;
        y1 = y;
    }
    x_[vi] = x;
    y1_[vi] = y1;
    y2_[vi] = y2;
}

void NoiseGenerator::processActive()
{
    if (!voiceLanes() || blockLength_ > kBlockLength) {
        ModuleBase::processActive();
        return;
    }
    NoiseLanes& L = lanes_;
    L.count = 0;
    for (int v = 0; v < voiceCount_; ++v) {
        if (!isSounding(v))
            continue;
        const size_t vi = static_cast<size_t>(v);
        SignalBuffer& out = output(0, v);
        shiftHistory(out);
        const int l = L.count++;
        queuedVoice_[static_cast<size_t>(l)] = v;
        L.x[l] = x_[vi];
        L.r4[l] = 4.0 * r_[vi];
        L.y1[l] = y1_[vi];
        L.y2[l] = y2_[vi];
        L.out[l] = out.samples;
    }
    if (L.count == 0)
        return;
    const int used = L.count;
    const int width = doubleLanes();
    while (L.count % width != 0) {
        const int l = L.count++;
        L.x[l] = L.r4[l] = L.y1[l] = L.y2[l] = 0.0;
        L.out[l] = laneSink_.data();
    }
    L.g0 = g0_;
    L.a1 = a1_;
    L.a2 = a2_;
    L.gain = gain_;
    runNoiseLanes(L, blockLength_);
    for (int l = 0; l < used; ++l) {
        const size_t vi = static_cast<size_t>(queuedVoice_[static_cast<size_t>(l)]);
        x_[vi] = L.x[l];
        y1_[vi] = L.y1[l];
        y2_[vi] = L.y2[l];
    }
}

} // namespace morvox
