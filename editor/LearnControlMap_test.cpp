// The learn window and the toolbar's learn menu against a real control manager: what the user
// assigns and names reaches the control maps and their files.
#include "ControlManagerLearnModel.h"
#include "EditorHost.h"
#include "MidiLearn.h"
#include "MorvoxInterface.h"
#include "ScriptedLearnMenu.h"
#include "ScriptedUserDialogs.h"
#include "TestDataFolder.h"
#include "WidgetFixture.h"

#include <algorithm>

namespace morvox {
namespace {

// The control manager needs an NRPN listener to be constructed. These tests look only at
// assignments, so both callbacks discard what they receive.
struct NoNrpn : MidiNRPNListener {
    void nrpnReceived(int, int) override {}
    void pitchBendRangeReceived(int) override {}
};

// One object plays both the editor host and its learn port, passing manager access and assignment
// requests straight to the real ControlManager. LearnPort is a private base, so outside callers
// get it only from learn(), where the conversion is accessible.
class ManagerHost final : public EditorHost, LearnPort {
public:
    explicit ManagerHost(ControlManager& manager) : manager_(manager) {}
    // Nothing is stored, so each preference reads back as the caller's default and no setting
    // carries over between tests.
    int32_t getPreference(std::string_view, int32_t def) override { return def; }
    void setPreference(std::string_view, int32_t) override {}
    bool hostIsFXpansion() override { return false; }
    bool hostNeedsEditorOffset() override { return false; }
    LearnPort* learn() override { return this; }
    void drainAssignmentRequests() override { manager_.drainAssignmentRequests(); }
    ControlManager* controlManager() override { return &manager_; }

private:
    // Not owned: the manager must outlive this host. The fixture ensures it by declaring the
    // manager first.
    ControlManager& manager_;
};

struct Toolbar : CControlListener {
    void valueChanged(CControl*) override {}
};

// Connects a real manager, the learn interface and a scripted toolbar menu, so a test can act
// through either the window or the menu and then check the same manager.
class LearnControlMap : public WidgetFixture {
protected:
    LearnControlMap() : manager(nrpn), host(manager), learner(host, 0), model(manager), toolbarView(CRect(0, 0, 920, 27)), use(dialogs)
    {
        // The empty file gives the temporary data folder a control subfolder before the repository
        // is pointed at it.
        data.put("control/.keep", "");
        manager.mapRepository().setFolder(folder());
        learner.setGuiInterface(&gui);
        menu.create(CRect(769, 0, 781, 24), CRect(735, 0, 769, 24), &toolbar, &toolbarView, model);
    }
    juce::File folder() const { return juce::File(juce::String((data.path() / "control").string())); }
    void choose(int32_t index) { menu.choose(index, model); }
    // Finds an entry by prefix because the selected map's entry carries a trailing mark: "Live"
    // finds both "Live" and "Live *". The first match wins, and a missing name yields the number
    // of entries, one past the last index.
    int32_t entryOf(const std::string& name) const
    {
        const auto entries = menu.entries();
        return int32_t(std::find_if(entries.begin(), entries.end(), [&](const std::string& e) { return e.rfind(name, 0) == 0; })
                       - entries.begin());
    }
    // Drags a range slider by dy pixels.
    static void drag(ASlider* slider, int32_t dy)
    {
        // The press is taken from the handle's current offset, so the drag starts at the handle
        // wherever earlier changes have left it. A negative dy moves it up, towards higher values.
        const int32_t y = slider->getHandleOffset() + 4;
        slider->onMouseDown(5, y, kLButton);
        slider->onMouseDragged(5, y + dy, kLButton);
        slider->onMouseUp(5, y + dy);
    }

