// Rendering cost of the engine: whole blocks through render at 44.1 and 96 kHz; and every kind
// of unit at once (the full patch) with 32 voices sounding, on the scalar path and in lanes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "FullPatch.h"
#include "SynthEngine.h"
#include "VoiceLanes.h"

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

// Args: rate, lanes.
void BM_FullPatch32Voices(benchmark::State& state)
{
    const auto rate = static_cast<float>(state.range(0));
    setVoiceLanes(state.range(1) != 0);
    state.SetLabel(state.range(1) != 0 ? std::string("lanes ") + voiceLanesTarget() : "scalar");
    auto engine = makeEngine(rate);
    EngineMessage m;
    fullPatch(*engine, m);
    m.voiceCount = kMaxVoices;
    m.flag = 0;
    engine->sendMessage(m, MsgVoiceCount);
    for (int note = 36; note < 36 + kMaxVoices; ++note) {
        m.flag = kNoteOnFlag;
        m.note = note;
        m.velocity = 100;
        engine->sendMessage(m, MsgNote);
    }
    std::vector<float> left(kBlockLength), right(kBlockLength);
    auto block = [&] {
        int count = kBlockLength;
        int more = 0;
        engine->render(left.data(), right.data(), count, more);
    };
    for (int i = 0; i < 200; ++i)
        block();
    int sounding = 0;
    for (int v = 0; v < kMaxVoices; ++v)
        sounding += engine->voiceState(v) == VoiceSounding ? 1 : 0;
    for (auto _ : state) {
        block();
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlockLength);
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlockLength / rate, benchmark::Counter::kIsRate);
    state.counters["sounding"] = sounding;
    setVoiceLanes(true);
}
BENCHMARK(BM_FullPatch32Voices)->ArgNames({"rate", "lanes"})->ArgsProduct({{44100, 96000}, {0, 1}});

} // namespace
