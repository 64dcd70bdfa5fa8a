/*
 * Computes one value per waveform and block and fills it into a buffer for each voice. Settings
 * arrive through applyParams, which stores them and lets deriveRate and deriveTiming turn them
 * into slopes, a block count and a fade coefficient; a new sample rate repeats only that second
 * step. processActive reads the AM gain, advances the sine phase and the ramp machine, passes the
 * scaled values to write, and moves the voice fades last. Listener counts decide which waveforms
 * advance, and the records in written_ must agree with the buffers because write relies on them to
 * skip work.
 */
#include "Lfo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ModulationMath.h"
#include "OnePole.h"
#include "VoiceLanes.h"

namespace morvox {
namespace {

constexpr int kOwnSineSize = 8192;

} // namespace

Lfo::Lfo()
    : ModuleBase(ModuleTraits{kSizeTag, CodeVoiceCount, CodeVoiceState},
                 {{OutputPort{PortSine, true, false}, OutputPort{PortSquare, true, false}, OutputPort{PortSaw, true, false},
                   OutputPort{PortTriangle, true, false}, OutputPort{PortSharedSquare, true, true}}},
                 {{PortAm}})
{
}

int Lfo::initModule(ModuleParams& params)
{
    // A table from the engine is only borrowed; ownSine_ is set only when this module allocates
    // its own, and is all that freeModule releases.
    if (params.tables && params.tables->sine.data && params.tables->sine.count > 1) {
        sine_ = params.tables->sine.data;
        sineSize_ = params.tables->sine.count;
    } else {
        ownSine_ = engineAlloc<float>(kOwnSineSize + 1);
        if (!ownSine_)
            return 1;
        fillSineTable(ownSine_, kOwnSineSize);
        sine_ = ownSine_;
        sineSize_ = kOwnSineSize;
    }

    // The sine runs at 0.1 Hz and the ramp outputs stand still until the first parameters.
    requestedRate_ = 0.1f;
    requestedSymmetry_ = 0.5f;
    requestedDelay_ = requestedSmoothing_ = 0.0f;
    // Keeps onSampleRate from deriving slopes out of the defaults, which would set the ramp moving
    // before any parameters came.
    configured_ = false;
    lfoRate_ = 0.1f;
    period_ = 0.0f;
    symmetry_ = 0.5f;
    fallEnd_ = -1.0;
    riseEnd_ = fallSlope_ = riseSlope_ = 0.0;
    rampState_ = 0;
    sinePhase_ = 0.0f;
    ramp_ = triangle_ = 0.0;
    fadeCoefficient_ = 0.0f;
    delayBlocks_ = 0;
    amAmount_ = 0.0f;
    voices_.fill(VoiceFade{});
    outputListeners_.fill(0);
    for (int o = 0; o < 5; ++o)
        resetWritten(o);
    return 0;
}

void Lfo::freeModule()
{
    engineRelease(ownSine_);
    sine_ = nullptr;
    sineSize_ = 0;
}

void Lfo::onSampleRate()
{
    if (configured_) {
        deriveRate();
        deriveTiming();
    }
}

int Lfo::setParams(ModuleParams& params, int code)
{
    if (code == CodeVoiceState) {
        // An index past the current count lands on the last voice: 9 with three voices means voice
        // 2.
        const int v = std::clamp(params.voice, 0, voiceCount_ - 1);
        voiceState_[static_cast<size_t>(v)] = params.voiceState;
        if (params.voiceState == VoiceIdle)
            restartVoice(v);
        return 0;
    }
    return ModuleBase::setParams(params, code);
}

void Lfo::applyParams(ModuleParams& base, int code)
{
    // Only the voice's fade restarts; the waveforms are common to all voices and run on.
    if (code == CodeRestart) {
        restartVoice(std::clamp(base.voice, 0, voiceCount_ - 1));
        return;
    }
    if (code != CodeParameters)
        return;
    // The cast holds only for this code, so whoever sends CodeParameters must pass an LfoParams.
    const auto& p = static_cast<const LfoParams&>(base);
    requestedRate_ = p.tempoSync ? tempoSyncedRate(p.tempo, p.division) : p.rate;
    requestedSymmetry_ = p.symmetry;
    requestedDelay_ = p.delay;
    requestedSmoothing_ = p.smoothing;
    // The control gives 0..1; far outside, the AM would scale the waves past any sane bound.
    amAmount_ = std::clamp(finiteOr(p.amount[kAmAmountSlot], 0.0f), -1.0f, 1.0f);
    configured_ = true;
    deriveRate();
    deriveTiming();
}

void Lfo::deriveRate()
{
    // At 44100 Hz and 44 samples per block this is about 501 Hz, and infinity is capped to it too.
    const float maxRate = rate_ / (2.0f * static_cast<float>(blockLength_));
    float r = requestedRate_;
    if (!(r >= kMinRate))  // also catches NaN
        r = kMinRate;
    if (r > maxRate)
        r = maxRate;
    lfoRate_ = r;
    period_ = 1.0f / r;

    // Each part of the cycle lasts at least one block, so that neither ramp moves further than
    // its span in one step; with the rate capped this leaves 0.5 at worst.
    const float blockDuration = static_cast<float>(blockLength_) / rate_;
    // The limit of 0.5 also keeps the lower clamp bound from passing the upper one through
    // rounding.
    const float shortest = std::min(std::max(kMinSymmetry, r * blockDuration), 0.5f);
    symmetry_ = std::clamp(finiteOr(requestedSymmetry_, 0.5f), shortest, 1.0f - shortest);
    // Each slope covers the span of 2 in its part of the cycle: at 1 Hz and symmetry 0.25 the fall
    // takes 0.75 s at 2.67 per second, the rise 0.25 s at 8.
    fallSlope_ = 2.0 * static_cast<double>(lfoRate_) / (1.0 - static_cast<double>(symmetry_));
    riseSlope_ = 2.0 * static_cast<double>(lfoRate_) / static_cast<double>(symmetry_);
    fallEnd_ = -1.0;
    // Where the saw stands when the rise ends, having fallen from +1 at the fall slope: 1 - 2s /
    // (1 - s), so -1 for symmetry 0.5 and about 0.33 for 0.25.
    riseEnd_ = static_cast<double>(1.0f - static_cast<float>(fallSlope_) * period_ * symmetry_);
}

void Lfo::deriveTiming()
{
    const float blocksPerMs = rate_ / (static_cast<float>(blockLength_) * 1000.0f);
    const float blocks = blocksPerMs * finiteOr(requestedDelay_, 0.0f);
    // Fractions are dropped, so 100.2 blocks give 100. The upper limit keeps the cast, and the
    // counter that runs one past the delay, within int32_t.
    delayBlocks_ = blocks > 0.0f ? static_cast<int32_t>(std::min(blocks, 1.0e9f)) : 0;

    // The smoothing is a time in samples at this rate, applied once per block: about 4.4 ms
    // for the 0.1 the plug-in sends, at any rate.
    const float smoothing = requestedSmoothing_;
    // Without a usable smoothing time the gain jumps to 1 in a single step after the delay.
    if (!(smoothing > 0.0f) || !std::isfinite(smoothing))
        fadeCoefficient_ = 1.0f;
    else
        fadeCoefficient_ = OnePole::coefficient(static_cast<double>(smoothing) * static_cast<double>(rate_) * 0.001);
}

void Lfo::restartVoice(int voice)
{
    voices_[static_cast<size_t>(voice)] = VoiceFade{};
}

void Lfo::onVoiceDropped(int voice)
{
    restartVoice(voice);
    for (int o = 0; o < 5; ++o)
        written_[static_cast<size_t>(o)][static_cast<size_t>(voice)] = Written{};
}

void Lfo::onCleared()
{
    for (int o = 0; o < 5; ++o)
        resetWritten(o);
}

void Lfo::resetWritten(int o)
{
    // A fresh record claims that block and history are all zero, so the samples must be cleared
    // along with it; otherwise write would skip a 0 and leave old values standing.
    written_[static_cast<size_t>(o)].fill(Written{});
}

SignalBuffer* Lfo::acquireOutput(int port, int voice)
{
    SignalBuffer* b = ModuleBase::acquireOutput(port, voice);
    if (b && port == PortSharedSquare)
        return &output(OutSharedSquare, 0);  // one buffer answers every voice
    return b;
}

void Lfo::onAcquire(int o, int /*voice*/)
{
    // An output that had no listeners was not kept up to date: it starts from silence.
    if (outputListeners_[static_cast<size_t>(o)]++ == 0) {
        // Clears every slot, not just those in the current count, since the count can grow while
        // cables stay connected.
        for (int v = 0; v < kMaxVoices; ++v)
            clearStorage(output(o, v));
        resetWritten(o);
    }
}

void Lfo::releaseOutput(int port, int voice)
{
    const int o = outputIndex(port);
    if (o >= 0 && outputListeners_[static_cast<size_t>(o)] > 0)
        --outputListeners_[static_cast<size_t>(o)];
    ModuleBase::releaseOutput(port, voice);
}

float Lfo::amGain() const
{
    // Voice 0's input stands for the whole cable: null there means unpatched and gives unity gain,
    // whatever the amount.
    const SignalBuffer* first = inputs_[0][0];
    if (!first)
        return 1.0f;
    float sum = 0.0f;
    if (first->voiceShared) {
        sum = first->samples[0];
    } else {
        // Per-voice sources are summed into one gain for all voices: 0.1, 0.2 and 0.3 at amount
        // 0.8 give 0.48.
        for (int v = 0; v < voiceCount_; ++v)
            if (const SignalBuffer* in = inputs_[0][static_cast<size_t>(v)])
                sum += in->samples[0];
    }
    return finiteOr(sum * amAmount_, 0.0f);
}

void Lfo::write(int o, int voice, float value, FillKernel fill)
{
    // A wave near its zero crossing times a small AM gain is denormal.
    value = flushTiny(value);
    Written& w = written_[static_cast<size_t>(o)][static_cast<size_t>(voice)];
    // Going from 0 to a steady 0.5 takes two fills: the first leaves 0 in the history, the second
    // puts 0.5 there and settles the record, and the third call returns here.
    if (w.settled && value == w.value)
        return;
    // Every block of this buffer is one value, so the history is the previous value.
    SignalBuffer& b = output(o, voice);
    if (fill) {
        fill(b.samples - b.historyLength, b.historyLength, w.value, b.blockLength, value);
    } else {
        std::fill(b.samples - b.historyLength, b.samples, w.value);
        std::fill(b.samples, b.samples + b.blockLength, value);
    }
    // Must compare before the next line overwrites the previous value.
    w.settled = value == w.value;
    w.value = value;
}

void Lfo::processActive()
{
    const float am = amGain();
    const float dt = static_cast<float>(blockLength_) / rate_;
    const auto listened = [this](int o) { return outputListeners_[static_cast<size_t>(o)] > 0; };
    const FillKernel fill = voiceLanes() ? fillKernel() : nullptr;

    if (listened(OutSine)) {
        const float n = static_cast<float>(sineSize_);
        sinePhase_ += n * dt * lfoRate_;
        if (sinePhase_ > n - 1.0f)  // the rate cap keeps one step below half the table
            sinePhase_ -= n;
        // Written as a negation so that a NaN phase also returns to 0.
        if (!(sinePhase_ >= -1.0f && sinePhase_ <= n - 1.0f))
            sinePhase_ = 0.0f;
        const float value = readAt(sine_, sinePhase_);
        for (int v = 0; v < voiceCount_; ++v)
            write(OutSine, v, value * voices_[static_cast<size_t>(v)].gain * am, fill);
    }

    // These four outputs share one ramp machine, so a listener on any of them advances it for all.
    if (listened(OutSquare) || listened(OutSaw) || listened(OutTriangle) || listened(OutSharedSquare)) {
        const double step = static_cast<double>(dt);
        ramp_ -= step * fallSlope_;
        if (rampState_ == 0) {
            triangle_ = ramp_;
            if (ramp_ < fallEnd_) {
                rampState_ = 1;
                // Adding the span instead of setting +1 keeps the overshoot, and with it the
                // period: -1.02 becomes 0.98, while the triangle starts rising from -1.02.
                ramp_ += 2.0;
            }
        } else {
            triangle_ += step * riseSlope_;
            if (ramp_ < riseEnd_) {
                rampState_ = 0;
                // Carries the overshoot past riseEnd_ over to the top in the same way, and joins
                // the triangle to the ramp again so that rounding differences cannot build up.
                ramp_ = triangle_ = (1.0 - riseEnd_) + ramp_;
            }
        }
        const float square = static_cast<float>(rampState_);
        const float saw = static_cast<float>(ramp_);
        const float triangle = static_cast<float>(triangle_);
        for (int v = 0; v < voiceCount_; ++v) {
            const float g = voices_[static_cast<size_t>(v)].gain * am;
            if (listened(OutSaw))
                write(OutSaw, v, saw * g, fill);
            if (listened(OutSquare))
                write(OutSquare, v, square * g, fill);
            if (listened(OutTriangle))
                write(OutTriangle, v, triangle * g, fill);
        }
        if (listened(OutSharedSquare))
            write(OutSharedSquare, 0, square, fill);
    }

    // Runs after the writes, so a block carries the gain from before this step. Voices that are
    // not sounding keep their gain.
    for (int v = 0; v < voiceCount_; ++v) {
        if (voiceState_[static_cast<size_t>(v)] != VoiceSounding)
            continue;
        VoiceFade& fade = voices_[static_cast<size_t>(v)];
        // Stops one past the delay, so a long note cannot overflow it. With delay 0 the first step
        // already raises the gain.
        if (fade.counter <= delayBlocks_)
            ++fade.counter;
        // One-pole approach to 1: with a coefficient of 0.2 the gain goes 0, 0.2, 0.36.
        if (fade.counter > delayBlocks_)
            fade.gain = (1.0f - fadeCoefficient_) * fade.gain + fadeCoefficient_;
    }
}

} // namespace morvox
