/*
 * Multiplies a scaled carrier by a modulator for each sounding voice and mixes the product with
 * the plain carrier, either sample by sample or at twice the rate. At twice the rate each factor
 * goes through an interpolator history that gives two values per sample, the values are multiplied
 * in pairs, and the decimator history turns the products back into one sample. One allocation
 * holds the three histories of every voice, so initModule has to succeed before anything is
 * rendered. A written flag per voice links the render, clear and drop paths, so that a silent
 * voice's output is zeroed once and then left alone.
 */
#include "RingModulator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace morvox {
namespace {

// First half of the FIR; the second half mirrors it.
constexpr double kHalf[RingModulator::kTapsPerPhase] = {
    -0.000404385841527682,
    -0.000726230961160342,
    4.83662115820775e-05,
    0.00185822333490595,
    0.00247612221839208,
    0.000295580321019466,
    -0.0021763898660213,
    -0.00086460752295453,
    0.00299427574780429,
    0.00298724661574068,
    -0.00242004509072902,
    -0.00513120670083245,
    0.000826966198767658,
    0.00728081524803676,
    0.00237858278217639,
    -0.00844812024045896,
    -0.00701133049168691,
    0.00780981077931836,
    0.0126821654423405,
    -0.00440606640828357,
    -0.0184736139604669,
    -0.00255584166515306,
    0.0230506029365308,
    0.0137314876882914,
    -0.0245846448923371,
    -0.0298017110595947,
    0.0204749146196215,
    0.0523946745359997,
    -0.00572614119920118,
    -0.0882307071001242,
    -0.0374637061816171,
    0.185831745443371,
    0.404464895440028,
};

// Each entry goes to both ends in one step, so the symmetry is exact: k = 0 sets taps 0 and 65, k
// = 32 sets the middle pair 32 and 33.
constexpr std::array<double, RingModulator::kTaps> makeFir()
{
    std::array<double, RingModulator::kTaps> h{};
    for (int k = 0; k < RingModulator::kTapsPerPhase; ++k)
        h[static_cast<size_t>(k)] = h[static_cast<size_t>(RingModulator::kTaps - 1 - k)] = kHalf[k];
    return h;
}
constexpr std::array<double, RingModulator::kTaps> kFir = makeFir();

// The interpolator's two phases, in history order (oldest first): out0 uses the odd taps,
// out1 the even ones, 63 - 2k and 64 - 2k for the k-th of the 32 inputs before the newest.
constexpr std::array<double, 32> makePhase(int first)
{
    std::array<double, 32> p{};
    for (int k = 0; k < 32; ++k)
        p[static_cast<size_t>(k)] = kFir[static_cast<size_t>(first - 2 * k)];
    return p;
}
// Taps 0 and 65 belong to neither phase. Both are negative (-0.0004044), which is why twice a
// phase's sum, 1.00713, lies above the whole filter's 1.00632.
alignas(16) constexpr std::array<double, 32> kPhase0 = makePhase(63);
alignas(16) constexpr std::array<double, 32> kPhase1 = makePhase(64);
alignas(16) constexpr std::array<double, RingModulator::kTaps> kFirAligned = kFir;

// Two doubles per operation: the sums are dot products over contiguous memory.
using Pair = double __attribute__((vector_size(16)));

// Going through memcpy makes a load valid at any address. The history windows need that, since
// their start moves by one double per push.
inline Pair load(const double* p)
{
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline double total(Pair a) { return a[0] + a[1]; }

float finiteOr(float x, float fallback) { return std::isfinite(x) ? x : fallback; }

} // namespace

const std::array<double, RingModulator::kTaps>& RingModulator::coefficients() { return kFir; }

// Returns the indices to the state initModule gives them, with lower = upper - 256. push keeps
// that distance, and the mirrored copy depends on it.
void RingModulator::History::clear()
{
    std::memset(data, 0, sizeof(double) * kHistorySize);
    upper = kWrap;
    lower = 0;
}

RingModulator::RingModulator()
    : ModuleBase(ModuleTraits{kSizeTag, CodeVoiceCount, CodeVoiceState}, {{OutputPort{PortOut, false, false}}}, {{PortCarrier, PortModulator}})
{
}

int RingModulator::initModule(ModuleParams& /*params*/)
{
    histories_ = engineAlloc<double>(static_cast<size_t>(kMaxVoices * 3 * kHistorySize));
    if (!histories_)
        return 1;
    amount1_ = amount2_ = 0.0f;
    oversampling_ = false;
    for (int v = 0; v < kMaxVoices; ++v) {
        Voice& s = voices_[v];
        // Voice v owns the 1536 doubles from v x 1536 on: voice 2 has interp1 at 3072, the
        // decimator at 3584 and interp2 at 4096.
        double* base = histories_ + v * 3 * kHistorySize;
        s.interp1 = History{base, kWrap, 0};
        s.decimator = History{base + kHistorySize, kWrap, 0};
        s.interp2 = History{base + 2 * kHistorySize, kWrap, 0};
        // Starts raised, so that a voice which is idle in the first active block has its output
        // cleared once.
        s.written = 1;
    }
    return 0;
}

void RingModulator::freeModule()
{
    engineRelease(histories_);
    for (Voice& s : voices_)
        s = Voice{};
}

void RingModulator::applyParams(ModuleParams& params, int code)
{
    if (code != CodeParams)
        return;
    auto& p = static_cast<RingModulatorParams&>(params);
    // The controls give 0..1; far outside, the product would leave any sane bound.
    amount1_ = std::clamp(finiteOr(p.amount1, 0.0f), -1.0f, 1.0f);
    // NaN compares false with both bounds and would pass through the clamp, so finiteOr has to run
    // first. An infinity becomes 0, not 1.
    amount2_ = std::clamp(finiteOr(p.amount2, 0.0f), -1.0f, 1.0f);
    oversampling_ = p.oversampling != 0;
}

void RingModulator::onCleared()
{
    for (Voice& s : voices_)
        s.written = 0;
}

void RingModulator::onVoiceDropped(int voice) { voices_[voice].written = 0; }

void RingModulator::processActive()
{
    for (int v = 0; v < voiceCount_; ++v) {
        if (isSounding(v)) {
            renderVoice(v);
        } else if (voices_[v].written) {
            clearStorage(output(0, v));
            voices_[v].written = 0;
        }
    }
}

// Filters the input as if a zero stood after every sample, so each output meets only every other
// tap. A phase's taps sum to about 0.5036, and the factor 2 brings the level back to about 1. The
// newest input enters the history here but is first summed on the next call.
void RingModulator::interpolate(History& h, float x, float& out0, float& out1)
{
    h.push(x);
    // upper is at least 256 after a push, so the window starts at 223 or later and never runs off
    // the front. Right after a wrap it lies wholly in the lower half, which holds the second
    // copies.
    const double* w = h.data + h.upper - 33;  // the 32 inputs before the newest
    Pair s0a{}, s0b{}, s1a{}, s1b{};
    for (int k = 0; k < 32; k += 4) {
        const Pair wa = load(w + k);
        const Pair wb = load(w + k + 2);
        s0a += wa * load(kPhase0.data() + k);
        s0b += wb * load(kPhase0.data() + k + 2);
        s1a += wa * load(kPhase1.data() + k);
        s1b += wb * load(kPhase1.data() + k + 2);
    }
    out0 = 2.0f * static_cast<float>(total(s0a) + total(s0b));
    out1 = 2.0f * static_cast<float>(total(s1a) + total(s1b));
}

// Takes two products at the double rate and gives one output sample. The 66 values in the window
// span the last 33 calls, and steps of 6 cover them in 11 passes without a remainder.
float RingModulator::decimate(History& h, float a, float b)
{
    h.push(a);
    h.push(b);
    // h[65 - k] = h[k], so the taps run forward with the history.
    const double* w = h.data + h.upper - kTaps;
    Pair s[3] = {};
    for (int k = 0; k < kTaps; k += 6)
        for (int j = 0; j < 3; ++j)
            s[j] += load(w + k + 2 * j) * load(kFirAligned.data() + k + 2 * j);
    return static_cast<float>(total(s[0]) + total(s[1]) + total(s[2]));
}

void RingModulator::renderVoice(int v)
{
    Voice& s = voices_[v];
    SignalBuffer& out = output(0, v);
    const SignalBuffer* in1 = input(0, v);
    if (!in1 || !in1->samples) {
        if (s.written) {
            s.written = 0;
            clearStorage(out);
            s.interp1.clear();
            s.decimator.clear();
        }
        return;
    }
    s.written = 1;
    shiftHistory(out);
    const float a1 = amount1_;
    const float a2 = amount2_;
    // a2 may be as low as -1, where dry is 2 and the output is 2x - x m.
    const float dry = 1.0f - a2;
    const float* carrier = in1->samples;
    float* y = out.samples;
    const int n = blockLength_;
    const SignalBuffer* in2 = input(1, v);
    // A missing modulator is not read as silence: amount 2 is ignored and the carrier passes
    // scaled by amount 1 alone.
    if (!in2 || !in2->samples) {
        for (int i = 0; i < n; ++i)
            y[i] = carrier[i] * a1;
        return;
    }
    const float* modulator = in2->samples;
    if (!oversampling_) {
        for (int i = 0; i < n; ++i) {
            const float x = carrier[i] * a1;
            y[i] = a2 * x * modulator[i] + dry * x;
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        const float x = carrier[i] * a1;
        float p0, p1, q0, q1;
        interpolate(s.interp1, x, p0, p1);
        // a2 is applied before the filter, so a change of it spreads over the interpolator's
        // window in the product, while dry changes at once.
        interpolate(s.interp2, a2 * modulator[i], q0, q1);
        y[i] = decimate(s.decimator, p0 * q0, p1 * q1) + dry * x;
    }
}

} // namespace morvox
