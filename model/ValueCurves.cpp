/*
 * Inverts the amount curve by finding the segment that holds y and solving its line for x, and
 * picks tempo divisions from a sixteen-entry table.
 */
#include "ValueCurves.h"

namespace morvox {

float inverseAmountCurve(float y)
{
    const auto& p = curves::amount.points;
    if (y >= p[10])
        return 1.0f;
    if (!(y >= p[0]))
        return 0.0f;
    size_t i = 1;
    // Ends by i = 10 at the latest, because y is already known to be below p[10].
    while (!(y < p[i]))
        ++i;
    const float fi = static_cast<float>(i);
    // For y = 0.15, i is 5: (4 * 0.2 - 5 * 0.1 + 0.15) / (10 * 0.1) = 0.45.
    return ((fi - 1.0f) * p[i] - fi * p[i - 1] + y) / (10.0f * (p[i] - p[i - 1]));
}

namespace {
constexpr std::array<int32_t, 16> kDivisions{-8, -7, -6, -5, -4, -3, -2, 1, 2, 3, 4, 5, 6, 7, 8, 9};
}

int32_t tempoDivisionSteps(float x)
{
    if (!(x >= 0.0f))
        return kDivisions.front();
    const float s = x * 16.0f;
    if (!(s < 16.0f))
        return kDivisions.back();
    return kDivisions[static_cast<size_t>(s)];
}

float tempoDivision(float x) { return static_cast<float>(tempoDivisionSteps(x)); }

} // namespace morvox
