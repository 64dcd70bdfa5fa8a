// How much of a core the open editor takes while the host idles it, with no notes and with 32
// notes playing: the host calls the editor's idle 50 times a second, as hosts' GUI timers do,
// and a thread of its own renders paced blocks. The CPU time of every thread of the process but
// the audio one is counted, over seconds of wall time. Needs an X display.
//
// And what painting costs: a full repaint of the editor at its tallest (the whole page of 1120
// rows, exposed again 50 times a second) and a knob dragged with the pointer (XTest), in CPU
// milliseconds per idle tick, of the process and of the X server (Xvfb, found by its display).
#include <benchmark/benchmark.h>

#include "TestDataFolder.h"
#include "VstHost.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "X11Support.h"  // last: Xlib's macros break other headers
#include <X11/extensions/XTest.h>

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

// MORVOX_BENCH_PLUGIN names another build of the plug-in, to compare two in one run. False, the
// benchmark skipped and the display closed, when it does not load.
bool loadPlugin(host::VstHost& host, benchmark::State& state, Display* display)
{
    const char* other = std::getenv("MORVOX_BENCH_PLUGIN");
    if (host.load(other && *other ? other : MORVOX_PLUGIN_FILE))
        return true;
    state.SkipWithError(("cannot load: " + host.error()).c_str());
    XCloseDisplay(display);
    return false;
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
        if (!loadPlugin(host, state, display))
            return;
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

// The X server's process: an Xvfb whose command line names our display; 0 when none is found.
pid_t xServerPid()
{
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr)
        return 0;
    const std::string display(name);
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> args;
        std::stringstream words(line);
        for (std::string word; std::getline(words, word, '\0');)
            args.push_back(word);
        if (args.size() > 1 && args[0].find("Xvfb") != std::string::npos && args[1] == display)
            return static_cast<pid_t>(std::stol(pid));
    }
    return 0;
}

// CPU seconds of a process, user and system, from /proc (clock ticks).
double processCpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t end = stat.rfind(')');
    if (end == std::string::npos)
        return 0.0;
    std::stringstream fields(stat.substr(end + 2));
    std::string field;
    double ticks = 0.0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15)
            ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

enum class Painting { FullRepaint, KnobDrag };

// The editor open without audio, the host idling it every 20 ms; each tick does the work once.
void paintingCost(benchmark::State& state, Painting painting)
{
    Display* display = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (display == nullptr || !XTestQueryExtension(display, &event, &error, &major, &minor)) {
        state.SkipWithError("no X display with XTest");
        if (display != nullptr)
            XCloseDisplay(display);
        return;
    }
    const pid_t server = xServerPid();
    {
        ScopedDataFolder folder;
        const bool tallest = painting == Painting::FullRepaint;
        const int height = tallest ? 1120 : 527;
        // The page of every row, at the largest height, is what the editor opens on.
        if (tallest)
            folder.put("Morvox.prefs", "page:2\nwindowheight:1120\n");
        host::VstHost host;
        const Window window = createHostWindow(display, 0, 0, 920, height);
        if (!loadPlugin(host, state, display))
            return;
        vst2::AEffect* effect = host.effect();
        effect->dispatcher(effect, vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(window), 0.0f);
        auto idleOnce = [&] { effect->dispatcher(effect, vst2::effEditIdle, 0, 0, nullptr, 0.0f); };
        auto idleFor = [&](Clock::duration length, const std::function<void(int)>& tick) {
            const auto end = Clock::now() + length;
            auto due = Clock::now();
            for (int n = 0; Clock::now() < end; ++n) {
                tick(n);
                idleOnce();
                due += kIdlePeriod;
                std::this_thread::sleep_until(due);
            }
        };
        idleFor(std::chrono::seconds(1), [](int) {});
        const std::vector<Window> editor = childWindows(display, window);
        if (editor.size() != 1) {
            state.SkipWithError("the editor's window did not come up");
        } else {
            // The input level knob of the default page, at (83, 84) of the window.
            int rootX = 0, rootY = 0;
            Window child = 0;
            XTranslateCoordinates(display, window, DefaultRootWindow(display), 83, 84, &rootX, &rootY, &child);
            std::function<void(int)> tick;
            if (tallest) {
                tick = [&](int) {
                    XClearArea(display, editor[0], 0, 0, 0, 0, True);
                    XFlush(display);
                };
            } else {
                XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
                XTestFakeButtonEvent(display, 1, True, CurrentTime);
                XFlush(display);
                // Up and down by 6 rows a tick, 60 rows each way.
                tick = [&](int n) {
                    const int step = n % 20;
                    XTestFakeMotionEvent(display, -1, rootX, rootY - 6 * (step < 10 ? step : 20 - step), CurrentTime);
                    XFlush(display);
                };
            }
            double client = 0.0, xServer = 0.0;
            int64_t ticks = 0;
            for (auto _ : state) {
                const double client0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
                const double server0 = server != 0 ? processCpuSeconds(server) : 0.0;
                const auto begin = Clock::now();
                int n = 0;
                idleFor(std::chrono::seconds(2), [&](int i) { tick(i); n = i + 1; });
                const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
                client += cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - client0;
                if (server != 0)
                    xServer += processCpuSeconds(server) - server0;
                ticks += n;
                state.SetIterationTime(seconds);
            }
            if (!tallest) {
                XTestFakeButtonEvent(display, 1, False, CurrentTime);
                XFlush(display);
                idleFor(std::chrono::milliseconds(200), [](int) {});
            }
            state.counters["process_ms_per_tick"] = 1000.0 * client / static_cast<double>(std::max<int64_t>(ticks, 1));
            if (server != 0)
                state.counters["xserver_ms_per_tick"] = 1000.0 * xServer / static_cast<double>(std::max<int64_t>(ticks, 1));
        }
        effect->dispatcher(effect, vst2::effEditClose, 0, 0, nullptr, 0.0f);
        host.unload();
        XDestroyWindow(display, window);
    }
    XCloseDisplay(display);
}

void BM_EditorFullRepaintTallest(benchmark::State& state) { paintingCost(state, Painting::FullRepaint); }
void BM_EditorKnobDrag(benchmark::State& state) { paintingCost(state, Painting::KnobDrag); }
BENCHMARK(BM_EditorFullRepaintTallest)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_EditorKnobDrag)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
