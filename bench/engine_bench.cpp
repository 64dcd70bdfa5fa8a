// Rendering cost of the engine: whole blocks through render at 44.1 and 96 kHz.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "SynthEngine.h"

namespace {

using namespace morvox;

std::unique_ptr<SynthEngine> makeEngine(float rate)
{
    auto engine = std::make_unique<SynthEngine>();
    EngineMessage m;
    m.channelCount = 2;
    if (engine->init(m) != 0)
        return nullptr;
    m.sampleRate = rate;
    engine->sendMessage(m, MsgSampleRate);
    m.amount1 = 1.0f;
    m.amount2 = 1.0f;
    m.amount3 = 0.5f;
    engine->sendMessage(m, MsgMixer);
    return engine;
}

void BM_RenderBlocks(benchmark::State& state)
{
    auto engine = makeEngine(static_cast<float>(state.range(0)));
    std::vector<float> left(kBlockLength), right(kBlockLength);
    for (auto _ : state) {
        int count = kBlockLength;
        int more = 0;
        engine->render(left.data(), right.data(), count, more);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlockLength);
}
BENCHMARK(BM_RenderBlocks)->Arg(44100)->Arg(96000);

} // namespace
