#pragma once
// The effects' delay-line reads in SIMD lanes across a block's samples, dispatched at run time
// like BlockLanes. Each sample gets the scalar read's operations in its order, so the results
// are the same bit for bit.
#include <cstdint>

namespace morvox {

// A delay line read a block at a time: sample j's read lands at buffer[base + j - i] for a
// delay of i samples (the line keeps every sample twice, history apart, so the reads stay inside
// its 2 x history entries). The caller sees to it that every read lies inside what the line
// held or was given before it, and that nothing written since has overwritten it.
struct LineReads {
    const float* buffer;
    int32_t base;
    int32_t valid;    // samples valid at sample 0's read; one more for each later sample, at most history
    int32_t history;  // N
    float samplesPerMs;
    float maxDelay;
};

// For each j < n: d = delayMs[j] x samplesPerMs, 0 where not above 0, at most maxDelay;
// i = int(d), f = d - i; b_k = buffer[base + j - i - k] where i + k < the valid count, else 0;
//   y[j] = (1.5 f f - 0.5 (f + 1)(f + 1)) b1 - 0.5 g g b0 - 0.5 f f b2, g = 1 - f.
using SplineReadKernel = void (*)(const LineReads& line, const float* delayMs, float* y, int n);

// For each j < n, with i and b0 as above: y[j] = b0 and x[j] = cleanSample(y[j] x feedback[j] + in[j]).
using EchoReadKernel = void (*)(const LineReads& line, const float* delayMs, const float* in, const float* feedback,
                                float* y, float* x, int n);

// The kernels for the instruction set in use.
SplineReadKernel splineReadKernel();
EchoReadKernel echoReadKernel();

} // namespace morvox
