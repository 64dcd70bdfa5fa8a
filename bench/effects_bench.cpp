// Cost of the effects per engine block (44 samples), and of the flush that clears them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ChorusEffect.h"
#include "DelayEffect.h"
#include "EngineConfig.h"
#include "LaneChoice.h"
#include "ReverbEffect.h"

namespace {

using namespace morvox;

// Steps a 32-bit linear congruential generator that wraps on overflow. The fixed seed makes each
// call return the same samples, so runs compare on equal input.
std::vector<float> noise(size_t count)
{
    std::vector<float> v(count);
    uint32_t seed = 5;
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly and land in [-1, 1): 0 gives -1, 12582912 gives 0.5,
        // and 16777215 gives just under 1.
        x = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    return v;
}

// 100 blocks of noise, cycled.
struct Input {
    std::vector<float> samples = noise(100 * kBlockLength);
    size_t at = 0;
    const float* next()
    {
        const float* p = samples.data() + at;
        // The size is a whole number of blocks, so the index returns to 0 exactly at the end and a
        // full block always follows the returned pointer. With 44-sample blocks it runs 0, 44, up
        // to 4356, then 0.
        at = (at + kBlockLength) % samples.size();
        return p;
    }
};

void BM_Chorus(benchmark::State& state)
{
    ChorusEffect chorus;
    chorus.init(kDefaultRate, kBlockLength);
    // init comes first at the default rate; the rate under test is then set on the initialised
    // effect, before the parameters.
    chorus.setSampleRate(static_cast<float>(state.range(0)));
    ChorusParams p;
    p.lfoRate = 0.8f;
    p.depth = 0.15f;
    p.wet = 0.5f;
    chorus.setParams(p, ChorusEffect::CodeParameters);
    Input in;
    std::vector<float> left(kBlockLength), right(kBlockLength);
    for (auto _ : state) {
        chorus.process(in.next(), left.data(), right.data(), kBlockLength);
        benchmark::DoNotOptimize(left.data());
    }
    // Items are samples, so items per second divided by the rate is the speed against real time:
    // 44.1 million at 44100 is 1000 times.
    state.SetItemsProcessed(state.iterations() * kBlockLength);
    chorus.freeBuffers();
}
BENCHMARK(BM_Chorus)->Arg(44100)->Arg(96000);

void BM_Delay(benchmark::State& state)
{
    DelayEffect delay;
    delay.init(kDefaultRate);
    delay.setSampleRate(static_cast<float>(state.range(0)));
    DelayParams p;
    p.timeLeft = 375.0f;
    p.timeRight = 500.0f;
    p.feedbackLeft = p.feedbackRight = 0.6f;
    p.wet = 0.4f;
    delay.setParams(p, DelayEffect::CodeParameters);
    Input in;
    std::vector<float> left(kBlockLength), right(kBlockLength);
    const bool stereo = state.range(1) != 0;
    for (auto _ : state) {
        // processStereo works in place, so the input is copied into both buffers before each
        // block; otherwise the delay would be fed its own last output. The two copies are part of
        // the stereo timing.
        if (stereo) {
            const float* x = in.next();
            std::copy(x, x + kBlockLength, left.begin());
            std::copy(x, x + kBlockLength, right.begin());
            delay.processStereo(left.data(), right.data(), kBlockLength);
        } else {
            delay.processMono(in.next(), left.data(), right.data(), kBlockLength);
        }
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlockLength);
    delay.freeBuffers();
}
BENCHMARK(BM_Delay)->ArgNames({"rate", "stereo"})->Args({44100, 0})->Args({44100, 1})->Args({96000, 0});

// Args: rate, lanes (the reverb takes windows of samples with lanes on).
void BM_Reverb(benchmark::State& state)
{
    // Declared before the reverb, so it is destroyed after it and the best lanes come back only
    // once the reverb is gone.
    LaneChoice lanes(state, state.range(1));
    if (!lanes.ok)
        return;
    ReverbEffect reverb;
    ReverbParams p;
    p.voiceCount = 1;
    p.blockLength = kBlockLength;
    p.historyLength = kHistoryLength;
    reverb.init(p, 1, kDefaultRate);
    reverb.setSampleRate(static_cast<float>(state.range(0)));
    p.mode = ReverbEffect::kProgram;
    reverb.setParams(p, ReverbEffect::CodeParameters);
    reverb.acquireOutput(1, 0);
    reverb.acquireOutput(2, 0);
    Input in;
    for (auto _ : state)
        reverb.processInput(in.next());
    state.SetItemsProcessed(state.iterations() * kBlockLength);
}
BENCHMARK(BM_Reverb)->ArgNames({"rate", "lanes"})->ArgsProduct({{44100, 96000}, {0, 1}});

// The engine's flush clears the chorus and the delay: constant time, whatever the lines hold.
void BM_FlushEffects(benchmark::State& state)
{
    ChorusEffect chorus;
    chorus.init(kDefaultRate, kBlockLength);
    DelayEffect delay;
    delay.init(kDefaultRate);
    DelayParams p;
    p.timeLeft = p.timeRight = 3000.0f;
    p.feedbackLeft = p.feedbackRight = 0.5f;
    delay.setParams(p, DelayEffect::CodeParameters);
    Input in;
    std::vector<float> left(kBlockLength), right(kBlockLength);
    // Runs before the timed loop, so filling the lines isn't measured. 8000 blocks of 44 samples
    // are 352000 samples, just under 8 s at 44100 Hz; with 0 the effects are cleared straight
    // after their setup.
    for (int64_t b = 0; b < state.range(0); ++b) {
        chorus.process(in.next(), left.data(), right.data(), kBlockLength);
        delay.processStereo(left.data(), right.data(), kBlockLength);
    }
    for (auto _ : state) {
        chorus.clear();
        delay.clear();
        // Makes the compiler treat the memory written by both clears as observed, so the writes
        // can't be dropped.
        benchmark::ClobberMemory();
    }
    chorus.freeBuffers();
    delay.freeBuffers();
}
// Blocks of sound before: none, or 8 s (every line full).
BENCHMARK(BM_FlushEffects)->ArgName("blocks")->Arg(0)->Arg(8000);

} // namespace
