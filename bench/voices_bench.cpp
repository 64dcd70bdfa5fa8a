// Cost of the voice path (keyboard gate -> ADSR -> amplifier exponential AM, noise ->
// amplifier -> mixer) per block, with 1 to 32 sounding voices, and with 32 silent voices after a
// flush, which must cost no more than one.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "SynthEngine.h"

namespace {

using namespace morvox;

struct Rig {
    SynthEngine engine;
    EngineMessage m;
    std::array<float, kBlockLength> left{}, right{};

    void send(int32_t code) { engine.sendMessage(m, code); }
    void render(int blocks)
    {
        for (int i = 0; i < blocks; ++i) {
            int count = kBlockLength;
            int more = 0;
            engine.render(left.data(), right.data(), count, more);
        }
    }
};

std::unique_ptr<Rig> makeRig(float rate, int voices)
{
    auto rig = std::make_unique<Rig>();
    EngineMessage& m = rig->m;
    m.channelCount = 2;
    if (rig->engine.init(m) != 0)
        return nullptr;
    m.sampleRate = rate;
    rig->send(MsgSampleRate);
    m.voiceCount = voices;
    m.flag = 0;
    rig->send(MsgVoiceCount);
    m.keyboardMode = 2;
    rig->send(MsgKeyboardMode);
    PatchBay& bay = rig->engine.patchBay();
    bay.connect(OUTPUT_KEYBOARD_GATE, IN_TRIGG_ENVELOPPE_ADSR);
    bay.connect(OUTPUT_ENVELOPPE1, IN_AM_EXP_VCA);
    bay.connect(OUTPUT_NOISE, IN_AUDIO1_VCA);
    bay.connect(OUTPUT_VCA, IN_AUDIO2_MIXER);
    m.amount1 = 1.0f;
    m.amount2 = 0.0f;
    m.amount3 = 0.0f;
    m.amount4 = 1.0f;
    m.flag = 0;
    m.option = 1;
    rig->send(MsgAmplifier);
    m.amount1 = 0.3f;
    m.amount2 = 0.5f;
    rig->send(MsgNoise);
    m.attack = 5.0f;
    m.decay = 200.0f;
    m.sustain = 0.7f;
    m.release = 300.0f;
    rig->send(MsgEnvelopeAdsr);
    m.amount1 = 0.0f;
    m.amount2 = 1.0f / static_cast<float>(voices);
    m.amount3 = 0.5f;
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
