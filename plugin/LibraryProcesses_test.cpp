// Real processes on one data folder, each doing a fixed list of saves, renames and removals of
// its own presets while the others do theirs, as two or four hosts on one library do: every
// process ends, and once all are done, every record of each process's ready copy equals the file
// it stands for. A process that starts in the middle of it opens. A process killed at any file
// step of an edit leaves nothing lost, doubled or misplaced for the processes that go on.
#include "ReadyPrograms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../tests/plugin/SpawnedProgram.h"
#include "ParametresFile.h"
#include "PresetLibraryFixture.h"
#include "ScriptedUserDialogs.h"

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

constexpr const char* kPositionalVariable = "MORVOX_POSITIONAL_PROCESS";
constexpr int kPositionalRounds = 10;

// The preset's positions as a caller that looked at the library finds them: under the tree's lock,
// the library as this process last read it.
bool lookedUp(PresetBankStore& store, const std::string& name, PresetPlace& place)
{
    const auto lock = store.readLock();
    return placeOf(store, name, place);
}

std::string fileOf(PresetBankStore& store, const PresetPlace& place)
{
    std::string text;
    if (auto file = store.openParametersForRead(place.bank, place.subBank, place.preset)) {
        char c = 0;
        while (file->read(&c, 1, 1) == 1)
            text.push_back(c);
    }
    return text;
}

