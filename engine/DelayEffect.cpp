/*
 * Runs the left and right input through two delay lines that feed back into themselves and adds
 * the echoes to the output buffers. setParams only stores targets; both processing calls go
 * through run, which moves the current levels and times toward them, so a change is heard
 * gradually and nothing glides while no samples are processed. init must have succeeded before
 * either processing call.
 */
#include "DelayEffect.h"

#include <algorithm>
#include <cmath>

#include "EffectMath.h"
#include "EngineConfig.h"
#include "OnePole.h"

namespace morvox {

namespace {

float glideCoefficient(float rate)
{
    return OnePole::coefficient(static_cast<double>(rate) * 0.03 * 0.0001);
}

float glide(float value, float target, float c)
{
    return flushTiny(value - (value - target) * c);
}

bool near(float value, float target)
{
    return std::fabs(value - target) <= 0.0001f;
}

// A delay time the lines can be asked for: 0..3000 ms; not a number keeps the previous one.
float limitTime(float ms, float previous)
{
    // fmax drops a NaN and would return 0, so without this check a NaN would send the echo toward
    // 0 ms.
    if (std::isnan(ms))
        return previous;
    return std::fmin(std::fmax(ms, 0.0f), DelayEffect::kMaxTimeMs);
}

// At most 0.99 either way, so the echo loop always decays.
float limitFeedback(float f)
{
    return std::fmin(std::fmax(finiteOr(f, 0.0f), -DelayEffect::kMaxFeedback), DelayEffect::kMaxFeedback);
}

} // namespace

int DelayEffect::init(int rate)
{
    freeBuffers();
    rate_ = rate > 0 ? static_cast<float>(rate) : static_cast<float>(kDefaultRate);
    glide_ = glideCoefficient(rate_);
    // When the second line fails, the first already holds its buffer, so both are released.
    if (left_.init(rate_, kLineMs) != 0 || right_.init(rate_, kLineMs) != 0) {
        freeBuffers();
        return 1;
    }
    // The mode is set after the lines' init because DelayLine::init puts a line back into the
    // inverting spline mode.
    left_.setMode(DelayLine::ModeNearest);
    right_.setMode(DelayLine::ModeNearest);
    wetTarget_ = wet_ = 1.0f;
    feedbackLeft_ = feedbackRight_ = feedbackLeftTarget_ = feedbackRightTarget_ = 1.0f;
    timeLeftTarget_ = timeRightTarget_ = timeLeft_ = timeRight_ = 1000.0f;
    return 0;
}

void DelayEffect::setSampleRate(float rate)
{
    rate_ = rate;
    glide_ = glideCoefficient(rate);
    left_.setSampleRate(rate);
    right_.setSampleRate(rate);
}

int DelayEffect::setParams(DelayParams& p, int code)
{
    if (code != CodeParameters)
        return 0;
    wetTarget_ = finiteOr(p.wet, 0.0f);
    feedbackLeftTarget_ = limitFeedback(p.feedbackLeft);
    feedbackRightTarget_ = limitFeedback(p.feedbackRight);
    float left = p.timeLeft;
    float right = p.timeRight;
    // At tempo 120 a beat is 500 ms: division 2 gives 1000 ms, -2 gives 250 and 0 gives 0. A tempo
    // of 0 would divide by zero, so the free times are used.
    if (p.tempoSync != 0 && p.tempo != 0.0f) {
        const float beat = 60000.0f / p.tempo;
        auto synced = [beat](int32_t d) {
            // Widened to 64 bits first, since negating the smallest int32_t would overflow.
            return d >= 0 ? static_cast<float>(d) * beat : beat / static_cast<float>(-static_cast<int64_t>(d));
        };
        left = synced(p.divisionLeft);
        right = synced(p.divisionRight);
    }
    timeLeftTarget_ = limitTime(left, timeLeftTarget_);
    timeRightTarget_ = limitTime(right, timeRightTarget_);
    return 0;
}

void DelayEffect::run(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int count)
{
    // Decided once for the whole call, before the levels snap to their targets, so all chunks
    // agree; the snap removes a last difference of at most 0.0001.
    const bool settled = near(wet_, wetTarget_) && near(feedbackLeft_, feedbackLeftTarget_) &&
                         near(feedbackRight_, feedbackRightTarget_);
    if (settled) {
        wet_ = wetTarget_;
        feedbackLeft_ = feedbackLeftTarget_;
        feedbackRight_ = feedbackRightTarget_;
    }
    // 64 samples is also the longest block for which DelayLine::echo can take its fast path for a
    // held delay.
    for (int at = 0; at < count; at += kChunk)
        runChunk(inLeft + at, inRight + at, outLeft + at, outRight + at, std::min(kChunk, count - at), settled);
}

// In passes over the chunk instead of sample by sample: the glides, each line, the mix; every
// value gets the operations, in the order, that a sample-by-sample loop gives it.
void DelayEffect::runChunk(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n,
                           bool settled)
{
    const float c = settled ? 0.0f : glide_;  // settled: the levels stand still
    auto levels = [c, n](float& value, float target, float* out) {
        value = OnePole::runSteps(value, out, n, [target, c](float v) { return glide(v, target, c); });
    };
    float wet[kChunk], feedbackLeft[kChunk], feedbackRight[kChunk];
    levels(wet_, wetTarget_, wet);
    levels(feedbackLeft_, feedbackLeftTarget_, feedbackLeft);
    levels(feedbackRight_, feedbackRightTarget_, feedbackRight);
    // A glide toward 0 ms would otherwise end in denormals.
    auto times = [n](float& value, float target, float* out) {
        // The step ignores the sample rate, so a glide takes half as many seconds at 96 kHz as at
        // 48 kHz. From 1000 toward 500 ms the first step is 0.05 ms.
        value = OnePole::runSteps(value, out, n, [target](float v) { return flushTiny(v + (target - v) * 0.0001f); });
    };
    float timeLeft[kChunk], timeRight[kChunk];
    times(timeLeft_, timeLeftTarget_, timeLeft);
    times(timeRight_, timeRightTarget_, timeRight);

    // Both inputs are read before either output is written: they may be the same buffers.
    float yLeft[kChunk], yRight[kChunk];
    left_.echo(timeLeft, inLeft, feedbackLeft, yLeft, n);
    right_.echo(timeRight, inRight, feedbackRight, yRight, n);
    for (int j = 0; j < n; ++j) {
        // The wet level is applied after the line, so it does not change how the echoes decay.
        outLeft[j] += yLeft[j] * wet[j];
        outRight[j] += yRight[j] * wet[j];
    }
}

void DelayEffect::processStereo(float* left, float* right, int count)
{
    run(left, right, left, right, count);
}

void DelayEffect::processMono(const float* mono, float* left, float* right, int count)
{
    run(mono, mono, left, right, count);
}

// Levels, times and their targets survive, so new input echoes with the same settings.
void DelayEffect::clear()
{
    left_.clear();
    right_.clear();
}

void DelayEffect::freeBuffers()
{
    left_.freeBuffers();
    right_.freeBuffers();
}

} // namespace morvox
