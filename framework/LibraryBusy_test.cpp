// Another process holds the data folder's lock past the wait bound (a stuck host), or the lock file
// cannot serve as one: every path that waits for it goes on within the bound, writes nothing it
// would have written under it, and says so.
#include "PresetBankStore.h"
#include "EditFailures.h"
#include "PresetInterface.h"

#include "PresetLibraryFixture.h"
#include "ScriptedUserDialogs.h"
#include "TestInstrument.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>

#include "../tests/plugin/SpawnedProgram.h"

namespace morvox {
namespace {

using namespace morvox::testing;
namespace fs = std::filesystem;

// The lock as another process holds it: an open file of its own (flock locks belong to it).
class OtherProcessHoldsTheLibrary
{
public:
    explicit OtherProcessHoldsTheLibrary(const fs::path& dataFolder)
        : fd_(::open((dataFolder / LibraryLock::kFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
    }
    ~OtherProcessHoldsTheLibrary() { ::close(fd_); }
    OtherProcessHoldsTheLibrary(const OtherProcessHoldsTheLibrary&) = delete;
    OtherProcessHoldsTheLibrary& operator=(const OtherProcessHoldsTheLibrary&) = delete;

private:
    int fd_;
};

struct LogLines : juce::Logger {
    LogLines() { juce::Logger::setCurrentLogger(this); }
    ~LogLines() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override { lines.push_back(message.toStdString()); }
    int containing(const std::string& text) const
    {
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }
    std::vector<std::string> lines;
};

// Every entry of the library in the data folder (not the lock, the preferences nor the control
// maps), hidden ones included, with its bytes.
std::string everything(const ScopedDataFolder& data)
{
    std::vector<std::string> lines;
    for (const auto& entry : fs::recursive_directory_iterator(data.path())) {
        const std::string relative = fs::relative(entry.path(), data.path()).string();
        if (relative == LibraryLock::kFileName || relative == "Morvox.prefs" || relative.rfind("control", 0) == 0)
            continue;
        lines.push_back(entry.is_directory() ? relative + "/" : relative + "=" + data.get(relative));
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

// Every edit a user or an autoload asks for, of an instrument's library.
struct Edit
{
    const char* edit;
    std::function<int()> run;
};

class LibraryBusy : public ::testing::Test
{
protected:
    LibraryBusy()
    {
        LibraryLock::setWaitBound(std::chrono::milliseconds(50));
        writeTree(data, { { "A", { { "S", { "a", "b", "c" } } } } });
    }
    ~LibraryBusy() override { LibraryLock::setWaitBound(std::chrono::milliseconds(0)); }

    // A bank file of the instrument's library to import, written while the library is free.
    std::string writeBankFile(TestInstrument& instrument)
    {
        const std::string bankFile = (data.path().parent_path() / "A.mvxbank2").string();
        auto out = createFileIO(*instrument.folderConfig());
        EXPECT_EQ(out->openAbsolute(bankFile.c_str(), "wb"), kFileOk);
        EXPECT_EQ(instrument.exportBank(out.get()), 0);
        EXPECT_EQ(out->close(), kFileOk);
        return bankFile;
    }
    std::vector<Edit> editsOf(TestInstrument& instrument, const std::string& bankFile)
    {
        PresetBankStore& store = instrument.presetStore();
        return {
            { "add", [&store, this] { return store.addPreset(newName, 0, 0); } },
            { "rename", [&store] { return store.renamePreset("z", 0, 0, 1); } },
            { "remove", [&store] { return store.removePreset(0, 0, 1); } },
            { "remove by names",
              [&instrument] { return instrument.removePresetByNames({ "A", "S", "b" }) ? 0 : kStoreLibraryBusy; } },
            { "remove from the toolbar",
              [&instrument] {
                  instrument.removePreset(0, 0, 1);
                  return kStoreLibraryBusy;
              } },
            { "import", [&instrument, bankFile] {
                  auto in = createFileIO(*instrument.folderConfig());
                  EXPECT_EQ(in->openAbsolute(bankFile.c_str(), "rb"), kFileOk);
                  return instrument.VstInstPresetInterface::importBank(in.get());
              } },
            { "write a preset file",
              [&store] { return store.openParametersForWrite(0, 0, 1) ? 0 : kStoreLibraryBusy; } },
        };
    }
    std::string newName = "new";

    ScopedDataFolder data;
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs installed { dialogs };
    LogLines log;
};

TEST_F(LibraryBusy, AnEditFailsWithItsStatusALogLineAndOneBoxAndWritesNothing)
{
    TestInstrument instrument;
    PresetBankStore& store = instrument.presetStore();
    const std::string bankFile = writeBankFile(instrument);
    const std::string before = everything(data);
    const std::string names = describe(store);

    OtherProcessHoldsTheLibrary other(data.path());
    const std::vector<Edit> edits = editsOf(instrument, bankFile);
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.edit);
        dialogs.requests.clear();
        log.lines.clear();
        EXPECT_EQ(edit.run(), kStoreLibraryBusy);
        ASSERT_EQ(dialogs.requests.size(), 1u);
        EXPECT_EQ(dialogs.requests[0].kind, "message");
        EXPECT_EQ(dialogs.requests[0].title, "The preset library is busy");
        EXPECT_EQ(log.containing("held by another program; nothing was changed"), 1);
        EXPECT_NE(editFailureText(LibraryEdit::Save, kStoreLibraryBusy, "b").message.find("another program held"),
                  std::string::npos);
        EXPECT_EQ(everything(data), before);
        EXPECT_EQ(describe(store), names);
    }
    // The autoload's import says nothing to the user, only the log does.
    dialogs.requests.clear();
    auto in = createFileIO(*instrument.folderConfig());
    ASSERT_EQ(in->openAbsolute(bankFile.c_str(), "rb"), kFileOk);
    EXPECT_EQ(instrument.VstInstPresetInterface::importBank(in.get(), VstInstPresetInterface::BankImport::Autoload), kStoreLibraryBusy);
    EXPECT_TRUE(dialogs.requests.empty());
    // An idle check never waits and never tells.
    EXPECT_EQ(store.reloadIfModified(), kStoreOk);
    EXPECT_TRUE(dialogs.requests.empty());
}

// Another program holds the library past the bound half way through renumbering: a bank file of
// what the folders hold then would lack presets, so every export is refused and said as an
// edit is, and writes nothing. A lock file that cannot serve as one keeps every program from
// changing the library, so exports go on then.
TEST_F(LibraryBusy, AnExportWhileAnotherProgramHoldsTheLibraryIsRefusedAndSaid)
{
    const std::string out = (data.path().parent_path() / "out.mvxbank2").string();
    const struct {
        const char* level;
        int (TestInstrument::*run)(CCPFileIO*);
    } exports[] = {
        { "bank", &TestInstrument::exportBank },
        { "sub-bank", &TestInstrument::exportSubBank },
        { "preset", &TestInstrument::exportPreset },
    };
    auto exportTo = [&](TestInstrument& instrument, int (TestInstrument::*run)(CCPFileIO*)) {
        auto file = createFileIO(*instrument.folderConfig());
        EXPECT_EQ(file->openAbsolute(out.c_str(), "wb"), kFileOk);
        takeEditFailure();
        const int result = (instrument.*run)(file.get());
        if (result == 0)
            EXPECT_EQ(file->close(), kFileOk);
        else
            file->discard();
        return result;
    };
    {
        TestInstrument instrument;
        OtherProcessHoldsTheLibrary other(data.path());
        fs::rename(data / "save/P0/B0/I1", data / "save/P0/B0/1"); // its renumbering, stopped
        for (const auto& e : exports) {
            SCOPED_TRACE(e.level);
            dialogs.requests.clear();
            log.lines.clear();
            EXPECT_EQ(exportTo(instrument, e.run), 1);
            EXPECT_EQ(takeEditFailure(), kStoreLibraryBusy);
            ASSERT_EQ(dialogs.requests.size(), 1u);
            EXPECT_EQ(dialogs.requests[0].title, "The preset library is busy");
            EXPECT_EQ(log.containing("held by another program"), 1);
            EXPECT_FALSE(fs::exists(out));
        }
        fs::rename(data / "save/P0/B0/1", data / "save/P0/B0/I1");
    }
    fs::remove(data / LibraryLock::kFileName);
    fs::create_directory(data / LibraryLock::kFileName);
    TestInstrument instrument;
    for (const auto& e : exports) {
        SCOPED_TRACE(e.level);
        EXPECT_EQ(exportTo(instrument, e.run), 0);
        EXPECT_TRUE(fs::exists(out));
        fs::remove(out);
    }
}

TEST_F(LibraryBusy, AStartOpensTheLibraryAsItIsWithoutItsWritesAndReadsItAgainLater)
{
    // What a start would change: a leftover of an interrupted import, a folder to repair, no cache.
    data.put("save/.importing-1/P0/NomBanque", std::string("X\0", 2));
    data.put("save/P0/B0/I1/stray", "");
    fs::remove(data / "save/P0/B0/I2/NomInstrument");
    const std::string before = everything(data);
    {
        OtherProcessHoldsTheLibrary other(data.path());
        TestInstrument instrument;
        PresetBankStore& store = instrument.presetStore();
        EXPECT_TRUE(store.openedReadOnly());
        EXPECT_EQ(describe(store), "A{S:a,b} | All{S:a,b}");
        EXPECT_EQ(log.containing("opened as it is, without repairs or imports"), 1);
        EXPECT_EQ(everything(data), before);
        EXPECT_TRUE(dialogs.requests.empty());
    }
    EXPECT_FALSE(fs::exists(data / "session.dat")) << "a release past the bound vouches for no cache";

    // Once the other process lets go, the first check reads the library again under the lock
    // and this process counts among those that edits mark.
    auto other = std::make_unique<OtherProcessHoldsTheLibrary>(data.path());
    TestInstrument instrument;
    PresetBankStore& store = instrument.presetStore();
    ASSERT_TRUE(store.openedReadOnly());
    other.reset();
    EXPECT_EQ(store.reloadIfModified(), kStoreOk);
    EXPECT_FALSE(store.openedReadOnly());
    EXPECT_TRUE(fs::exists(data / "Morvox/running1"));
    std::string name = "d";
    {
        // Its place taken inside the edit, as the product's edits take theirs: the instance's
        // positions from before the check name the library as it was opened.
        PresetBankStore::EditScope edit(store);
        EXPECT_EQ(store.addPreset(name, store.findBank("A"), 0), kStoreOk);
    }
    EXPECT_EQ(describe(store), "A{S:a,b,d} | All{S:a,b,d}");
}

TEST_F(LibraryBusy, AReleaseWritesNoCacheNorSessionMarkerAndTheNextStartReadsTheFolders)
{
    // A start and release alone write the cache and the session marker that vouches for it.
    std::make_unique<PresetBankStore>(morvoxFolderConfig()).reset();
    ASSERT_TRUE(fs::exists(data / "session.dat"));
    auto store = std::make_unique<PresetBankStore>(morvoxFolderConfig());
    ASSERT_FALSE(fs::exists(data / "session.dat"));
    // The folders change behind the cache, as a process that ended without its release leaves them.
    data.put("save/P0/B0/I1/NomInstrument", "z");
    const std::string cache = data.get("ambt.dat");
    {
        OtherProcessHoldsTheLibrary other(data.path());
        store.reset();
    }
    EXPECT_EQ(log.containing("tag cache and session marker were not written"), 1);
    EXPECT_FALSE(fs::exists(data / "session.dat"));
    EXPECT_EQ(data.get("ambt.dat"), cache);
    EXPECT_FALSE(fs::exists(data / "Morvox/running1")) << "its own marker goes";
    // The next start trusts no cache: every name is the one its folder holds.
    EXPECT_EQ(describe(*std::make_unique<PresetBankStore>(morvoxFolderConfig())), "A{S:a,z,c} | All{S:a,z,c}");
}

// What stands at the lock path and cannot serve as a lock: every edit is refused with a box and a
// log line that names the file, nothing at the path is touched (no link followed), and the
// library still reads as the disk holds it.
TEST_F(LibraryBusy, ALockFileThatCannotBeHadRefusesEveryEditAndLeavesItAsItIs)
{
    std::string bankFile;
    {
        TestInstrument instrument;
        bankFile = writeBankFile(instrument);
    }
    const fs::path lock = data / LibraryLock::kFileName;
    const fs::path elsewhere = data.path().parent_path() / "elsewhere";
    const struct {
        const char* what;
        std::function<void()> make;
        std::function<bool()> intact;
    } cases[] = {
        { "a folder", [&] { data.put(std::string(LibraryLock::kFileName) + "/kept", "mine"); },
          [&] { return fs::is_directory(lock) && data.get(std::string(LibraryLock::kFileName) + "/kept") == "mine"; } },
        { "a link to a file", [&] { std::ofstream(elsewhere) << "theirs"; fs::create_symlink(elsewhere, lock); },
          [&] { return fs::is_symlink(lock) && fs::file_size(elsewhere) == 6; } },
        { "a link to nothing", [&] { fs::create_symlink(data.path().parent_path() / "nothing", lock); },
          [&] { return fs::is_symlink(lock) && !fs::exists(data.path().parent_path() / "nothing"); } },
        { "a pipe", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0); },
          [&] { return fs::is_fifo(lock); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(lock);
        fs::remove(elsewhere);
        c.make();
        const std::string before = everything(data);
        log.lines.clear();
        {
            TestInstrument instrument;
            PresetBankStore& store = instrument.presetStore();
            // Reading and playing go on.
            EXPECT_EQ(describe(store), "A{S:a,b,c} | All{S:a,b,c}");
            EXPECT_NE(store.openParametersForRead(0, 0, 1), nullptr);
            for (const auto& edit : editsOf(instrument, bankFile)) {
                SCOPED_TRACE(edit.edit);
                dialogs.requests.clear();
                EXPECT_EQ(edit.run(), kStoreLibraryBusy);
                ASSERT_EQ(dialogs.requests.size(), 1u);
                EXPECT_EQ(dialogs.requests[0].title, "The preset library cannot be changed");
                EXPECT_NE(dialogs.requests[0].detail.find(lock.string()), std::string::npos);
                // What the failed edit's own line says is the lock file, not another program.
                for (const LibraryEdit said : { LibraryEdit::Save, LibraryEdit::Import }) {
                    const std::string text = editFailureText(said, kStoreLibraryBusy, "b").message;
                    EXPECT_NE(text.find("lock file cannot be used (\"" + lock.string()), std::string::npos) << text;
                    EXPECT_EQ(text.find("another program held"), std::string::npos) << text;
                }
            }
            EXPECT_EQ(store.reloadIfModified(), kStoreLibraryBusy) << "an idle check neither waits nor tells";
            EXPECT_EQ(dialogs.requests.size(), 1u);
            EXPECT_EQ(describe(store), "A{S:a,b,c} | All{S:a,b,c}");
        }
        EXPECT_GE(log.containing(lock.string() + "\": "), 8);
        EXPECT_EQ(everything(data), before);
        EXPECT_TRUE(c.intact());
    }
}

// A folder where the change stamp goes: no edit can tell the other processes before it begins, so
// none changes anything, each says why in the log, naming the stamp file, and the folder stays.
TEST_F(LibraryBusy, AChangeStampThatCannotBeWrittenRefusesEveryEditAndSaysWhy)
{
    std::string bankFile;
    {
        TestInstrument instrument;
        bankFile = writeBankFile(instrument);
    }
    const std::string stamp = std::string(SharedLibrary::kStampFile);
    fs::remove(data / stamp);
    data.put(stamp + "/kept", "mine");
    const std::string before = everything(data);
    {
        TestInstrument instrument;
        PresetBankStore& store = instrument.presetStore();
        for (const auto& edit : editsOf(instrument, bankFile)) {
            SCOPED_TRACE(edit.edit);
            log.lines.clear();
            const int status = edit.run();
            EXPECT_NE(status, kStoreOk);
            EXPECT_EQ(log.containing("\"" + (data / stamp).string() + "\" could not be written"), 1);
            // The box says the stamp, not only the file layer's reason. (Routes that answer only
            // yes or no give busy here for any failure.)
            EXPECT_EQ(SharedLibrary::lastRefusal(), SharedLibrary::Refusal::StampUnwritten);
            const int said = status == kStoreLibraryBusy ? kFileFailed : status;
            const std::string text = editFailureText(LibraryEdit::Save, said, "b").message;
            EXPECT_NE(text.find("change stamp \"" + (data / stamp).string() + "\" could not be written"),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find("Make room on the disk, or remove what stands at that path"), std::string::npos);
        }
        EXPECT_EQ(describe(store), "A{S:a,b,c} | All{S:a,b,c}");
    }
    EXPECT_EQ(everything(data), before);
}

// An edit that ended whole but whose end the full disk kept out of the stamp: this process knows
// it ended, so its next edit neither repairs nor says that another program left one unfinished.
TEST_F(LibraryBusy, AnOwnEditWhoseEndWasNotStampedIsNotTakenForAnUnfinishedOne)
{
    PresetBankStore store(morvoxFolderConfig());
    // Every write of the stamp after the edit's first step in the tree fails.
    bool treeChanged = false;
    setFileFaultHook([&](FileOperation op, const std::string& path) {
        treeChanged = treeChanged || path.find("/save/") != std::string::npos;
        return treeChanged && op == FileOperation::Write && path.find(SharedLibrary::kStampFile) != std::string::npos;
    });
    std::string name = "x";
    EXPECT_EQ(store.addPreset(name, 0, 0), kStoreOk);
    setFileFaultHook({});
    ASSERT_NE(data.get(SharedLibrary::kStampFile).find("unfinished"), std::string::npos);
    log.lines.clear();
    EXPECT_EQ(store.addPreset(name = "y", 0, 0), kStoreOk);
    EXPECT_EQ(log.containing("did not end"), 0);
    EXPECT_EQ(describe(store), "A{S:a,b,c,x,y} | All{S:a,b,c,x,y}");
}

// Another program's unfinished edit, which a full disk keeps this process from taking over: the
// log says that nothing was repaired, not that the folders were.
TEST_F(LibraryBusy, AnUnfinishedEditThatCannotBeTakenOverIsNotSaidRepaired)
{
    PresetBankStore store(morvoxFolderConfig());
    data.put(SharedLibrary::kStampFile, "4711-1-0 unfinished\n");
    ScopedFileFault full(FileOperation::Write, SharedLibrary::kStampFile);
    log.lines.clear();
    std::string name = "x";
    EXPECT_NE(store.addPreset(name, 0, 0), kStoreOk);
    EXPECT_EQ(log.containing("were repaired"), 0);
    EXPECT_EQ(log.containing("did not end"), 1);
    EXPECT_EQ(describe(store), "A{S:a,b,c} | All{S:a,b,c}");
}

// An edit that another program began and never ended, found by a start or by a running process's
// idle check: the log says whether anything needed repair, and after the repair the levels it
// repaired are listed, and numbered, in name order; every other level keeps the order it has on
// disk, as an imported bank's sub-banks do (bank A's "T" and its presets, "S" after "T").
TEST_F(LibraryBusy, ARecoverySaysWhatItRepairedAndSortsOnlyTheLevelsItRepaired)
{
    const fs::path pads = data / "save/P0/B1";
    const auto copied = fs::copy_options::recursive;
    const struct {
        const char* what;
        std::function<void()> make;
        const char* said;
        const char* library;
    } cases[] = {
        { "an edit that ended whole, its end kept out of the stamp", [] {}, "nothing needed repair",
          "A{T:z,x,y S:a,b,c} B{R:q,p} | All{T:z,x,y S:a,b,c R:q,p}" },
        { "a renumbering of presets stopped half way",
          [&] {
              fs::copy(pads / "I0", pads / "1", copied);
              data.put("save/P0/B1/1/NomInstrument", "ab");
          },
          "were repaired", "A{T:z,x,y S:a,ab,b,c} B{R:q,p} | All{T:z,x,y S:a,ab,b,c R:q,p}" },
        { "a renumbering of sub-banks stopped half way",
          [&] {
              fs::copy(pads, data / "save/P0/1", copied);
              data.put("save/P0/1/NomBanque", "Q");
          },
          "were repaired", "A{Q:a,b,c S:a,b,c T:z,x,y} B{R:q,p} | All{Q:a,b,c S:a,b,c T:z,x,y R:q,p}" },
        { "a new preset's staging folder", [&] { data.put("save/P0/B0/.new-I3-4711-0/NomInstrument", "d"); },
          "were repaired", "A{T:x,y,z S:a,b,c} B{R:q,p} | All{T:x,y,z S:a,b,c R:q,p}" },
        { "a preset's name file missing",
          [&] { fs::remove(data / "save/P1/B0/I1/NomInstrument"); },
          "were repaired", "A{T:z,x,y S:a,b,c} B{R:Default_Preset,q} | All{T:z,x,y S:a,b,c R:Default_Preset,q}" },
    };
    for (const bool atStart : { true, false }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (atStart ? ", at a start" : ", at an idle check"));
            fs::remove_all(data / "save");
            writeTree(data, { { "A", { { "T", { "z", "x", "y" } }, { "S", { "a", "b", "c" } } } },
                              { "B", { { "R", { "q", "p" } } } } });
            data.put("save/controlMidi", ""); // as a repair leaves the library
            std::unique_ptr<PresetBankStore> store;
            if (!atStart)
                store = std::make_unique<PresetBankStore>(morvoxFolderConfig());
            c.make();
            data.put(SharedLibrary::kStampFile, "4711-1-0 unfinished\n");
            log.lines.clear();
            if (atStart)
                store = std::make_unique<PresetBankStore>(morvoxFolderConfig());
            else
                EXPECT_EQ(store->reloadIfModified(), kStoreOk);
            EXPECT_EQ(log.containing(c.said), 1);
            EXPECT_EQ(log.containing("did not end") + log.containing("nothing needed repair"), 1);
            EXPECT_EQ(describe(*store), c.library);
            store.reset();
            EXPECT_EQ(describe(PresetBankStore(morvoxFolderConfig())), c.library) << "as the folders are numbered";
        }
    }
}

// A change stamp is a few dozen bytes, read at every idle check: a file far longer is a damaged
// stamp, read as none (as one that cannot be opened), and only its beginning is read.
TEST_F(LibraryBusy, AnOverlongChangeStampIsReadAsNoneWithoutReadingItWhole)
{
    PresetBankStore store(morvoxFolderConfig());
    const std::string stamp = SharedLibrary::kStampFile;
    std::int64_t furthest = 0;
    setFileReadHook([&](const std::string& path, std::int64_t position) {
        if (path.size() >= stamp.size() && path.compare(path.size() - stamp.size(), stamp.size(), stamp) == 0)
            furthest = std::max(furthest, position);
    });
    const std::string big(4 << 20, ' ');
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        { "a mark of an unfinished edit, then spaces", "4711-1-0 unfinished" + big },
        { "one long word", std::string(4 << 20, 'a') },
        { "spaces, then a stamp", big + "4711-1-0 unfinished\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        data.put(stamp, c.text);
        furthest = 0;
        log.lines.clear();
        EXPECT_EQ(store.reloadIfModified(), kStoreOk);
        EXPECT_EQ(store.reloadIfModified(), kStoreOk);
        EXPECT_LT(furthest, 65536);
        EXPECT_EQ(log.containing("did not end") + log.containing("nothing needed repair"), 0);
        std::string name = std::string("x") + c.what[0];
        EXPECT_EQ(store.addPreset(name, 0, 0), kStoreOk);
        EXPECT_LT(data.get(stamp).size(), 100u) << "the edit's own stamp";
    }
    setFileReadHook({});
    EXPECT_EQ(describe(store), "A{S:a,b,c,xa,xo,xs} | All{S:a,b,c,xa,xo,xs}");
}

// On a file system without flock the lock is one of the open file's description: two holders
// (each with a file of its own, as two processes have) still exclude each other.
TEST_F(LibraryBusy, WithoutFlockTheLockStillKeepsHoldersApart)
{
    LibraryLock::setFlockMissing(true);
    LibraryLock first, second;
    const auto soon = [] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(20); };
    ASSERT_EQ(first.lock(data.path().string(), soon()), LibraryLock::Result::Held);
    EXPECT_EQ(second.lock(data.path().string(), soon()), LibraryLock::Result::Busy);
    first.unlock();
    ASSERT_EQ(second.lock(data.path().string(), soon()), LibraryLock::Result::Held);
    second.unlock();
    LibraryLock::setFlockMissing(false);
}

constexpr const char* kOtherUserVariable = "MORVOX_LOCK_AS_OTHER_USER";

// Run as another user, for whom root's lock file can only be read: an edit while the test holds
// the lock is refused as busy, one after it is made.
TEST(LibraryLockOfAnotherUser, Edit)
{
    const char* expected = std::getenv(kOtherUserVariable);
    if (expected == nullptr)
        GTEST_SKIP() << "run by LibraryBusy.ALockFileThisProcessMayOnlyReadStillKeepsOthersOut";
    ASSERT_EQ(::setgid(65534), 0);
    ASSERT_EQ(::setuid(65534), 0);
    LibraryLock::setWaitBound(std::chrono::milliseconds(50));
    PresetBankStore store(morvoxFolderConfig());
    std::string name = "x";
    EXPECT_EQ(store.addPreset(name, 0, 0), std::string(expected) == "busy" ? kStoreLibraryBusy : kStoreOk);
}

// Another user's lock file, which this process may only read, still takes a lock that keeps the
// processes apart.
TEST_F(LibraryBusy, ALockFileThisProcessMayOnlyReadStillKeepsOthersOut)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to run a process as another user";
    std::make_unique<PresetBankStore>(morvoxFolderConfig()).reset(); // the folders a start makes
    fs::permissions(data.path().parent_path(), fs::perms::all);
    for (const auto& entry : fs::recursive_directory_iterator(data.path()))
        fs::permissions(entry.path(), entry.is_directory() ? fs::perms::all : fs::perms(0666));
    fs::permissions(data.path(), fs::perms::all);
    auto other = std::make_unique<OtherProcessHoldsTheLibrary>(data.path());
    fs::permissions(data / LibraryLock::kFileName, fs::perms(0644));
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    auto run = [&](const char* expected) {
        const std::string output = (data.path().parent_path() / "other-user.txt").string();
        ::setenv(kOtherUserVariable, expected, 1);
        const pid_t pid = test::spawnProgram({ self, "--gtest_filter=LibraryLockOfAnotherUser.Edit" }, output, output);
        ::unsetenv(kOtherUserVariable);
        EXPECT_EQ(test::waitForProgram(pid), 0) << data.get("../other-user.txt");
    };
    run("busy");
    EXPECT_FALSE(fs::exists(data / "save/P0/B0/I3"));
    other.reset();
    run("made");
    EXPECT_EQ(data.get("save/P0/B0/I3/NomInstrument").substr(0, 1), "x");
}

} // namespace
} // namespace morvox
