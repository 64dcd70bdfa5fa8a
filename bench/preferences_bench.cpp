// Loading a damaged preferences file of 160,000 lines (1.6 MB) of distinct keys, garbage and
// repeats, as an instance's start does: linear in the lines.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Preferences.h"
#include "TestDataFolder.h"

namespace {

using namespace morvox;

// Writes the damaged file once into a temporary data folder, then times building a fresh
// preferences manager and loading that file into it, so no pass inherits properties from the one
// before. The argument is the line count, which also feeds the complexity fit.
void BM_LoadDamagedPreferences(benchmark::State& state)
{
    const ScopedDataFolder data;
    std::filesystem::create_directories(data.path());
    const auto file = data.path() / "Morvox.prefs";
    {
        // This scope closes the stream, so every line is flushed to disk before the first load.
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < int(state.range(0)); ++i) {
            switch (i % 4) {
            case 0: out << "key" << i << ":" << i << "\r\n"; break;
            case 1: out << "page:" << i << "\r\n"; break;
            case 2: out << "\x01\xff garbage\r\n"; break;
            default: out << "windowheight:527\r\n"; break;
            }
        }
    }
    const juce::File prefs(juce::String(file.string()));
    for (auto _ : state) {
        jucePreferencesManagerImplementation preferences(600000);
        preferences.load(prefs);
        // One line in four has its own key, so 40,000 lines hold 10,000 distinct ones.
        if (preferences.getAllProperties().size() < 1000)
            state.SkipWithError("the file was not read");
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadDamagedPreferences)->Arg(40000)->Arg(160000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace
