// Library edits from the editor that fail on a full or read-only disk, or that are refused: each is
// said in a box and the log, keeps the edited mark, and leaves every stored file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AFrame.h"
#include "CMorvox.h"
#include "LibraryLock.h"
#include "MapTestSupport.h"
#include "MorvoxEditor.h"
#include "MorvoxInterface.h"
#include "MorvoxToolbar.h"
#include "PresetLibraryFixture.h"
#include "RecordingLogger.h"
#include "SharedLibrary.h"
#include "ScriptedUserDialogs.h"
#include "VstHost.h"

namespace morvox {
namespace {

using namespace morvox::testing;
using Lines = std::vector<std::string>;

class InstanceFailures : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Another holder of the library is given up on at once.
        LibraryLock::setWaitBound(std::chrono::milliseconds(50));
        writeTree(data, { { "Mine", { { "Pads", { "DarkPad", "GlassPad" } } } } });
        host_ = std::make_unique<host::VstHost>();
        ASSERT_TRUE(host_->attach(&vstPluginEntry));
        m = static_cast<CMorvox*>(vst2::AudioEffect::fromAeffect(host_->effect()));
        editor = m->morvoxEditor();
        ASSERT_TRUE(editor->open(nullptr));
    }
    void TearDown() override
    {
        LibraryLock::setWaitBound(std::chrono::milliseconds(0));
        setFileFaultHook({});
        if (editor)
            editor->close();
        host_.reset();
    }

    // Runs the step on the message thread and gives what the user was asked and shown.
    Lines said(const std::function<void()>& step)
    {
        dialogs.requests.clear();
        onMessageThread(step);
        Lines lines;
        for (const auto& r : dialogs.requests)
            lines.push_back(r.kind + ": " + r.title + (r.kind == "message" ? " / " + r.detail : ""));
        return lines;
    }
    void press(int32_t tag, float value)
    {
        MorvoxToolbar* toolbar = editor->toolbar();
        CControl* control = toolbar->control(static_cast<layout::ToolbarTag>(tag));
        control->setValue(value);
        toolbar->valueChanged(control);
    }
    // The bank Yours{Bass:Sub} and the sub-bank Mine/Keys{Rhodes}, made on the message thread, which
    // deletes by positions: another thread's edits would refuse those.
    void addYoursAndKeys()
    {
        onMessageThread([&] {
            PresetBankStore& store = m->presetStore();
            std::string bank = "Yours", subBank = "Bass", preset = "Sub";
            ASSERT_EQ(store.addBank(bank, subBank, preset), kStoreOk);
            subBank = "Keys";
            preset = "Rhodes";
            ASSERT_EQ(store.addSubBank(subBank, preset, store.findBank("Mine")), kStoreOk);
        });
    }
    MorvoxInterface& editorInterface() { return *static_cast<MorvoxInterface*>(editor->frame()->getOwner()); }
    MorvoxToolbar* edited()
    {
        onMessageThread([&] { editor->toolbar()->presetModified(); });
        return editor->toolbar();
    }
    void typeName(int32_t tag, const std::string& text)
    {
        auto* field = static_cast<CTextEdit*>(editor->toolbar()->control(static_cast<layout::ToolbarTag>(tag)));
        field->setText(text.c_str());
        editor->toolbar()->valueChanged(field);
    }

    ScopedDataFolder data;
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs inUse { dialogs };
    RecordingLogger log;
    std::unique_ptr<host::VstHost> host_;
    CMorvox* m = nullptr;
    MorvoxEditor* editor = nullptr;
};

const std::string kExportOfAll = "message: Export failed / The bank file could not be written: \"All\" gathers "
                                 "every bank of the library and is not one of them. Choose a bank, then export.";

