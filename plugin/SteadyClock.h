#pragma once
// The steady clock in nanoseconds, as the plug-in's threads compare it.
#include <chrono>
#include <cstdint>

namespace morvox {

inline int64_t steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace morvox
