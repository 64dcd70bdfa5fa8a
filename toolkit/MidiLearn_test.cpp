/*
 * Drives the learn panel and its window against a fake instrument and checks both directions of
 * the link: what the panel shows for an assignment held by the fake, and what the fake holds after
 * a control was used. The fake keeps assignments in a map from parameter id to a pair of
 * controller type and code. An edit of that map reaches the panel when the window opens or at the
 * next idle(), so a test that edits it later calls idle() before it reads or presses a widget.
 */
#include "MidiLearn.h"
#include "WidgetFixture.h"

namespace morvox {
namespace {

// The instrument's interface answers the two range pseudo-parameters itself.
struct LearningInstrument : FakeInstrumentInterface
{
    using FakeInstrumentInterface::FakeInstrumentInterface;
    // A range slider's write has to end in setLearnMin or setLearnMax, since the range belongs to
    // the assignment and not to a parameter of its own. The base call comes first, so these two
    // ids also pass through the base fake as other ids do.
    void setParameterAutomated(int32_t id, float value) override
    {
        FakeInstrumentInterface::setParameterAutomated(id, value);
        if (id == 279)
            setLearnMin(value);
        else if (id == 280)
            setLearnMax(value);
    }
    float getParameter(int32_t id) override
    {
        return id == 279 ? learnMinValue : id == 280 ? learnMaxValue : FakeInstrumentInterface::getParameter(id);
    }
};

// window is declared after learner and so is destroyed before it, which keeps the owner pointer
// handed to the window valid for the window's whole life.
class MidiLearnWindow : public WidgetFixture
{
protected:
    MidiLearnWindow() : learner(&notices)
    {
        learner.setGuiInterface(&gui);
        learner.longNames[40] = "Filter Cutoff";
    }
    AMidiLearnWindow* open(int32_t param = 40)
    {
        window = std::make_unique<AMidiLearnWindow>(&learner, param, 279, 280);
        window->setPosition(100, 100);
        root->openWindow(window.get());
        return window.get();
    }
    AMidiLearnPanel* panel() { return window->panel(); }