TEST_F(InstanceFailures, AnExportIsRefusedOrFailsWithTheChosenFileAsItWas)
{
    const std::filesystem::path chosen = data.path().parent_path() / "chosen.mvxbank2";
    data.put("../chosen.mvxbank2", "the user's own file");
    auto answer = [&] {
        dialogs.fileAnswers = { chosen.string() };
        dialogs.confirmAnswers = { true }; // "Replace"
    };

    // A new instance stands on "All".
    ASSERT_EQ(m->currentPlace().bank, m->presetStore().bankCount());
    answer();
    EXPECT_EQ(said([&] { press(MorvoxToolbar::TagExport, 0.0f); }), (Lines { kExportOfAll }));
    EXPECT_EQ(data.get("../chosen.mvxbank2"), "the user's own file");
    EXPECT_TRUE(log.containing("Export failed (code -100)").isNotEmpty());

    // On a bank, the disk refuses the bytes: the unfinished file goes, the chosen one stays.
    onMessageThread([&] { m->selectPreset(0, 0, 0); });
    ScopedFileFault full(FileOperation::Write, "chosen.mvxbank2");
    for (float level : { 0.0f, 1.0f, 2.0f }) {
        answer();
        const Lines shown = said([&] { press(MorvoxToolbar::TagExport, level); });
        ASSERT_EQ(shown.size(), 3u) << level;
        EXPECT_EQ(shown[2].rfind("message: Export failed / The bank file could not be written: the disk did not "
                                 "take the data",
                                 0),
                  0u)
            << shown[2];
        EXPECT_NE(shown[2].find("The chosen file is as it was."), std::string::npos);
    }
    EXPECT_EQ(data.get("../chosen.mvxbank2"), "the user's own file");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(chosen.parent_path()), {}), 2) // and the data folder
        << "no unfinished file stays";
}

TEST_F(InstanceFailures, FailedSavesAndImportsAreSaidAndChangeNothingStored)
{
    // Both presets saved once, so that their files are as this program writes them.
    EXPECT_TRUE(said([&] { editorInterface().saveAtPosition(0, 0, 1); }).empty());
    onMessageThread([&] { m->selectPreset(0, 0, 0); });
    EXPECT_TRUE(said([&] { press(MorvoxToolbar::TagSave, 1.0f); }).empty());
    const std::string tree = diskTree(data);
    const std::string library = describe(m->presetStore());
    const std::string fullDisk = "the disk did not take the data (is it full or read-only?). Nothing stored was "
                                 "changed. The preset stays marked as edited.";
    {
        ScopedFileFault full(FileOperation::Write, "Parametres");
        MorvoxToolbar* toolbar = edited();
        EXPECT_EQ(said([&] { press(MorvoxToolbar::TagSave, 1.0f); }),
                  (Lines { "message: Save failed / \"DarkPad\" could not be saved: " + fullDisk }));
        EXPECT_TRUE(toolbar->isModified());
        EXPECT_EQ(said([&] { editorInterface().newPreset(0, 0); }),
                  (Lines { "message: Save failed / The new entry could not be saved: " + fullDisk }));
        EXPECT_TRUE(toolbar->isModified());
        EXPECT_EQ(said([&] { editorInterface().newBank(); }),
                  (Lines { "message: Save failed / The new entry could not be saved: " + fullDisk }));
        EXPECT_EQ(said([&] { editorInterface().saveAtPosition(0, 0, 1); }),
                  (Lines { "message: Save failed / \"GlassPad\" could not be saved: " + fullDisk }));
        EXPECT_TRUE(toolbar->isModified());
    }
    EXPECT_TRUE(diskTree(data) == tree);
    EXPECT_EQ(describe(m->presetStore()), library);

    // A bank file exported whole, imported on a disk that takes no new folder.
    const std::string file = (data.path().parent_path() / "Mine.mvxbank2").string();
    dialogs.fileAnswers = { file };
    EXPECT_EQ(said([&] { press(MorvoxToolbar::TagExport, 0.0f); }).size(), 1u) << "the chooser only";
    ScopedFileFault readOnly(FileOperation::CreateFolder, "");
    dialogs.fileAnswers = { file };
    EXPECT_EQ(said([&] { press(MorvoxToolbar::TagImport, 1.0f); }),
              (Lines { "open: Please select the file you want to import...",
                       "message: Import failed / The bank file could not be imported: the new bank could not be written "
                       "into the library (is the disk full or read-only?). Nothing stored was changed." }));
    EXPECT_TRUE(diskTree(data) == tree);
    EXPECT_TRUE(log.containing("Import failed (code -11)").isNotEmpty());
    EXPECT_TRUE(log.containing("Save failed (code -29)").isNotEmpty());
}

