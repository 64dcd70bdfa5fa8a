// Rendering cost of the engine: whole blocks through render at 44.1 and 96 kHz; and every kind
// of unit at once (the full patch) with 32 voices sounding, on the scalar path and in lanes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "FullPatch.h"
#include "LaneChoice.h"
#include "SynthEngine.h"
#include "VoiceLanes.h"

namespace {

using namespace morvox;

// An engine at a rate with both mixer inputs open.
std::unique_ptr<EngineRig> makeRig(float rate)
{
    auto rig = std::make_unique<EngineRig>();
    if (!rig->start(rate))
        return nullptr;
    MixerMessage mixer(rig->m);
    mixer.audio1 = 1.0f;
    mixer.audio2 = 1.0f;
    mixer.pan = 0.5f;
    rig->send(MsgMixer);
    return rig;
}

void BM_RenderBlocks(benchmark::State& state)
{
    auto rig = makeRig(static_cast<float>(state.range(0)));
    for (auto _ : state) {
        rig->render(1);
        benchmark::DoNotOptimize(rig->left.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlockLength);
}
BENCHMARK(BM_RenderBlocks)->Arg(44100)->Arg(96000);

// Args: rate, lanes.
void BM_FullPatch32Voices(benchmark::State& state)
{
    const auto rate = static_cast<float>(state.range(0));
    const LaneChoice lanes(state, state.range(1));
    if (!lanes.ok)
        return;
    auto rig = makeRig(rate);
    EngineMessage m;
    fullPatchOnEveryVoice(rig->engine, m);
    rig->render(200);
    int sounding = 0;
    for (int v = 0; v < kMaxVoices; ++v)
        sounding += rig->engine.voiceState(v) == VoiceSounding ? 1 : 0;
    for (auto _ : state) {
        rig->render(1);
        benchmark::DoNotOptimize(rig->left.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlockLength);
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlockLength / rate, benchmark::Counter::kIsRate);
    state.counters["sounding"] = sounding;
}
// Lanes: 0 scalar, 1 the best instruction set, 2 the next.
BENCHMARK(BM_FullPatch32Voices)->ArgNames({"rate", "lanes"})->ArgsProduct({{44100, 96000}, {0, 1, 2}});

} // namespace
