#include "ChorusEffect.h"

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
    const float c = glide_;
    for (int j = 0; j < count; ++j) {
        wet_ = OnePole::step(wet_, wetTarget_, c);
        depth_ = OnePole::step(depth_, depthTarget_, c);
        modulationTime_ = OnePole::step(modulationTime_, modulationTimeTarget_, c);

        const float x = flushTiny(mono[j]);
        left_.push(x);
        right_.push(x);
        const float sweep = factor_ * modulationTime_;
        const float yL = left_.read(sweep + leftOffset_);
        const float yR = right_.read(sweep + rightOffset_);

        mainLfo_.tick();
        factor_ = mainLfo_.expFactor(depth_);

        left[j] += yL * wet_;
        right[j] += yR * wet_;

        const float v = slowLfo_.tick();
        leftOffset_ = (1.0f + v) * offsetAmplitude_ * 50.0f;
        rightOffset_ = (1.0f - v) * offsetAmplitude_ * 50.0f;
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
