#include "Amplifier.h"

#include "BlockLanes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "OnePole.h"

namespace morvox {
namespace {

constexpr float kLn10 = 2.302585093f;
constexpr float kMaxExponent = 2.0f;  // 10^2: +40 dB above unity

// The controls give 0..1; an amount far outside would scale the output past any sane bound.
float amountOrZero(float x) { return std::isfinite(x) ? std::clamp(x, -4.0f, 4.0f) : 0.0f; }

// 10^(8 * xa - 8), capped at +40 dB; NaN (from a faulty source) closes the gain.
float exponentialTarget(float xa)
{
    const float e = xa * 8.0f - 8.0f;
    if (e >= kMaxExponent)
        return 100.0f;
    if (!(e == e))
        return 0.0f;
    return std::exp(e * kLn10);
}

} // namespace

int Amplifier::initModule(ModuleParams& /*params*/)
{
    gain_ = engineAlloc<float>(static_cast<size_t>(blockLength_));
    if (!gain_)
        return 1;
    for (auto& levels : level_)
        levels.fill(0.0f);
    // NaN matches no x * a: the first block computes its target.
    for (auto& of : targetOf_)
        of.fill(std::numeric_limits<float>::quiet_NaN());
    for (auto& targets : target_)
        targets.fill(0.0f);
    written_.fill(0);
    connectedInputs_ = 0;
    for (const auto& voices : inputs_)
        for (const SignalBuffer* in : voices)
            connectedInputs_ += in ? 1 : 0;
    for (float& a : amount_)
        a = 0.0f;
    exponential_[0] = false;
    exponential_[1] = true;
    onSampleRate();
    return 0;
}

void Amplifier::freeModule() { engineRelease(gain_); }

void Amplifier::onSampleRate()
{
    smoothing_ = OnePole::coefficient(static_cast<double>(rate_) * 0.001);
}

void Amplifier::applyParams(ModuleParams& params, int code)
{
    if (code != CodeParameters)
        return;
    const auto& p = static_cast<const AmplifierParams&>(params);
    amount_[0] = amountOrZero(p.audio1Amount);
    amount_[1] = amountOrZero(p.audio2Amount);
    amount_[2] = amountOrZero(p.linearAmAmount);
    amount_[3] = amountOrZero(p.expAmAmount);
    exponential_[0] = p.linearResponse != 0;
    exponential_[1] = p.expResponse != 0;
}

SignalBuffer* Amplifier::acquireOutput(int port, int voice)
{
    SignalBuffer* b = ModuleBase::acquireOutput(port, voice);
    updateActivity();
    return b;
}

void Amplifier::releaseOutput(int port, int voice)
{
    ModuleBase::releaseOutput(port, voice);
    updateActivity();
}

void Amplifier::connectInput(int port, const SignalBuffer* source, int voice)
{
    const int i = inputIndex(port);
    if (i < 0 || voice < 0 || voice >= kMaxVoices)
        return;
    // Counted from the stored pointers, so a repeated connect or disconnect cannot skew it.
    const bool before = inputs_[static_cast<size_t>(i)][static_cast<size_t>(voice)] != nullptr;
    ModuleBase::connectInput(port, source, voice);
    const bool after = source != nullptr;
    connectedInputs_ += (after ? 1 : 0) - (before ? 1 : 0);
    const bool wasActive = active_;
    updateActivity();
    if (active_ && !wasActive)
        needsClear_ = true;
}

Amplifier::Gain Amplifier::computeGain(int voice, float& constant, AllEqualKernel allEqual)
{
    const int b = blockLength_;
    float* gain = gain_;
    // While every contribution so far is one value, it is summed in `constant` in the order the
    // block would be (0, then each input's), and the block is written only once one varies.
    Gain kind = Gain::Closed;
    auto varying = [&] {
        if (kind != Gain::Varying)
            std::fill(gain, gain + b, kind == Gain::Constant ? constant : 0.0f);
        kind = Gain::Varying;
    };
    for (int k = 0; k < 2; ++k) {
        const SignalBuffer* in = input(InAmLinear + k, voice);
        const float a = amount_[2 + k];
        if (!in || a == 0.0f)
            continue;
        const float* x = in->samples;
        if (!exponential_[k]) {
            varying();
            for (int i = 0; i < b; ++i)
                gain[i] += x[i] * a;
            continue;
        }
        const float c = smoothing_;
        float s = level_[static_cast<size_t>(k)][static_cast<size_t>(voice)];
        const float x0 = x[0];
        const bool steady = allEqual ? allEqual(x + 1, b - 1, x0)
                                         : std::all_of(x + 1, x + b, [x0](float xi) { return xi == x0; });
        const float xa = x0 * a;
        float& targetOf = targetOf_[static_cast<size_t>(k)][static_cast<size_t>(voice)];
        if (!(xa == targetOf)) {
            targetOf = xa;
            target_[static_cast<size_t>(k)][static_cast<size_t>(voice)] = exponentialTarget(xa);
        }
        float target = target_[static_cast<size_t>(k)][static_cast<size_t>(voice)];
        if (steady && s == target) {
            if (kind == Gain::Varying) {
                for (int i = 0; i < b; ++i)
                    gain[i] += s;
            } else {
                constant = (kind == Gain::Constant ? constant : 0.0f) + s;
                kind = Gain::Constant;
            }
            continue;
        }
        varying();
        float lastX = x0;
        for (int i = 0; i < b; ++i) {
            if (x[i] != lastX) {
                lastX = x[i];
                target = exponentialTarget(lastX * a);
            }
            const float next = flushTiny(s - (s - target) * c);
            // Within rounding of the target the step stops moving: land on it, so that a
            // steady level is recognised above.
            s = next == s ? target : next;
            gain[i] += s;
        }
        level_[static_cast<size_t>(k)][static_cast<size_t>(voice)] = s;
    }
    return kind;
}

namespace {

// y = (x2 * a2 + x1 * a1) * gain, or x * a * gain with one input; gain(i) is sample i's gain.
// Flushed: a quiet input through a nearly closed gain gives denormal products, which every
// module downstream would then carry.
template <typename GainAt>
void amplify(float* y, const float* x1, float a1, const float* x2, float a2, int b, GainAt gain)
{
    if (x1 && x2) {
        for (int i = 0; i < b; ++i)
            y[i] = flushTiny((x2[i] * a2 + x1[i] * a1) * gain(i));
    } else {
        const float* x = x1 ? x1 : x2;
        const float a = x1 ? a1 : a2;
        for (int i = 0; i < b; ++i)
            y[i] = flushTiny(x[i] * a * gain(i));
    }
}

} // namespace

void Amplifier::processActive()
{
    const int b = blockLength_;
    const bool lanes = voiceLanes();
    const AllEqualKernel allEqual = lanes ? allEqualKernel() : nullptr;
    const AmplifyKernel amplifyLanes = lanes ? amplifyKernel() : nullptr;
    for (int v = 0; v < voiceCount_; ++v) {
        const size_t vi = static_cast<size_t>(v);
        SignalBuffer& out = output(0, v);
        if (!isSounding(v)) {
            if (written_[vi]) {
                written_[vi] = 0;
                clearStorage(out);
            }
            continue;
        }
        written_[vi] = 1;
        float constant = 0.0f;
        const Gain kind = computeGain(v, constant, allEqual);
        shiftHistory(out);
        const SignalBuffer* in1 = input(InAudio1, v);
        const SignalBuffer* in2 = input(InAudio2, v);
        const float a1 = amount_[0];
        const float a2 = amount_[1];
        const float* x1 = in1 && a1 != 0.0f ? in1->samples : nullptr;
        const float* x2 = in2 && a2 != 0.0f ? in2->samples : nullptr;
        float* y = out.samples;
        if (kind == Gain::Closed || (!x1 && !x2)) {
            fillBlock(out, 0.0f);
        } else if (amplifyLanes) {
            amplifyLanes(y, x1, a1, x2, a2, kind == Gain::Constant ? nullptr : gain_, constant, b);
        } else if (kind == Gain::Constant) {
            amplify(y, x1, a1, x2, a2, b, [constant](int) { return constant; });
        } else {
            const float* g = gain_;
            amplify(y, x1, a1, x2, a2, b, [g](int i) { return g[i]; });
        }
    }
}

void Amplifier::onCleared() { written_.fill(0); }

void Amplifier::onVoiceDropped(int voice) { written_[static_cast<size_t>(voice)] = 0; }

} // namespace morvox
