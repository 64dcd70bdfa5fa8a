// One animation frame of the patch cables at the editor's size: 40 swinging ropes stepped by one
// idle (33 ms, 3 sub-steps) and drawn with per-segment shading.
#include "CableRopes.h"
#include "Drawing.h"

#include <benchmark/benchmark.h>

namespace {

using namespace morvox;

void addRopes(CableSetView& set, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x1 = 40 + (i * 97) % 800, y1 = 60 + (i * 53) % 900;
        const int32_t x2 = 80 + (i * 211) % 780, y2 = 100 + (i * 131) % 900;
        CableRope* rope = set.findOrAddCable(x1, y1, x2, y2, nullptr);
        rope->setColourKind(1 + i % 5);
    }
}

void BM_CableFrame(benchmark::State& state)
{
    CableSetView set;
    addRopes(set, int32_t(state.range(0)));
    set.physics().smoothShading = state.range(1) != 0;
    COffscreenContext ctx(nullptr, 920, 1093, kBlackCColor);
    int64_t now = 1000;
    set.step(now); // the first step runs from clock 0: let the ropes fall once
    for (auto _ : state) {
        now += 33;
        set.setMousePosition(int32_t(now % 900), 400); // the pointer sweeps through the ropes
        set.step(now);
        const CRect dirty = set.getDirtyRect();
        set.drawCables(&ctx, 500, 300, 0.001, dirty == CRect::none() ? CRect(0, 0, 920, 1093) : dirty);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CableFrame)->Args({40, 1})->Args({40, 0})->Unit(benchmark::kMillisecond);

void BM_CableStepOnly(benchmark::State& state)
{
    CableSetView set;
    addRopes(set, 40);
    int64_t now = 1000;
    set.step(now);
    for (auto _ : state) {
        now += 33;
        set.step(now);
        benchmark::DoNotOptimize(set.rope(0)->node(20).y);
    }
}
BENCHMARK(BM_CableStepOnly)->Unit(benchmark::kMicrosecond);

} // namespace
