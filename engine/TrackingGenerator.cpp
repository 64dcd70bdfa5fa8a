/*
 * Once per block, moves a playhead shared by the voices, offsets it for each sounding voice by
 * that voice's input, reads the curve there and lets a lag fill the voice's output. Parameter and
 * sample rate changes refill the lag table, which the block code then only reads. The index limits
 * follow the curve length, so they change with the first accepted curve. Lag value, last position
 * and a written flag carry over between blocks for each voice.
 */
#include "TrackingGenerator.h"

#include <cmath>

#include "LookupTable.h"
#include "ModulationMath.h"

namespace morvox {

TrackingGenerator::TrackingGenerator()
    : ModuleBase(ModuleTraits{kSizeTag, CodeVoiceCount, CodeVoiceState}, {{OutputPort{PortOut, true, false}}}, {{PortInput}})
{
}

int TrackingGenerator::initModule(ModuleParams& /*params*/)
{
    // Allocated here so that a curve arriving later never allocates.
    table_ = engineAlloc<float>(kMaxCurvePoints);
    decay_ = engineAlloc<float>(static_cast<size_t>(blockLength_));
    if (!table_ || !decay_)
        return 1;
    curveLength_ = 0;
    // Until a curve arrives the playhead runs over a span of 100, while lookup returns 0.
    lastIndex_ = 100;
    halfIndex_ = 50;
    quarterIndex_ = 25;
    threeQuarterIndex_ = 75;
    inputAmount_ = 1.0f;
    playheadRate_ = 0.1f;
    blockDuration_ = static_cast<float>(blockLength_) / rate_;
    phase_ = 0.0f;
    displayPosition_ = 0.0f;
    smoothing_ = 0.0f;
    smoothingSet_ = false;
    setSmoothingCoefficient(0.0f);
    previousPosition_.fill(0.0f);
    smoothed_.fill(0.0f);
    // Starts true so that a voice's first silent or unheard block clears its output once.
    written_.fill(true);
    return 0;
}

void TrackingGenerator::freeModule()
{
    engineRelease(table_);
    engineRelease(decay_);
    // Length 0 keeps lookup away from the released table and lets the next curve fix a new length.
    curveLength_ = 0;
}

void TrackingGenerator::onSampleRate()
{
    blockDuration_ = static_cast<float>(blockLength_) / rate_;
    // A lag time means the same at every rate.
    if (smoothingSet_)
        setSmoothingCoefficient(lagCoefficient(smoothing_, rate_ * 0.01f));
}

void TrackingGenerator::setSmoothingCoefficient(float c)
{
    // The block code works from decay_, so the table must be refilled whenever the coefficient
    // changes.
    smoothingCoefficient_ = c;
    if (decay_)
        fillLagDecay(decay_, blockLength_, c);
}

void TrackingGenerator::applyParams(ModuleParams& base, int code)
{
    if (code != CodeParameters)
        return;
    const auto& p = static_cast<const TrackingParams&>(base);
    // No lower limit: rate 0 (or division 0) parks the playhead in the middle of the curve.
    playheadRate_ = finiteOr(p.tempoSync ? tempoSyncedRate(p.tempo, p.division) : p.rate, 0.0f);
    // Smoothing counts in units of 10 ms: at 44100 Hz a value of 1 is a lag of 441 samples.
    smoothing_ = std::max(finiteOr(p.smoothing, 0.0f), 0.0f);
    smoothingSet_ = true;
    setSmoothingCoefficient(lagCoefficient(smoothing_, rate_ * 0.01f));
    inputAmount_ = finiteOr(p.inputAmount, 0.0f);
}

int TrackingGenerator::setCurve(const float* points, int count)
{
    if (!table_ || !points || count < kMinCurvePoints || count > kMaxCurvePoints)
        return 1;
    // With 255 points the last index is 254 and the marks are 63, 127 and 190. The phase is
    // wrapped again because the span may have shrunk below it.
    if (curveLength_ == 0) {
        curveLength_ = count;
        lastIndex_ = count - 1;
        halfIndex_ = lastIndex_ / 2;
        quarterIndex_ = lastIndex_ / 4;
        threeQuarterIndex_ = (3 * lastIndex_) / 4;
        phase_ = wrap(phase_);
    } else if (count != curveLength_) {
        return 1;
    }
    for (int i = 0; i < count; ++i)
        table_[i] = finiteOr(points[i], 0.0f);
    return 0;
}

// Into [0, last index). Positions one span out, the usual case, wrap exactly as repeated
// subtraction would; anything further goes through floor.
float TrackingGenerator::wrap(float p) const
{
    const float span = static_cast<float>(lastIndex_);
    if (p >= 0.0f && p < span)
        return p;
    if (!std::isfinite(p))
        return 0.0f;
    if (p >= span && p < 2.0f * span)
        p -= span;
    else if (p < 0.0f && p >= -span)
        p += span;
    else
        p -= span * std::floor(p / span);
    // Adding the span to a tiny negative position can round to the span itself, which becomes 0
    // here.
    return (p >= 0.0f && p < span) ? p : 0.0f;
}

float TrackingGenerator::lookup(float p) const
{
    if (curveLength_ == 0)
        return 0.0f;
    // The position comes from wrap, so i is below the last index and point i + 1 exists for the
    // interpolation.
    const int i = static_cast<int>(p);
    const float f = p - static_cast<float>(i);
    if (f == 0.0f)
        return table_[i];
    return interpolate(table_, i, f);
}

void TrackingGenerator::onCleared()
{
    smoothed_.fill(0.0f);
    written_.fill(false);
}

void TrackingGenerator::onVoiceDropped(int voice)
{
    smoothed_[static_cast<size_t>(voice)] = 0.0f;
    written_[static_cast<size_t>(voice)] = false;
}

void TrackingGenerator::processActive()
{
    const float span = static_cast<float>(lastIndex_);
    if (playheadRate_ == 0.0f)
        phase_ = static_cast<float>(halfIndex_);
    else
        phase_ = wrap(phase_ + span * blockDuration_ * playheadRate_);

    int direction = 0;
    for (int v = 0; v < voiceCount_; ++v) {
        const size_t vi = static_cast<size_t>(v);
        SignalBuffer& out = output(0, v);
        if (!isSounding(v) || listeners_ <= 0) {
            if (written_[vi])
                clearStorage(out);
            written_[vi] = false;
            // An unheard voice that still sounds keeps its lag value; one that stopped starts
            // again from 0.
            if (!isSounding(v))
                smoothed_[vi] = 0.0f;
            continue;
        }
        written_[vi] = true;
        shiftHistory(out);

        float position = phase_;
        if (!inputConnected(0, v)) {
            direction = playheadRate_ <= kDirectionRateLimit ? 1 : 0;
        } else {
            const float x = finiteOr(input(0, v)->samples[0], 0.0f);
            // With 255 points, amount 1 and the phase parked at 127, input 0.5 gives 190.5. An
            // overflowing product falls back to the bare phase.
            position = finiteOr(inputAmount_ * x * static_cast<float>(halfIndex_) + phase_, phase_);
            const float previous = previousPosition_[vi];
            // A jump over the middle half counts as crossing an end: from 228.6 to 12.7 is
            // forward, although the number falls.
            if (position < static_cast<float>(quarterIndex_) && previous > static_cast<float>(threeQuarterIndex_))
                direction = 1;  // forward across the end
            else if (position > static_cast<float>(threeQuarterIndex_) && previous < static_cast<float>(quarterIndex_))
                direction = -1;  // backward across the start
            else if (position > previous)
                direction = 1;
            else if (position < previous)
                direction = -1;
        }
        // Stored before wrapping, so a move from 241.3 to 279.4 still compares as forward.
        previousPosition_[vi] = position;
        position = wrap(position);

        // Each sounding voice overwrites this, so the display shows the last one. Position 127 of
        // 254 gives 0, or 100 when moving forward.
        displayPosition_ = position * 2.0f / span - 1.0f;
        if (direction == 1)
            displayPosition_ += 100.0f;
        else if (direction == -1)
            displayPosition_ -= 100.0f;

        // The value holds for the block, so the lag's path has a closed form.
        smoothed_[vi] = flushTiny(lagSegment(out.samples, blockLength_, smoothed_[vi], lookup(position), decay_, 1.0f));
    }
}

} // namespace morvox