// A typed name that the library took before the disk refused the sound: the box says the name was
// stored, as the menus show it, and the preset stays marked as edited.
TEST_F(InstanceFailures, ARenameStoredBeforeItsSoundFailedIsSaidSo)
{
    onMessageThread([&] { m->selectPreset(0, 0, 0); });
    onMessageThread([&] {
        editor->toolbar()->presetLoadedElsewhere();
        editor->toolbar()->idle(); // the fields show DarkPad's names
    });
    MorvoxToolbar* toolbar = edited();
    ScopedFileFault full(FileOperation::Write, "Parametres");
    EXPECT_EQ(said([&] { typeName(MorvoxToolbar::TagPresetName, "Lead"); }),
              (Lines { "message: Save failed / \"DarkPad\" could not be saved: the disk did not take the data (is it "
                       "full or read-only?). Its new name was stored, its sound was not. The preset stays marked as "
                       "edited." }));
    EXPECT_TRUE(toolbar->isModified());
    EXPECT_EQ(describe(m->presetStore()).rfind("Mine{Pads:GlassPad,Lead}", 0), 0u) << describe(m->presetStore());
}

// Another process holds the library past the bound: every save is refused with the one box that
// says so, and leaves the place, the names and the save-as-new request as they were, so that the
// next Save goes over the preset on screen.
TEST_F(InstanceFailures, ASaveRefusedAsBusyIsSaidOnceAndTheNextSaveGoesWhereItWould)
{
    onMessageThread([&] { m->selectPreset(0, 0, 0); });
    const std::string library = describe(m->presetStore());
    const PresetNames darkPad{ "Mine", "Pads", "DarkPad" };
    const std::string busy = "message: The preset library is busy / Another program using the preset library has "
                             "held it too long. Nothing was changed: please try again.";
    const struct { const char* what; std::function<void()> save; } saves[] = {
        { "Save", [&] { press(MorvoxToolbar::TagSave, 1.0f); } },
        { "a typed name", [&] { typeName(MorvoxToolbar::TagPresetName, "Lead"); } },
        { "Save As over GlassPad", [&] { editorInterface().saveAtPosition(0, 0, 1); } },
        { "new preset", [&] { editorInterface().newPreset(0, 0); } },
        { "new sub-bank", [&] { editorInterface().newSubBank(0); } },
        { "new bank", [&] { editorInterface().newBank(); } },
    };
    for (const auto& s : saves) {
        SCOPED_TRACE(s.what);
        MorvoxToolbar* toolbar = edited();
        {
            LibraryLock other;
            ASSERT_TRUE(other.lock(data.path().string()));
            EXPECT_EQ(said(s.save), (Lines { busy }));
            other.unlock();
        }
        EXPECT_TRUE(toolbar->isModified());
        EXPECT_EQ(m->currentNames(), darkPad);
        EXPECT_EQ(m->saveNames(), darkPad);
        EXPECT_EQ(m->currentPlace(), (PresetPlace { 0, 0, 0 }));
        // Once the library is free, Save writes over DarkPad and creates nothing.
        onMessageThread([&] { m->setParameter(ParamResonanceFilter, 0.25f); });
        EXPECT_TRUE(said([&] { press(MorvoxToolbar::TagSave, 1.0f); }).empty());
        EXPECT_EQ(describe(m->presetStore()), library);
        EXPECT_NE(data.get("save/P0/B0/I0/Parametres").find("RESONANCE_FILTER 2.500000e-01"), std::string::npos);
        data.put("save/P0/B0/I0/Parametres", "values of DarkPad");
    }
    EXPECT_TRUE(log.containing("Save failed (code -30)").isNotEmpty());
}

