// Cost of the oscillators: 32 voices x 3 oscillators rendering saw and pulse (and the sync stream
// and sine that feed sync and FM), at a low and a high pitch, with and without hard sync and audio-rate FM, against a
// plain band-limited saw and pulse that uses the same step tables without event delay or rewind.
// Items are voice-oscillator samples, so the reports compare directly.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "Oscillator.h"

namespace {

using namespace morvox;

constexpr int kVoices = kMaxVoices;
constexpr int kOscillators = 3;

struct Bank {
    std::array<Oscillator, kOscillators> osc;
    OscillatorParams p;
    float frequency[kOscillators] = {};
    int sync = 0;

    Bank(float rate, float pitch, bool sync, bool fm, bool sine = false)
    {
        p.voiceCount = kVoices;
        for (int k = 0; k < kOscillators; ++k) {
            osc[static_cast<size_t>(k)].init(p, 2, 44100, k + 1);
            osc[static_cast<size_t>(k)].setSampleRate(rate);
        }
        // Detuned a little, as three oscillators on one note usually are.
        frequency[0] = pitch * (sync ? 2.37f : 1.0f);
        frequency[1] = pitch * 1.003f;
        frequency[2] = pitch * 0.5f;
        this->sync = sync ? 1 : 0;
        p.fmAmount[0] = fm ? 0.05f : 0.0f;
        for (auto& o : osc)
            o.setParams(p, Oscillator::CodeFmAmounts);
        for (int v = 0; v < kVoices; ++v) {
            p.voice = v;
            p.voiceState = VoiceSounding;
            for (auto& o : osc) {
                o.setParams(p, Oscillator::CodeVoiceState);
                o.acquireOutput(Oscillator::PortSaw, v);
                o.acquireOutput(Oscillator::PortSquare, v);
                if (sine)
                    o.acquireOutput(Oscillator::PortSine, v);
            }
            if (sync)
                osc[0].connectInput(Oscillator::PortSyncIn, osc[1].acquireOutput(Oscillator::PortSync, v), v);
            if (fm) {
                const SignalBuffer* sine = osc[1].acquireOutput(Oscillator::PortSine, v);
                osc[0].connectInput(Oscillator::PortFm1, sine, v);
                osc[2].connectInput(Oscillator::PortFm1, sine, v);
            }
        }
    }

    void block()
    {
        for (int k = 0; k < kOscillators; ++k) {
            for (int v = 0; v < kVoices; ++v) {
                p.voice = v;
                p.frequency = frequency[k] * (1.0f + 0.0001f * static_cast<float>(v));
                p.width = 0.4f;
                p.sync = k == 0 ? sync : 0;
                p.keyboardOff = 0;
                osc[static_cast<size_t>(k)].setParams(p, Oscillator::CodeTune);
            }
        }
        for (auto& o : osc)
            o.process();
    }
};

void runBank(benchmark::State& state, Bank& bank)
{
    for (int i = 0; i < 8; ++i)
        bank.block();
    for (auto _ : state) {
        bank.block();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlockLength * kVoices * kOscillators);
}

// Args: rate, pitch (Hz), sync, audio-rate FM.
void BM_Oscillators(benchmark::State& state)
{
    auto bank = std::make_unique<Bank>(static_cast<float>(state.range(0)), static_cast<float>(state.range(1)),
                                       state.range(2) != 0, state.range(3) != 0);
    runBank(state, *bank);
}
BENCHMARK(BM_Oscillators)
    ->ArgNames({"rate", "pitch", "sync", "fm"})
    ->Args({44100, 110, 0, 0})
    ->Args({44100, 110, 1, 0})
    ->Args({44100, 110, 0, 1})
    ->Args({44100, 110, 1, 1})
    ->Args({44100, 5000, 0, 0})
    ->Args({44100, 5000, 1, 0})
    ->Args({44100, 5000, 0, 1})
    ->Args({44100, 5000, 1, 1})
    ->Args({44100, 20000, 0, 0})
    ->Args({96000, 110, 0, 0})
    ->Args({96000, 5000, 1, 1});

// Saw, pulse and sine listened to on every oscillator. Args: rate, pitch (Hz).
void BM_OscillatorsWithSine(benchmark::State& state)
{
    auto bank = std::make_unique<Bank>(static_cast<float>(state.range(0)), static_cast<float>(state.range(1)), false,
                                       false, true);
    runBank(state, *bank);
}
BENCHMARK(BM_OscillatorsWithSine)->ArgNames({"rate", "pitch"})->Args({44100, 110})->Args({44100, 440})->Args({96000, 110});

// The reference: a naive saw and pulse with every jump replaced by a band-limited step at its
// exact tick, rendered into a ring whose output is delayed by the table's centre, so that every
// step goes in forward at the moment it is found. No event delay, no rewind, no sync, no FM.
struct PlainVoice {
    double phase = 0.5;
    double increment = 0.0;
    double width = 0.4;
    bool high = true;
    int write = 0;
    std::array<float, 256> saw{};
    std::array<float, 256> square{};
};

struct PlainBank {
    const StepTable& t;
    std::vector<PlainVoice> voices;
    std::vector<float> out;
    int read = 0;
    int delay;

