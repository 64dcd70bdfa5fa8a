// The sound map's view with 1,000 markers over its background: a repaint of the viewport's 512 x
// 512 view at the highest zoom, of the whole map at zoom 1, and a change of zoom.
#include "FakeSoundMapSupport.h"
#include "MapView.h"
#include "PresetMapData.h"
#include "TestDataFolder.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <random>

namespace morvox {
namespace {

struct MapScene
{
    MapScene()
    {
        support.fillLibrary(kPresets);
        PresetMapData data;
        std::mt19937 random(1234);
        std::uniform_real_distribution<float> position(0.0f, kMapExtent);
        for (const auto& preset : support.presets()) {
            PresetMapRecord record;
            record.presetId = preset.id;
            record.instrumentType = int(preset.type) + int(random() % 4) * 3; // all twelve types
            record.x = position(random);
            record.y = position(random);
            setMapName(record.name, preset.name);
            setMapName(record.bankName, preset.bank);
            data.records().push_back(record);
        }
        data.save(support.getPresetCachePath(), *support.folderConfig());
        data.writeBackgroundImage(support);
        map = std::make_unique<CPresetMapComponent>(support);
    }

    static constexpr int kPresets = 1000;
    const juce::ScopedJuceInitialiser_GUI juce;
    const ScopedDataFolder folder;
    FakeSoundMapSupport support;
    std::unique_ptr<CPresetMapComponent> map;
};

MapScene& scene()
{
    static MapScene instance;
    return instance;
}

void BM_MapPaintViewAtHighestZoom(benchmark::State& state)
{
    CPresetMapComponent& map = *scene().map;
    map.setZoom(5.0f);
    // The view at the centre of the 5120-pixel map, as the viewport shows it.
    const juce::Rectangle<int> view(2304, 2304, 512, 512);
    int visible = 0;
    for (std::size_t i = 0; i < map.markerCount(); ++i)
        visible += map.marker(i).getBounds().intersects(view);
    for (auto _ : state) {
        juce::Image image = map.createComponentSnapshot(view);
        benchmark::DoNotOptimize(image.getPixelAt(256, 256));
    }
    state.counters["markers_in_view"] = visible;
}

void BM_MapPaintWholeMapAtHighestZoom(benchmark::State& state)
{
    CPresetMapComponent& map = *scene().map;
    map.setZoom(5.0f);
    // Every marker and the whole 5120 x 5120 background, drawn into a 512 x 512 picture.
    for (auto _ : state) {
        juce::Image image = map.createComponentSnapshot(map.getLocalBounds(), true, 0.1f);
        benchmark::DoNotOptimize(image.getPixelAt(256, 256));
    }
}

void BM_MapPaintWholeMapAtZoom1(benchmark::State& state)
{
    CPresetMapComponent& map = *scene().map;
    map.setZoom(1.0f);
    for (auto _ : state) {
        juce::Image image = map.createComponentSnapshot(map.getLocalBounds());
        benchmark::DoNotOptimize(image.getPixelAt(512, 512));
    }
}

void BM_MapSetZoom(benchmark::State& state)
{
    CPresetMapComponent& map = *scene().map;
    bool high = false;
    for (auto _ : state) {
        map.setZoom(high ? 5.0f : 1.0f);
        high = !high;
    }
}

BENCHMARK(BM_MapPaintViewAtHighestZoom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapPaintWholeMapAtHighestZoom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapPaintWholeMapAtZoom1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapSetZoom)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace morvox
