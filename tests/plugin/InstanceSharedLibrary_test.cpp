// An instance whose library another host (a process of its own, stood in for by a second store on
// the data folder) changes or holds: its renames land only on the preset the user chose or are
// refused and said, and a held library costs each user action at most one wait.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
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
