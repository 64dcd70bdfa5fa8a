#pragma once
// A function sampled over [lower, upper), read by linear interpolation.
#include <cstdint>

namespace morvox {

struct LookupTable {
    int32_t count = 0;      // entries, not counting a guard entry
    float* data = nullptr;  // count entries (count + 1 where the table has a guard)
    float lower = 0.0f;
    float upper = 0.0f;

    // Linear interpolation; arguments outside the range are clamped to it.
    float read(float x) const
    {
        float pos = (x - lower) * static_cast<float>(count) / (upper - lower);
        if (!(pos > 0.0f))
            return data[0];
        const float last = static_cast<float>(count - 1);
        if (pos >= last)
            return data[count - 1];
        const int i = static_cast<int>(pos);
        const float f = pos - static_cast<float>(i);
        return data[i] + (data[i + 1] - data[i]) * f;
    }
};

// The tables shared by every module, built once by the engine's init.
struct SharedTables {
    LookupTable sine;     // 0..2pi, plus a guard entry equal to entry 0
    LookupTable pow512;   // 512^x over -3..3
    LookupTable pow8;     // 8^x over -3..3
    LookupTable pow10;    // 10^x over -3..3
    LookupTable pow16;    // 16^x over -3..3
    LookupTable tangent;  // tan over 0..pi/2
};

inline constexpr int kSharedTableSize = 8192;

} // namespace morvox
