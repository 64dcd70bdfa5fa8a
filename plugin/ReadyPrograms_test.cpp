#include "ReadyPrograms.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "PresetLibraryFixture.h"
#include "ReplacedMidRead.h"

namespace morvox {
namespace {

using namespace morvox::testing;
using namespace std::string_literals;

// A preset file that sets the filter's fine tune, which tells the presets apart.
std::string presetFile(float fineTune, const char* extra = "")
{
    char text[160];
    std::snprintf(text, sizeof text, "Nom du fichier      : x\n%sFINE_TUNE_FILTER %e\n", extra, double(fineTune));
    return text;
}

std::string numberedName(char letter, int number)
{
    char text[16];
    std::snprintf(text, sizeof text, "%c%d", letter, number);
    return text;
}

class ReadyProgramsTest : public ::testing::Test {
protected:
    // Banks A (sub-banks S: a0 a1, T: t0) and B (S: b0), each preset with its own fine tune.
    void SetUp() override
    {
        writeTree(data, {{"A", {{"S", {"a0", "a1"}}, {"T", {"t0"}}}}, {"B", {{"S", {"b0"}}}}});
        data.put("save/P0/B0/I0/Parametres", presetFile(0.10f));
        data.put("save/P0/B0/I1/Parametres", presetFile(0.11f, "@ATTR type=pad\n@ATTR type=lead\n"));
        data.put("save/P0/B1/I0/Parametres", presetFile(0.20f));
        data.put("save/P1/B0/I0/Parametres", presetFile(0.30f));
        store = std::make_unique<PresetBankStore>(morvoxFolderConfig());
        programs = ReadyPrograms::forStore(*store);
        programs->waitUntilRead();
    }
    void TearDown() override { programs.reset(); }

    // The fine tune of the ready program at a place of the image; NaN when there is none.
    float tuneAt(int bank, int subBank, int preset)
    {
        const ReadyPrograms::Reader image(*programs);
        const ReadyLibrary* library = image.library();
        const ReadyLibrary::Preset* p = library ? library->presetAt(bank, subBank, preset) : nullptr;
        return p ? storedValue(p->program->record, ParamFineTuneFilter) : std::nanf("");
    }
    const ReadyProgram* programAt(int bank, int subBank, int preset)
    {
        const ReadyPrograms::Reader image(*programs);
        const ReadyLibrary::Preset* p = image.library()->presetAt(bank, subBank, preset);
        return p ? p->program.get() : nullptr;
    }

