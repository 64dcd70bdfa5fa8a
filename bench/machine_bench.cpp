// What this machine's memory costs after a gap: a chain of dependent reads through 2,000 cache
// lines, packed into 125 KiB or spread one per page, again and again with a gap between the
// passes, spent spinning (the core stays busy and touches nothing of ours) or sleeping. The paced
// host benchmarks pay this for every line a block reads first; how much of it is the machine's
// (a shared virtual machine may lose its caches within milliseconds, whatever our core does) and
// how much the plug-in's shows here.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int kLines = 2000;
constexpr int64_t kHostPeriodUs = 11610; // 512 frames at 44.1 kHz

// Args: bytes from one line to the next (64 packed, 4160 a page and a line apart); the gap in
// microseconds; 0 spinning through it or 1 sleeping.
void BM_ChaseAfterGap(benchmark::State& state)
{
    const auto stride = static_cast<size_t>(state.range(0));
    const auto gap = std::chrono::microseconds(state.range(1));
    const bool sleep = state.range(2) != 0;
    std::vector<char> memory(stride * kLines + 64);
    std::vector<int> order(kLines);
    std::iota(order.begin(), order.end(), 0);
    // A shuffled ring: the hardware prefetchers cannot guess the next line.
    std::shuffle(order.begin(), order.end(), std::mt19937(1));
    auto line = [&](int i) { return memory.data() + static_cast<size_t>(order[static_cast<size_t>(i)]) * stride; };
    for (int i = 0; i < kLines; ++i)
        *reinterpret_cast<char**>(line(i)) = line((i + 1) % kLines);

    using Clock = std::chrono::steady_clock;
    char* p = line(0);
    for (auto _ : state) {
        if (gap.count() > 0) {
            const auto due = Clock::now() + gap;
            if (sleep)
                std::this_thread::sleep_until(due);
            else
                while (Clock::now() < due) {}
        }
        const auto begin = Clock::now();
        for (int i = 0; i < kLines; ++i)
            p = *reinterpret_cast<char**>(p);
        benchmark::DoNotOptimize(p);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
    }
    // Seconds per line, the timed reads alone.
    state.counters["per_line"] = benchmark::Counter(static_cast<double>(state.iterations()) * kLines,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChaseAfterGap)
    ->ArgNames({"stride", "gap_us", "sleep"})
    ->Args({64, 0, 0})
    ->Args({4160, 0, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
// Gaps take their time per iteration: a fixed count keeps each to a few seconds.
BENCHMARK(BM_ChaseAfterGap)
    ->ArgNames({"stride", "gap_us", "sleep"})
    ->Args({64, 500, 0})
    ->Args({64, 2000, 0})
    ->Args({64, kHostPeriodUs, 0})
    ->Args({64, kHostPeriodUs, 1})
    ->Args({4160, kHostPeriodUs, 0})
    ->Args({4160, kHostPeriodUs, 1})
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

} // namespace
