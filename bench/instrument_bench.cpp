// The whole instrument through its host callbacks: the default program with chorus, delay and
// reverb on and 32 voices sounding, in times real time (the goal: at least 30 on one core); and
// one whole program re-applied, as setProgram and setChunk do, until the engine has it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "CMorvox.h"
#include "LaneChoice.h"
#include "QuietHost.h"
#include "TestDataFolder.h"
#include "VoiceLanes.h"

namespace {

using namespace morvox;

constexpr int kHostBlock = 512;

struct Instrument {
    explicit Instrument(float rate, bool effects = true)
        : plugin(std::make_unique<CMorvox>(&quietHost)), left(kHostBlock), right(kHostBlock)
    {
        plugin->setSampleRate(rate);
        plugin->resume();
        plugin->setParameter(ParamChoixTriggEnveloppes, 1.0f);  // envelopes from the keyboard
        plugin->setParameter(ParamMonoUniPoly, 0.0f);  // polyphonic
        plugin->setParameter(ParamNbrVoices, 9.0f);    // 32 voices
        if (effects) {
            // The chorus and the delay run while the effects flap is open and their mix is above 0.
            plugin->setParameter(ParamTrappeEffets, 1.0f);
            plugin->setParameter(ParamDryWetChorus, 0.5f);
            plugin->setParameter(ParamDryWetDelay, 0.5f);
            plugin->setParameter(ParamAmountLeftReverb, 0.5f);
            plugin->setParameter(ParamAmountRightReverb, 0.5f);
        }
        render();
    }
    void render()
    {
        float* outs[2] = {left.data(), right.data()};
        plugin->processReplacing(nullptr, outs, kHostBlock);
    }
    void playChord(int notes, bool on = true)
    {
        std::vector<vst2::VstMidiEvent> events(static_cast<size_t>(notes));
        std::vector<unsigned char> storage(sizeof(vst2::VstEvents) + events.size() * sizeof(vst2::VstEvent*));
        auto* list = reinterpret_cast<vst2::VstEvents*>(storage.data());
        list->numEvents = notes;
        for (int i = 0; i < notes; ++i) {
            vst2::VstMidiEvent& e = events[static_cast<size_t>(i)];
            e.type = vst2::kVstMidiType;
            e.byteSize = sizeof e;
            e.midiData[0] = static_cast<char>(on ? 0x90 : 0x80);
            e.midiData[1] = static_cast<char>(40 + i);
            e.midiData[2] = on ? 100 : 0;
            list->events[i] = reinterpret_cast<vst2::VstEvent*>(&e);
        }
        plugin->processEvents(list);
    }
    int soundingVoices() const
    {
        int n = 0;
        for (int v = 0; v < kMaxVoices; ++v)
            n += plugin->engine().voiceState(v) == VoiceSounding ? 1 : 0;
        return n;
    }

    ScopedDataFolder folder;
    std::unique_ptr<CMorvox> plugin;
    std::vector<float> left, right;
};

// Args: rate, lanes (0 the scalar path, 1 voices in lanes on the best instruction set, 2 on the next).
void BM_InstrumentRender32Voices(benchmark::State& state)
{
    const float rate = static_cast<float>(state.range(0));
    const LaneChoice lanes(state, state.range(1));
    if (!lanes.ok)
        return;
    Instrument instrument(rate);
    instrument.playChord(kMaxVoices);
    for (int i = 0; i < 100; ++i)  // through the attacks
        instrument.render();
    if (instrument.soundingVoices() != kMaxVoices) {
        state.SkipWithError(("sounding voices: " + std::to_string(instrument.soundingVoices()) + " of " + std::to_string(instrument.plugin->engine().activeVoiceCount())).c_str());
        return;
    }
    for (auto _ : state)
        instrument.render();
    const double frames = static_cast<double>(state.iterations()) * kHostBlock;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    // Seconds of audio per second of one core.
    state.counters["x_real_time"] = benchmark::Counter(frames / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InstrumentRender32Voices)
    ->ArgNames({"rate", "lanes"})
    ->ArgsProduct({{44100, 96000}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

// The cost as the voices grow: n notes held of 32 voices. Args: notes, lanes.
void BM_InstrumentNotes(benchmark::State& state)
{
    const int notes = static_cast<int>(state.range(0));
    setVoiceLanes(state.range(1) != 0);
    state.SetLabel(state.range(1) != 0 ? "lanes" : "scalar");
    Instrument instrument(44100.0f);
    instrument.playChord(notes);
    for (int i = 0; i < 100; ++i)
        instrument.render();
    for (auto _ : state)
        instrument.render();
    const double frames = static_cast<double>(state.iterations()) * kHostBlock;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["x_real_time"] = benchmark::Counter(frames / 44100.0, benchmark::Counter::kIsRate);
    state.counters["sounding"] = instrument.soundingVoices();
    setVoiceLanes(true);
}
BENCHMARK(BM_InstrumentNotes)
    ->ArgNames({"notes", "lanes"})
    ->ArgsProduct({{1, 8, 16, 32}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// A block of an instance whose notes were released and fell silent, against one that never
// played: the silent voices should cost next to nothing (the first voice always runs, at the
// pitch of the last note it played). Args: notes played before (0, 1 or 32); 0 the default
// program or 1 with chorus, delay and reverb on.
void BM_InstrumentIdle(benchmark::State& state)
{
    const int played = static_cast<int>(state.range(0));
    const bool effects = state.range(1) != 0;
    state.SetLabel((played > 0 ? std::to_string(played) + " notes released" : std::string("never played")) +
                   (effects ? ", effects" : ""));
    Instrument instrument(44100.0f, effects);
    if (played > 0) {
        instrument.playChord(played);
        for (int i = 0; i < 100; ++i)
            instrument.render();
        instrument.playChord(played, false);
        for (int i = 0; i < 2000 && instrument.plugin->engine().activeVoiceCount() > 0; ++i)
            instrument.render();
        for (int i = 0; i < 1000; ++i)  // the delay and reverb tails die away too
            instrument.render();
    }
    for (auto _ : state)
        instrument.render();
    state.counters["sounding"] = instrument.soundingVoices();
    state.SetItemsProcessed(state.iterations() * kHostBlock);
}
BENCHMARK(BM_InstrumentIdle)
    ->ArgNames({"played", "effects"})
    ->ArgsProduct({{0, 1, kMaxVoices}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// Opening an instance as a host does: constructed, given its rate, resumed. The first in the
// process also builds what all instances share; it is timed on its own and stays open while the
// loop opens and closes the later ones.
void BM_InstrumentOpen(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    ScopedDataFolder folder;
    static double firstMs = -1.0;
    auto open = [] {
        auto plugin = std::make_unique<CMorvox>(&quietHost);
        plugin->setSampleRate(44100.0f);
        plugin->resume();
        return plugin;
    };
    const auto begin = Clock::now();
    const auto first = open();
    if (firstMs < 0.0)
        firstMs = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    state.counters["first_ms"] = firstMs;
    for (auto _ : state) {
        auto plugin = open();
        benchmark::DoNotOptimize(plugin.get());
    }
}
BENCHMARK(BM_InstrumentOpen)->Unit(benchmark::kMillisecond);

void BM_InstrumentSetProgram(benchmark::State& state)
{
    Instrument instrument(44100.0f);
    for (auto _ : state) {
        instrument.plugin->setProgram(0);
        instrument.render();  // the audio thread applies what the program queued
    }
}
BENCHMARK(BM_InstrumentSetProgram)->Unit(benchmark::kMicrosecond);

} // namespace
