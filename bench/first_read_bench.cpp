// The first instance of a process, from its constructor's start to its end, with our bank (41
// presets) and with a library of 5,000: what a host waits in the constructor, which returns only
// once the library's first full read is done, so that no process call can find it unread.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "CMorvox.h"
#include "ParametresFile.h"
#include "QuietHost.h"
#include "TestDataFolder.h"

namespace {

using namespace morvox;

void put(const std::filesystem::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// A whole preset file of the default program.
std::string presetText(const ScopedDataFolder& data)
{
    ProgramRecord record{};
    initDefaultProgram(record);
    auto io = createFileIO(morvoxFolderConfig());
    if (io->open("sample", "wb") != kFileOk || writeParametres(*io, record, {"Bank", "Sub", "Sound"}, {}) != kFileOk)
        std::abort();
    (void)io->close();
    std::ifstream in(data / "sample", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// "B3", "I42": a numbered folder's name (snprintf, not "B" + to_string, which GCC 12 mistakes
// for an overlapping copy).
std::string numbered(char letter, int number)
{
    char text[16];
    std::snprintf(text, sizeof text, "%c%d", letter, number);
    return text;
}

// 10 banks of 10 sub-banks of 50 presets, every one a whole file.
void writeLargeLibrary(const ScopedDataFolder& data)
{
    const std::string text = presetText(data);
    char name[64];
    for (int b = 0; b < 10; ++b) {
        const auto bank = data.path() / "save" / numbered('P', b);
        std::filesystem::create_directories(bank);
        std::snprintf(name, sizeof name, "Bank%02d", b);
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
                put(preset / "Parametres", text);
            }
        }
    }
}

// untilRead: the clock runs on until the library's first read is done, wherever it is waited for.
void firstInstance(benchmark::State& state, bool untilRead)
{
    ScopedDataFolder data;
    if (state.range(0) == 41) {
        std::filesystem::create_directories(data / "autoload");
        std::filesystem::copy_file(MORVOX_BANK_FILE, data / "autoload" / "Morvox.mvxbank2");
    } else {
        writeLargeLibrary(data);
    }
    // The bank's import and the first tag cache happen once, as at a first start.
    std::make_unique<CMorvox>(&quietHost).reset();
    for (auto _ : state) {
        auto plugin = std::make_unique<CMorvox>(&quietHost);
        benchmark::DoNotOptimize(plugin.get());
        if (untilRead)
            plugin->readyPrograms().waitUntilRead();
        state.PauseTiming();
        plugin->readyPrograms().waitUntilRead();
        if (plugin->readyPrograms().recordCount() == 0)
            state.SkipWithError("the library was not read whole");
        plugin.reset(); // the last instance: the next one reads the library again
        state.ResumeTiming();
    }
}
void BM_FirstInstanceConstruction(benchmark::State& state) { firstInstance(state, false); }
BENCHMARK(BM_FirstInstanceConstruction)->ArgName("presets")->Arg(41)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_FirstInstanceUntilTheLibraryIsRead(benchmark::State& state) { firstInstance(state, true); }
BENCHMARK(BM_FirstInstanceUntilTheLibraryIsRead)->ArgName("presets")->Arg(41)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
