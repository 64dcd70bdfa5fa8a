// Start-up and release of a large preset library: 5,000 presets in 100 sub-banks (10 banks of 10),
// read from the folder tree with the tag cache written beside it, as the first instance does.
#include <benchmark/benchmark.h>

#include "PresetBankStore.h"
#include "TestDataFolder.h"

#include <cstdio>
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

void BM_PresetLibraryStartUp(benchmark::State& state)
{
    library();
    const auto config = morvox::morvoxFolderConfig();
    for (auto _ : state) {
        auto store = std::make_unique<morvox::PresetBankStore>(config);
        benchmark::DoNotOptimize(store->presetCount(10, 0));
        state.PauseTiming();
        if (store->presetCount(10, 0) != 500)
            state.SkipWithError("the library was not read whole");
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_PresetLibraryStartUp)->Unit(benchmark::kMillisecond);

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

} // namespace
