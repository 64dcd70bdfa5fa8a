#pragma once
// The one-pole lag behind every smoother, glide and lag in the engine:
//   y := y - (y - target) x c,   c = 1 - exp(-steps / time constant in samples),
// the coefficient computed in double and stored as float.
#include <cmath>

namespace morvox {

struct OnePole {
    // The coefficient of a lag with a time constant of `samples` samples, stepped `steps`
    // samples at a time (a once-per-block lag steps one block).
    static float coefficient(double samples, double steps = 1.0)
    {
        return static_cast<float>(1.0 - std::exp(-steps / samples));
    }

    // The coefficient of a per-sample lag of `ms` milliseconds.
    static float forTime(float samplesPerMs, float ms) { return coefficient(static_cast<double>(samplesPerMs) * ms); }

    // One step toward target; the add-and-subtract keeps the result from going denormal, which a
    // flush once per block cannot: a fast lag from a tiny state passes through denormals within
    // the block.
    static float step(float y, float target, float c) { return y - (y - target) * c + 1e-25f - 1e-25f; }
};

} // namespace morvox
