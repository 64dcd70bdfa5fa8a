#include "SampleAndHold.h"

#include <algorithm>
#include <cmath>

#include "ModulationMath.h"

namespace morvox {

SampleAndHold::SampleAndHold()
    : ModuleBase(ModuleTraits{kSizeTag, CodeVoiceCount, CodeVoiceState},
                 {{OutputPort{PortValue, true, false}, OutputPort{PortClock, true, false}}}, {{PortAudio, PortClockIn}})
{
}

int SampleAndHold::initModule(ModuleParams& /*params*/)
{
    decay_ = engineAlloc<float>(static_cast<size_t>(blockLength_));
    if (!decay_)
        return 1;
    samplesPer10ms_ = rate_ * 0.01f;
    clockRate_ = 10.0f;
    setLag(0.01f);
    level_ = 0.0f;
    outputListeners_.fill(0);
    // The voices' clocks start staggered by 100 samples.
    const float period = rate_ / clockRate_;
    for (int v = 0; v < kMaxVoices; ++v) {
        Voice& s = voices_[static_cast<size_t>(v)];
        s = Voice{};
        s.phase = 100.0f * static_cast<float>(v);
        if (s.phase >= period)
            s.phase -= period;
        output(OutClock, v).tag = kClockStreamTag;
    }
    return 0;
}

void SampleAndHold::freeModule() { engineRelease(decay_); }

void SampleAndHold::setLag(float lag)
{
    lag_ = lag;
    lagCoefficient_ = morvox::lagCoefficient(lag_, samplesPer10ms_);
    if (decay_)
        fillLagDecay(decay_, blockLength_, lagCoefficient_);
}

void SampleAndHold::onSampleRate()
{
    samplesPer10ms_ = rate_ * 0.01f;
    setLag(lag_);
}

void SampleAndHold::applyParams(ModuleParams& base, int code)
{
    if (code != CodeParameters)
        return;
    const auto& p = static_cast<const SampleAndHoldParams&>(base);
    setLag(std::max(finiteOr(p.outputLag, 0.0f), 0.0f));
    // The control gives 0..1; a larger level would scale the held value past any sane bound.
    level_ = std::clamp(finiteOr(p.level, 0.0f), -1.0f, 1.0f);
    const float r = p.tempoSync ? tempoSyncedRate(p.tempo, p.division) : 2.0f * p.rate;
    // No lower limit: 0 stops the clock. Negative or undefined rates stop it too.
    clockRate_ = (r > 0.0f && std::isfinite(r)) ? r : 0.0f;
}

void SampleAndHold::onAcquire(int o, int /*voice*/) { ++outputListeners_[static_cast<size_t>(o)]; }

void SampleAndHold::releaseOutput(int port, int voice)
{
    const int o = outputIndex(port);
    if (o >= 0 && outputListeners_[static_cast<size_t>(o)] > 0)
        --outputListeners_[static_cast<size_t>(o)];
    ModuleBase::releaseOutput(port, voice);
}

void SampleAndHold::onCleared()
{
    for (auto& s : voices_) {
        s.valueWritten = false;
        s.armed = false;
        s.held = s.lagged = 0.0f;
    }
}

void SampleAndHold::onVoiceDropped(int voice)
{
    Voice& s = voices_[static_cast<size_t>(voice)];
    s.valueWritten = false;
    s.armed = false;
    s.held = s.lagged = 0.0f;
}

void SampleAndHold::runOwnClock(int voice, float period)
{
    Voice& s = voices_[static_cast<size_t>(voice)];
    SignalBuffer& b = output(OutClock, voice);
    shiftHistory(b);
    const float block = static_cast<float>(blockLength_);
    if (clockRate_ <= 0.0f || s.phase < period - block) {
        // A stopped clock holds its level and its phase.
        if (clockRate_ > 0.0f)
            s.phase += block;
        std::fill(b.samples, b.samples + blockLength_, s.clockLevel);
        return;
    }
    // Locals: the stores into the block could otherwise alias the voice's fields.
    float phase = s.phase;
    float level = s.clockLevel;
    for (int i = 0; i < blockLength_; ++i) {
        phase += 1.0f;
        if (phase >= period) {
            phase -= period;
            if (phase >= period)  // the period shrank far below the phase: one edge, not a burst
                phase = std::fmod(phase, period);
            level = level != 0.0f ? 0.0f : 1.0f;
        }
        b.samples[i] = level;
    }
    s.phase = phase;
    s.clockLevel = level;
}

void SampleAndHold::silenceValue(int voice)
{
    Voice& s = voices_[static_cast<size_t>(voice)];
    if (s.valueWritten) {
        clearStorage(output(OutValue, voice));
        s.valueWritten = false;
    }
    s.armed = false;
    s.held = s.lagged = 0.0f;
}

void SampleAndHold::renderValue(int voice, bool ownClock)
{
    Voice& s = voices_[static_cast<size_t>(voice)];
    SignalBuffer& out = output(OutValue, voice);
    const SignalBuffer* audio = input(InAudio, voice);
    const SignalBuffer* clock = ownClock ? nullptr : input(InClock, voice);
    if (!clock)
        clock = &output(OutClock, voice);
    out.blockConstant = ownClock ? 1 : clock->blockConstant;
    s.valueWritten = true;
    shiftHistory(out);

    // The held value only changes at clock edges, and between them the lag's path has a closed
    // form: find the edges, then write each stretch at once.
    const float* x = audio->samples;
    const float* c = clock->samples;
    float* y = out.samples;
    float lagged = s.lagged;
    float held = s.held;
    bool armed = s.armed;
    int start = 0;
    // Most blocks hold no edge at all: a count the compiler vectorises tells.
    int events = 0;
    if (armed) {
        for (int i = 0; i < blockLength_; ++i)
            events += c[i] > kRiseThreshold;
    } else {
        for (int i = 0; i < blockLength_; ++i)
            events += c[i] < kFallThreshold;
    }
    for (int i = 0; events > 0 && i < blockLength_; ++i) {
        // Armed, the voice waits for a rise above 0.5; otherwise for a fall below 0.4.
        if (armed ? c[i] > kRiseThreshold : c[i] < kFallThreshold) {
            lagged = lagSegment(y + start, i - start, lagged, held, decay_, level_);
            start = i;
            held = finiteOr(x[i], 0.0f);
            armed = !armed;
        }
    }
    s.lagged = flushTiny(lagSegment(y + start, blockLength_ - start, lagged, held, decay_, level_));
    s.held = held;
    s.armed = armed;
}

void SampleAndHold::processActive()
{
    const bool clockPatched = inputs_[InClock][0] != nullptr;
    const bool valueListened = outputListeners_[OutValue] > 0;
    const bool ownClockNeeded = outputListeners_[OutClock] > 0 || (valueListened && !clockPatched);
    const float period = clockRate_ > 0.0f ? std::max(rate_ / clockRate_, 1.0f) : 0.0f;
    for (int v = 0; v < voiceCount_; ++v) {
        if (ownClockNeeded)
            runOwnClock(v, period);
        else
            voices_[static_cast<size_t>(v)].phase = 0.0f;
    }

    auto computes = [&](int v) { return valueListened && isSounding(v) && inputConnected(InAudio, v); };
    const SignalBuffer* audio0 = inputs_[InAudio][0];
    const SignalBuffer* clock0 = inputs_[InClock][0];
    // Only one computation when every voice would compute the same thing.
    const bool shared = audio0 && audio0->voiceShared && (!clock0 || clock0->voiceShared) && computes(0);
    output(OutValue, 0).voiceShared = shared ? 1 : 0;
    for (int v = 0; v < voiceCount_; ++v) {
        if (computes(v) && (v == 0 || !shared))
            renderValue(v, !clockPatched);
        else
            silenceValue(v);
    }
}

} // namespace morvox