    LearningInstrument learner;
    std::unique_ptr<AMidiLearnWindow> window;
};

TEST_F(MidiLearnWindow, ShowsAControlChangeAssignment)
{
    learner.assigned[40] = {1, 7};
    open();
    // 272 + 8 by 94 + 20. The panel at (4, 16) leaves 4 pixels at the left, right and bottom, and
    // 16 above it.
    EXPECT_EQ(window->getWidth(), 280);
    EXPECT_EQ(window->getHeight(), 114);
    EXPECT_EQ(panel()->getX(), 4);
    EXPECT_EQ(panel()->getY(), 16);
    EXPECT_EQ(window->closeButton()->getX(), 264);
    EXPECT_FALSE(window->isTransient());
    EXPECT_EQ(panel()->statusDisplay()->getText(), "ASSIGNED");
    EXPECT_EQ(panel()->controlChoice()->getSelectedIndex(), 7);
    EXPECT_EQ(panel()->controlChoice()->getSelectedText(), "Control #7");
    EXPECT_EQ(panel()->nrpnButton()->getState(), 0);
    EXPECT_FALSE(panel()->msbChoice()->isVisible());
    EXPECT_TRUE(panel()->controlChoice()->isVisible());
    EXPECT_EQ(panel()->getParameterName(), "Filter Cutoff");
}

TEST_F(MidiLearnWindow, ChoosingControllersAndNrpnHalvesAssignThem)
{
    open();
    EXPECT_EQ(panel()->statusDisplay()->getText(), "UNASSIGNED");
    // Through the menu as the user picks it.
    panel()->controlChoice()->onMouseDown(1, 1, kLButton);
    ASSERT_TRUE(menus.choose({74}));
    EXPECT_EQ(learner.assigned[40], (std::pair<int, int>{1, 74}));

    learner.assigned[40] = {2, 389}; // NRPN MSB 2, LSB 5
    panel()->idle();
    // 389 - 128 = 261 = 2 x 128 + 5, so the MSB list shows 2 and the LSB list 5.
    EXPECT_EQ(panel()->msbChoice()->getSelectedIndex(), 2);
    EXPECT_EQ(panel()->lsbChoice()->getSelectedIndex(), 5);
    EXPECT_EQ(panel()->nrpnButton()->getState(), 1);
    // A change of one half keeps the other: MSB 1 with the old LSB 5 gives 128 + 128 + 5 = 261.
    // The map is then set back to 389 so that the LSB case starts from MSB 2 again and gives 128 +
    // 256 + 9 = 393.
    panel()->choiceChanged(panel()->msbChoice(), 1);
    EXPECT_EQ(learner.assigned[40], (std::pair<int, int>{2, 261}));
    learner.assigned[40] = {2, 389};
    panel()->idle();
    panel()->choiceChanged(panel()->lsbChoice(), 9);
    EXPECT_EQ(learner.assigned[40], (std::pair<int, int>{2, 393}));

    learner.assigned[40] = {2, 99999}; // beyond the largest code: shown as 16511
    panel()->idle();
    EXPECT_EQ(panel()->getController(), 16511);
    EXPECT_EQ(panel()->msbChoice()->getSelectedIndex(), 127);
    EXPECT_EQ(panel()->lsbChoice()->getSelectedIndex(), 127);
}

TEST_F(MidiLearnWindow, TheNrpnBoxKeepsCodesTheMapCanHold)
{
    learner.assigned[40] = {1, 7};
    open();
    panel()->buttonPressed(panel()->nrpnButton(), kLButton);
    EXPECT_EQ(learner.assigned[40], (std::pair<int, int>{2, 128 + 7})); // NRPN MSB 0, LSB 7
    panel()->idle();
    panel()->buttonPressed(panel()->nrpnButton(), kLButton);
    EXPECT_EQ(learner.assigned[40], (std::pair<int, int>{1, 7}));
    // The code is 637. Going back to a control change keeps only the LSB, and 125 lies above the
    // last control change, 119, so it is held there.
    learner.assigned[40] = {2, 128 + 3 * 128 + 125};
    panel()->idle();
    panel()->buttonPressed(panel()->nrpnButton(), kLButton);
    EXPECT_EQ(learner.assigned[40], (std::pair<int, int>{1, 119})); // LSB 125, at most 119
}

TEST_F(MidiLearnWindow, TheRangeSlidersWriteTheAssignmentsRange)
{
    learner.assigned[40] = {1, 7};
    learner.learnMinValue = 0.25f;
    learner.learnMaxValue = 0.75f;
    open();
    ASlider* min = panel()->minSlider();
    EXPECT_EQ(min->getHandleOffset(), 39); // (1 - 0.25) x 52
    // The press at y 40 is on the handle. The 32 pixels upward add 0.25 to the value, less than
    // the 32 / 52 that the handle's own travel would give.
    min->onMouseDown(5, 40, kLButton);
    min->onMouseDragged(5, 8, kLButton);
    min->onMouseUp(5, 8);
    EXPECT_FLOAT_EQ(learner.learnMinValue, 0.5f);
    EXPECT_FLOAT_EQ(learner.learnMaxValue, 0.75f);
    expectBracketed(learner.calls);
}

TEST_F(MidiLearnWindow, TheLearnButtonUnassignsAndClosingKeepsLearnModeOn)
{
    learner.assigned[40] = {1, 7};
    learner.learning = true;
    open();
    panel()->learnButton()->onMouseDown(1, 1, kLButton);
    // The press itself removes the assignment, before the release; the button shows 1 just while
    // it is held.
    EXPECT_EQ(learner.assigned.count(40), 0u);
    EXPECT_EQ(panel()->statusDisplay()->getText(), "UNASSIGNED");
    EXPECT_EQ(panel()->learnButton()->getState(), 1);
    panel()->learnButton()->onMouseUp(1, 1);
    EXPECT_EQ(panel()->learnButton()->getState(), 0);

    window->closeButton()->onMouseDown(1, 1, kLButton);
    EXPECT_EQ(root->getOpenWindow(), nullptr);
    EXPECT_TRUE(learner.learning);
    // Closing starts learning again with id -1 in place of ending it, so learn mode stays on while
    // the panel no longer points at parameter 40.
    EXPECT_EQ(learner.calls.back(), (Call{"startLearn", -1, 0.0f}));
    EXPECT_EQ(panel()->getParameterId(), -1);
}

TEST_F(MidiLearnWindow, OpensBesideTheControlAndLongNamesAreCut)
{
    learner.longNames[41] = std::string(80, 'n');
    auto* knob = root->add<Box>(500, 160, 40, 40);
    std::unique_ptr<AMidiLearnWindow> near(openMidiLearnWindowNear(&learner, nullptr, 41, 279, 280));
    EXPECT_EQ(near->panel()->getParameterName().size(), 63u);

    struct Assignable : AAssignableComponent
    {
        Assignable() : AAssignableComponent(true) {}
        void draw(CDrawContext*, int32_t, int32_t) override {}
    };
    auto* control = root->add<Assignable>();
    // Both coordinates sit on the last value that still opens right and below: 500 + 40 = 540 and
    // 160 + 40 = 200. One pixel further, at (501, 161), the window flips to the left and above by
    // its own size, 280 x 114.
    control->setBounds(500, 160, 40, 40);
    std::unique_ptr<AMidiLearnWindow> right(openMidiLearnWindowNear(&learner, control, 41, 279, 280));
    EXPECT_EQ(right->getX(), 540);
    EXPECT_EQ(right->getY(), 200);
    EXPECT_TRUE(control->wasMoved());
    control->setBounds(501, 161, 40, 40);
    std::unique_ptr<AMidiLearnWindow> left(openMidiLearnWindowNear(&learner, control, 41, 279, 280));
    EXPECT_EQ(left->getX(), 501 - 280);
    EXPECT_EQ(left->getY(), 161 - 114);
    EXPECT_EQ(root->getOpenWindow(), left.get());
    (void)knob;
}

} // namespace
} // namespace morvox
