// Cost of one block of each modulation module with 32 sounding voices and every output patched.
#include <benchmark/benchmark.h>

#include <cmath>

#include "ElectronicSwitch.h"
#include "EnvelopeFollower.h"
#include "Lfo.h"
#include "ModulatorTestKit.h"
#include "SampleAndHold.h"
#include "TrackingGenerator.h"

namespace {

using namespace morvox;
using namespace morvox::testkit;

// Passes each voice in turn to setVoiceState as VoiceSounding. The caller gives the module's own
// CodeVoiceState, since every module type defines its own.
template <class M, class P>
void soundAll(M& m, P& p, int code)
{
    for (int v = 0; v < kMaxVoices; ++v)
        setVoiceState(m, p, code, v, VoiceSounding);
}

// Fills every voice's buffer with a sine of 0.1 radian per sample, about 63 samples a cycle. Voice
// v starts v samples in, so voice 3 begins at sin(0.3) and no two voices carry the same values. It
// runs once before the timed loop, which keeps the cost of std::sin out of the result.
void audioLike(Source& s)
{
    for (int v = 0; v < kMaxVoices; ++v)
        s.write(v, [v](int i) { return std::sin(0.1f * static_cast<float>(i + v)); });
}

void BM_Lfo(benchmark::State& state)
{
    Lfo m;
    LfoParams p;
    setUp(m, p, 5, kMaxVoices);
    p.rate = 5.0f;
    p.symmetry = 0.5f;
    p.smoothing = 0.1f;
    m.setParams(p, Lfo::CodeParameters);
    for (int port : {65, 66, 67, 69, 70})
        listen(m, port);
    soundAll(m, p, Lfo::CodeVoiceState);
    // One iteration is one process() call over all kMaxVoices voices, so the reported time is for
    // the whole module and not per voice.
    for (auto _ : state)
        m.process();
}
BENCHMARK(BM_Lfo);

void BM_SampleAndHold(benchmark::State& state)
{
    SampleAndHold m;
    SampleAndHoldParams p;
    setUp(m, p, 52, kMaxVoices);
    p.rate = 50.0f;
    p.level = 1.0f;
    p.outputLag = 0.002f;
    m.setParams(p, SampleAndHold::CodeParameters);
    Source audio;
    audioLike(audio);
    audio.patchInto(m, 1);
    listen(m, 4);
    listen(m, 5);
    soundAll(m, p, SampleAndHold::CodeVoiceState);
    for (auto _ : state)
        m.process();
}
BENCHMARK(BM_SampleAndHold);

void BM_TrackingGenerator(benchmark::State& state)
{
    TrackingGenerator m;
    TrackingParams p;
    setUp(m, p, 36, kMaxVoices);
    float curve[255];
    // The last point is sin(12.7), so the curve makes just over two full cycles across its 255
    // points.
    for (int i = 0; i < 255; ++i)
        curve[i] = std::sin(0.05f * static_cast<float>(i));
    m.setCurve(curve, 255);
    p.rate = 2.0f;
    p.inputAmount = 0.5f;
    p.smoothing = 1.0f;
    m.setParams(p, TrackingGenerator::CodeParameters);
    Source in;
    audioLike(in);
    in.patchInto(m, 1);
    listen(m, 3);
    soundAll(m, p, TrackingGenerator::CodeVoiceState);
    for (auto _ : state)
        m.process();
}
BENCHMARK(BM_TrackingGenerator);

void BM_ElectronicSwitch(benchmark::State& state)
{
    ElectronicSwitch m;
    SwitchParams p;
    setUp(m, p, 52, kMaxVoices);
    Source a, b, control;
    // All three inputs get identical waves, so the control sweeps between -1 and 1 within each
    // block while the signals move with it.
    audioLike(a);
    audioLike(b);
    audioLike(control);
    a.patchInto(m, 1);
    b.patchInto(m, 2);
    control.patchInto(m, 3);
    listen(m, 4);
    soundAll(m, p, ElectronicSwitch::CodeVoiceState);
    for (auto _ : state)
        m.process();
}
BENCHMARK(BM_ElectronicSwitch);

void BM_EnvelopeFollower(benchmark::State& state)
{
    EnvelopeFollower m;
    EnvelopeFollowerParams p;
    setUp(m, p, 36, kMaxVoices);
    // Set before setParams, which hands p to the module under CodeParameters.
    p.time = 2.0f;
    m.setParams(p, EnvelopeFollower::CodeParameters);
    Source in;
    audioLike(in);
    in.patchInto(m, 1);
    listen(m, 3);
    soundAll(m, p, EnvelopeFollower::CodeVoiceState);
    for (auto _ : state)
        m.process();
}
BENCHMARK(BM_EnvelopeFollower);

} // namespace
