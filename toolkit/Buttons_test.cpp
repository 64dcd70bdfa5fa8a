/*
 * Drives switches, kick buttons, lamps, buttons, button groups and tooltips with simulated mouse
 * events and a clock moved by hand. Parameter writes are compared as a list of recorded calls that
 * takeCalls hands over and empties, so each check sees only what happened since the last one.
 * Drawing is checked by one pixel: each frame of a strip has its own colour, which tells the frame
 * shown.
 */
#include "AButton.h"
#include "ASwitch.h"
#include "WidgetFixture.h"

namespace morvox {
namespace {

class Switches : public WidgetFixture
{
protected:
    SwitchLook look(int32_t positions, int32_t clickMode = 0, int32_t extraFrames = 0)
    {
        // The look is told only the positions, so a strip with one frame more leaves a spare one
        // for the disabled picture.
        SwitchLook l(strip(10, 10, positions + extraFrames), 10, 10, positions, false, nullptr);
        l.clickMode = clickMode;
        return l;
    }
};

TEST_F(Switches, AClickMovesToTheCentreOfTheNextPosition)
{
    struct Case
    {
        int32_t positions;
        float value;
        float written;
    };
    // The written value is (next + 0.5) / positions. With 3 positions, 0.5 is position 1, the next
    // is 2, and 2.5 / 3 is written; 1.0 is position 2, which wraps to 0 and writes 0.5 / 3 = 1/6.
    // A single position wraps to itself and writes 0.5.
    const Case cases[] = {
        {2, 0.0f, 0.75f}, {2, 0.75f, 0.25f}, {3, 1.0f, 1.0f / 6.0f}, {3, 0.5f, 2.0f / 3.0f + 0.5f / 3.0f},
        {3, -0.5f, 0.5f}, // below the range: the first position, then the second
        {1, 0.3f, 0.5f},
    };
    for (const Case& c : cases) {
        SwitchLook l = look(c.positions);
        auto* s = root->add<ASwitch>(&l, &owner, 20, true);
        owner.values[20] = c.value;
        // Empties the record so that only the click's own write is compared.
        takeCalls();
        EXPECT_TRUE(s->onMouseDown(2, 2, kLButton));
        EXPECT_EQ(takeCalls(), (Calls{{"set", 20, c.written}})) << c.positions << " at " << c.value;
        root->deleteChild(s);
    }
}

TEST_F(Switches, HeightModeLearnModeAndDisabled)
{
    SwitchLook heights = look(4, 1);
    auto* s = root->add<ASwitch>(&heights, &owner, 21, true);
    // In click mode 1 the height gives the value: y 3 of 10 is 0.3, written as it is and not moved
    // to a position's centre, which would be 0.375.
    s->onMouseDown(1, 3, kLButton);
    EXPECT_EQ(takeCalls(), (Calls{{"set", 21, 0.3f}}));

    // In learn mode the same click writes no value; it only opens the learn window and starts
    // learning.
    owner.learning = true;
    s->onMouseDown(1, 3, kLButton);
    EXPECT_EQ(takeCalls(), (Calls{{"learnWindowNear", 21, 0.0f}, {"startLearn", 21, 0.0f}}));
    owner.learning = false;

    s->setEnabled(false);
    EXPECT_FALSE(s->onMouseDown(1, 3, kLButton));
    EXPECT_TRUE(takeCalls().empty());
}

TEST_F(Switches, DrawsTheFrameOfItsValueAndTheDisabledFrame)
{
    SwitchLook l = look(3, 0, 1); // a fourth frame: the disabled picture
    ASSERT_TRUE(l.hasDisabledFrame);
    auto* s = root->add<ASwitch>(&l, &owner, 22, true);
    s->setPosition(100, 50);
    // The frame is the value times 3, cut to a whole number and kept within 0 to 2: 0.4 gives 1.2
    // and so frame 1, while 1.0 gives 3 and is held at 2.
    const std::pair<float, int32_t> cases[] = {{0.0f, 0}, {0.4f, 1}, {0.99f, 2}, {1.0f, 2}, {-3.0f, 0}, {7.0f, 2}};
    for (auto [value, frame] : cases) {
        owner.values[22] = value;
        EXPECT_EQ(drawnAt(s, 5, 5), frameColour(frame)) << value;
    }
    // The switch keeps a pointer to the look, so the change counts at the next draw. Reversed,
    // position 0 shows frame 3 - 1 - 0 = 2.
    l.reversed = true;
    owner.values[22] = 0.0f;
    EXPECT_EQ(drawnAt(s, 5, 5), frameColour(2));
    // The disabled frame follows the positions and is not affected by the reversal.
    s->setEnabled(false);
    EXPECT_EQ(drawnAt(s, 5, 5), frameColour(3));
}

TEST_F(Switches, ASwitchHearsItsParameterAndLeavesTheBindingWhenDeleted)
{
    SwitchLook l = look(2);
    auto* s = root->add<ASwitch>(&l, &owner, 23, true);
    EXPECT_EQ(gui.receptorCount(23), 1u);
    CRect dirty = CRect::none();
    COffscreenContext c(nullptr, 920, 1093);
    // Drawing first brings the switch up to date, so that the false result below can come only
    // from the delivered change.
    root->update(&c, 0, 0, dirty);
    owner.store(23, 1.0f);
    gui.deliverNotices(notices);
    EXPECT_FALSE(s->isUpToDate());
    // A new id must move the registration, not add a second one.
    s->setParameterId(24);
    EXPECT_EQ(gui.receptorCount(23), 0u);
    EXPECT_EQ(gui.receptorCount(24), 1u);
    root->deleteChild(s);
    EXPECT_EQ(gui.receptorCount(24), 0u);
    owner.store(24, 1.0f);
    gui.deliverNotices(notices); // nobody left to call
}

TEST_F(Switches, KickButtonsHoldOneWhilePressedWithoutAGesture)
{
    SwitchLook l = look(2);
    auto* k = root->add<AKickButton>(&l, &owner, 30);
    k->onMouseDown(1, 1, kLButton);
    EXPECT_TRUE(k->isPressed());
    // The pressed picture is frame 0 and the released one frame 1.
    EXPECT_EQ(drawnAt(k, 1, 1), frameColour(0));
    k->onMouseUp(1, 1);
    EXPECT_EQ(drawnAt(k, 1, 1), frameColour(1));
    EXPECT_EQ(takeCalls(), (Calls{{"set", 30, 1.0f}, {"set", 30, 0.0f}}));
}

TEST_F(Switches, ALampStaysLitAHundredMillisecondsAfterAShortPulse)
{
    SwitchLook l = look(2);
    auto* lamp = root->add<ALamp>(&l, &owner, 5);
    owner.lamps[5] = 1;
    lamp->idle();
    EXPECT_EQ(lamp->getLit(), 1);
    clock.advance(10);
    owner.lamps[5] = 0;
    lamp->idle();
    EXPECT_EQ(lamp->getLit(), 1);
    // This idle falls exactly 100 ms after the pulse and the lamp is still lit; it goes out only
    // once the hold time is exceeded, at 101 ms.
    clock.advance(90);
    lamp->idle();
    EXPECT_EQ(lamp->getLit(), 1);
    clock.advance(1);
    lamp->idle();
    EXPECT_EQ(lamp->getLit(), 0);
    EXPECT_EQ(drawnAt(lamp, 2, 2), frameColour(0));

    // A lamp without an owner has nothing to poll and is driven by setState. State 0 within the
    // hold time leaves the lamp to be put out by a later idle.
    ALamp alone(&l);
    alone.setState(1);
    alone.setState(0);
    clock.advance(101);
    alone.idle();
    EXPECT_EQ(alone.getLit(), 0);
}

class Buttons : public WidgetFixture
{
protected:
    struct Heard : AButtonGroupListener, AButtonListener
    {
        void buttonGroupSelected(AButtonGroup*, AButton* b, CButtonState) override { log.push_back("select " + std::to_string(b->getTag())); }
        void buttonGroupToggled(AButtonGroup*, AButton* b, CButtonState) override { log.push_back("toggle " + std::to_string(b->getTag())); }
        void buttonPressed(AButton* b, CButtonState) override { log.push_back("press " + std::to_string(b->getTag())); }
        void buttonReleased(AButton* b) override { log.push_back("release " + std::to_string(b->getTag())); }
        std::vector<std::string> log;
    } heard;
};

TEST_F(Buttons, LooksFramesAndLatching)
{
    ButtonLook look(strip(20, 10, 4), -1, 10, nullptr, nullptr); // two columns of (off, on)
    auto* b = root->add<AButton>(&look, &owner);
    EXPECT_EQ(b->getWidth(), 20);
    EXPECT_EQ(b->getHeight(), 10);
    b->setLatching(true);
    b->setListener(&heard);
    b->setTag(4);
    EXPECT_EQ(drawnAt(b, 1, 1), frameColour(0));
    b->onMouseDown(1, 1, kLButton);
    EXPECT_EQ(drawnAt(b, 1, 1), frameColour(1));
    // With latching set, the press shows state 1 and the release brings it back to 0.
    b->onMouseUp(1, 1);
    EXPECT_EQ(b->getState(), 0);
    b->setVariant(1);
    b->setState(1);
    EXPECT_EQ(drawnAt(b, 1, 1), frameColour(3)); // variant 1 + 2 x state 1
    EXPECT_EQ(heard.log, (std::vector<std::string>{"press 4", "release 4"}));
}

TEST_F(Buttons, GroupsSelectExclusivelyAndShiftNeverEmptiesTheSelection)
{
    AButtonGroup group;
    group.setListener(&heard);
    std::vector<AButton*> b;
    for (int i = 0; i < 3; ++i) {
        b.push_back(root->add<AButton>(nullptr, &owner));
        // Tags run from 10, so index 1 has tag 11; the log holds tags, while select takes an
        // index.
        group.addButton(b.back(), 10 + i);
    }
    group.select(1, true);
    EXPECT_EQ(b[1]->getState(), 1);
    b[2]->onMouseDown(0, 0, kLButton);
    EXPECT_EQ(b[1]->getState(), 0);
    EXPECT_EQ(b[2]->getState(), 1);
    b[2]->onMouseDown(0, 0, kLButton | kShift); // the only selected one
    EXPECT_EQ(b[2]->getState(), 1);
    b[0]->onMouseDown(0, 0, kLButton | kShift);
    // Button 0 is selected too by now, so shift may take button 2 out of the selection.
    b[2]->onMouseDown(0, 0, kLButton | kShift);
    EXPECT_EQ(b[0]->getState(), 1);
    EXPECT_EQ(b[2]->getState(), 0);
    // The refused shift click on the only selected button leaves no entry.
    EXPECT_EQ(heard.log, (std::vector<std::string>{"select 11", "select 12", "toggle 10", "toggle 12"}));
    group.selectByTag(11);
    EXPECT_EQ(b[1]->getState() + b[0]->getState() + b[2]->getState(), 1);
}

TEST_F(Buttons, TooltipsOpenAfterASecondBesideTheButtonAndFlowToTheNext)
{
    auto* near = root->add<AButton>(nullptr, &owner);
    near->setBounds(690, 100, 10, 10); // screen x 690 < 701: to the right
    near->setName("Near");
    auto* far = root->add<AButton>(nullptr, &owner);
    far->setBounds(701, 100, 10, 10); // screen x 701: to the left
    far->setName("Far");

    near->onMouseMoved(1, 1, 0);
    // The delay must be exceeded: nothing opens at 1000 ms, and the tooltip does at 1001.
    clock.advance(1000);
    root->idle();
    EXPECT_EQ(root->getOpenWindow(), nullptr);
    clock.advance(1);
    root->idle();
    ASSERT_EQ(root->getOpenWindow(), near->getTooltip());
    // The tooltip touches the button's lower right corner: 690 + 10 and 100 + 10.
    EXPECT_EQ(near->getTooltip()->getX(), 700);
    EXPECT_EQ(near->getTooltip()->getY(), 110);

    near->onMouseExited();
    EXPECT_EQ(root->getOpenWindow(), nullptr);
    clock.advance(49);
    far->onMouseMoved(1, 1, 0); // within 50 ms of the close: at once
    ASSERT_NE(far->getTooltip(), nullptr);
    EXPECT_EQ(root->getOpenWindow(), far->getTooltip());
    // To the left, the tooltip's right edge meets the button, hence its x less the width of 100.
    EXPECT_EQ(far->getTooltip()->getX(), 701 - 100);

    // Deleting a button whose tooltip shows leaves no window behind.
    root->deleteChild(far);
    EXPECT_EQ(root->getOpenWindow(), nullptr);
}

TEST_F(Buttons, NamePopupAndCloseCrossPixels)
{
    ANamePopup popup("Cutoff");
    COffscreenContext c(nullptr, 120, 40, kBlackCColor);
    popup.draw(&c, 5, 5);
    EXPECT_EQ(c.getPoint({5, 5}), kBlackCColor);             // frame
    EXPECT_EQ(c.getPoint({104, 24}), kBlackCColor);          // 100 x 20, both edges
    EXPECT_EQ(c.getPoint({100, 8}), (CColor{224, 208, 160, 255}));
    ACloseButton close;
    // The blue ground shows which pixels the button leaves alone, such as (12, 12).
    COffscreenContext d(nullptr, 20, 20, kBlueCColor);
    close.draw(&d, 0, 0);
    EXPECT_EQ(d.getPoint({5, 5}), kBlackCColor); // the diagonal
    EXPECT_EQ(d.getPoint({5, 2}), kWhiteCColor);
    EXPECT_EQ(d.getPoint({12, 12}), kBlueCColor);
}

} // namespace
} // namespace morvox
