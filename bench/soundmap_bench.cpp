// The sound map's rebuild, step by step, over synthetic libraries of 1,000 and 5,000 presets.
#include "FakeSoundMapSupport.h"
#include "MapBackground.h"
#include "PresetMapBuilder.h"
#include "PresetMapData.h"
#include "ScalerEngine.h"
#include "TestDataFolder.h"

#include <benchmark/benchmark.h>

#include <map>

namespace morvox {
namespace {

// Times the stages of the map rebuild separately, then the whole build. The stages form a chain:
// features are collected from the presets, turned into distances, transformed, reduced to
// eigenpairs and so to points, and the background is rendered from records holding those points.
// The library function runs that chain once per preset count and hands the result out by
// reference, outside the timed loops. Each benchmark writes its results to locals, so the stored
// features and positions stay the same for whichever benchmark runs next.
struct Library
{
    FakeSoundMapSupport support;
    FeatureList features;
    PresetMapData data;
    MapPoints points;
};

// Built once per size and kept: the later steps start from the earlier ones' results.
Library& library(int count)
{
    static std::map<int, std::unique_ptr<Library>> libraries;
    // A count not seen before gets a null entry here, which marks it as still to be built; the
    // reference stays valid because std::map does not move its elements.
    auto& entry = libraries[count];
    if (!entry) {
        entry = std::make_unique<Library>();
        entry->support.fillLibrary(count);
        entry->data.collectFeatures(entry->support, entry->features);
        CMDSScalerEngine().run(entry->points, entry->features);
        // Points and records are matched by index, so both must keep the order in which the
        // features were collected. Without this copy the background benchmarks would render
        // records that lack their scaled positions.
        for (std::size_t i = 0; i < entry->points.size(); ++i) {
            entry->data.records()[i].x = entry->points[i].x;
            entry->data.records()[i].y = entry->points[i].y;
        }
    }
    return *entry;
}

void BM_MapFeatureCollection(benchmark::State& state)
{
    Library& lib = library(int(state.range(0)));
    for (auto _ : state) {
        // New objects on every pass keep collection from starting with the previous pass's
        // records, and put their allocation inside the measured time.
        PresetMapData data;
        FeatureList features;
        data.collectFeatures(lib.support, features);
        benchmark::DoNotOptimize(features.data());
    }
}

void BM_MapScaling(benchmark::State& state)
{
    Library& lib = library(int(state.range(0)));
    for (auto _ : state) {
        MapPoints points;
        CMDSScalerEngine().run(points, lib.features);
        benchmark::DoNotOptimize(points.data());
    }
}

// The two costly parts of the scaling apart.
void BM_MapDistances(benchmark::State& state)
{
    Library& lib = library(int(state.range(0)));
    for (auto _ : state) {
        Eigen::MatrixXf D;
        CMDSScalerEngine().computeDistances(D, lib.features);
        benchmark::DoNotOptimize(D.data());
    }
}

void BM_MapEigenpairs(benchmark::State& state)
{
    Library& lib = library(int(state.range(0)));
    CMDSScalerEngine engine;
    Eigen::MatrixXf D;
    Eigen::MatrixXf B;
    // Distances and transform run once before the loop, so only the decomposition of B is timed.
    engine.computeDistances(D, lib.features);
    engine.transform(B, D);
    for (auto _ : state) {
        Eigen::MatrixXf V;
        Eigen::VectorXf lambda;
        engine.eigenDecompose(V, lambda, B);
        benchmark::DoNotOptimize(V.data());
    }
}

void BM_MapBackground(benchmark::State& state)
{
    Library& lib = library(int(state.range(0)));
    for (auto _ : state) {
        auto image = lib.data.renderBackground();
        benchmark::DoNotOptimize(image);
    }
}

// The tint as defined, per 100 records, to show what the fast render saves.
void BM_MapBackgroundReference(benchmark::State& state)
{
    Library& lib = library(1000);
    // The range argument must not exceed the 1,000 records of this library, or the end iterator
    // would run past them; the registered 100 takes the first tenth.
    const std::vector<PresetMapRecord> some(lib.data.records().begin(), lib.data.records().begin() + state.range(0));
    for (auto _ : state) {
        auto field = accumulateBackgroundReference(some);
        benchmark::DoNotOptimize(field.data());
    }
}

// Never asks for a stop, so the build is not cut short, and drops the step messages so that no
// display cost is measured.
class SilentProgress final : public MapBuildProgress
{
public:
    bool stopRequested() override { return false; }
    void showStep(double, const juce::String&) override {}
};

// Everything the worker does, files included.
void BM_MapBuild(benchmark::State& state)
{
    // Declared first, so it exists before the library is fetched and is destroyed after everything
    // else in the function.
    const ScopedDataFolder folder;
    Library& lib = library(int(state.range(0)));
    for (auto _ : state) {
        SilentProgress progress;
        benchmark::DoNotOptimize(buildPresetMap(lib.support, progress));
    }
}

BENCHMARK(BM_MapFeatureCollection)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MapScaling)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MapDistances)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MapEigenpairs)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MapBackground)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
// One fixed iteration keeps the library from repeating this slow reference to gather a steadier
// time.
BENCHMARK(BM_MapBackgroundReference)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_MapBuild)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
} // namespace morvox
