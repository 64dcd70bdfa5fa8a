#pragma once
// Small guards shared by the effects.
#include <cmath>

namespace morvox {

// A sample fit to enter a feedback path: tiny values become 0 so nothing turns denormal, and a
// non-finite or absurdly large one becomes 0 so that one bad sample cannot poison the loop.
inline float cleanSample(float x)
{
    const float a = std::fabs(x);
    return (a >= 1e-37f && a < 1e30f) ? x : 0.0f;
}

inline float finiteOr(float x, float fallback)
{
    return std::isfinite(x) ? x : fallback;
}

} // namespace morvox
