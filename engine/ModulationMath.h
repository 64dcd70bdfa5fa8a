#pragma once
// Small rules shared by the modulation sources: the tempo-locked rate and the one-pole lag
// coefficient whose time is given in units of 10 ms.
#include <cmath>
#include <cstdint>

#include "EngineConfig.h"
#include "OnePole.h"

namespace morvox {

// Beats per second per beat per minute, as a float (not exactly 1/60).
inline constexpr float kBeatsPerSecondPerBpm = 0.016666668f;

// Positive division: events per beat; negative: beats per event; 0 gives 0. A tempo that is not
// a finite positive number gives 0 as well.
inline float tempoSyncedRate(float tempo, int32_t division)
{
    if (!(tempo > 0.0f) || !std::isfinite(tempo))
        return 0.0f;
    const float beatsPerSecond = tempo * kBeatsPerSecondPerBpm;
    if (division >= 0)
        return beatsPerSecond * static_cast<float>(division);
    return beatsPerSecond / static_cast<float>(-static_cast<int64_t>(division));
}

// 1 - exp(-1 / (time x samples per 10 ms)), in double, stored as float; a time of 0 (or one
// that is negative or not a number) means no lag.
inline float lagCoefficient(float time, float samplesPer10ms)
{
    if (!(time > 0.0f) || !(samplesPer10ms > 0.0f))
        return 1.0f;
    return OnePole::coefficient(static_cast<double>(time) * static_cast<double>(samplesPer10ms));
}

// A finite value, or the fallback.
inline float finiteOr(float x, float fallback) { return std::isfinite(x) ? x : fallback; }

// decay[k] = (1 - c)^(k + 1) for k < n: the lag's step response over a block, so that a stretch
// with a constant target is computed without a sample-to-sample dependency. Powers too small to
// matter are 0.
inline void fillLagDecay(float* decay, int n, float c)
{
    const double keep = 1.0 - static_cast<double>(c);
    double power = 1.0;
    for (int k = 0; k < n; ++k) {
        power *= keep;
        decay[k] = std::fabs(power) < 1e-24 ? 0.0f : static_cast<float>(power);
    }
}

// Writes n samples of the lag moving from state toward a constant target, times gain, and
// returns the state after them.
inline float lagSegment(float* out, int n, float state, float target, const float* decay, float gain)
{
    if (n <= 0)
        return state;
    const float distance = state - target;
    // Flushed: a small distance times a decay far down the block is denormal.
    for (int k = 0; k < n; ++k)
        out[k] = flushTiny((target + distance * decay[k]) * gain);
    return target + distance * decay[n - 1];
}

} // namespace morvox