    ScopedDataFolder data;
    std::unique_ptr<PresetBankStore> store;
    std::shared_ptr<ReadyPrograms> programs;
};

TEST_F(ReadyProgramsTest, TheWholeLibraryIsReadWithTheNamesAndCountsOfTheStore)
{
    const ReadyPrograms::Reader image(*programs);
    const ReadyLibrary* library = image.library();
    ASSERT_NE(library, nullptr);
    ASSERT_EQ(library->bankCountWithAll(), store->bankCountWithAll());
    for (int b = 0; b <= store->bankCountWithAll(); ++b) {
        EXPECT_EQ(library->subBankCount(b), store->subBankCount(b)) << b;
        for (int s = -1; s <= store->subBankCount(b); ++s) {
            EXPECT_EQ(library->presetCount(b, s), store->presetCount(b, s)) << b << "." << s;
            for (int p = 0; p < store->presetCount(b, s); ++p) {
                EXPECT_EQ(library->presetAt(b, s, p)->name, store->presetName(b, s, p));
                EXPECT_TRUE(library->presetAt(b, s, p)->program->readable);
            }
        }
    }
    EXPECT_EQ(library->bankAt(2)->name, "All");
    EXPECT_FLOAT_EQ(tuneAt(0, 0, 1), 0.11f);
    EXPECT_FLOAT_EQ(tuneAt(1, 0, 0), 0.30f);
    // "All" (S: a0 a1 b0, T: t0) shares the records of the presets' own places.
    EXPECT_EQ(programAt(2, 0, 2), programAt(1, 0, 0));
    EXPECT_EQ(programAt(2, 1, 0), programAt(0, 1, 0));
    EXPECT_EQ(programs->recordCount(), 4u);
    // The file's attribute lines, the first value of a key.
    const ReadyProgram* withAttributes = programAt(0, 0, 1);
    ASSERT_EQ(withAttributes->attributes.size(), 1u);
    EXPECT_EQ(withAttributes->attributes[0].value, "pad");
}

TEST_F(ReadyProgramsTest, EditsOfTheStoreAreReadyWhenTheyReturn)
{
    const ReadyProgram* a1 = programAt(0, 0, 1);
    std::string name = "a2";
    ASSERT_EQ(store->addPreset(name, 0, 0), kStoreOk);
    ASSERT_EQ(store->presetName(0, 0, 2), "a2");
    const ReadyProgram* added = programAt(0, 0, 2);
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(added->readable) << "its empty file gives the default program";
    EXPECT_EQ(storedValue(added->record, ParamFineTuneFilter), kParams[ParamFineTuneFilter].defaultValue);

    // A rename sorts the presets again: the record goes with the preset, unread.
    ASSERT_EQ(store->renamePreset("0a", 0, 0, 1), kStoreOk);
    ASSERT_EQ(store->presetName(0, 0, 0), "0a");
    EXPECT_EQ(programAt(0, 0, 0), a1);
    EXPECT_FLOAT_EQ(tuneAt(0, 0, 1), 0.10f);

    ASSERT_EQ(store->removePreset(0, 0, 0), kStoreOk);
    EXPECT_EQ(programs->recordCount(), 4u);
    EXPECT_FLOAT_EQ(tuneAt(0, 0, 0), 0.10f);
}

TEST_F(ReadyProgramsTest, APresetWrittenIsReadAgainAndTheOthersStay)
{
    const ReadyProgram* b0 = programAt(1, 0, 0);
    data.put("save/P0/B0/I0/Parametres", presetFile(0.55f));
    EXPECT_FLOAT_EQ(tuneAt(0, 0, 0), 0.10f) << "nothing is read behind the store's back";
    programs->presetWritten(programs->serialAt(0, 0, 0));
    EXPECT_FLOAT_EQ(tuneAt(0, 0, 0), 0.55f);
    EXPECT_FLOAT_EQ(tuneAt(2, 0, 0), 0.55f) << "and through All";
    EXPECT_EQ(programAt(1, 0, 0), b0);
    // The main thread's look-up gives the same record.
    EXPECT_EQ(programs->program(0, 0, 0).get(), programAt(0, 0, 0));
    EXPECT_EQ(programs->program(2, 0, 0).get(), programAt(0, 0, 0));
    EXPECT_EQ(programs->program(0, 0, 5), nullptr);
}

TEST_F(ReadyProgramsTest, ManyNewPresetsAreReadOnTheWorkerAndTheOldImageServesMeanwhile)
{
    // A bank of 100 presets appears (as an import makes one): more than an editing thread reads.
    std::vector<std::string> names;
    for (int p = 0; p < 100; ++p)
        names.push_back(numberedName('c', 100 + p));
    writeTree(data, {{"C", {{"S", names}}}}, 2);
    auto bank = std::make_unique<PresetBank>(store->folderConfig());
    bank->setName("C");
    auto subBank = std::make_unique<SubBankRecord>(store->folderConfig());
    subBank->setName("S");
    for (const std::string& n : names) {
        auto preset = std::make_unique<PresetRecord>();
        preset->setName(n);
        subBank->addPreset(std::move(preset), {}, false);
    }
    bank->addSubBank(std::move(subBank), {}, false);
    ASSERT_EQ(store->appendBank(std::move(bank), false), kStoreOk);
    store->rebuildAllBank();
    store->notifyBanksChanged();
    programs->waitUntilRead();
    const ReadyPrograms::Reader image(*programs);
    ASSERT_EQ(image.library()->bankCountWithAll(), 4);
    EXPECT_EQ(image.library()->presetCount(2, 0), 100);
    EXPECT_EQ(programs->recordCount(), 104u);
}

// Another process renames a longer file over a preset's file as its reader reaches the end: the
// read ends, with what the opened file holds.
TEST_F(ReadyProgramsTest, AReadEndsWhenTheFileIsReplacedByALongerOne)
{
    const std::string opened = data.get("save/P0/B0/I0/Parametres");
    const std::string longer = presetFile(0.90f) + std::string(5000, ' ') + "FINE_TUNE_FILTER 0.95\n";
    for (const std::int64_t at : {std::int64_t(0), std::int64_t(opened.size())}) {
        data.put("save/P0/B0/I0/Parametres", opened);
        testing::ReplacedMidRead replace("P0/B0/I0/Parametres", at, longer);
        auto file = createFileIO(morvoxFolderConfig());
        ASSERT_EQ(file->open("save/P0/B0/I0/Parametres", "rt"), kFileOk);
        const auto program = readReadyProgram(std::move(file));
        EXPECT_TRUE(replace.replaced());
        EXPECT_FLOAT_EQ(storedValue(program->record, ParamFineTuneFilter), 0.10f);
    }
}

TEST_F(ReadyProgramsTest, AnUnreadableFileGivesAProgramThatLoadsNothing)
{
    data.put("save/P0/B0/I0/Parametres", presetFile(0.5f));
    std::filesystem::remove(data / "save/P0/B0/I1/Parametres");
    programs->presetWritten(programs->serialAt(0, 0, 1));
    EXPECT_FALSE(programAt(0, 0, 1)->readable);
    EXPECT_TRUE(programAt(0, 0, 0)->readable);
}

// A load keeps what the default program leaves and the file does not set: the MIDI channel, the
// path, the selectors the file has no line for, the bytes behind the tag's and the name's end.
TEST(ReadyProgram, ALoadKeepsWhatTheFileDoesNotSet)
{
    ScopedDataFolder data;
    data.put("p", presetFile(0.4f, "BANQUE_MENU 2.500000e-01\n"));
    auto file = createFileIO(morvoxFolderConfig());
    ASSERT_EQ(file->open("p", "rt"), kFileOk);
    const auto ready = readReadyProgram(std::move(file));
    ASSERT_TRUE(ready->readable);
    EXPECT_EQ(ready->setsSelector, (std::array<bool, 3>{false, true, false}));

    ProgramRecord current{};
    std::memset(&current, 0x5A, sizeof current);
    current.midiChannel = 3.0f;
    std::strcpy(current.path, "X/Y/Z");
    *paramSlot(current, ParamFichierMenu) = 0.5f;
    *paramSlot(current, ParamBanqueMenu) = 0.75f;
    *paramSlot(current, ParamInstrumentMenu) = 0.125f;
    ProgramRecord expected = current;
    initDefaultProgram(expected);
    expected.controlMapId = 0;
    *paramSlot(expected, ParamFineTuneFilter) = 0.4f;
    *paramSlot(expected, ParamBanqueMenu) = 0.25f;

    ready->loadInto(current);
    EXPECT_EQ(std::memcmp(&current, &expected, sizeof current), 0);
}

// A one-way gate between two threads, with a time limit so that a fault fails instead of hanging.
class Gate {
public:
    void open()
    {
        {
            const std::lock_guard<std::mutex> lock(lock_);
            open_ = true;
        }
        changed_.notify_all();
    }
    bool wait()
    {
        std::unique_lock<std::mutex> lock(lock_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return open_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
};

// The worker about to read the library when the store goes (a host that exits with an instance
// open frees the store while the reader it started is still on its way): it stops before the
// store's memory goes, and never touches it again. When another process changed the library
// meanwhile, the worker's read tells the store's listeners of it while the store is closing.
TEST(ReadyProgramsTeardown, TheWorkerStopsBeforeTheStoreGoes)
{
    for (const bool changedElsewhere : {false, true}) {
        SCOPED_TRACE(changedElsewhere ? "another process changed the library" : "nothing changed");
        ScopedDataFolder data;
        writeTree(data, {{"A", {{"S", {"a0", "a1"}}}}});
        data.put("save/P0/B0/I0/Parametres", presetFile(0.10f));
        auto store = std::make_unique<PresetBankStore>(morvoxFolderConfig());

        // Told before the programs are, since it listens first: the store is still whole.
        struct ClosingListener final : PresetTreeListener {
            void banksChanged() override {}
            void subBanksChanged() override {}
            void presetsChanged() override {}
            void storeClosing() override
            {
                closing.open();
                // Time for the worker let go to read the changed library and tell of it.
                if (lingers)
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
            Gate closing;
            bool lingers = false;
        } listener;
        listener.lingers = changedElsewhere;
        store->addListener(&listener);

        Gate workerWaiting;
        std::atomic<bool> storeGone{false};
        std::atomic<bool> releasedAfterTheStoreWent{false};
        ReadyPrograms::setWorkerReadHook([&] {
            workerWaiting.open();
            // Held here until the store is closing; without that word, until it is gone.
            listener.closing.wait();
            releasedAfterTheStoreWent = storeGone.load();
        });
        auto programs = ReadyPrograms::forStore(*store);
        ASSERT_TRUE(workerWaiting.wait());
        if (changedElsewhere) {
            PresetBankStore other(morvoxFolderConfig());
            ASSERT_EQ(other.renamePreset("a9", 0, 0, 1), kStoreOk);
        }
        Gate closed;
        std::thread closer([&] {
            store.reset();
            storeGone = true;
            closed.open();
        });
        if (!closed.wait()) {
            ADD_FAILURE() << "the store's close and the worker wait for each other";
            std::_Exit(1); // both threads are stuck for good
        }
        closer.join();
        listener.closing.open();

        // Released while the store was closing, the worker may still have read it whole before it
        // went; what it must never do is go on once the store is gone.
        programs->waitUntilRead();
        EXPECT_FALSE(releasedAfterTheStoreWent) << "the worker went on after the store was freed";
        EXPECT_EQ(programs->program(0, 0, 0), nullptr);
        EXPECT_EQ(programs->serialAt(0, 0, 0), 0u);
        programs.reset();
        ReadyPrograms::setWorkerReadHook({});
    }
}

// One bank, one sub-bank of presets p100, p101 ..., each with a fine tune of its own.
void writeOneSubBank(ScopedDataFolder& data, int presets)
{
    std::vector<std::string> names;
    for (int p = 0; p < presets; ++p)
        names.push_back(numberedName('p', 100 + p));
    writeTree(data, {{"Bank", {{"Sub", names}}}});
    for (int p = 0; p < presets; ++p)
        data.put("save/P0/B0/I" + std::to_string(p) + "/Parametres", presetFile(0.01f * float(p)));
}

// A save into a library that another process changed: the save's scope reads the library again
// (every record new, more than the editing thread reads, so the worker is handed them), and the
// program read before the write (as a save reads the attributes it keeps) is known under the new
// serial. The written preset is still read again, whichever thread reads it.
TEST(ReadyProgramsAfterAReload, APresetSavedWhileTheWorkerHasTheReloadIsReadyAsWritten)
{
    ScopedDataFolder data;
    constexpr int kPresets = 70;
    writeOneSubBank(data, kPresets);
    PresetBankStore store(morvoxFolderConfig());
    auto programs = ReadyPrograms::forStore(store);
    programs->waitUntilRead();
    {
        PresetBankStore other(morvoxFolderConfig()); // another process renames a preset
        ASSERT_EQ(other.renamePreset("p999", 0, 0, 0), kStoreOk);
    }
    Gate saved;
    ReadyPrograms::setWorkerReadHook([&] { saved.wait(); });

    std::uint64_t serial = 0;
    {
        PresetBankStore::EditScope edit(store);
        ASSERT_TRUE(edit.reloaded());
        ASSERT_NE(programs->program(0, 0, 5), nullptr);
        auto file = store.openParametersForWrite(0, 0, 5);
        ASSERT_NE(file, nullptr);
        const std::string text = presetFile(0.77f);
        ASSERT_EQ(file->write(text.data(), 1, text.size()), kFileOk);
        ASSERT_EQ(file->close(), kFileOk);
        serial = programs->serialAt(0, 0, 5);
    }
    programs->presetWritten(serial);
    saved.open();
    programs->waitUntilRead();
    ReadyPrograms::setWorkerReadHook({});

    const ReadyPrograms::Reader image(*programs);
    const ReadyLibrary::Preset* preset = image.library()->presetAt(0, 0, 5);
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->name, store.presetName(0, 0, 5));
    EXPECT_FLOAT_EQ(storedValue(preset->program->record, ParamFineTuneFilter), 0.77f);
}

// Another process renumbers the folders while this one's worker still has its last reload to read
// (held here): a selection through this process's tree, which names the folders as they were, gets
// the chosen preset's sound or nothing (it is refused), never the neighbour's that its folder now
// holds.
TEST(ReadyProgramsAfterAReload, ASelectionRacingAnotherProcessesRenumberingNeverPlaysANeighbour)
{
    ScopedDataFolder data;
    constexpr int kPresets = 70; // more than the editing thread reads: the reload goes to the worker
    writeOneSubBank(data, kPresets);
    PresetBankStore store(morvoxFolderConfig());
    auto programs = ReadyPrograms::forStore(store);
    programs->waitUntilRead();
    PresetBankStore other(morvoxFolderConfig());
    ASSERT_EQ(other.renamePreset("z", 0, 0, kPresets - 1), kStoreOk); // the last stays last
    Gate released;
    ReadyPrograms::setWorkerReadHook([&] { released.wait(); });
    ASSERT_EQ(store.reloadIfModified(), kStoreOk); // every record new, handed to the held worker
    std::string first = "a";
    ASSERT_EQ(other.addPreset(first, 0, 0), kStoreOk); // every folder moves up by one
    ASSERT_EQ(data.get("save/P0/B0/I5/NomInstrument"), "p104");

    for (const int p : {0, 5, 40}) {
        SCOPED_TRACE(p);
        ASSERT_EQ(store.presetName(0, 0, p), numberedName('p', 100 + p));
        const auto program = programs->program(0, 0, p);
        ASSERT_NE(program, nullptr);
        if (program->readable) {
            EXPECT_FLOAT_EQ(storedValue(program->record, ParamFineTuneFilter), 0.01f * float(p));
        }
    }
    released.open();
    programs->waitUntilRead();
    ReadyPrograms::setWorkerReadHook({});
    // Read again, the library names what the disk holds, and a selection plays it.
    ASSERT_EQ(store.reloadIfModified(), kStoreOk);
    programs->waitUntilRead();
    ASSERT_EQ(store.presetName(0, 0, 6), "p105");
    const auto program = programs->program(0, 0, 6);
    ASSERT_TRUE(program && program->readable);
    EXPECT_FLOAT_EQ(storedValue(program->record, ParamFineTuneFilter), 0.05f);
}

// A reload of a library of 40 presets is read on the editing thread, within its budget of 64: each
// preset counts once, though the aggregate bank lists it again.
TEST(ReadyProgramsAfterAReload, FortyPresetsAreReadAgainOnTheEditingThread)
{
    ScopedDataFolder data;
    writeOneSubBank(data, 40);
    PresetBankStore store(morvoxFolderConfig());
    auto programs = ReadyPrograms::forStore(store);
    programs->waitUntilRead();
    {
        PresetBankStore other(morvoxFolderConfig());
        ASSERT_EQ(other.renamePreset("z", 0, 0, 0), kStoreOk);
    }
    Gate released;
    std::atomic<bool> handedOver{false};
    ReadyPrograms::setWorkerReadHook([&] {
        handedOver = true;
        released.wait();
    });
    ASSERT_EQ(store.reloadIfModified(), kStoreOk);
    {
        const ReadyPrograms::Reader image(*programs);
        ASSERT_NE(image.library(), nullptr);
        EXPECT_EQ(image.library()->presetAt(0, 0, 39)->name, "z") << "read when the reload returned";
    }
    EXPECT_FALSE(handedOver);
    released.open();
    programs->waitUntilRead();
    ReadyPrograms::setWorkerReadHook({});
}

// What the records cost: measured as the heap the reading takes.
TEST(ReadyProgramsMemory, RecordsOfOurBankSizeReported)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator keeps its heap out of mallinfo2";
#endif
    ScopedDataFolder data;
    constexpr int kPresets = 41;
    writeOneSubBank(data, kPresets);
    PresetBankStore store(morvoxFolderConfig());
    const size_t before = mallinfo2().uordblks;
    auto programs = ReadyPrograms::forStore(store);
    programs->waitUntilRead();
    const size_t after = mallinfo2().uordblks;
    const double perPreset = double(after - before) / kPresets;
    std::printf("ready records: %zu bytes for %d presets, %.0f per preset (a record is %zu)\n", after - before,
                kPresets, perPreset, sizeof(ReadyProgram));
    RecordProperty("bytes_per_preset", std::to_string(perPreset));
    EXPECT_GE(perPreset, double(sizeof(ProgramRecord)));
    EXPECT_LT(perPreset, double(sizeof(ProgramRecord)) + 1024.0);
}

} // namespace
} // namespace morvox
