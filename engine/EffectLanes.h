#pragma once
// The effects' delay-line reads in SIMD lanes across a block's samples, dispatched at run time
// like BlockLanes. Each sample gets the scalar read's operations in its order, so the results
// are the same bit for bit.
#include <cstdint>

namespace morvox {

// The quadratic B-spline reads of a delay line whose n newest samples (a block) are pushed,
// sample j at buffer[base + j] (the line keeps every sample twice, history apart, so the reads
// below stay inside its 2 x history entries). For each j < n:
//   d = delayMs[j] x samplesPerMs, 0 where not above 0, at most maxDelay; i = int(d), f = d - i;
//   b_k = buffer[base + j - i - k] where i + k < min(valid + j + 1, history), else 0;
//   y[j] = (1.5 f f - 0.5 (f + 1)(f + 1)) b1 - 0.5 g g b0 - 0.5 f f b2, g = 1 - f.
// The caller sees to it that every read lies in the block or before it and that no sample of
// the block has overwritten one a read reaches.
struct SplineReads {
    const float* buffer;
    int32_t base;
    int32_t valid;    // samples valid before the block was pushed
    int32_t history;  // N
    float samplesPerMs;
    float maxDelay;
};
using SplineReadKernel = void (*)(const SplineReads& line, const float* delayMs, float* y, int n);

// The kernel for the instruction set in use.
SplineReadKernel splineReadKernel();

} // namespace morvox
