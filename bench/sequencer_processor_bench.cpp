// Cost of one block of the step sequencer and of the voltage processors at 32 voices.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

#include "StepSequencer.h"
#include "VoltageProcessor.h"

namespace {

using namespace morvox;

// Times one block of two modules with every voice connected. Each benchmark follows the same
// order: init with the voice, block and history sizes, parameters sent one code at a time, inputs
// and outputs connected voice by voice, and only then the timed process calls. Stream supplies the
// input: one sine buffer that all the voices read, with flags saying whether it is constant over
// the block and shared by the voices.
struct Stream {
    std::array<float, kBufferLength> storage{};
    SignalBuffer buffer;
    Stream(bool constant, bool shared)
    {
        // Samples start after the history region, so a reader may look back kHistoryLength samples
        // and stay inside storage. The pointer aims into this object's own array, so a copied
        // Stream would still point at the original, and a Stream has to outlive the processing
        // that reads it.
        buffer.samples = storage.data() + kHistoryLength;
        buffer.historyLength = kHistoryLength;
        buffer.blockLength = kBlockLength;
        buffer.blockConstant = constant ? 1 : 0;
        buffer.voiceShared = shared ? 1 : 0;
        for (int i = 0; i < kBlockLength; ++i)
            buffer.samples[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
    }
};

// Every output listened, both quantised outputs from audio-rate sources: the sequencer's worst case.
void BM_StepSequencer32Voices(benchmark::State& state)
{
    StepSequencer seq;
    SequencerParams p;
    p.voiceCount = kMaxVoices;
    p.blockLength = kBlockLength;
    p.historyLength = kHistoryLength;
    seq.init(p, 19, static_cast<int>(state.range(0)));
    p.rate = 8.0f;
    p.width = 0.5f;
    p.sixteenSteps = 1;
    p.skipMode = StepSequencer::SkipModeOff;
    p.onOffMode = 1;
    seq.setParams(p, StepSequencer::CodeClock);
    Stream audio(false, true), keys(true, false);
    for (int v = 0; v < kMaxVoices; ++v) {
        seq.connectInput(StepSequencer::PortInputA, &audio.buffer, v);
        seq.connectInput(StepSequencer::PortInputB, &audio.buffer, v);
        seq.connectInput(StepSequencer::PortKeyboard, &keys.buffer, v);
        // Relies on the port ids running without a gap from PortOutputA to PortPosition1.
        for (int port = StepSequencer::PortOutputA; port <= StepSequencer::PortPosition1; ++port)
            seq.acquireOutput(port, v);
    }
    seq.setParams(p, StepSequencer::CodeRun);
    for (auto _ : state) {
        seq.process();
        // Makes the compiler treat memory as read here, so the output writes cannot be optimised
        // away.
        benchmark::ClobberMemory();
    }
    // An item is one sample of block time, whatever the voice count: 4,410,000 items per second at
    // 44100 Hz is 100 times real time.
    state.SetItemsProcessed(state.iterations() * kBlockLength);
}
BENCHMARK(BM_StepSequencer32Voices)->Arg(44100)->Arg(96000);

// Eight channels in the plug-in's pairs (odd channels linked, 2-4 chained), audio-rate inputs,
// audio-rate AM on every pair and a lag on every head: the processor's heaviest patch.
void BM_VoltageProcessor32Voices(benchmark::State& state)
{
    const bool am = state.range(1) != 0;
    VoltageProcessor vp;
    VoltageProcessorParams p;
    p.voiceCount = kMaxVoices;
    p.blockLength = kBlockLength;
    p.historyLength = kHistoryLength;
    vp.init(p, 116, static_cast<int>(state.range(0)));
    Stream audio(false, true), mod(false, true);
    for (int v = 0; v < kMaxVoices; ++v) {
        p.voice = v;
        p.voiceState = VoiceSounding;
        vp.setParams(p, VoltageProcessor::CodeVoiceState);
    }
    for (int c = 0; c < 8; ++c) {
        p.channel = c;
        // Channels 1, 2, 3, 5 and 7 are linked, leaving 0, 4 and 6 unlinked; p is reused, so link
        // and lagTime must be set on each pass.
        p.link = (c % 2 == 1 || c == 2) ? 1 : 0;
        vp.setParams(p, VoltageProcessor::CodeLink);
        p.lagTime = c % 2 == 0 ? 5.0f : 0.0f;
        vp.setParams(p, VoltageProcessor::CodeLag);
        p.gain = 0.5f;
        vp.setParams(p, VoltageProcessor::CodeGain);
        for (int v = 0; v < kMaxVoices; ++v) {
            vp.connectInput(c, &audio.buffer, v);
            if (am)
                vp.connectAmInput(c, &mod.buffer, v);
        }
    }
    // These are the unlinked channels, the only ones whose outputs are acquired.
    for (int c : {0, 4, 6})
        for (int v = 0; v < kMaxVoices; ++v)
            vp.acquireOutput(c, v);
    for (auto _ : state) {
        vp.process();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlockLength);
}
BENCHMARK(BM_VoltageProcessor32Voices)->Args({44100, 0})->Args({44100, 1})->Args({96000, 1});

} // namespace
