// A start and a close of the control maps with a damaged "configurations.props" of many values
// (two maps beside it), as the first instance reads the folder and the last one writes it back:
// linear in the values.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ControlMapRepository.h"
#include "LoadTimeGlobals.h"
#include "TestDataFolder.h"

namespace {

using namespace morvox;

void writeConfigurations(const std::filesystem::path& file, int values)
{
    std::ofstream out(file, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
    for (int i = 0; i < values; ++i)
        out << "  <VALUE name=\"" << (i % 2 ? "key" : "other") << i << "\" val=\"" << i << "\"/>\n";
    out << "  <VALUE name=\"default\" val=\"B\"/>\n</PROPERTIES>\n";
}

void BM_StartAndCloseWithManyConfigurationValues(benchmark::State& state)
{
    const ScopedDataFolder data;
    const auto folder = data.path() / "control";
    std::filesystem::create_directories(folder);
    for (const char* name : { "A", "B" })
        std::ofstream(folder / (std::string(name) + ".xml"), std::ios::binary)
            << "<map name=\"" << name << "\"><map name=\"map\"></map></map>";
    const juce::File control(juce::String(folder.string()));
    for (auto _ : state) {
        state.PauseTiming();
        writeConfigurations(folder / configurationsFileName.toStdString(), int(state.range(0)));
        state.ResumeTiming();
        ControlMapRepository repository;
        repository.setFolder(control);
        if (!repository.current() || repository.current()->name() != "B")
            state.SkipWithError("the default map was not read");
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_StartAndCloseWithManyConfigurationValues)
    ->Arg(5000)
    ->Arg(40000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace
