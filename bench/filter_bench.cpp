// Cost of the filter and the ring modulator with 32 sounding voices, per engine block.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "MultiModeFilter.h"
#include "RingModulator.h"
#include "VoiceLanes.h"

namespace {

using namespace morvox;

// Sizes the source arrays and is also the voiceCount given to both modules, so every voice they
// are set up for has a buffer to connect.
constexpr int kVoices = kMaxVoices;

// One source buffer per voice holding a block of a detuned saw. It is filled once, so that the
// timings are the modules' alone.
struct Sources {
    // One zeroed allocation cut into a slice of kBufferLength samples per voice. The buffers hold
    // raw pointers into it, so the modules must not process after their Sources is gone, and a
    // copy would still point at the original's storage.
    std::vector<float> storage = std::vector<float>(static_cast<size_t>(kVoices * kBufferLength));
    SignalBuffer buffers[kVoices];
    float phase[kVoices] = {};
    explicit Sources(bool blockConstant = false)
    {
        for (int v = 0; v < kVoices; ++v) {
            // samples points past the history part of the slice, so indexes from -kHistoryLength
            // to -1 stay inside the voice's own slice and read zeros.
            buffers[v].samples = storage.data() + v * kBufferLength + kHistoryLength;
            buffers[v].historyLength = kHistoryLength;
            buffers[v].blockLength = kBlockLength;
            buffers[v].blockConstant = blockConstant ? 1 : 0;
        }
    }
    void next(float step)
    {
        for (int v = 0; v < kVoices; ++v)
            for (int i = 0; i < kBlockLength; ++i) {
                // Each voice runs 1% of the base step faster than the one before. At 44100 Hz a
                // step of 0.005 is 220.5 Hz for voice 0 and about 289 Hz for voice 31.
                phase[v] += step * (1.0f + 0.01f * static_cast<float>(v));
                // One subtraction is enough as long as the detuned step stays below 1; the sample
                // written is then in [-0.5, 0.5).
                if (phase[v] >= 1.0f)
                    phase[v] -= 1.0f;
                buffers[v].samples[i] = phase[v] - 0.5f;
            }
    }
};

// Arg 0: filter type; arg 1: 1 with an audio-rate FM source; arg 2: 1 with voices in lanes.
void BM_Filter32Voices(benchmark::State& state)
{
    const auto type = static_cast<int32_t>(state.range(0));
    const bool audioFm = state.range(1) != 0;
    // A global switch, set before the filter is built and put back on at the end of the function
    // for the benchmarks that follow.
    setVoiceLanes(state.range(2) != 0);
    auto filter = std::make_unique<MultiModeFilter>();
    FilterParams p;
    p.voiceCount = kVoices;
    p.blockLength = kBlockLength;
    p.historyLength = kHistoryLength;
    filter->init(p, MultiModeFilter::kSizeTag, 44100);
    Sources audio;
    Sources fm;
    audio.next(0.005f);
    fm.next(0.001f);
    p.audioAmount[0] = 1.0f;
    filter->setParams(p, MultiModeFilter::CodeAudioAmounts);
    // The FM source is connected in both cases; only this amount tells them apart.
    p.fmAmount[0] = audioFm ? 0.2f : 0.0f;
    filter->setParams(p, MultiModeFilter::CodeFmAmounts);
    for (int v = 0; v < kVoices; ++v) {
        filter->acquireOutput(0, v);
        filter->connectInput(3, &audio.buffers[v], v);
        filter->connectInput(0, &fm.buffers[v], v);
        // The same p serves every call, so voice has to be set before each message meant for a
        // single voice.
        p.voice = v;
        p.voiceState = VoiceSounding;
        filter->setParams(p, MultiModeFilter::CodeVoiceState);
    }
    // The loop sends only CodeTune, so type, resonance and notchRatio must be in p before it
    // starts.
    p.type = type;
    p.resonance = type == MultiModeFilter::TypeLadder ? 17.0f : 2.0f;
    p.notchRatio = 1.0f;
    for (auto _ : state) {
        // Every voice is retuned before each block, so these calls count in the timing beside
        // process. The cutoffs spread from 800 to about 825.
        for (int v = 0; v < kVoices; ++v) {
            p.voice = v;
            p.cutoff = 800.0f * (1.0f + 0.001f * static_cast<float>(v));
            filter->setParams(p, MultiModeFilter::CodeTune);
        }
        filter->process();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlockLength * kVoices);
    // Seconds of sound rendered per second of run time, for all voices together. A block of 44
    // samples lasts about 1 ms, so 10 µs per iteration reads as about 100.
    state.counters["realtime_x"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlockLength / 44100.0,
                                                      benchmark::Counter::kIsRate);
    setVoiceLanes(true);
}
// The two products add up to ten runs: three types without FM and two with it, each scalar and in
// lanes.
BENCHMARK(BM_Filter32Voices)
    ->ArgNames({"type", "audioFm", "lanes"})
    ->ArgsProduct({{6, 10, 12}, {0}, {0, 1}})
    ->ArgsProduct({{6, 12}, {1}, {0, 1}});

// Arg 0: 1 with oversampling.
void BM_RingModulator32Voices(benchmark::State& state)
{
    auto ring = std::make_unique<RingModulator>();
    RingModulatorParams p;
    p.voiceCount = kVoices;
    p.blockLength = kBlockLength;
    p.historyLength = kHistoryLength;
    ring->init(p, RingModulator::kSizeTag, 44100);
    p.amount1 = 1.0f;
    p.amount2 = 0.8f;
    p.oversampling = static_cast<int32_t>(state.range(0));
    ring->setParams(p, RingModulator::CodeParams);
    Sources carrier, modulator;
    // Different steps, 441 Hz and about 163 Hz at 44100 Hz, keep the two inputs from being the
    // same signal.
    carrier.next(0.01f);
    modulator.next(0.0037f);
    for (int v = 0; v < kVoices; ++v) {
        ring->acquireOutput(0, v);
        ring->connectInput(1, &carrier.buffers[v], v);
        ring->connectInput(2, &modulator.buffers[v], v);
        p.voice = v;
        p.voiceState = VoiceSounding;
        ring->setParams(p, RingModulator::CodeVoiceState);
    }
    for (auto _ : state) {
        // No parameters are sent inside the loop, so unlike the filter's figure this one is the
        // cost of process alone, on the same input block each time.
        ring->process();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlockLength * kVoices);
    state.counters["realtime_x"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlockLength / 44100.0,
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RingModulator32Voices)->ArgName("oversampling")->Arg(0)->Arg(1);

} // namespace