    // Declaration order matters from here on: members are built top to bottom and destroyed in
    // reverse, so nrpn precedes the manager, and the manager precedes the host and model that
    // refer to it.
    ScopedDataFolder data;
    NoNrpn nrpn;
    ControlManager manager;
    ManagerHost host;
    MorvoxInterface learner;
    ControlManagerLearnModel model;
    ScriptedLearnMenu menu;
    Toolbar toolbar;
    CFrame toolbarView;
    ScriptedUserDialogs dialogs;
    // Declared after dialogs, so it is destroyed while the dialogs it refers to still exist.
    ScopedUserDialogs use;
};

TEST_F(LearnControlMap, TheWindowsAssignmentsAndRangeReachTheMapAndItsFile)
{
    // The scripted answer must be in place before the choice, since choosing New asks for the name
    // during the call.
    menu.answers = {"Live"};
    choose(LearnMenuSupport::NewConfig);
    ASSERT_TRUE(manager.currentMap() != nullptr);
    EXPECT_EQ(manager.currentMap()->name(), "Live");
    EXPECT_EQ(menu.entries().back(), "Live *");

    // A click in learn mode names the parameter, then the window opens beside it.
    learner.startLearn(40);
    learner.openMidiLearnWindowAt(root, 100, 100, 40);
    AMidiLearnPanel* panel = learner.learnWindow()->panel();
    EXPECT_EQ(root->getOpenWindow(), learner.learnWindow());
    EXPECT_EQ(panel->statusDisplay()->getText(), "UNASSIGNED");

    panel->controlChoice()->onMouseDown(1, 1, kLButton);
    // The menu position equals the controller number here, so entry 74 assigns CC 74.
    ASSERT_TRUE(menus.choose({74}));
    EXPECT_EQ(manager.controllerTypeOf(40), ControllerCC);
    EXPECT_EQ(manager.controllerOf(40), 74);
    EXPECT_EQ(panel->statusDisplay()->getText(), "ASSIGNED");

    // The NRPN box keeps the LSB; the MSB choice completes the code: 128 + 3 x 128 + 74.
    panel->buttonPressed(panel->nrpnButton(), kLButton);
    // With the MSB still 0 the code is 202. The offset of 128 keeps NRPN codes clear of the plain
    // controllers 0 to 127.
    EXPECT_EQ(manager.controllerOf(40), 128 + 74);
    panel->choiceChanged(panel->msbChoice(), 3);
    EXPECT_EQ(manager.controllerTypeOf(40), ControllerNRPN);
    EXPECT_EQ(manager.controllerOf(40), 586);
    // The choices are checked after an idle call, which lets the panel catch up with the manager's
    // new code.
    panel->idle();
    EXPECT_EQ(panel->msbChoice()->getSelectedIndex(), 3);
    EXPECT_EQ(panel->lsbChoice()->getSelectedIndex(), 74);

    // The range sliders write the assignment's range, which the window reads back.
    drag(panel->minSlider(), -13);
    drag(panel->maxSlider(), 26);
    // A range is looked up by type, controller and parameter together, so the query must use the
    // final NRPN code 586, not the earlier CC 74.
    const float min = manager.currentMap()->minOf(ControllerNRPN, 586, 40);
    const float max = manager.currentMap()->maxOf(ControllerNRPN, 586, 40);
    EXPECT_GT(min, 0.1f);
    EXPECT_LT(max, 0.9f);
    EXPECT_LT(min, max);
    EXPECT_FLOAT_EQ(learner.getParameter(MorvoxInterface::kLearnMinId), min);
    EXPECT_FLOAT_EQ(learner.getParameter(MorvoxInterface::kLearnMaxId), max);
    panel->idle();
    // The handle travels 52 pixels with the highest value at the top: a minimum of 0.25 puts it at
    // 0.75 x 52 = 39. One pixel of tolerance covers rounding to whole pixels.
    EXPECT_NEAR(panel->minSlider()->getHandleOffset(), (1.0f - min) * 52.0f, 1.0f);

    // Copied under a new name, then the copy deleted: the original keeps the assignment.
    menu.answers = {"Stage"};
    choose(LearnMenuSupport::SaveConfigAs);
    EXPECT_EQ(manager.currentMap()->name(), "Stage");
    EXPECT_EQ(manager.controllerOf(40), 586);
    EXPECT_GE(menu.ended, 1) << "the toolbar closes the learn window before the name is asked";
    dialogs.confirmAnswers = {true};
    choose(LearnMenuSupport::DeleteCurrentConfig);
    EXPECT_EQ(dialogs.requests.back().title, "Remove Stage?");
    EXPECT_FALSE(manager.mapRepository().contains("Stage"));
    // The index is looked up afresh because adding and deleting maps shifts the entries.
    choose(entryOf("Live"));
    EXPECT_EQ(manager.currentMap()->name(), "Live");
    EXPECT_EQ(menu.entries().back(), "Live *");

    // Both saves must come before the second repository reads the folder, as it shares no memory
    // with the first and sees only what reached the disk.
    manager.saveCurrentMap();
    manager.mapRepository().saveAll();
    // Saving everything must not bring the deleted map back as a file.
    EXPECT_FALSE(folder().getChildFile("Stage.xml").exists());
    ControlMapRepository reread;
    reread.setFolder(folder());
    ASSERT_TRUE(reread.contains("Live"));
    const auto live = reread.get("Live");
    EXPECT_EQ(live->typeOf(40), ControllerNRPN);
    EXPECT_EQ(live->controllerOf(40), 586);
    EXPECT_FLOAT_EQ(live->minOf(ControllerNRPN, 586, 40), min);
    EXPECT_FLOAT_EQ(live->maxOf(ControllerNRPN, 586, 40), max);
}

TEST_F(LearnControlMap, TheRepositorysRefusalsEndInTheErrorBox)
{
    menu.answers = {"Live"};
    choose(LearnMenuSupport::NewConfig);
    struct Case {
        int32_t entry;
        std::string name, error;
    };
    // One duplicate name and two names holding control characters, a tab and a bell. The last goes
    // through New, showing that creating a map checks names as copying does.
    const Case cases[] = {
        {LearnMenuSupport::SaveConfigAs, "Live", "could not add configuration, already exists"},
        {LearnMenuSupport::SaveConfigAs, "tab\there", "could not add configuration, invalid name"},
        {LearnMenuSupport::NewConfig, "bell\a", "could not add configuration, invalid name"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the count of one below belongs to this choice alone.
        dialogs.requests.clear();
        menu.answers = {c.name};
        choose(c.entry);
        // An assertion rather than an expectation, because the next lines index the first request.
        ASSERT_EQ(dialogs.requests.size(), 1u) << c.name;
        EXPECT_EQ(dialogs.requests[0].title, "Error");
        EXPECT_EQ(dialogs.requests[0].detail, c.error);
        EXPECT_EQ(manager.currentMap()->name(), "Live") << "the selection stays";
        EXPECT_EQ(manager.mapNames(), juce::StringArray{"Live"});
    }
    // A map with a name but no id is still the only one checked.
    EXPECT_EQ(menu.entries().back(), "Live *");
}

TEST_F(LearnControlMap, TheInterfaceOwnsOneWindowAndSwallowsNothingWithoutAnAssignment)
{
    learner.startLearn(12);
    learner.openMidiLearnWindowAt(root, 10, 10, 12);
    learner.openMidiLearnWindowAt(root, 20, 20, 13);
    // The second open call leaves a single window, now showing parameter 13 instead of 12.
    EXPECT_EQ(learner.learnWindow()->panel()->getParameterId(), 13);
    EXPECT_EQ(root->getOpenWindow(), learner.learnWindow());
    // Without an assignment the range is the one the next learn starts with.
    learner.setParameterAutomated(MorvoxInterface::kLearnMaxId, 0.8f);
    EXPECT_FLOAT_EQ(learner.getParameter(MorvoxInterface::kLearnMaxId), 0.8f);
    // Parameter 13 has no assignment whose range could be edited, so the edit is turned down
    // although the value itself was accepted.
    EXPECT_FALSE(learner.beginEdit(MorvoxInterface::kLearnMaxId));
    learner.closeMidiLearnWindow();
    EXPECT_EQ(learner.learnWindow(), nullptr);
    EXPECT_EQ(root->getOpenWindow(), nullptr);
    EXPECT_TRUE(manager.isLearning()) << "closing the window keeps learn mode on";
}

// The toolbar's model asks for the manager on every call: an editor without a plug-in has none.
TEST_F(LearnControlMap, AModelWithoutAManagerListsNothingAndChangesNothing)
{
    ControlManager* current = nullptr;
    // The lambda captures current by reference, so assigning the pointer later gives this same
    // model a manager without rebuilding it.
    ControlManagerLearnModel late([&] { return current; });
    late.selectMapOrCreate("Live");
    late.saveMapAs("Copy");
    late.selectMap("Live");
    late.deleteCurrentMap();
    late.setLearning(true);
    EXPECT_TRUE(late.mapNames().empty());
    EXPECT_EQ(late.selectedMapName(), "");
    // The selected name is empty too, yet an empty name must not count as selected when there is
    // no map.
    EXPECT_FALSE(late.isSelectedMap(""));
    EXPECT_FALSE(late.isLearning());
    // The fixture's own manager shows that none of the calls above reached it by another route.
    EXPECT_TRUE(manager.mapNames().isEmpty());
    EXPECT_FALSE(manager.isLearning());

    current = &manager;
    // The bytes c3 a9 encode one accented letter. The hex escape ends at the t because that is not
    // a hex digit.
    late.selectMapOrCreate("Live \xc3\xa9t\xc3\xa9"); // UTF-8 crosses as UTF-8
    EXPECT_EQ(manager.currentMap()->name(), juce::String::fromUTF8("Live \xc3\xa9t\xc3\xa9"));
    EXPECT_TRUE(late.isSelectedMap("Live \xc3\xa9t\xc3\xa9"));
    late.setLearning(true);
    EXPECT_TRUE(late.isLearning());
}

} // namespace
} // namespace morvox
