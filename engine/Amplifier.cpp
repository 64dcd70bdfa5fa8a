#include "Amplifier.h"

#include "VoiceLanes.h"

#include <algorithm>
#include <cmath>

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

bool Amplifier::computeGain(int voice)
{
    const int b = blockLength_;
    float* gain = gain_;
    bool any = false;
    for (int k = 0; k < 2; ++k) {
        const SignalBuffer* in = input(InAmLinear + k, voice);
        const float a = amount_[2 + k];
        if (!in || a == 0.0f)
            continue;
        const float* x = in->samples;
        if (!any)
            std::fill(gain, gain + b, 0.0f);
        any = true;
        if (!exponential_[k]) {
            for (int i = 0; i < b; ++i)
                gain[i] += x[i] * a;
            continue;
        }
        const float c = smoothing_;
        float s = level_[static_cast<size_t>(k)][static_cast<size_t>(voice)];
        const float x0 = x[0];
        const bool steady = voiceLanes() ? allEqual(x + 1, b - 1, x0)
                                         : std::all_of(x + 1, x + b, [x0](float xi) { return xi == x0; });
        float target = exponentialTarget(x0 * a);
        if (steady && s == target) {
            for (int i = 0; i < b; ++i)
                gain[i] += s;
            continue;
        }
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
    return any;
}

void Amplifier::processActive()
{
    const int b = blockLength_;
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
        const bool open = computeGain(v);
        shiftHistory(out);
        const SignalBuffer* in1 = input(InAudio1, v);
        const SignalBuffer* in2 = input(InAudio2, v);
        const float a1 = amount_[0];
        const float a2 = amount_[1];
        const bool use1 = in1 && a1 != 0.0f;
        const bool use2 = in2 && a2 != 0.0f;
        float* y = out.samples;
        const float* g = gain_;
        if (!open || (!use1 && !use2)) {
            fillBlock(out, 0.0f);
        } else if (use1 && use2) {
            // Flushed: a quiet input through a nearly closed gain gives denormal products,
            // which every module downstream would then carry.
            for (int i = 0; i < b; ++i)
                y[i] = flushTiny((in2->samples[i] * a2 + in1->samples[i] * a1) * g[i]);
        } else {
            const float* x = use1 ? in1->samples : in2->samples;
            const float a = use1 ? a1 : a2;
            for (int i = 0; i < b; ++i)
                y[i] = flushTiny(x[i] * a * g[i]);
        }
    }
}

void Amplifier::onCleared() { written_.fill(0); }

void Amplifier::onVoiceDropped(int voice) { written_[static_cast<size_t>(voice)] = 0; }

} // namespace morvox
