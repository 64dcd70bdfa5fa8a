// How much of a core the open editor takes while the host idles it, with no notes and with 32
// notes playing: the host calls the editor's idle 50 times a second, as hosts' GUI timers do,
// and a thread of its own renders paced blocks. The CPU time of every thread of the process but
// the audio one is counted, over seconds of wall time. Needs an X display.
#include <benchmark/benchmark.h>

#include "TestDataFolder.h"
#include "VstHost.h"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "X11Support.h"  // last: Xlib's macros break other headers

namespace {

using namespace morvox;
using Clock = std::chrono::steady_clock;

constexpr int kHostBlock = 512;
constexpr float kRate = 44100.0f;
constexpr auto kIdlePeriod = std::chrono::milliseconds(20);

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Arg: 0 no notes, 1 32 notes held.
void BM_EditorOpenIdle(benchmark::State& state)
{
    const bool playing = state.range(0) != 0;
    state.SetLabel(playing ? "32 notes playing" : "no notes");
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        state.SkipWithError("no X display");
        return;
    }
    {
        ScopedDataFolder folder;
        host::VstHost host;
        const Window window = createHostWindow(display, 0, 0, 920, 527);
        // MORVOX_BENCH_PLUGIN names another build of the plug-in, to compare two in one run.
        const char* other = std::getenv("MORVOX_BENCH_PLUGIN");
        if (!host.load(other && *other ? other : MORVOX_PLUGIN_FILE)) {
            state.SkipWithError(("cannot load: " + host.error()).c_str());
            XCloseDisplay(display);
            return;
        }
        vst2::AEffect* effect = host.effect();
        host.start(kRate, kHostBlock);
        if (playing) {
            std::vector<host::MidiMessage> chord;
            for (int i = 0; i < 32; ++i)
                chord.push_back({0, 0x90, static_cast<uint8_t>(40 + i), 100});
            std::vector<float> left, right;
            host.render(chord, {}, left, right, kHostBlock);
        }
        effect->dispatcher(effect, vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(window), 0.0f);

        std::atomic<bool> running{true};
        std::atomic<clockid_t> audioClock{};
        std::atomic<bool> audioClockSet{false};
        std::thread audio([&] {
            clockid_t c{};
            pthread_getcpuclockid(pthread_self(), &c);
            audioClock.store(c);
            audioClockSet.store(true);
            std::vector<float> inL(kHostBlock), inR(kHostBlock), outL(kHostBlock), outR(kHostBlock);
            float* ins[2] = {inL.data(), inR.data()};
            float* outs[2] = {outL.data(), outR.data()};
            const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kHostBlock / kRate));
            auto due = Clock::now();
            while (running.load()) {
                effect->processReplacing(effect, ins, outs, kHostBlock);
                due += period;
                std::this_thread::sleep_until(due);
            }
        });
        while (!audioClockSet.load())
            std::this_thread::yield();

        auto idleFor = [&](Clock::duration length) {
            const auto end = Clock::now() + length;
            auto due = Clock::now();
            while (Clock::now() < end) {
                effect->dispatcher(effect, vst2::effEditIdle, 0, 0, nullptr, 0.0f);
                due += kIdlePeriod;
                std::this_thread::sleep_until(due);
            }
        };
        idleFor(std::chrono::seconds(1));  // the first paint and the window's settling

        double busy = 0.0;
        double wall = 0.0;
        for (auto _ : state) {
            const double process0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
            const double audio0 = cpuSeconds(audioClock.load());
            const auto begin = Clock::now();
            idleFor(std::chrono::seconds(2));
            const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
            const double used = (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0) - (cpuSeconds(audioClock.load()) - audio0);
            busy += used;
            wall += seconds;
            state.SetIterationTime(seconds);
        }
        state.counters["core_percent"] = 100.0 * busy / wall;

        running.store(false);
        audio.join();
        effect->dispatcher(effect, vst2::effEditClose, 0, 0, nullptr, 0.0f);
        host.stop();
        host.unload();
        XDestroyWindow(display, window);
    }
    XCloseDisplay(display);
}
BENCHMARK(BM_EditorOpenIdle)->ArgName("playing")->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
