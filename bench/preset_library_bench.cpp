// Start-up and release of a large preset library: 5,000 presets in 100 sub-banks (10 banks of 10),
// read from the folder tree with the tag cache written beside it, as the first instance does.
#include <benchmark/benchmark.h>

#include "CMorvox.h"
#include "PresetBankStore.h"
#include "QuietHost.h"
#include "TestDataFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

void put(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string numbered(char letter, int number)
{
    char text[16];
    std::snprintf(text, sizeof text, "%c%d", letter, number);
    return text;
}

struct LargeLibrary {
    LargeLibrary()
    {
        char name[64];
        for (int b = 0; b < 10; ++b) {
            const auto bank = data.path() / "save" / numbered('P', b);
            std::filesystem::create_directories(bank);
            std::snprintf(name, sizeof name, "Bank%02d%s", b, b < 5 ? " FACTORY" : "");
            put(bank / "NomPreset", name);
            for (int s = 0; s < 10; ++s) {
                const auto subBank = bank / numbered('B', s);
                std::filesystem::create_directories(subBank);
                std::snprintf(name, sizeof name, "Category%d", s);
                put(subBank / "NomBanque", name);
                for (int p = 0; p < 50; ++p) {
                    const auto preset = subBank / numbered('I', p);
                    std::filesystem::create_directories(preset);
                    std::snprintf(name, sizeof name, "Sound%03d_%d_%d", p, b, s);
                    put(preset / "NomInstrument", name);
                    put(preset / "Parametres", "");
                }
            }
        }
    }
    morvox::ScopedDataFolder data;
};

LargeLibrary& library()
{
    static LargeLibrary instance;
    return instance;
}

// cached: the start after a process that closed while it ran alone, which trusts the tag cache
// written at that release; otherwise the folder tree is read whole, as after any other close.
void presetLibraryStartUp(benchmark::State& state, bool cached)
{
    library();
    const auto config = morvox::morvoxFolderConfig();
    const auto sessionMarker = library().data / config.sessionMarkerFile;
    for (auto _ : state) {
        auto store = std::make_unique<morvox::PresetBankStore>(config);
        benchmark::DoNotOptimize(store->presetCount(10, 0));
        state.PauseTiming();
        if (store->presetCount(10, 0) != 500)
            state.SkipWithError("the library was not read whole");
        store.reset();
        if (!cached)
            std::filesystem::remove(sessionMarker);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 5000);
}

void BM_PresetLibraryStartUp(benchmark::State& state) { presetLibraryStartUp(state, false); }
BENCHMARK(BM_PresetLibraryStartUp)->Unit(benchmark::kMillisecond);

void BM_PresetLibraryStartUpFromCache(benchmark::State& state) { presetLibraryStartUp(state, true); }
BENCHMARK(BM_PresetLibraryStartUpFromCache)->Unit(benchmark::kMillisecond);

void BM_PresetLibraryRelease(benchmark::State& state)
{
    library();
    const auto config = morvox::morvoxFolderConfig();
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<morvox::PresetBankStore>(config);
        state.ResumeTiming();
        store.reset();
    }
}
BENCHMARK(BM_PresetLibraryRelease)->Unit(benchmark::kMillisecond);

// Loading presets one after another into an instrument: each file read whole and the program
// applied (through the engine queue, which the audio thread would drain). Half the presets are
// saved files of the whole format, so every line kind is parsed.
struct SavedLibrary {
    SavedLibrary()
    {
        morvox::CMorvox saver(&morvox::quietHost);
        int failed = saver.saveAsNewBank();
        for (int p = 1; p < 1000; ++p) {
            saver.setParameter(morvox::ParamCoarseTuneFilter, float(p % 100) / 100.0f);
            failed |= saver.saveAsNewPreset(0, 0);
        }
        if (failed != 0)
            std::abort();
    }
    morvox::ScopedDataFolder data;
};

void BM_LoadPresets(benchmark::State& state)
{
    static SavedLibrary library;
    morvox::CMorvox plugin(&morvox::quietHost);
    int preset = 0;
    for (auto _ : state) {
        plugin.storePlace({0, 0, preset});
        benchmark::DoNotOptimize(plugin.loadCurrentPreset());
        preset = (preset + 1) % 1000;
        // The audio thread's share: apply what the load queued.
        state.PauseTiming();
        float left[64], right[64];
        float* outs[2] = {left, right};
        plugin.processReplacing(nullptr, outs, 64);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadPresets)->Unit(benchmark::kMicrosecond)->Iterations(1000);

// A selector as the editor and the sound map use it: the process lock's pause and a load.
void BM_SelectPresetBehindTheProcessLock(benchmark::State& state)
{
    static SavedLibrary library;
    morvox::CMorvox plugin(&morvox::quietHost);
    int preset = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(plugin.selectPreset(0, 0, preset));
        preset = (preset + 1) % 1000;
        state.PauseTiming();
        float left[64], right[64];
        float* outs[2] = {left, right};
        plugin.processReplacing(nullptr, outs, 64);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SelectPresetBehindTheProcessLock)->Unit(benchmark::kMillisecond)->Iterations(50);

// One preset whose file carries many attribute lines (the library keeps each key's first value):
// loaded again and again, each load merging every line into the preset's attributes.
void BM_LoadPresetWithManyAttributes(benchmark::State& state)
{
    const int lines = int(state.range(0));
    morvox::ScopedDataFolder data;
    {
        morvox::CMorvox saver(&morvox::quietHost);
        if (saver.saveAsNewBank() != 0)
            state.SkipWithError("the preset could not be saved");
    }
    std::filesystem::path file;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data.path() / "save"))
        if (entry.path().filename() == "Parametres")
            file = entry.path();
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t headerEnd = 0;
    for (int n = 0; n < 3; ++n)
        headerEnd = text.find('\n', headerEnd) + 1;
    std::string attributes;
    for (int i = 0; i < lines; ++i)
        attributes += "@ATTR attribute" + std::to_string(i) + "=value" + std::to_string(i) + "\n";
    put(file, text.insert(headerEnd, attributes));

    morvox::CMorvox plugin(&morvox::quietHost);
    for (auto _ : state) {
        plugin.storePlace({0, 0, 0});
        benchmark::DoNotOptimize(plugin.loadCurrentPreset());
        state.PauseTiming();
        float left[64], right[64];
        float* outs[2] = {left, right};
        plugin.processReplacing(nullptr, outs, 64);
        state.ResumeTiming();
    }
    state.SetComplexityN(lines);
}
BENCHMARK(BM_LoadPresetWithManyAttributes)->RangeMultiplier(4)->Range(500, 8000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace
