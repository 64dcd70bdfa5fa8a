// An instance whose library another host (a process of its own, stood in for by a second store on
// the data folder) changes or holds: its renames land only on the preset the user chose or are
// refused and said, and a held library costs each user action at most one wait.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "AFrame.h"
#include "CMorvox.h"
#include "MapTestSupport.h"
#include "MorvoxEditor.h"
#include "MorvoxInterface.h"
#include "MorvoxToolbar.h"
#include "PresetLibraryFixture.h"
#include "ScriptedUserDialogs.h"
#include "VstHost.h"

namespace morvox {
namespace {

using namespace morvox::testing;
using Clock = std::chrono::steady_clock;

class InstanceSharedLibrary : public ::testing::Test {
protected:
    void SetUp() override { writeTree(data, {{"Mine", {{"Pads", {"DarkPad", "GlassPad", "WarmPad"}}}}}); }
    void TearDown() override
    {
        close();
        LibraryLock::setWaitBound(std::chrono::milliseconds(0));
    }
    void start()
    {
        host_ = std::make_unique<host::VstHost>();
        ASSERT_TRUE(host_->attach(&vstPluginEntry));
        m = static_cast<CMorvox*>(vst2::AudioEffect::fromAeffect(host_->effect()));
        editor = m->morvoxEditor();
        ASSERT_TRUE(editor->open(nullptr));
    }
    void close()
    {
        if (editor)
            editor->close();
        editor = nullptr;
        host_.reset();
    }
    // The boxes the step on the message thread showed, as "title / message".
    std::vector<std::string> boxes(const std::function<void()>& step)
    {
        dialogs.requests.clear();
        onMessageThread(step);
        std::vector<std::string> shown;
        for (const auto& r : dialogs.requests)
            shown.push_back(r.title + " / " + r.detail);
        return shown;
    }
    // As the toolbar does with a preset name typed that this instance's library does not know.
    void typePresetName(const std::string& name)
    {
        const PresetNames names = m->saveNames();
        editorInterface().setSaveNames(names.bank, names.subBank, name);
        editorInterface().saveAndClear();
    }
    MorvoxInterface& editorInterface() { return *static_cast<MorvoxInterface*>(editor->frame()->getOwner()); }
    // The toolbar's entry for that edit of the entry of those names, in menus built now.
    std::pair<COptionMenu*, int32_t> menuEntry(MorvoxToolbar::MenuAction::Kind kind, const PresetNames& names)
    {
        std::pair<COptionMenu*, int32_t> found{nullptr, -1};
        onMessageThread([&] {
            MorvoxToolbar& toolbar = *editor->toolbar();
            toolbar.presetLoadedElsewhere();
            toolbar.idle();
            std::function<void(COptionMenu*)> walk = [&](COptionMenu* menu) {
                for (int32_t i = 0; menu && !found.first && i < menu->getNbEntries(); ++i) {
                    if (COptionMenu* sub = menu->getSubMenu(i)) {
                        walk(sub);
                        continue;
                    }
                    const MorvoxToolbar::MenuAction* a = toolbar.actionOf(menu, i);
                    if (a && a->kind == kind && a->names == names)
                        found = {menu, i};
                }
            };
            walk(toolbar.bankMenu());
            walk(toolbar.saveAsMenu());
        });
        return found;
    }
    // The step on the message thread, while a second thread of this process holds the library, as
    // the ready copy's reader does while it reads presets, and reads it again (another process
    // changed it) once the step has looked up its entry and waits for the library. The boxes shown.
    std::vector<std::string> whileAnotherThreadReadsAgain(const std::function<void()>& step)
    {
        std::promise<void> holding;
        std::thread reader([&] {
            const PresetBankStore::LibraryReadScope library(m->presetStore());
            holding.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            m->presetStore().reloadIfModified();
        });
        holding.get_future().wait();
        const auto shown = boxes(step);
        reader.join();
        return shown;
    }
    // A chunk whose preset path is the one given, as a project saved elsewhere brings it.
    void restoreChunk(const char* path)
    {
        onMessageThread([&] {
            void* bytes = nullptr;
            const auto size = m->getChunk(&bytes, false);
            std::vector<char> chunk(static_cast<const char*>(bytes), static_cast<const char*>(bytes) + size);
            std::memset(chunk.data() + offsetof(ProgramRecord, path), 0, sizeof(ProgramRecord::path));
            std::memcpy(chunk.data() + offsetof(ProgramRecord, path), path, std::strlen(path));
            ASSERT_EQ(m->setChunk(chunk.data(), size, false), 0);
        });
    }
    // The library as a process that starts now reads it.
    std::string library() { return describe(PresetBankStore(morvoxFolderConfig())); }

