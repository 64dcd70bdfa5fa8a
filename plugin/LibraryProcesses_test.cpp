// Real processes on one data folder, each doing a fixed list of saves, renames and removals of
// its own presets while the others do theirs, as two or four hosts on one library do: every
// process ends, and once all are done, every record of each process's ready copy equals the file
// it stands for. A process that starts in the middle of it opens.
#include "ReadyPrograms.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../tests/plugin/SpawnedProgram.h"
#include "ParametresFile.h"
#include "PresetLibraryFixture.h"

namespace morvox {
namespace {

using namespace morvox::testing;
namespace fs = std::filesystem;

constexpr const char* kRoleVariable = "MORVOX_LIBRARY_PROCESS";
constexpr int kRounds = 5;

std::string presetText(float fineTune)
{
    char text[96];
    std::snprintf(text, sizeof text, "FINE_TUNE_FILTER %e\n", double(fineTune));
    return text;
}

std::string own(const char* kind, int process, int round)
{
    return std::string(kind) + std::to_string(process) + "_" + std::to_string(round);
}

// Waits (bounded) until every process left its marker; the library's idle check runs meanwhile.
bool allMarked(const fs::path& folder, const char* marker, int processes, PresetBankStore& store)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        int found = 0;
        for (int i = 0; i < processes; ++i)
            found += fs::exists(folder / (marker + std::to_string(i))) ? 1 : 0;
        if (found == processes)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        store.reloadIfModified();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The place of a preset by its names in the library as it is now; false when it has none.
bool placeOf(PresetBankStore& store, const std::string& name, PresetPlace& place)
{
    const int s = store.bankAt(0) ? store.bankAt(0)->findSubBank("S") : -1;
    const int p = s < 0 ? -1 : store.bankAt(0)->subBankAt(s)->findPreset(name);
    place = {0, s, p};
    return p >= 0;
}

// One process's list. Every edit finds its preset by name inside the edit, as the product's own
// paths do; failures are counted and make the process fail.
int runProcess(int process, int processes)
{
    const fs::path folder = std::getenv(kDataFolderVariable);
    PresetBankStore store(morvoxFolderConfig());
    auto programs = ReadyPrograms::forStore(store);
    programs->waitUntilRead();
    int failures = 0;
    auto fail = [&](const std::string& what) {
        std::fprintf(stderr, "process %d: %s\n", process, what.c_str());
        ++failures;
    };
    for (int round = 0; round < kRounds; ++round) {
        store.reloadIfModified(); // the idle check
        // Save as new: the preset and its sound in one edit, as the product's save does (a
        // library that another process changed is read again when the edit begins).
        const std::string name = own("w", process, round);
        std::uint64_t written = 0;
        {
            PresetBankStore::EditScope edit(store);
            std::string added = name;
            PresetPlace place;
            const int result = edit.held() ? store.addPreset(added, 0, 0) : kStoreLibraryBusy;
            if (result != kStoreOk || added != name || !placeOf(store, name, place)) {
                fail("add " + std::to_string(result));
                continue;
            }
            auto file = store.openParametersForWrite(place.bank, place.subBank, place.preset);
            const std::string text = presetText(float(process * 100 + round) / 1000.0f);
            if (!file || file->write(text.data(), 1, text.size()) != kFileOk || file->close() != kFileOk) {
                fail("write " + name);
                continue;
            }
            written = programs->serialAt(place.bank, place.subBank, place.preset);
        }
        programs->presetWritten(written);
        {
            // Right after its own save, the process's ready record is what it wrote.
            PresetPlace place;
            const PresetBankStore::LibraryReadScope library(store);
            if (placeOf(store, name, place)) {
                const auto ready = programs->program(place.bank, place.subBank, place.preset);
                const float expected = float(process * 100 + round) / 1000.0f;
                if (!ready || storedValue(ready->record, ParamFineTuneFilter) != expected)
                    fail("ready record of " + name + " is not what was written");
            }
        }
        // Rename it, and remove the one of the round before.
        {
            PresetBankStore::EditScope edit(store);
            PresetPlace place;
            if (!edit.held() || !placeOf(store, name, place)
                || store.renamePreset(own("r", process, round), place.bank, place.subBank, place.preset) != kStoreOk)
                fail("rename " + name);
        }
        if (round % 2 == 1) {
            PresetBankStore::EditScope edit(store);
            PresetPlace place;
            if (!edit.held() || !placeOf(store, own("r", process, round - 1), place)
                || store.removePreset(place.bank, place.subBank, place.preset) != kStoreOk)
                fail("remove " + own("r", process, round - 1));
        }
    }
    std::fclose(std::fopen((folder / ("done" + std::to_string(process))).c_str(), "w"));
    if (!allMarked(folder, "done", processes, store))
        fail("the others did not end");

    // Every process is done: after the reload, every ready record is its file's.
    {
        const PresetBankStore::LibraryReadScope library(store);
        store.reloadIfModified();
    }
    programs->waitUntilRead();
    {
        const PresetBankStore::LibraryReadScope library(store);
        const ReadyPrograms::Reader image(*programs);
        const ReadyLibrary* ready = image.library();
        int presets = 0;
        for (int b = 0; ready && b < store.bankCount(); ++b)
            for (int s = 0; s < store.subBankCount(b); ++s)
                for (int p = 0; p < store.presetCount(b, s); ++p, ++presets) {
                    const ReadyLibrary::Preset* preset = ready->presetAt(b, s, p);
                    const auto onDisk = readReadyProgram(store.openParametersForRead(b, s, p));
                    if (!preset || preset->name != store.presetName(b, s, p)
                        || std::memcmp(&preset->program->record, &onDisk->record, sizeof onDisk->record) != 0)
                        fail("the ready record of " + store.presetName(b, s, p) + " is not its file's");
                }
        // Three presets to begin with; each process keeps every other renamed one.
        if (presets != 3 + processes * (kRounds - kRounds / 2))
            fail("the library holds " + std::to_string(presets) + " presets");
    }
    std::fclose(std::fopen((folder / ("checked" + std::to_string(process))).c_str(), "w"));
    if (!allMarked(folder, "checked", processes, store))
        fail("the others did not check");
    return failures;
}

// The process started in the middle: it opens, reads the library and ends.
int openOnly()
{
    PresetBankStore store(morvoxFolderConfig());
    auto programs = ReadyPrograms::forStore(store);
    programs->waitUntilRead();
    return store.bankCount() == 1 ? 0 : 1;
}

TEST(LibraryProcesses, Process)
{
    const char* role = std::getenv(kRoleVariable);
    if (role == nullptr)
        GTEST_SKIP() << "run by LibraryProcesses.EditTogetherAndEnd in a process of its own";
    int process = -1;
    int processes = 0;
    ASSERT_EQ(std::sscanf(role, "%d/%d", &process, &processes), 2);
    EXPECT_EQ(process < 0 ? openOnly() : runProcess(process, processes), 0);
}

TEST(LibraryProcesses, EditTogetherAndEnd)
{
    if (std::getenv(kRoleVariable) != nullptr)
        GTEST_SKIP();
    for (const int processes : {2, 4}) {
        SCOPED_TRACE(std::to_string(processes) + " processes");
        ScopedDataFolder data;
        writeTree(data, {{"A", {{"S", {"a", "b", "c"}}}}});
        for (const char* p : {"0", "1", "2"})
            data.put(std::string("save/P0/B0/I") + p + "/Parametres", presetText(0.5f));
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        auto start = [&](int process) {
            ::setenv(kRoleVariable, (std::to_string(process) + "/" + std::to_string(processes)).c_str(), 1);
            const std::string log = (data.path().parent_path() / ("process" + std::to_string(process) + ".txt")).string();
            const pid_t pid = test::spawnProgram({self, "--gtest_filter=LibraryProcesses.Process"}, log, log);
            ::unsetenv(kRoleVariable);
            return pid;
        };
        std::vector<pid_t> pids;
        for (int i = 0; i < processes; ++i)
            pids.push_back(start(i));
        const pid_t opener = start(-1);
        EXPECT_EQ(test::waitForProgram(opener, std::chrono::seconds(60)), 0) << "the process started meanwhile";
        for (int i = 0; i < processes; ++i) {
            const int status = test::waitForProgram(pids[std::size_t(i)], std::chrono::seconds(90));
            EXPECT_EQ(status, 0) << "process " << i << ":\n"
                                 << data.get("../process" + std::to_string(i) + ".txt");
        }
    }
}

} // namespace
} // namespace morvox
