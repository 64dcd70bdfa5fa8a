#pragma once
// Measurements that tests take of rendered signals.
#include <cstddef>
#include <vector>

#include "EngineConfig.h"

namespace morvox {

// Frequency from the downward zero crossings of a waveform, interpolated between samples,
// skipping `skip` samples (by default the first two blocks, where a note starts).
inline double crossingFrequency(const std::vector<float>& x, double rate, size_t skip = 2 * kBlockLength)
{
    double first = -1.0, last = -1.0;
    int count = 0;
    for (size_t i = skip + 1; i < x.size(); ++i) {
        if (x[i - 1] > 0.0f && x[i] <= 0.0f) {
            const double t = static_cast<double>(i - 1) + x[i - 1] / static_cast<double>(x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            else
                ++count;
            last = t;
        }
    }
    return count > 0 ? rate * count / (last - first) : 0.0;
}

} // namespace morvox