// Another program holds the library during an export, or the library cannot be changed for a
// cause the user can mend: the box and the failed action's log line each say that cause.
TEST_F(InstanceFailures, ARefusedExportOrSaveSaysItsCauseInTheBoxAndTheLog)
{
    onMessageThread([&] { m->selectPreset(0, 0, 0); });
    const std::string library = describe(m->presetStore());
    const std::filesystem::path chosen = data.path().parent_path() / "chosen.mvxbank2";
    data.put("../chosen.mvxbank2", "the user's own file");
    {
        LibraryLock other;
        ASSERT_TRUE(other.lock(data.path().string()));
        for (float level : { 0.0f, 1.0f, 2.0f }) {
            dialogs.fileAnswers = { chosen.string() };
            dialogs.confirmAnswers = { true }; // "Replace"
            const Lines shown = said([&] { press(MorvoxToolbar::TagExport, level); });
            ASSERT_EQ(shown.size(), 3u) << level;
            EXPECT_EQ(shown[2], "message: The preset library is busy / Another program using the preset library has "
                                "held it too long. Nothing was changed: please try again.");
        }
        other.unlock();
    }
    EXPECT_EQ(data.get("../chosen.mvxbank2"), "the user's own file");
    EXPECT_TRUE(log.containing("Export failed (code -30): The bank file could not be written: another program held")
                    .isNotEmpty());

    const std::filesystem::path lock = data / LibraryLock::kFileName;
    std::filesystem::remove(lock);
    std::filesystem::create_directory(lock);
    edited();
    const Lines locked = said([&] { press(MorvoxToolbar::TagSave, 1.0f); });
    ASSERT_EQ(locked.size(), 1u);
    EXPECT_EQ(locked[0].rfind("message: The preset library cannot be changed / ", 0), 0u) << locked[0];
    const juce::String saveLine = log.containing("Save failed (code -30)");
    EXPECT_TRUE(saveLine.contains("lock file cannot be used (\"" + lock.string())) << saveLine;
    EXPECT_FALSE(saveLine.contains("another program")) << saveLine;
    std::filesystem::remove(lock);

    const std::filesystem::path stamp = data / SharedLibrary::kStampFile;
    std::filesystem::remove(stamp);
    data.put(std::string(SharedLibrary::kStampFile) + "/kept", "mine");
    const std::string stampSaid = "the preset library's change stamp \"" + stamp.string()
                                + "\" could not be written, so other programs using the library could not be told "
                                  "of the change. Make room on the disk, or remove what stands at that path, then "
                                  "try again.";
    MorvoxToolbar* toolbar = edited();
    EXPECT_EQ(said([&] { press(MorvoxToolbar::TagSave, 1.0f); }),
              (Lines { "message: Save failed / \"DarkPad\" could not be saved: " + stampSaid
                       + " Nothing stored was changed. The preset stays marked as edited." }));
    EXPECT_TRUE(toolbar->isModified());
    EXPECT_EQ(describe(m->presetStore()), library);
}

// A disk that takes the change stamp and a new entry whole and nothing more: the new preset is in
// the library and on disk with its sound, so the save is reported as done.
TEST_F(InstanceFailures, ASaveAsNewWholeOnDiskIsSavedWhenTheDiskThenFills)
{
    onMessageThread([&] { m->selectPreset(0, 0, 0); });
    const struct { const char* what; std::function<void()> save; const char* library; const char* file; } cases[] = {
        { "new preset", [&] { editorInterface().newPreset(0, 0); },
          "Mine{Pads:DarkPad,Default0,GlassPad}", "save/P0/B0/I1/Parametres" },
        { "Save As into a new preset", [&] { editorInterface().saveAtPosition(0, 0, 3); },
          "Mine{Pads:DarkPad,Default0,Default1,GlassPad}", "save/P0/B0/I2/Parametres" },
        { "new sub-bank", [&] { editorInterface().newSubBank(0); },
          "Mine{Default0:Default0 Pads:DarkPad,Default0,Default1,GlassPad}", "save/P0/B0/I0/Parametres" },
        { "new bank", [&] { editorInterface().newBank(); }, "Default0{Default0:Default0} Mine{", "save/P0/B0/I0/Parametres" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MorvoxToolbar* toolbar = edited();
        onMessageThread([&] { m->setParameter(ParamResonanceFilter, 0.25f); });
        setFileFaultHook([&](FileOperation op, const std::string& path) {
            return op == FileOperation::Write && path.find("/.morvox-new-") == std::string::npos
                && path.find(SharedLibrary::kStampFile) == std::string::npos;
        });
        EXPECT_TRUE(said(c.save).empty());
        setFileFaultHook({});
        EXPECT_FALSE(toolbar->isModified());
        EXPECT_EQ(describe(m->presetStore()).rfind(c.library, 0), 0u) << describe(m->presetStore());
        const std::string sound = data.get(c.file);
        EXPECT_NE(sound.find("Nom de l'instrument : Default"), std::string::npos) << c.file;
        EXPECT_NE(sound.find("RESONANCE_FILTER 2.500000e-01"), std::string::npos) << c.file;
    }
}

// Deletions that the disk or the library refuses are said with their reason and keep the edited
// mark; nothing goes.
TEST_F(InstanceFailures, AFailedDeletionIsSaidAndKeepsTheEditedMark)
{
    PresetBankStore& store = m->presetStore();
    addYoursAndKeys();
    onMessageThread([&] { m->selectPreset(0, 1, 0); }); // Mine/Pads/DarkPad
    ASSERT_EQ(m->currentNames(), (PresetNames { "Mine", "Pads", "DarkPad" }));
    const std::string library = describe(store);
    const std::string tree = diskTree(data);
    const std::string readOnly = "could not be deleted: the file system refused to create or move a file of the "
                                 "library. Nothing stored was changed.";
    const struct { const char* what; std::function<void()> remove; std::string shown; } deletions[] = {
        { "preset", [&] { editorInterface().deletePreset(0, 1, 1); }, "\"GlassPad\" " + readOnly },
        { "preset by names", [&] { editorInterface().deletePresetByNames({ "Mine", "Pads", "GlassPad" }); },
          "\"GlassPad\" " + readOnly },
        { "sub-bank", [&] { editorInterface().deleteSubBank(0, 0); }, "\"Keys\" " + readOnly },
        { "bank", [&] { editorInterface().deleteBank(1); }, "\"Yours\" " + readOnly },
    };
    for (const auto& d : deletions) {
        SCOPED_TRACE(d.what);
        MorvoxToolbar* toolbar = edited();
        ScopedFileFault refused(FileOperation::Rename, "");
        EXPECT_EQ(said(d.remove), (Lines { "message: Delete failed / " + d.shown }));
        EXPECT_TRUE(toolbar->isModified());
        EXPECT_EQ(describe(store), library);
    }
    EXPECT_EQ(diskTree(data), tree);
    EXPECT_TRUE(log.containing("Delete failed (code -21)").isNotEmpty());

    // Another process changed the library: read again, the positions named nothing any more.
    MorvoxToolbar* toolbar = edited();
    ASSERT_EQ(store.markModified(store.ownIndex()), kFileOk);
    EXPECT_EQ(said([&] { editorInterface().deletePreset(0, 1, 1); }),
              (Lines { "message: Delete failed / \"GlassPad\" could not be deleted: another instance changed the "
                       "preset library. It was read again; try once more. Nothing stored was changed." }));
    EXPECT_TRUE(toolbar->isModified());
    EXPECT_EQ(describe(store), library);

    // Busy: the library's own box, once.
    {
        LibraryLock other;
        ASSERT_TRUE(other.lock(data.path().string()));
        const Lines shown = said([&] { editorInterface().deletePreset(0, 1, 1); });
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].rfind("message: The preset library is busy", 0), 0u);
        other.unlock();
    }
    EXPECT_TRUE(toolbar->isModified());
    EXPECT_EQ(describe(store), library);
}