// One process's saves over, renames and removals of its own presets by the positions it looked
// up, while a second thread of it reads the library again. Each edit answered as done must have
// acted on the preset named: a refused one is looked up and tried again.
int runPositionalProcess(int process, int processes)
{
    const fs::path folder = std::getenv(kDataFolderVariable);
    PresetBankStore store(morvoxFolderConfig());
    int failures = 0, refused = 0;
    auto fail = [&](const std::string& what) {
        std::fprintf(stderr, "process %d: %s\n", process, what.c_str());
        ++failures;
    };
    // The edit by positions looked up a moment ago (the others edit meanwhile), while a second
    // thread holds the library and reads it again, as the ready copy's reader does; tried until it
    // is not refused for positions of an older tree. Its result.
    auto byPositions = [&](const std::string& name, const std::function<int(const PresetPlace&)>& edit) -> int {
        for (int attempt = 0; attempt < 200; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            PresetPlace place;
            if (!lookedUp(store, name, place))
                return kStoreNoSuchEntry;
            std::promise<void> holding;
            std::thread reader([&] {
                const PresetBankStore::LibraryReadScope library(store);
                holding.set_value();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                store.reloadIfModified();
            });
            holding.get_future().wait();
            const int result = edit(place);
            reader.join();
            if (result != kStoreReloaded)
                return result;
            ++refused;
        }
        return int(kStoreReloaded);
    };
    auto holds = [&](const std::string& name, PresetPlace& place) {
        PresetBankStore::EditScope edit(store);
        return edit.held() && placeOf(store, name, place);
    };
    // What the file of the preset of that name holds, found and read in one edit; none without it.
    auto soundOf = [&](const std::string& name) {
        PresetBankStore::EditScope edit(store);
        PresetPlace place;
        return edit.held() && placeOf(store, name, place) ? fileOf(store, place) : std::string("(none)");
    };
    for (int round = 0; round < kPositionalRounds && failures == 0; ++round) {
        const std::string name = own("w", process, round), renamed = own("r", process, round);
        std::string added = name;
        {
            // Into the one sub-bank, whatever a reload at the edit's start moved.
            PresetBankStore::EditScope edit(store);
            if (!edit.held() || store.addPreset(added, 0, 0) != kStoreOk || added != name) {
                fail("add " + name);
                break;
            }
        }
        // Save over it by its positions.
        const std::string sound = "sound of " + name;
        const int saved = byPositions(name, [&](const PresetPlace& p) {
            auto file = store.openParametersForWrite(p.bank, p.subBank, p.preset);
            if (!file)
                return int(kStoreReloaded);
            return file->write(sound.data(), 1, sound.size()) == kFileOk && file->close() == kFileOk ? int(kStoreOk)
                                                                                                       : int(kFileWriteError);
        });
        PresetPlace place;
        if (saved != kStoreOk)
            fail("save over " + name + ": " + std::to_string(saved));
        else if (soundOf(name) != sound)
            fail("the save over " + name + " landed on another preset");
        // Rename it by its positions.
        const int result = byPositions(name, [&](const PresetPlace& p) {
            return store.renamePreset(renamed, p.bank, p.subBank, p.preset);
        });
        PresetPlace gone;
        if (result != kStoreOk || holds(name, gone) || !holds(renamed, place))
            fail("the rename of " + name + " answered " + std::to_string(result) + " landed on another preset");
        // Remove the one of the round before by its positions.
        if (round > 0) {
            const std::string previous = own("r", process, round - 1);
            const int removed = byPositions(previous, [&](const PresetPlace& p) {
                return store.removePreset(p.bank, p.subBank, p.preset);
            });
            if (removed != kStoreOk || holds(previous, gone) || !holds(renamed, place))
                fail("the removal of " + previous + " answered " + std::to_string(removed) + " hit another preset");
        }
    }
    std::fclose(std::fopen((folder / ("done" + std::to_string(process))).c_str(), "w"));
    if (!allMarked(folder, "done", processes, store))
        fail("the others did not end");
    std::printf("process %d: %d edits refused for positions of an older tree, looked up again\n", process, refused);
    // Each process keeps its last preset, with its sound; the three it started with stay.
    PresetPlace place;
    const std::string last = own("r", process, kPositionalRounds - 1);
    if (failures == 0 && soundOf(last) != "sound of " + own("w", process, kPositionalRounds - 1))
        fail(last + " lost its sound");
    for (const char* kept : {"a", "b", "c"})
        if (!holds(kept, place))
            fail(std::string(kept) + " is lost");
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

constexpr const char* kKillVariable = "MORVOX_KILLED_EDIT";
// The victim's edits, and the six presets they act on.
const std::vector<std::string> kPads = {"APad", "BPad", "DarkPad", "EPad", "GPad", "WarmPad"};
enum KilledEdit { SaveAsNew, Rename, Delete };

// The process killed at the file step it is given: it opens the library, makes one edit of the
// Pads, and ends at once (no destructor runs, no file is closed by the program) just before its
// step-th file operation in "save". Ends with 0 when the edit took fewer steps.
int killedEdit(int edit, int step)
{
    const std::string save = (fs::path(std::getenv(kDataFolderVariable)) / "save").string() + "/";
    PresetBankStore store(morvoxFolderConfig());
    int steps = 0;
    setFileFaultHook([&](FileOperation, const std::string& path) {
        if (path.compare(0, save.size(), save) == 0 && ++steps == step)
            std::_Exit(7);
        return false;
    });
    const int b = store.bankAt(0)->subBankAt(0)->findPreset("BPad");
    int result = kStoreOk;
    if (edit == SaveAsNew) {
        std::string name = "CPad";
        result = store.addPreset(name, 0, 0, [](CCPFileIO& file, const NewPresetNames&) {
            return file.write("values of CPad", 1, 14);
        });
    } else if (edit == Rename) {
        result = store.renamePreset("ZPad", 0, 0, b);
    } else {
        result = store.removePreset(0, 0, b);
    }
    setFileFaultHook({});
    return result == kStoreOk ? 0 : 1;
}

constexpr const char* kOneEditVariable = "MORVOX_ONE_EDIT";
// The other host's wait for the lock: far below the default bound that a host's threads waiting on
// each other would hold it for, far above any real hold here.
constexpr auto kOtherHostBound = std::chrono::seconds(4);

// Another host: it opens the library and saves one new preset in bank "A", sub-bank "S". 0 when
// neither was refused.
int oneEdit()
{
    ScriptedUserDialogs dialogs;
    const ScopedUserDialogs installed(dialogs);
    LibraryLock::setWaitBound(kOtherHostBound);
    PresetBankStore store(morvoxFolderConfig());
    if (store.openedReadOnly()) {
        std::fprintf(stderr, "the library was held past the bound at the start\n");
        return 1;
    }
    PresetBankStore::EditScope edit(store);
    std::string name = "other";
    const int result = edit.held() ? store.addPreset(name, store.findBank("A"), 0) : int(kStoreLibraryBusy);
    if (result != kStoreOk)
        std::fprintf(stderr, "the edit was refused (%d)\n", result);
    return result == kStoreOk ? 0 : 1;
}

// The presets of bank 0, sub-bank 0 as the store lists them, each with what its file holds.
std::map<std::string, std::string> padsWithSounds(PresetBankStore& store, std::vector<std::string>& names)
{
    std::map<std::string, std::string> sounds;
    const PresetBankStore::LibraryReadScope library(store);
    for (int p = 0; p < store.presetCount(0, 0); ++p) {
        names.push_back(store.presetName(0, 0, p));
        std::string text;
        if (auto file = store.openParametersForRead(0, 0, p)) {
            char c = 0;
            while (file->read(&c, 1, 1) == 1)
                text.push_back(c);
        }
        sounds[names.back()] = text;
    }
    return sounds;
}

TEST(LibraryProcesses, Process)
{
    if (const char* killed = std::getenv(kKillVariable)) {
        int edit = 0, step = 0;
        ASSERT_EQ(std::sscanf(killed, "%d/%d", &edit, &step), 2);
        EXPECT_EQ(killedEdit(edit, step), 0);
        return;
    }
    if (std::getenv(kOneEditVariable) != nullptr) {
        EXPECT_EQ(oneEdit(), 0);
        return;
    }
    if (const char* positional = std::getenv(kPositionalVariable)) {
        int process = -1, processes = 0;
        ASSERT_EQ(std::sscanf(positional, "%d/%d", &process, &processes), 2);
        EXPECT_EQ(runPositionalProcess(process, processes), 0);
        return;
    }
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
    if (std::getenv(kRoleVariable) != nullptr || std::getenv(kPositionalVariable) != nullptr)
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

// Three and four real processes save over, rename and remove their own presets by the positions
// they looked up, while a second thread of each reads the library again as the others change it:
// every edit answered as done acted on the preset it named (each process checks), and at the end
// each process's last preset holds its own sound.
TEST(LibraryProcesses, EditsByPositionsUnderSeveralProcessesNeverLandOnAnotherPreset)
{
    if (std::getenv(kRoleVariable) != nullptr || std::getenv(kKillVariable) != nullptr
        || std::getenv(kPositionalVariable) != nullptr)
        GTEST_SKIP();
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    for (const int processes : {3, 4}) {
        SCOPED_TRACE(std::to_string(processes) + " processes");
        ScopedDataFolder data;
        writeTree(data, {{"A", {{"S", {"a", "b", "c"}}}}});
        std::vector<pid_t> pids;
        for (int i = 0; i < processes; ++i) {
            ::setenv(kPositionalVariable, (std::to_string(i) + "/" + std::to_string(processes)).c_str(), 1);
            const std::string log = (data.path().parent_path() / ("positional" + std::to_string(i) + ".txt")).string();
            pids.push_back(test::spawnProgram({self, "--gtest_filter=LibraryProcesses.Process"}, log, log));
            ::unsetenv(kPositionalVariable);
        }
        for (int i = 0; i < processes; ++i) {
            const int status = test::waitForProgram(pids[std::size_t(i)], std::chrono::seconds(120));
            const std::string log = data.get("../positional" + std::to_string(i) + ".txt");
            EXPECT_EQ(status, 0) << "process " << i << ":\n" << log;
            if (const auto line = log.find("process " + std::to_string(i) + ": "); line != std::string::npos)
                std::printf("%s\n", log.substr(line, log.find('\n', line) - line).c_str());
        }
        PresetBankStore after(morvoxFolderConfig());
        EXPECT_EQ(after.presetCount(0, 0), 3 + processes);
    }
}

// A process is killed before each file step of a save as new, a rename and a delete in turn, while
// another runs with the library it read before. That one's next save over DarkPad finds DarkPad
// (the edit told it before its first step, and the unfinished edit is repaired by whoever takes
// the lock next, a start or that save), and a third process that starts before or after it lists
// every preset once, each with its own sound: the edited one as it was or as the edit made it.
TEST(LibraryProcesses, AProcessKilledAtAnyStepOfAnEditLosesNothingForTheOthers)
{
    if (std::getenv(kRoleVariable) != nullptr || std::getenv(kKillVariable) != nullptr
        || std::getenv(kPositionalVariable) != nullptr)
        GTEST_SKIP();
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const char* edits[] = {"save as new", "rename", "delete"};
    for (int edit = SaveAsNew; edit <= Delete; ++edit) {
        int finished = -1;
        for (int step = 1; finished != 0 && step < 80; ++step) {
            SCOPED_TRACE(std::string(edits[edit]) + " killed before file step " + std::to_string(step));
            ScopedDataFolder data;
            writeTree(data, {{"A", {{"Pads", kPads}}}});
            auto survivor = std::make_unique<PresetBankStore>(morvoxFolderConfig());
            const std::string log = (data.path().parent_path() / "killed.txt").string();
            ::setenv(kKillVariable, (std::to_string(edit) + "/" + std::to_string(step)).c_str(), 1);
            finished =
                test::waitForProgram(test::spawnProgram({self, "--gtest_filter=LibraryProcesses.Process"}, log, log));
            ::unsetenv(kKillVariable);
            ASSERT_TRUE(finished == 7 || finished == 0) << data.get("../killed.txt");

            const bool done = finished == 0;
            // Every preset once, with its own sound; the edited one as it was or as the edit made it.
            auto check = [&](bool saved) {
                PresetBankStore third(morvoxFolderConfig());
                std::vector<std::string> names;
                const auto sounds = padsWithSounds(third, names);
                std::vector<std::string> expected = kPads;
                if (edit == SaveAsNew && (done || sounds.count("CPad")))
                    expected.push_back("CPad");
                if (edit == Rename && (done || sounds.count("ZPad")))
                    expected[1] = "ZPad";
                if (edit == Delete && (done || !sounds.count("BPad")))
                    expected.erase(expected.begin() + 1);
                std::sort(expected.begin(), expected.end());
                std::sort(names.begin(), names.end());
                EXPECT_EQ(names, expected) << (saved ? "after the survivor's save" : "before it");
                for (const auto& [name, sound] : sounds) {
                    const std::string own = name == "DarkPad" && saved
                                              ? "saved DarkPad"
                                              : "values of " + (name == "ZPad" ? "BPad" : name);
                    EXPECT_EQ(sound, own) << name;
                }
            };
            // Whoever takes the lock first finishes or undoes the edit: at odd steps a start, at
            // even ones the survivor's save.
            if (step % 2 == 1)
                check(false);
            {
                // The survivor saves over DarkPad, found by its names inside the edit.
                PresetBankStore::EditScope save(*survivor);
                const int p = save.held() ? survivor->bankAt(0)->subBankAt(0)->findPreset("DarkPad") : -1;
                auto file = p >= 0 ? survivor->openParametersForWrite(0, 0, p) : nullptr;
                EXPECT_TRUE(file && file->write("saved DarkPad", 1, 13) == kFileOk && file->close() == kFileOk)
                    << "the survivor's save";
            }
            check(true);
        }
        EXPECT_EQ(finished, 0) << edits[edit] << " never ended";
    }
}

// The ready copy's worker reads the library again (another host changed it) just as the message
// thread's edit ends and tells the listeners, the ready copy among them, which reads the library
// too: the edit ends without waiting for the worker to let go, and another host that starts and
// edits meanwhile is not refused.
TEST(LibraryProcesses, AnEditWhileTheWorkerReadsAgainWaitsForNoThreadOfItsHost)
{
    if (std::getenv(kOneEditVariable) != nullptr || std::getenv(kRoleVariable) != nullptr
        || std::getenv(kKillVariable) != nullptr || std::getenv(kPositionalVariable) != nullptr)
        GTEST_SKIP();
    using namespace std::chrono_literals;
    ScopedDataFolder data;
    writeTree(data, {{"A", {{"S", {"a", "b", "c"}}}}});
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string otherLog = (data.path().parent_path() / "other-host.txt").string();

    // Told before the ready copy (it listens first), on the editing thread: it lines the worker up.
    struct LineUp final : PresetTreeListener {
        void banksChanged() override {}
        void subBanksChanged() override {}
        void presetsChanged() override
        {
            if (std::this_thread::get_id() == editor && onEdit)
                std::exchange(onEdit, {})();
        }
        void storeClosing() override {}
        std::thread::id editor = std::this_thread::get_id();
        std::function<void()> onEdit;
    } lineUp;
    PresetBankStore store(morvoxFolderConfig());
    store.addListener(&lineUp);
    std::promise<void> entered, release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<int> reads{0};
    ReadyPrograms::setWorkerReadHook([&] {
        if (reads++ == 0) {
            entered.set_value();
            released.wait_for(60s);
        }
    });
    auto programs = ReadyPrograms::forStore(store);
    ASSERT_EQ(entered.get_future().wait_for(60s), std::future_status::ready);

    pid_t otherHost = -1;
    lineUp.onEdit = [&] {
        {
            PresetBankStore another(morvoxFolderConfig()); // another host renames a preset
            EXPECT_EQ(another.renamePreset("z", 0, 0, 0), kStoreOk);
        }
        release.set_value();
        // The worker has the library once it holds the lock, or has read the rename already.
        LibraryLock probe;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (probe.tryLock(data.path().string())) {
            probe.unlock();
            if (store.isPresetNameUsed("z", 0, 0))
                break;
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the worker never took the library";
                break;
            }
            std::this_thread::sleep_for(1ms);
        }
        ::setenv(kOneEditVariable, "1", 1);
        otherHost = test::spawnProgram({self, "--gtest_filter=LibraryProcesses.Process"}, otherLog, otherLog);
        ::unsetenv(kOneEditVariable);
    };
    const auto start = std::chrono::steady_clock::now();
    {
        // A save as new, its place found inside its edit.
        PresetBankStore::EditScope edit(store);
        std::string name = "n";
        ASSERT_TRUE(edit.held());
        ASSERT_EQ(store.addPreset(name, store.findBank("A"), 0), kStoreOk);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, kOtherHostBound) << "the edit waited for its own host's worker";
    ASSERT_GT(otherHost, 0);
    EXPECT_EQ(test::waitForProgram(otherHost, std::chrono::seconds(60)), 0) << data.get("../other-host.txt");
    programs->waitUntilRead();
    ReadyPrograms::setWorkerReadHook({});
    ASSERT_EQ(store.reloadIfModified(), kStoreOk);
    programs->waitUntilRead();
    EXPECT_EQ(describe(store), "A{S:b,c,n,other,z} | All{S:b,c,n,other,z}");
    const ReadyPrograms::Reader image(*programs);
    ASSERT_NE(image.library(), nullptr);
    EXPECT_EQ(image.library()->presetCount(0, 0), 5);
}

} // namespace
} // namespace morvox
