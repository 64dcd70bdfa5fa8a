// Whole programs applied under the process lock, as the sound-map builder and the preset selectors
// load them: with the audio running (a thread rendering 256-frame blocks at the real-time pace) and
// without, against the bare work (the same programs applied straight to an engine).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "CMorvox.h"
#include "EngineTarget.h"
#include "ParameterModel.h"
#include "QuietHost.h"
#include "SynthEngine.h"
#include "TestDataFolder.h"

namespace {

using namespace morvox;

constexpr int kPrograms = 1000;
constexpr int kBlock = 256;

// Three programs that differ in every group the loads re-send.
std::vector<ProgramRecord> somePrograms()
{
    std::vector<ProgramRecord> programs(3);
    for (size_t k = 0; k < programs.size(); ++k) {
        initDefaultProgram(programs[k]);
        for (int32_t id = 0; id < ParamNbrVoices; ++id)
            if (float* slot = paramSlot(programs[k], id); slot && !isCableParam(id))
                *slot = 0.2f + 0.3f * static_cast<float>(k);
    }
    return programs;
}

void BM_ProgramsUnderTheProcessLock(benchmark::State& state)
{
    const bool audio = state.range(0) != 0;
    ScopedDataFolder folder;
    CMorvox plugin(&quietHost);
    plugin.setSampleRate(44100.0f);
    plugin.resume();
    const std::vector<ProgramRecord> programs = somePrograms();

    std::atomic<bool> stop{false};
    std::thread renderer;
    if (audio)
        renderer = std::thread([&] {
            std::vector<float> left(kBlock), right(kBlock);
            float* outputs[2] = {left.data(), right.data()};
            const auto period = std::chrono::microseconds(1'000'000 * kBlock / 44100);
            auto next = std::chrono::steady_clock::now();
            while (!stop.load()) {
                plugin.processReplacing(nullptr, outputs, kBlock);
                next += period;
                std::this_thread::sleep_until(next);
            }
        });
    for (auto _ : state) {
        ProcessLockGuard guard(*plugin.processLock());
        for (int i = 0; i < kPrograms; ++i)
            plugin.setCurrentProgram(programs[static_cast<size_t>(i) % programs.size()]);
    }
    stop = true;
    if (renderer.joinable())
        renderer.join();
}
BENCHMARK(BM_ProgramsUnderTheProcessLock)->ArgName("audio")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProgramsBareWork(benchmark::State& state)
{
    SynthEngine engine;
    EngineMessage message;
    message.channelCount = 2;
    engine.init(message);
    SynthEngineTarget target(engine);
    ParameterModel model(target, message);
    const std::vector<ProgramRecord> programs = somePrograms();
    for (auto _ : state)
        for (int i = 0; i < kPrograms; ++i) {
            model.currentProgram() = programs[static_cast<size_t>(i) % programs.size()];
            model.applyProgram();
        }
}
BENCHMARK(BM_ProgramsBareWork)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
