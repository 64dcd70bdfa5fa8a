#include "ChorusEffect.h"

#include <algorithm>
#include <cmath>

#include "EffectMath.h"
#include "EngineConfig.h"
#include "OnePole.h"

namespace morvox {

namespace {

float glideCoefficient(float rate)
{
    return OnePole::coefficient(static_cast<double>(rate) * 0.3 * 0.001);
}

} // namespace

int ChorusEffect::init(int rate, int blockLength)
{
    freeBuffers();
    rate_ = rate > 0 ? static_cast<float>(rate) : static_cast<float>(kDefaultRate);
    blockLength_ = blockLength;
    glide_ = glideCoefficient(rate_);
    if (left_.init(rate_, kLineMs) != 0 || right_.init(rate_, kLineMs) != 0 || mainLfo_.init(rate_) != 0 ||
        slowLfo_.init(rate_) != 0) {
        freeBuffers();
        return 1;
    }
    left_.setMode(DelayLine::ModeSpline);
    right_.setMode(DelayLine::ModeSpline);
    mainLfo_.setFrequency(0.015f);
    slowLfo_.setFrequency(0.015f);
    wetTarget_ = wet_ = 1.0f;
    depthTarget_ = 0.0f;
    depth_ = 0.5f;
    modulationTimeTarget_ = 0.0f;
    modulationTime_ = 5.0f;
    factor_ = 0.0f;
    offsetAmplitude_ = 0.1f;
    leftOffset_ = rightOffset_ = 0.0f;
    return 0;
}

void ChorusEffect::setSampleRate(float rate)
{
    rate_ = rate;
    glide_ = glideCoefficient(rate);
    left_.setSampleRate(rate);
    right_.setSampleRate(rate);
    mainLfo_.setSampleRate(rate);
    slowLfo_.setSampleRate(rate);
}

int ChorusEffect::setParams(ChorusParams& p, int code)
{
    if (code != CodeParameters)
        return 0;
    wetTarget_ = finiteOr(p.wet, 0.0f);
    modulationTimeTarget_ = finiteOr(p.modulationTime, modulationTimeTarget_);
    // Beyond 0..1 the exponential table would be left; a negative depth only mirrors the sweep.
    depthTarget_ = std::fmin(std::fmax(finiteOr(p.depth, 0.0f), 0.0f), 1.0f);
    mainLfo_.setFrequency(p.lfoRate);
    offsetAmplitude_ = finiteOr(p.offsetScale, 0.0f) * 0.25f;
    slowLfo_.setFrequency(p.slowLfoRate);
    return 0;
}

void ChorusEffect::process(const float* mono, float* left, float* right, int count)
{
    for (int at = 0; at < count; at += kChunk)
        processChunk(mono + at, left + at, right + at, std::min(kChunk, count - at));
}

// In passes over the chunk instead of sample by sample: the glides (the only recursions), the
// LFOs, the delays they give, each line, the mix. The passes keep their state in registers and
// the element-wise ones run in vectors; every value gets the operations, in the order, that a
// sample-by-sample loop gives it.
void ChorusEffect::processChunk(const float* mono, float* left, float* right, int n)
{
    float wet[kChunk], depth[kChunk], time[kChunk];
    wet_ = OnePole::run(wet_, wetTarget_, glide_, wet, n);
    depth_ = OnePole::run(depth_, depthTarget_, glide_, depth, n);
    modulationTime_ = OnePole::run(modulationTime_, modulationTimeTarget_, glide_, time, n);

    float mainLfo[kChunk], slowLfo[kChunk];
    mainLfo_.tickBlock(mainLfo, n);
    slowLfo_.tickBlock(slowLfo, n);
    // A sample reads at the factor and offsets the sample before it left: entry j + 1 is sample j's.
    float factor[kChunk + 1], leftOffset[kChunk + 1], rightOffset[kChunk + 1];
    factor[0] = factor_;
    leftOffset[0] = leftOffset_;
    rightOffset[0] = rightOffset_;
    const float amplitude = offsetAmplitude_;
    for (int j = 0; j < n; ++j) {
        factor[j + 1] = mainLfo_.expFactorOf(depth[j], mainLfo[j]);
        leftOffset[j + 1] = (1.0f + slowLfo[j]) * amplitude * 50.0f;
        rightOffset[j + 1] = (1.0f - slowLfo[j]) * amplitude * 50.0f;
    }
    factor_ = factor[n];
    leftOffset_ = leftOffset[n];
    rightOffset_ = rightOffset[n];

    float x[kChunk], delayLeft[kChunk], delayRight[kChunk];
    for (int j = 0; j < n; ++j) {
        x[j] = flushTiny(mono[j]);
        const float sweep = factor[j] * time[j];
        delayLeft[j] = sweep + leftOffset[j];
        delayRight[j] = sweep + rightOffset[j];
    }
    float yLeft[kChunk], yRight[kChunk];
    left_.pushRead(x, delayLeft, yLeft, n);
    right_.pushRead(x, delayRight, yRight, n);
    for (int j = 0; j < n; ++j) {
        left[j] += yLeft[j] * wet[j];
        right[j] += yRight[j] * wet[j];
    }
}

void ChorusEffect::clear()
{
    left_.clear();
    right_.clear();
}

void ChorusEffect::freeBuffers()
{
    left_.freeBuffers();
    right_.freeBuffers();
    mainLfo_.freeBuffers();
    slowLfo_.freeBuffers();
}

} // namespace morvox
