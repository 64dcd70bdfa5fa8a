#pragma once
// Sampled functions: the table type, its one builder, the sine builder, the reader with a
// clamped range and the interpolation every table read in the engine shares.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "EngineAlloc.h"

namespace morvox {

// (1 - f) x table[i] + f x table[i + 1]: linear interpolation between two entries.
inline float interpolate(const float* table, int32_t i, float f) { return (1.0f - f) * table[i] + f * table[i + 1]; }

// A table read at a position in entries; the entry after the position's must exist (a guard
// entry for a position in the last interval).
template <class Position>
inline float readAt(const float* table, Position position)
{
    const int32_t i = static_cast<int32_t>(position);
    return interpolate(table, i, static_cast<float>(position - static_cast<Position>(i)));
}

// n entries of one sine cycle, sin(2 pi i / n) computed in double, plus a guard entry equal to
// entry 0 (n + 1 values in all).
inline void fillSineTable(float* table, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        table[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * i / n));
    table[n] = table[0];
}

struct LookupTable {
    int32_t count = 0;      // entries, not counting a guard entry
    float* data = nullptr;  // count entries (count + 1 where the table has a guard)
    float lower = 0.0f;
    float upper = 0.0f;

    // Linear interpolation; arguments outside the range are clamped to it.
    float read(float x) const;
};

// Reads a table over [lower, upper) with clamped arguments and linear interpolation, never past
// the last entry; the position's scale and offset are computed once, when it is attached.
struct TableReader {
    const float* data = nullptr;
    int32_t count = 0;
    float scale = 0.0f;
    float offset = 0.0f;
    float lower = 0.0f;
    float upper = 0.0f;

    void attach(const LookupTable& t)
    {
        data = t.data;
        count = t.count;
        lower = t.lower;
        upper = t.upper;
        scale = static_cast<float>(t.count) / (t.upper - t.lower);
        offset = -static_cast<float>(t.count) * t.lower / (t.upper - t.lower);
    }

    float read(float x) const
    {
        if (!(x > lower))
            return data[0];
        if (!(x < upper))
            return data[count - 1];
        const float p = x * scale + offset;
        const int32_t i = static_cast<int32_t>(p);
        if (i >= count - 1)
            return data[count - 1];
        return interpolate(data, i, p - static_cast<float>(i));
    }
};

inline float LookupTable::read(float x) const
{
    TableReader reader;
    reader.attach(*this);
    return reader.read(x);
}

// A table whose entry i of n holds f(lo + (hi - lo) x i / n), computed in double, with a guard
// entry equal to entry 0 when asked; false when memory ran out (the table is then left empty).
template <class F>
bool buildTable(LookupTable& t, int32_t n, double lo, double hi, bool guard, F f)
{
    t.data = engineAlloc<float>(static_cast<size_t>(n + (guard ? 1 : 0)));
    if (!t.data)
        return false;
    t.count = n;
    t.lower = static_cast<float>(lo);
    t.upper = static_cast<float>(hi);
    for (int32_t i = 0; i < n; ++i)
        t.data[i] = static_cast<float>(f(lo + (hi - lo) * i / n));
    if (guard)
        t.data[n] = t.data[0];
    return true;
}

// One sine cycle over 0..2pi, n entries and a guard; false when memory ran out.
inline bool buildSineTable(LookupTable& t, int32_t n)
{
    t.data = engineAlloc<float>(static_cast<size_t>(n + 1));
    if (!t.data)
        return false;
    t.count = n;
    t.lower = 0.0f;
    t.upper = static_cast<float>(2.0 * std::numbers::pi);
    fillSineTable(t.data, n);
    return true;
}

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
