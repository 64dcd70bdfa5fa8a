// A host thread setting the chunk as fast as it can (a state restored while playing, automation
// gone wild) while the audio thread renders 256-frame blocks at the real-time pace: the worst
// block's audio-thread CPU time, against the block period of 5.8 ms.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "CMorvox.h"
#include "QuietHost.h"
#include "TestDataFolder.h"

namespace {

using namespace morvox;

// A writer thread sets two saved states in turn without pausing, while the benchmark's own thread
// renders 400 blocks, sleeping between them to hold the real-time pace. The CPU time of each
// render call is kept, sorted and reported through counters. Those counters are the result: the
// iteration's own time is mostly pacing, about 400 x 5.8 ms = 2.3 s.
constexpr int kBlock = 256;
constexpr int kBlocks = 400;

double threadCpuMs()
{
    // This clock counts only the calling thread's CPU time, so the writer's work, sleeping and
    // preemption stay out of the figure.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return 1e3 * static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_nsec);
}

void BM_WorstBlockUnderASetChunkFlood(benchmark::State& state)
{
    ScopedDataFolder folder;
    CMorvox plugin(&quietHost);
    plugin.setSampleRate(44100.0f);
    plugin.resume();
    // Two states that differ in every knob.
    std::vector<std::vector<unsigned char>> chunks;
    for (float v : {0.2f, 0.7f}) {
        for (int32_t id = 0; id < CMorvox::kHostParameters; ++id)
            plugin.setParameter(id, v);
        void* data = nullptr;
        const auto size = plugin.getChunk(&data, false);
        const auto* bytes = static_cast<const unsigned char*>(data);
        // The bytes are copied because the chunk belongs to the plug-in, and the next getChunk may
        // reuse its memory.
        chunks.emplace_back(bytes, bytes + size);
    }
    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = {left.data(), right.data()};
    for (auto _ : state) {
        // Both atomics are captured by reference, so the writer must be joined before this scope
        // ends.
        std::atomic<bool> stop{false};
        std::atomic<long> sets{0};
        std::thread writer([&] {
            for (size_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
                std::vector<unsigned char>& c = chunks[i % chunks.size()];
                plugin.setChunk(c.data(), static_cast<vst2::VstInt32>(c.size()), false);
                sets.fetch_add(1, std::memory_order_relaxed);
            }
        });
        const auto period = std::chrono::microseconds(1'000'000 * kBlock / 44100);
        auto next = std::chrono::steady_clock::now();
        std::vector<double> blocks;
        // Reserving up front avoids reallocation between blocks.
        blocks.reserve(kBlocks);
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < kBlocks; ++b) {
            const double before = threadCpuMs();
            plugin.processReplacing(nullptr, outputs, kBlock);
            blocks.push_back(threadCpuMs() - before);
            // The deadline advances from the previous deadline, not from the current time, so
            // oversleeping does not add up and a late block is followed at once by the next.
            next += period;
            std::this_thread::sleep_until(next);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Must precede the join, since the writer loops until it sees the flag.
        stop = true;
        writer.join();
        std::sort(blocks.begin(), blocks.end());
        state.counters["worst_ms"] = blocks.back();
        // In the ascending order of 400 blocks this is index 396, leaving three slower ones above
        // it; the median is index 200.
        state.counters["p99_ms"] = blocks[blocks.size() * 99 / 100];
        state.counters["median_ms"] = blocks[blocks.size() / 2];
        state.counters["sets_per_s"] = static_cast<double>(sets.load()) / seconds;
        state.counters["worst_states"] = plugin.mostStatesAppliedInABlock();
    }
}
BENCHMARK(BM_WorstBlockUnderASetChunkFlood)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
