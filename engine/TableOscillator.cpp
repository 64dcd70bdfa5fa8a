/*
 * Fills the sine and exponent tables and keeps the per-sample table step, which both setters
 * recompute through updateStep because it depends on frequency and sample rate alike.
 */
#include "TableOscillator.h"

#include <cmath>

#include "EngineAlloc.h"

namespace morvox {

int TableOscillator::init(float rate)
{
    freeBuffers();
    sine_ = engineAlloc<float>(kSineLength + 1);
    exponent_ = engineAlloc<float>(kExponentLength);
    if (!sine_ || !exponent_) {
        freeBuffers();
        return 1;
    }
    fillSineTable(sine_, kSineLength);
    // Entry 0 is 4^-1 = 0.25, entry 4095 is 1 and entry 8190 is 4.
    for (int32_t k = 0; k < kExponentLength; ++k)
        exponent_[k] = static_cast<float>(std::pow(4.0, (2.0 * k - kExponentLastIndex) / kExponentLastIndex));
    phase_ = 0.0f;
    value_ = 0.0f;
    frequency_ = 0.1f;
    // Has to follow the frequency, which updateStep reads to derive the step.
    setSampleRate(rate);
    return 0;
}

void TableOscillator::setSampleRate(float rate)
{
    rate_ = rate;
    updateStep();
}

void TableOscillator::setFrequency(float hz)
{
    frequency_ = hz >= 0.000001f ? hz : 0.000001f;
    updateStep();
}

void TableOscillator::updateStep()
{
    // One step stays below one period, so the single wrap in tick always suffices.
    const float hz = std::fmin(frequency_, 0.5f * rate_);
    step_ = rate_ > 0.0f ? static_cast<float>(kSineLength) * hz / rate_ : 0.0f;
}

void TableOscillator::freeBuffers()
{
    engineRelease(sine_);
    engineRelease(exponent_);
}

} // namespace morvox
