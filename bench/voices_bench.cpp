// Cost of the voice path (keyboard gate -> ADSR -> amplifier exponential AM, noise ->
// amplifier -> mixer) per block, with 1 to 32 sounding voices, and with 32 silent voices after a
// flush, which must cost no more than one.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "FullPatch.h"

namespace {

using namespace morvox;

using Rig = EngineRig;

std::unique_ptr<Rig> makeRig(float rate, int voices)
{
    auto rig = std::make_unique<Rig>();
    if (!rig->start(rate))
        return nullptr;
    EngineMessage& m = rig->m;
    rig->voices(voices);
    rig->keyboardMode(2);
    VoicePath path;
    path.am = IN_AM_EXP_VCA;
    path.output = IN_AUDIO2_MIXER;
    path.attack = 5.0f;
    path.decay = 200.0f;
    path.sustain = 0.7f;
    path.release = 300.0f;
    voicePatch(rig->engine, m, path);
    NoiseMessage noise(m);
    noise.colour = 0.3f;
    noise.level = 0.5f;
    rig->send(MsgNoise);
    MixerMessage mixer(m);
    mixer.audio1 = 0.0f;
    mixer.audio2 = 1.0f / static_cast<float>(voices);
    mixer.pan = 0.5f;
    rig->send(MsgMixer);
    return rig;
}

void play(Rig& rig, int voices)
{
    for (int v = 0; v < voices; ++v) {
        rig.m.flag = kNoteOnFlag;
        rig.m.note = 40 + v;
        rig.m.velocity = 100;
        rig.send(MsgNote);
    }
    rig.render(20);
}

void reportRate(benchmark::State& state, float rate)
{
    state.SetItemsProcessed(state.iterations() * kBlockLength);
    // Seconds of audio per second of rendering.
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlockLength / rate,
                                                    benchmark::Counter::kIsRate);
}

// Args: rate, sounding voices.
void BM_VoicesSounding(benchmark::State& state)
{
    const float rate = static_cast<float>(state.range(0));
    const int voices = static_cast<int>(state.range(1));
    auto rig = makeRig(rate, voices);
    play(*rig, voices);
    for (auto _ : state) {
        rig->render(1);
        benchmark::DoNotOptimize(rig->left.data());
    }
    reportRate(state, rate);
}
BENCHMARK(BM_VoicesSounding)->ArgsProduct({{44100, 96000}, {1, 8, 32}});

// 32 voices played, released until silent, then flushed (as every preset load does).
void BM_VoicesSilentAfterFlush(benchmark::State& state)
{
    const float rate = static_cast<float>(state.range(0));
    auto rig = makeRig(rate, 32);
    play(*rig, 32);
    rig->m.flag = 0;
    rig->m.note = -1;
    rig->send(MsgNote);
    rig->render(2000);
    rig->engine.flush();
    rig->render(1);
    for (auto _ : state) {
        rig->render(1);
        benchmark::DoNotOptimize(rig->left.data());
    }
    reportRate(state, rate);
}
BENCHMARK(BM_VoicesSilentAfterFlush)->Arg(44100)->Arg(96000);

} // namespace
