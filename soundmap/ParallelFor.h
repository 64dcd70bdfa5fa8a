#pragma once
// Runs body(i) for i in [0, count) on up to `threads` threads, the caller's among them, handing
// out indices in increasing order as threads become free. Returns when every call has returned.
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace morvox {

inline int defaultWorkerThreads(int limit = 8)
{
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, unsigned(std::max(limit, 1))));
}

template <typename Body>
void parallelFor(int count, int threads, const Body& body)
{
    std::atomic<int> next { 0 };
    auto work = [&] {
        for (int i = next++; i < count; i = next++)
            body(i);
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < std::min(threads, count); ++t)
        helpers.emplace_back(work);
    work();
    for (auto& helper : helpers)
        helper.join();
}

} // namespace morvox
