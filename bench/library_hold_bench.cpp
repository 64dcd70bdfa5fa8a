// The longest legitimate holds of the data folder's lock, which the bound on a wait for another
// process must stay well above: a read of a whole library of 5,000 presets into the ready copy
// (each file a full saved preset), and an autoload import of a bank file.
#include <benchmark/benchmark.h>

#include "CMorvox.h"
#include "ParametresFile.h"
#include "PresetBankStore.h"
#include "QuietHost.h"
#include "ReadyPrograms.h"
#include "TestDataFolder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace morvox;
namespace fs = std::filesystem;

void put(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string numbered(char letter, int number)
{
    char text[16];
    std::snprintf(text, sizeof text, "%c%d", letter, number);
    return text;
}

// A preset file as a save writes it: every parameter and every curve point.
std::string fullPresetFile(const ScopedDataFolder& data)
{
    ProgramRecord record;
    initDefaultProgram(record);
    auto file = createFileIO(morvoxFolderConfig());
    if (file->open("full.txt", "wb") != kFileOk
        || writeParametres(*file, record, {"Bank", "Category", "Sound"}, {}) != kFileOk || file->close() != kFileOk)
        return {};
    std::ifstream in(data / "full.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// banks x subBanks x presets full preset files in the data folder's tree.
void writeLibrary(const ScopedDataFolder& data, int banks, int subBanks, int presets)
{
    const std::string parametres = fullPresetFile(data);
    char name[64];
    for (int b = 0; b < banks; ++b) {
        const auto bank = data.path() / "save" / numbered('P', b);
        fs::create_directories(bank);
        std::snprintf(name, sizeof name, "Bank%02d", b);
        put(bank / "NomPreset", name);
        for (int s = 0; s < subBanks; ++s) {
            const auto subBank = bank / numbered('B', s);
            fs::create_directories(subBank);
            std::snprintf(name, sizeof name, "Category%d", s);
            put(subBank / "NomBanque", name);
            for (int p = 0; p < presets; ++p) {
                const auto preset = subBank / numbered('I', p);
                fs::create_directories(preset);
                std::snprintf(name, sizeof name, "Sound%03d_%d_%d", p, b, s);
                put(preset / "NomInstrument", name);
                put(preset / "Parametres", parametres);
            }
        }
    }
}

// The worker's first read of the whole library, under the data folder's lock.
void BM_ReadyReadOfAWholeLibrary(benchmark::State& state)
{
    ScopedDataFolder data;
    writeLibrary(data, 10, 10, 50);
    PresetBankStore store(morvoxFolderConfig());
    for (auto _ : state) {
        auto programs = ReadyPrograms::forStore(store);
        programs->waitUntilRead();
        state.PauseTiming();
        if (programs->recordCount() != 5000)
            state.SkipWithError("the library was not read whole");
        programs.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_ReadyReadOfAWholeLibrary)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// An autoload import of a bank file of subBanks x presets full presets into a fresh library,
// under the data folder's lock for the whole import.
void BM_AutoloadImport(benchmark::State& state)
{
    const int subBanks = int(state.range(0));
    const int presets = int(state.range(1));
    std::string bankFile;
    {
        ScopedDataFolder source;
        writeLibrary(source, 1, subBanks, presets);
        CMorvox plugin(&quietHost);
        plugin.storePlace({0, 0, 0}); // a new instance stands on "All", which exports nothing
        auto out = createFileIO(*plugin.folderConfig());
        const std::string path = (source.path() / "Bank00.mvxbank2").string();
        if (out->openAbsolute(path.c_str(), "wb") != kFileOk || plugin.exportBank(out.get()) != 0 || out->close() != kFileOk) {
            state.SkipWithError("the bank file could not be made");
            return;
        }
        std::ifstream in(path, std::ios::binary);
        bankFile.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto data = std::make_unique<ScopedDataFolder>();
        fs::create_directories(data->path() / "save");
        put(data->path() / "Bank00.mvxbank2", bankFile);
        auto plugin = std::make_unique<CMorvox>(&quietHost);
        auto in = createFileIO(*plugin->folderConfig());
        const std::string path = (data->path() / "Bank00.mvxbank2").string();
        if (in->openAbsolute(path.c_str(), "rb") != kFileOk)
            state.SkipWithError("no bank file");
        state.ResumeTiming();
        const bool imported = plugin->importBank(*in);
        state.PauseTiming();
        if (!imported || plugin->presetStore().presetCount(0, 0) != presets)
            state.SkipWithError("the bank was not imported whole");
        in.reset();
        plugin.reset();
        data.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * subBanks * presets);
}
BENCHMARK(BM_AutoloadImport)->Args({5, 10})->Args({10, 100})->Args({10, 500})->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