// The library as a start reads it from a copy of "save": each level up to its first missing name
// file, one "bank/sub-bank/preset" line per preset. A folder that a renumbering left under its
// bare number counts under its letter, as the start's repair gives it back. An entry that lacks
// what lies below it, or a preset whose parameters are empty (a start would repair or load those
// as empty sounds), is a line with "!".
std::set<std::string> libraryIn(const std::filesystem::path& save)
{
    auto child = [](const std::filesystem::path& parent, char letter, int k) {
        const auto named = parent / (letter + std::to_string(k));
        return std::filesystem::exists(named) ? named : parent / std::to_string(k);
    };
    auto name = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::string text;
        std::getline(in, text, '\0');
        return in || !text.empty() ? text : std::string("?");
    };
    std::set<std::string> lines;
    for (int b = 0; std::filesystem::exists(child(save, 'P', b) / "NomPreset"); ++b) {
        const auto bank = child(save, 'P', b);
        int s = 0;
        for (; std::filesystem::exists(child(bank, 'B', s) / "NomBanque"); ++s) {
            const auto subBank = child(bank, 'B', s);
            int p = 0;
            for (; std::filesystem::exists(child(subBank, 'I', p) / "NomInstrument"); ++p) {
                const auto preset = child(subBank, 'I', p);
                const bool sound = std::filesystem::exists(preset / "Parametres")
                                && std::filesystem::file_size(preset / "Parametres") > 0;
                lines.insert(name(bank / "NomPreset") + "/" + name(subBank / "NomBanque") + "/"
                             + name(preset / "NomInstrument") + (sound ? "" : " !empty sound"));
            }
            if (p == 0)
                lines.insert(name(bank / "NomPreset") + "/" + name(subBank / "NomBanque") + " !no preset");
        }
        if (s == 0)
            lines.insert(name(bank / "NomPreset") + " !no sub-bank");
    }
    return lines;
}

