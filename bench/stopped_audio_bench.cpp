// Parameter writes from a host thread while the host's audio does not run: never started, resumed
// without process, stopped after playing (on its own audio thread), suspended after playing. The
// time of 20,000 writes over the host's parameters.
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include "CMorvox.h"
#include "QuietHost.h"
#include "TestDataFolder.h"

namespace {

using namespace morvox;

constexpr int kBlock = 512;
constexpr int kWrites = 20000;

enum Kind { NeverStarted, ResumedWithoutProcess, StoppedAfterPlaying, SuspendedAfterPlaying };

void BM_TwentyThousandWritesWithoutAudio(benchmark::State& state)
{
    const auto kind = static_cast<Kind>(state.range(0));
    ScopedDataFolder folder;
    CMorvox plugin(&quietHost);
    plugin.setSampleRate(44100.0f);
    if (kind != NeverStarted)
        plugin.resume();
    if (kind == StoppedAfterPlaying || kind == SuspendedAfterPlaying) {
        std::thread audio([&plugin] {
            std::vector<float> left(kBlock), right(kBlock);
            float* outputs[2] = {left.data(), right.data()};
            for (int b = 0; b < 200; ++b)
                plugin.processReplacing(nullptr, outputs, kBlock);
        });
        audio.join();
        if (kind == SuspendedAfterPlaying)
            plugin.suspend();
    }
    int i = 0;
    for (auto _ : state)
        for (int n = 0; n < kWrites; ++n, ++i)
            plugin.setParameter(i % CMorvox::kHostParameters, static_cast<float>(i % 101) / 100.0f);
    state.SetItemsProcessed(state.iterations() * kWrites);
    state.SetLabel(kind == NeverStarted            ? "never started"
                   : kind == ResumedWithoutProcess ? "resumed without process"
                   : kind == StoppedAfterPlaying   ? "stopped after playing"
                                                   : "suspended after playing");
}
BENCHMARK(BM_TwentyThousandWritesWithoutAudio)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