    ScopedDataFolder data;
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs inUse{dialogs};
    std::unique_ptr<host::VstHost> host_;
    CMorvox* m = nullptr;
    MorvoxEditor* editor = nullptr;
};

bool mentions(const std::vector<std::string>& boxes, const std::string& text)
{
    return boxes.size() == 1 && boxes[0].find(text) != std::string::npos;
}

// Another host deletes the preset on screen, or renames it away; a rename typed here then is
// refused and said, and the preset is not made again under its old name.
TEST_F(InstanceSharedLibrary, ARenameOfAPresetAnotherHostRemovedIsRefused)
{
    start();
    onMessageThread([&] { m->selectPreset(0, 0, 0); });
    {
        PresetBankStore other(morvoxFolderConfig());
        ASSERT_EQ(other.removePreset(0, 0, 0), kStoreOk);
    }
    EXPECT_TRUE(mentions(boxes([&] { typePresetName("Lead"); }), "no longer in the preset library"));
    EXPECT_EQ(library(), "Mine{Pads:GlassPad,WarmPad} | All{Pads:GlassPad,WarmPad}");

    onMessageThread([&] { m->selectPreset(0, 0, 0); }); // GlassPad
    {
        PresetBankStore other(morvoxFolderConfig());
        ASSERT_EQ(other.renamePreset("Glass", 0, 0, 0), kStoreOk);
    }
    EXPECT_TRUE(mentions(boxes([&] { typePresetName("Lead"); }), "no longer in the preset library"));
    EXPECT_EQ(library(), "Mine{Pads:Glass,WarmPad} | All{Pads:Glass,WarmPad}");
}

// A menu's "Delete preset" whose preset another host removed or renamed away since the menu was
// built: nothing else goes, and it is said, whether this host has read the library again yet or
// not.
TEST_F(InstanceSharedLibrary, ADeletionByNamesOfAPresetAnotherHostRemovedIsRefusedAndSaid)
{
    start();
    const struct {
        const char* what;
        std::function<void(PresetBankStore&)> edit;
        bool readAgain;
        const char* after;
    } cases[] = {
        {"removed", [](PresetBankStore& other) { ASSERT_EQ(other.removePreset(0, 0, 1), kStoreOk); }, false,
         "Mine{Pads:DarkPad,WarmPad}"},
        {"renamed away", [](PresetBankStore& other) { ASSERT_EQ(other.renamePreset("Glass", 0, 0, 1), kStoreOk); },
         false, "Mine{Pads:DarkPad,Glass,WarmPad}"},
        {"removed, read again here", [](PresetBankStore& other) { ASSERT_EQ(other.removePreset(0, 0, 1), kStoreOk); },
         true, "Mine{Pads:DarkPad,WarmPad}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        close();
        writeTree(data, {{"Mine", {{"Pads", {"DarkPad", "GlassPad", "WarmPad"}}}}});
        start();
        {
            PresetBankStore other(morvoxFolderConfig());
            c.edit(other);
        }
        if (c.readAgain)
            onMessageThread([&] { m->presetStore().reloadIfModified(); });
        const auto shown = boxes([&] { editorInterface().deletePresetByNames({"Mine", "Pads", "GlassPad"}); });
        EXPECT_TRUE(mentions(shown, "\"GlassPad\" could not be deleted: it is no longer in the preset library"))
            << (shown.empty() ? "nothing said" : shown[0]);
        EXPECT_EQ(library().rfind(c.after, 0), 0u) << library();
    }
}

// Two hosts rename two presets to one name before either has looked again: the second rename
// finds the name taken under the lock and is refused, and each preset keeps its own name.
TEST_F(InstanceSharedLibrary, TwoHostsRenamingTwoPresetsToOneNameTheSecondIsRefused)
{
    start();
    onMessageThread([&] { m->selectPreset(0, 0, 1); }); // GlassPad
    {
        PresetBankStore other(morvoxFolderConfig());
        ASSERT_EQ(other.renamePreset("Lead", 0, 0, 0), kStoreOk); // DarkPad
    }
    const auto shown = boxes([&] { typePresetName("Lead"); });
    EXPECT_TRUE(mentions(shown, "already has that name")) << shown.size();
    EXPECT_EQ(library(), "Mine{Pads:GlassPad,Lead,WarmPad} | All{Pads:GlassPad,Lead,WarmPad}");
}

// Each toolbar edit names its entry: another process adds entries before it, or removes it, and a
// second thread of this process reads the library again while the edit waits for it. The edit
// acts on the entry named, every other entry stays; one whose entry went is refused and said, and
// nothing is made again in its place.
TEST_F(InstanceSharedLibrary, AToolbarEditActsOnTheEntryItNamesWhateverIsReadMeanwhile)
{
    using Kind = MorvoxToolbar::MenuAction::Kind;
    using Other = std::function<void(PresetBankStore&)>;
    const Other addSubBanks = [](PresetBankStore& other) {
        for (const char* name : {"Bass", "Choir"}) {
            std::string subBank = name, preset = "Sub";
            ASSERT_EQ(other.addSubBank(subBank, preset, other.findBank("Mine")), kStoreOk);
        }
    };
    const Other addPresets = [](PresetBankStore& other) {
        for (const char* name : {"Amber", "Blue"}) {
            std::string preset = name;
            ASSERT_EQ(other.addPreset(preset, 0, 0), kStoreOk);
        }
    };
    const struct {
        const char* what;
        Kind kind;
        PresetNames names;
        Other other;
        const char* library; // a part of it
        const char* said;    // a part of the one box, or nothing shown
        const char* lost;    // what the library no longer holds
    } cases[] = {
        {"delete a sub-bank moved", Kind::DeleteSubBank, {"Mine", "Pads", ""}, addSubBanks,
         "Mine{Bass:Sub Choir:Sub Strings:Cello}", nullptr, "Pads"},
        {"delete a bank moved", Kind::DeleteBank, {"Mine", "", ""},
         [](PresetBankStore& other) {
             std::string bank = "Alpha", subBank = "Lead", preset = "Saw";
             ASSERT_EQ(other.addBank(bank, subBank, preset), kStoreOk);
         },
         "Alpha{Lead:Saw} Yours{Keys:Organ} |", nullptr, "Mine"},
        {"new preset in a sub-bank moved", Kind::NewPreset, {"Mine", "Pads", ""}, addSubBanks,
         "Pads:DarkPad,Default", nullptr, "Choir:Sub,"},
        {"new preset in a sub-bank removed", Kind::NewPreset, {"Mine", "Pads", ""},
         [](PresetBankStore& other) { ASSERT_EQ(other.removeSubBank(0, 0), kStoreOk); }, "Mine{Strings:Cello}",
         "no longer in the preset library", "Pads"},
        {"new sub-bank in a bank removed", Kind::NewSubBank, {"Mine", "", ""},
         [](PresetBankStore& other) { ASSERT_EQ(other.removeBank(0), kStoreOk); }, "Yours{Keys:Organ} |",
         "no longer in the preset library", "Mine"},
        {"save over a preset moved", Kind::SaveAt, {"Mine", "Pads", "WarmPad"}, addPresets,
         "Mine{Pads:Amber,Blue,DarkPad,GlassPad,WarmPad Strings:Cello}", nullptr, "Default"},
        {"save over a preset removed", Kind::SaveAt, {"Mine", "Pads", "WarmPad"},
         [](PresetBankStore& other) { ASSERT_EQ(other.removePreset(0, 0, 2), kStoreOk); },
         "Mine{Pads:DarkPad,GlassPad Strings:Cello}", "no longer in the preset library", "WarmPad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedDataFolder folder;
        writeTree(folder, {{"Mine", {{"Pads", {"DarkPad", "GlassPad", "WarmPad"}}, {"Strings", {"Cello"}}}},
                           {"Yours", {{"Keys", {"Organ"}}}}});
        start();
        onMessageThread([&] { m->selectPreset(0, 0, 1); }); // GlassPad
        const auto entry = menuEntry(c.kind, c.names);
        ASSERT_NE(entry.first, nullptr);
        {
            PresetBankStore other(morvoxFolderConfig());
            c.other(other);
        }
        dialogs.confirmAnswers = {true};
        const auto shown = whileAnotherThreadReadsAgain([&] { entry.first->choose(entry.second); });
        if (c.said)
            EXPECT_TRUE(mentions(shown, c.said)) << (shown.empty() ? "nothing said" : shown[0]);
        else
            EXPECT_TRUE(shown.empty()) << shown[0];
        const std::string now = library();
        EXPECT_NE(now.find(c.library), std::string::npos) << now;
        EXPECT_EQ(now.find(c.lost), std::string::npos) << now;
        if (c.kind == Kind::SaveAt && !c.said) {
            // The edited program went into WarmPad's own file, and into no other.
            EXPECT_NE(folder.get("save/P0/B0/I4/Parametres").find("WarmPad"), std::string::npos);
            EXPECT_EQ(folder.get("save/P0/B0/I3/Parametres"), "values of GlassPad");
            EXPECT_EQ(folder.get("save/P0/B0/I2/Parametres"), "values of DarkPad");
        }
        close(); // before its data folder goes
    }
}

// Deletions by positions taken before another process added entries before them, while a second
// thread of this process read the library again: refused and said, and nothing goes.
TEST_F(InstanceSharedLibrary, ADeletionByPositionsTakenBeforeAnotherThreadReadTheLibraryAgainIsRefused)
{
    const struct {
        const char* what;
        std::function<void()> remove;
    } cases[] = {
        {"sub-bank", [&] { editorInterface().deleteSubBank(0, 0); }},
        {"bank", [&] { editorInterface().deleteBank(0); }},
        {"preset", [&] { editorInterface().deletePreset(0, 0, 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedDataFolder folder;
        writeTree(folder, {{"Mine", {{"Pads", {"DarkPad", "GlassPad"}}, {"Strings", {"Cello"}}}},
                           {"Yours", {{"Keys", {"Organ"}}}}});
        start();
        {
            PresetBankStore other(morvoxFolderConfig());
            std::string bank = "Alpha", subBank = "Bass", preset = "Amber";
            ASSERT_EQ(other.addBank(bank, subBank, preset), kStoreOk);
            ASSERT_EQ(other.addSubBank(subBank, preset, 1), kStoreOk);
            ASSERT_EQ(other.addPreset(preset, 1, 0), kStoreOk);
        }
        const std::string before = library();
        dialogs.confirmAnswers = {true};
        const auto shown = whileAnotherThreadReadsAgain(c.remove);
        EXPECT_TRUE(mentions(shown, "It was read again; try once more")) << (shown.empty() ? "nothing said" : shown[0]);
        EXPECT_EQ(library(), before);
        close();
    }
}

// A project from another library: a save with a typed name makes the entries its chunk names, as
// any save makes what the library lacks. A preset that this library held when the chunk came,
// and that another program removed since, is not made again.
TEST_F(InstanceSharedLibrary, ATypedNameSaveAfterAChunkFromAnotherLibraryMakesItsEntries)
{
    const struct {
        const char* path;
        bool removedElsewhere;
        const char* library;
        const char* said;
    } cases[] = {
        {"Gone/Nowhere/Ghost", false, "Gone{Nowhere:Ghost} Mine{Pads:DarkPad,GlassPad,WarmPad} |", nullptr},
        {"Mine/Nowhere/Ghost", false, "Mine{Nowhere:Ghost Pads:DarkPad,GlassPad,WarmPad} |", nullptr},
        {"Mine/Pads/Ghost", false, "Mine{Pads:DarkPad,Ghost,GlassPad,WarmPad} |", nullptr},
        {"Mine/Pads/GlassPad", true, "Mine{Pads:DarkPad,WarmPad} |", "no longer in the preset library"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ScopedDataFolder folder;
        writeTree(folder, {{"Mine", {{"Pads", {"DarkPad", "GlassPad", "WarmPad"}}}}});
        start();
        restoreChunk(c.path);
        if (c.removedElsewhere) {
            PresetBankStore other(morvoxFolderConfig());
            ASSERT_EQ(other.removePreset(0, 0, 1), kStoreOk);
        }
        const auto shown = boxes([&] { typePresetName("Lead"); });
        if (c.said)
            EXPECT_TRUE(mentions(shown, c.said)) << (shown.empty() ? "nothing said" : shown[0]);
        else
            EXPECT_TRUE(shown.empty()) << shown[0];
        EXPECT_EQ(library().rfind(c.library, 0), 0u) << library();
        close();
    }
}

// Another process holds the library throughout: the instance starts after one wait, selections
// wait no more, and each edit after it is refused at once with one box, as the last close goes;
// the figures are printed.
TEST_F(InstanceSharedLibrary, AHeldLibraryCostsEachActionOneWaitAtMost)
{
    // Long enough that a sanitizer build's slower start stays well inside twice the bound, short
    // enough that an extra whole wait anywhere still fails the step's check.
    constexpr auto kBound = std::chrono::milliseconds(2000);
    LibraryLock::setWaitBound(kBound);
    const int other = ::open((data / LibraryLock::kFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    auto took = [](const std::function<void()>& step) {
        const auto begin = Clock::now();
        step();
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin);
    };

    const auto started = took([&] { start(); });
    std::printf("start with the library held: %lld ms (wait bound %lld ms)\n", (long long)started.count(),
                (long long)kBound.count());
    EXPECT_LT(started, kBound * 2);
    for (int i = 0; i < 5; ++i) {
        const auto selected = took([&] { onMessageThread([&] { m->selectPreset(0, 0, i % 3); }); });
        std::printf("selection %d: %lld ms\n", i + 1, (long long)selected.count());
        EXPECT_LT(selected, kBound / 2) << "selection " << i;
    }
    auto second = std::make_unique<host::VstHost>();
    const auto secondStarted = took([&] { EXPECT_TRUE(second->attach(&vstPluginEntry)); });
    std::printf("second instance: %lld ms\n", (long long)secondStarted.count());
    EXPECT_LT(secondStarted, kBound / 2);
    const struct {
        const char* edit;
        std::function<void()> run;
    } edits[] = {
        {"save", [&] { typePresetName("Lead"); }},
        {"save as new", [&] { (void)m->saveAsNewPreset(0, 0); }},
        {"delete", [&] {
             dialogs.confirmAnswers = {true};
             editorInterface().deletePreset(0, 0, 1);
         }},
    };
    for (const auto& edit : edits) {
        int busy = 0;
        dialogs.requests.clear();
        const auto refused = took([&] { onMessageThread(edit.run); });
        for (const auto& r : dialogs.requests)
            busy += r.title == "The preset library is busy" ? 1 : 0;
        std::printf("%s refused: %lld ms\n", edit.edit, (long long)refused.count());
        EXPECT_LT(refused, kBound / 2) << edit.edit;
        EXPECT_EQ(busy, 1) << edit.edit;
    }
    const auto closed = took([&] {
        second.reset();
        close();
    });
    std::printf("last close: %lld ms\n", (long long)closed.count());
    EXPECT_LT(closed, kBound / 2);
    ::close(other);
    EXPECT_EQ(library(), "Mine{Pads:DarkPad,GlassPad,WarmPad} | All{Pads:DarkPad,GlassPad,WarmPad}");
}

} // namespace
} // namespace morvox