// A kill at any moment of a save as new leaves the library as it was, or with the new preset
// whole: the disk is copied before every step the file layer takes, as a kill there leaves it.
// This host lists the last two presets of a sub-bank, the last two sub-banks of a bank and the
// last two user banks; another host deletes one of each pair, then this one's toolbar deletes the
// other. Each level keeps its last entry, here and on disk, and the refusal is said.
TEST_F(InstanceFailures, ADeletionOfTheLastEntryThatAnotherHostLeftIsRefusedAndSaid)
{
    PresetBankStore& store = m->presetStore();
    addYoursAndKeys();
    ASSERT_EQ(describe(store), "Mine{Keys:Rhodes Pads:DarkPad,GlassPad} Yours{Bass:Sub} "
                               "| All{Keys:Rhodes Pads:DarkPad,GlassPad Bass:Sub}");
    const std::string kept = "\" could not be deleted: it is the last of its kind where it is (another instance or "
                             "program may have removed the others), and the library keeps at least one user bank, "
                             "one sub-bank in each bank and one preset in each sub-bank. Nothing stored was changed.";
    // Each case leaves the library the next one starts from.
    const struct {
        const char* what;
        std::function<int(PresetBankStore&)> otherHostDeletes;
        std::function<void()> deleteHere;
        std::string name;
        std::string library;
    } cases[] = {
        { "the last two presets of a sub-bank",
          [](PresetBankStore& other) {
              const int mine = other.findBank("Mine"), pads = other.bankAt(mine)->findSubBank("Pads");
              return other.removePreset(mine, pads, other.bankAt(mine)->subBankAt(pads)->findPreset("DarkPad"));
          },
          [&] { editorInterface().deletePresetByNames({ "Mine", "Pads", "GlassPad" }); }, "GlassPad",
          "Mine{Keys:Rhodes Pads:GlassPad} Yours{Bass:Sub} | All{Keys:Rhodes Pads:GlassPad Bass:Sub}" },
        { "the last two sub-banks of a bank",
          [](PresetBankStore& other) {
              const int mine = other.findBank("Mine");
              return other.removeSubBank(mine, other.bankAt(mine)->findSubBank("Keys"));
          },
          [&] { editorInterface().deleteSubBankByNames({ "Mine", "Pads", {} }); }, "Pads",
          "Mine{Pads:GlassPad} Yours{Bass:Sub} | All{Pads:GlassPad Bass:Sub}" },
        { "the last two user banks",
          [](PresetBankStore& other) { return other.removeBank(other.findBank("Yours")); },
          [&] { editorInterface().deleteBankByNames({ "Mine", {}, {} }); }, "Mine",
          "Mine{Pads:GlassPad} | All{Pads:GlassPad}" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            PresetBankStore other(store.folderConfig());
            ASSERT_EQ(c.otherHostDeletes(other), kStoreOk);
        }
        MorvoxToolbar* toolbar = edited();
        EXPECT_EQ(said(c.deleteHere), (Lines { "message: Delete failed / \"" + c.name + kept }));
        EXPECT_TRUE(toolbar->isModified());
        EXPECT_EQ(describe(store), c.library);
        const PresetBankStore another(store.folderConfig());
        EXPECT_EQ(describe(another), c.library) << "as the disk holds it";
    }
    EXPECT_TRUE(log.containing("Delete failed (code " + std::to_string(kStoreLastEntry) + ")").isNotEmpty());
}

TEST_F(InstanceFailures, ASaveAsNewKilledAtAnyStepLeavesNoBrokenPreset)
{
    onMessageThread([&] { m->selectPreset(0, 0, 0); });
    const auto copies = data.path().parent_path() / "killed";
    const struct { const char* what; std::function<int32_t()> save; } cases[] = {
        { "preset", [&] { return m->saveAsNewPreset(0, 0); } },
        { "sub-bank", [&] { return m->saveAsNewSubBank(0); } },
        { "bank", [&] { return m->saveAsNewBank(); } },
    };
    for (const auto& c : cases) {
        const std::set<std::string> before = libraryIn(data / "save");
        StatesAtEachStep kills(data / "save", copies);
        int32_t saved = 1;
        onMessageThread([&] { saved = c.save(); });
        kills.stop();
        ASSERT_EQ(saved, 0) << c.what;
        const std::set<std::string> after = libraryIn(data / "save");
        ASSERT_EQ(after.size(), before.size() + 1) << c.what;
        EXPECT_GT(kills.states().size(), 3u) << c.what;
        for (const auto& state : kills.states())
            for (const std::string& line : libraryIn(state)) {
                EXPECT_EQ(line.find('!'), std::string::npos) << c.what << ", " << state << ": " << line;
                EXPECT_TRUE(before.count(line) || after.count(line)) << c.what << ", " << state << ": " << line;
            }
    }
}

} // namespace
} // namespace morvox
