// Morvox's default program against the default programs of two Linux VST synthesizers from
// Debian's packages (amsynth and ZynAddSubFX), each loaded as a plug-in library through the test
// host, with 32 notes held, in times real time at 44.1 and 96 kHz. Morvox renders in voice
// lanes, as it ships. A peer that is not installed is skipped.
//
// Back to back, one block follows the other and everything the plug-in reads stays in the caches.
// Paced, the benchmark waits out each block's period as a host's audio thread does, and writes
// over a buffer larger than the core's own caches before each call, standing for the rest of
// the host's work: the plug-in's tables and voice state are read as cold as in a real session.
// Only the call itself is timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CMorvox.h"
#include "ParamTable.h"
#include "QuietHost.h"
#include "TestDataFolder.h"
#include "VstHost.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace morvox;

constexpr int kHostBlock = 512;
constexpr int kNotes = 32;
constexpr size_t kColdBytes = 4u << 20;  // above this core's L1 and L2

struct Peer {
    const char* name;
    const char* file;  // null: Morvox itself
};
const Peer kPeers[] = {
    {"Morvox", nullptr},
    {"amsynth", "/usr/lib/vst/amsynth_vst.so"},
    {"ZynAddSubFX", "/usr/lib/vst/ZynAddSubFX.so"},
};

// Standard output and error go to /dev/null while it lives: a peer's start-up messages would
// break up the benchmark's table.
class QuietOutput {
public:
    QuietOutput()
    {
        std::fflush(nullptr);
        const int null = open("/dev/null", O_WRONLY);
        for (int i = 0; i < 2; ++i) {
            saved_[i] = dup(kStreams[i]);
            if (null >= 0)
                dup2(null, kStreams[i]);
        }
        if (null >= 0)
            close(null);
    }
    ~QuietOutput()
    {
        std::fflush(nullptr);
        for (int i = 0; i < 2; ++i) {
            if (saved_[i] >= 0) {
                dup2(saved_[i], kStreams[i]);
                close(saved_[i]);
            }
        }
    }
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

private:
    static constexpr int kStreams[2] = {STDOUT_FILENO, STDERR_FILENO};
    int saved_[2] = {-1, -1};
};

// Morvox's default program with 32 polyphonic voices and the envelopes from the keyboard, as a
// bank chunk: those settings are no host parameters, so a host brings them in as a program.
std::vector<uint8_t> polyphonicDefaultProgram(float rate)
{
    CMorvox plugin(&quietHost);
    plugin.setSampleRate(rate);
    plugin.resume();
    plugin.setParameter(ParamChoixTriggEnveloppes, 1.0f);
    plugin.setParameter(ParamMonoUniPoly, 0.0f);
    plugin.setParameter(ParamNbrVoices, 9.0f);  // 32 voices
    std::vector<float> left(kHostBlock), right(kHostBlock);
    float* outs[2] = {left.data(), right.data()};
    plugin.processReplacing(nullptr, outs, kHostBlock);
    void* data = nullptr;
    const vst2::VstInt32 size = plugin.getChunk(&data, false);
    const auto* bytes = static_cast<const uint8_t*>(data);
    return size > 0 && bytes ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>{};
}

// Writes one byte per cache line over the buffer: what the plug-in left in the caches is gone.
void coolCaches(std::vector<uint8_t>& buffer)
{
    for (size_t i = 0; i < buffer.size(); i += 64)
        buffer[i] = static_cast<uint8_t>(buffer[i] + 1);
    benchmark::ClobberMemory();
}

// Args: the peer (0 Morvox, 1 amsynth, 2 ZynAddSubFX); the sample rate; 0 back to back or 1 paced.
void BM_HostDefaultProgram32Notes(benchmark::State& state)
{
    const Peer& peer = kPeers[state.range(0)];
    const bool morvox = peer.file == nullptr;
    const float rate = static_cast<float>(state.range(1));
    const bool paced = state.range(2) != 0;
    ScopedDataFolder folder;
    std::optional<QuietOutput> quiet(std::in_place);  // declared before the host: outlives its unloading
    host::VstHost host;
    // MORVOX_BENCH_PLUGIN names another build of the plug-in, to compare two in one run.
    const char* other = std::getenv("MORVOX_BENCH_PLUGIN");
    if (!host.load(!morvox ? peer.file : (other && *other ? other : MORVOX_PLUGIN_FILE))) {
        state.SkipWithError(("cannot load: " + host.error()).c_str());
        return;
    }
    vst2::AEffect* effect = host.effect();
    state.SetLabel(std::string(peer.name) + (paced ? " paced" : ""));
    if (morvox) {
        const std::vector<uint8_t> program = polyphonicDefaultProgram(rate);
        if (program.empty()) {
            state.SkipWithError("no program chunk");
            return;
        }
        host.setChunk(program);
    }
    host.start(rate, kHostBlock);
    std::vector<host::MidiMessage> chord;
    for (int i = 0; i < kNotes; ++i)
        chord.push_back({0, 0x90, static_cast<uint8_t>(40 + i), 100});
    std::vector<float> left, right;
    host.render(chord, {}, left, right, 100 * kHostBlock);  // through the attacks
    // How loud the last block before timing was: a quiet one says the notes did not all sound.
    float peak = 0.0f;
    for (size_t i = left.size() - kHostBlock; i < left.size(); ++i)
        peak = std::max(peak, std::fabs(left[i]));
    state.counters["peak"] = peak;
    quiet.reset();
    std::vector<float> inL(kHostBlock), inR(kHostBlock), outL(kHostBlock), outR(kHostBlock);
    float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kHostBlock / rate));
    std::vector<uint8_t> cold(paced ? kColdBytes : 0);
    auto due = Clock::now();
    for (auto _ : state) {
        if (paced) {
            due += period;
            std::this_thread::sleep_until(due);
            coolCaches(cold);
        }
        const auto begin = Clock::now();
        effect->processReplacing(effect, ins, outs, kHostBlock);
        benchmark::DoNotOptimize(outL.data());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
    }
    const double frames = static_cast<double>(state.iterations()) * kHostBlock;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    // Audio seconds per second of the timed calls alone, paced or not.
    state.counters["x_real_time"] = benchmark::Counter(frames / rate, benchmark::Counter::kIsRate);
    quiet.emplace();
    host.stop();
}
// Paced runs take a block period per iteration: a fixed count keeps them to a few seconds.
BENCHMARK(BM_HostDefaultProgram32Notes)
    ->ArgNames({"peer", "rate", "paced"})
    ->ArgsProduct({{0, 1, 2}, {44100, 96000}, {0}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostDefaultProgram32Notes)
    ->ArgNames({"peer", "rate", "paced"})
    ->ArgsProduct({{0, 1, 2}, {44100, 96000}, {1}})
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

} // namespace
