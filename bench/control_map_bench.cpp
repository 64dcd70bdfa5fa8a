// Cost of a mapped controller on the audio thread: routing one value to the parameters of its
// controller, and the glide steps of a host block while every mapped parameter moves.
#include <benchmark/benchmark.h>

#include "ControlManager.h"

namespace {

struct NoListener : morvox::MidiNRPNListener {
    void nrpnReceived(int, int) override {}
    void pitchBendRangeReceived(int) override {}
};

struct Sink : morvox::ControlMapHandler {
    float sum = 0.0f;
    void setParameter(int32_t, float value) override { sum += value; }
};

// A map of 16 controllers with `perController` parameters each.
struct Mapped {
    explicit Mapped(int perController) : manager(listener)
    {
        manager.setLearning(true); // gives the manager a map of its own
        manager.setLearning(false);
        for (int c = 0; c < 16; ++c)
            for (int k = 0; k < perController; ++k)
                manager.assign(morvox::ControllerCC, 20 + c, c * perController + k);
    }
    NoListener listener;
    morvox::ControlManager manager;
    Sink sink;
};

void BM_RouteController(benchmark::State& state)
{
    Mapped m(static_cast<int>(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        m.manager.processControl(morvox::ControllerCC, 20 + (i & 15), float(i & 127) / 127.0f);
        ++i;
    }
}
BENCHMARK(BM_RouteController)->Arg(1)->Arg(8);

// A 512-frame host block while all 128 mapped parameters glide.
void BM_GlideHostBlock(benchmark::State& state)
{
    Mapped m(8);
    int i = 0;
    for (auto _ : state) {
        for (int c = 0; c < 16; ++c)
            m.manager.processControl(morvox::ControllerCC, 20 + c, (i & 1) ? 1.0f : 0.0f);
        m.manager.smoothParameters(m.sink, 512);
        ++i;
    }
    benchmark::DoNotOptimize(m.sink.sum);
}
BENCHMARK(BM_GlideHostBlock);

} // namespace
