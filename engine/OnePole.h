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

    // n steps from y, each result into out; returns the last.
    static float run(float y, float target, float c, float* out, int n)
    {
        return runSteps(y, out, n, [target, c](float v) { return OnePole::step(v, target, c); });
    }

    // n results of next from y into out; returns the last. A lag that has come to rest (a step
    // leaves it where it is) stays there for good, so its run is filled instead of stepped: the
    // steps form one long chain of dependent operations.
    template <class Next>
    static float runSteps(float y, float* out, int n, Next next)
    {
        if (next(y) == y) {
            for (int j = 0; j < n; ++j)
                out[j] = y;
            return y;
        }
        for (int j = 0; j < n; ++j)
            out[j] = y = next(y);
        return y;
    }
};

} // namespace morvox
