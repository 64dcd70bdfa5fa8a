// Cost of applying parameters: one knob write, and a whole program (every group re-sent once per
// member id), as preset loads and the sound-map builder do it.
#include <benchmark/benchmark.h>

#include "EngineTarget.h"
#include "ParameterModel.h"
#include "SynthEngine.h"

namespace {

struct Instance {
    Instance() : target(engine), model(target, message)
    {
        message.channelCount = 2;
        engine.init(message);
        model.applyProgram();
    }
    morvox::SynthEngine engine;
    morvox::EngineMessage message;
    morvox::SynthEngineTarget target;
    morvox::ParameterModel model;
};

void BM_WriteVoltageProcessorMix(benchmark::State& state)
{
    Instance instance;
    float v = 0.0f;
    for (auto _ : state) {
        instance.model.writeParameter(morvox::ParamMixe34VoltageProcessor, v);
        v = v < 1.0f ? v + 0.01f : 0.0f;
    }
}
BENCHMARK(BM_WriteVoltageProcessorMix);

void BM_ApplyDefaultProgram(benchmark::State& state)
{
    Instance instance;
    for (auto _ : state)
        instance.model.applyProgram();
}
BENCHMARK(BM_ApplyDefaultProgram);

} // namespace