    PlainBank(float rate, float pitch) : t(stepTableFor(rate)), voices(kVoices * kOscillators), out(kBlockLength)
    {
        delay = t.centre / t.ticksPerSample + 1;
        for (size_t i = 0; i < voices.size(); ++i) {
            const float f = pitch * (i % 3 == 0 ? 1.0f : i % 3 == 1 ? 1.003f : 0.5f);
            voices[i].increment = f / rate;
            voices[i].phase = 0.5 - 0.37 * static_cast<double>(i % 7) / 7.0;
            voices[i].write = delay;
        }
    }

    void step(float* ring, int at, double fraction, float size) const
    {
        // The jump lies `fraction` samples before sample `at`; sample k reads the table at
        // centre + (k - at + fraction) ticks.
        const int os = t.ticksPerSample;
        int k = at - t.centre / os - 1;
        int j = t.centre + (k - at) * os + static_cast<int>(fraction * os);
        for (; j < 0; j += os)
            ++k;
        for (; j < t.length; j += os, ++k)
            ring[k & 255] += size * (t.data[j] - (k >= at ? 1.0f : 0.0f));
    }

    void block()
    {
        for (PlainVoice& v : voices) {
            int w = v.write;
            for (int i = 0; i < kBlockLength; ++i, ++w) {
                v.phase -= v.increment;
                if (v.high && v.phase < 0.5 - v.width) {
                    v.high = false;
                    step(v.square.data(), w, (0.5 - v.width - v.phase) / v.increment, -1.0f);
                }
                if (v.phase < -0.5) {
                    v.phase += 1.0;
                    v.high = true;
                    const double fraction = (0.5 - v.phase) / v.increment;
                    step(v.saw.data(), w, fraction, 1.0f);
                    step(v.square.data(), w, fraction, 1.0f);
                }
                v.saw[w & 255] += static_cast<float>(v.phase);
                v.square[w & 255] += v.high ? 0.5f : -0.5f;
            }
            v.write = w & 255;
            const int r = (v.write - kBlockLength - delay) & 255;
            for (int i = 0; i < kBlockLength; ++i) {
                out[static_cast<size_t>(i)] = v.saw[(r + i) & 255] + v.square[(r + i) & 255];
                v.saw[(r + i) & 255] = 0.0f;
                v.square[(r + i) & 255] = 0.0f;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
};

void BM_PlainBandLimited(benchmark::State& state)
{
    PlainBank bank(static_cast<float>(state.range(0)), static_cast<float>(state.range(1)));
    for (auto _ : state) {
        bank.block();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlockLength * kVoices * kOscillators);
}
BENCHMARK(BM_PlainBandLimited)
    ->ArgNames({"rate", "pitch"})
    ->Args({44100, 110})
    ->Args({44100, 5000})
    ->Args({44100, 20000})
    ->Args({96000, 110})
    ->Args({96000, 5000});

} // namespace
