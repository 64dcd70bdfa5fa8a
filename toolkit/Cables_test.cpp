// The patching protocol through the fake parameter store: drags, menus, rebuilds; jacks,
// modulation inputs and the cable panel.
#include "ACable.h"
#include "AKnob.h"
#include "CableConnectionManager.h"
#include "CableRopes.h"
#include "Looks.h"
#include "WidgetFixture.h"

namespace morvox {
namespace {

// Builds a cable panel inside the root panel and ties it to a connection manager and the fake
// parameter store. The panel starts at (0, 0), so the coordinates a test presses at are also the
// panel's own. Jacks are 20 x 20, so one placed at (100, 100) has its centre at (110, 110).
class CablesTest : public WidgetFixture
{
protected:
    CablesTest()
        : manager(&owner, &gui), plain(strip(20, 20, 2), 20, 20, false, 2), normalled(strip(20, 20, 2), 20, 20, false, 2),
          modulation(strip(20, 20, 8), 20, 20, false, 8)
    {
        // With this second strip the input menu gains "Bypass default connection"; jacks with the
        // plain look do not get that entry.
        normalled.second = strip(20, 20, 1);
        owner.setConnectionManager(&manager);
        panel = root->add<ACablePanel>(&owner, &gui, &manager);
        panel->setBounds(0, 0, 920, 1093);
        gui.setRootPanel(panel);
    }
    ~CablesTest() override
    {
        // Jacks go before the manager they point to.
        root->deleteChild(panel);
        // gui was given the panel in the constructor, and the panel has just been freed, so the
        // pointer is cleared here.
        gui.setRootPanel(nullptr);
    }

    // The index is the value an input's parameter holds while a cable joins it to this output. The
    // group is the name that menus and status lines show before the jack's own.
    ACableOutput* addOutput(int32_t index, const std::string& name, const std::string& group, int32_t x, int32_t y,
                            int32_t families = 1)
    {
        auto* jack = panel->add<ACableOutput>(&plain, &owner, index, name, families);
        jack->setPosition(x, y);
        manager.registerOutput(jack, group);
        return jack;
    }
    // The id names the parameter that stores the connection: an output's index, -1 for no cable,
    // or -2 for a bypassed default connection. A null look means the plain one.
    ACableInput* addInput(int32_t id, const std::string& name, const std::string& group, int32_t x, int32_t y,
                          JackLook* look = nullptr, int32_t families = 1)
    {
        auto* jack = panel->add<ACableInput>(look ? look : &plain, &owner, id, name, families);
        jack->setPosition(x, y);
        manager.registerInput(jack, group);
        return jack;
    }
    void press(int32_t x, int32_t y, CButtonState buttons = kLButton) { root->onMouseDown(x, y, buttons); }
    // Needs a press before it, since the drag and the release belong to whatever took that press.
    void dragAndRelease(int32_t x, int32_t y)
    {
        root->onMouseDragged(x, y, kLButton);
        root->onMouseUp(x, y);
    }
    // A null menu gives an empty list, so a missing menu fails the comparison instead of crashing
    // the test.
    std::vector<std::string> entries(COptionMenu* menu)
    {
        std::vector<std::string> texts;
        for (int32_t i = 0; menu && i < menu->getNbEntries(); ++i)
            texts.push_back(menu->getEntryText(i));
        return texts;
    }

    CableConnectionManager manager;
    JackLook plain, normalled, modulation;
    // Owned by root; the pointer stays good until the destructor deletes the panel through root.
    ACablePanel* panel;
};

TEST_F(CablesTest, DragFromAnOutputToAnInputWritesTheCable)
{
    ACableOutput* out = addOutput(3, "Saw", "VCO 1", 100, 100);
    ACableInput* in = addInput(180, "FM", "VCO 2", 300, 100);
    // store() leaves no entry in the recorded calls, so takeCalls() later returns just what the
    // mouse actions wrote.
    owner.store(180, -1.0f);
    press(110, 110);
    EXPECT_TRUE(manager.isDragging());
    // While a cable is dragged from an output, the input it could go to lights up and the source
    // jack does not.
    EXPECT_TRUE(in->isHighlighted());
    EXPECT_FALSE(out->isHighlighted());
    // The drop is off the jack's centre on purpose: a point inside its box, 300 to 320 by 100 to
    // 120, is enough.
    dragAndRelease(305, 115);
    EXPECT_FALSE(manager.isDragging());
    EXPECT_FALSE(in->isHighlighted());
    // One write for the whole gesture: output index 3 goes into the input's parameter 180.
    EXPECT_EQ(takeCalls(), (Calls{{"set", 180, 3.0f}}));
    EXPECT_EQ(manager.getConnection(180), 3);
    // The reverse lookup goes from an output's index to the id of an input that holds it.
    EXPECT_EQ(manager.findInputConnectedTo(3), 180);
}

TEST_F(CablesTest, DragFromAnInputToAnOutputAndDropsElsewhere)
{
    addOutput(2, "Pulse", "VCO 1", 100, 100);
    addInput(181, "CV", "VCF", 300, 100);
    owner.store(181, -1.0f);
    press(310, 110);
    dragAndRelease(600, 600); // empty panel
    EXPECT_TRUE(takeCalls().empty());
    // A second drag from the same input also shows that the drop on empty panel ended the first
    // one.
    press(310, 110);
    dragAndRelease(108, 108);
    // Whichever end the drag starts from, it is the input's parameter that is written, here with
    // the output's index 2.
    EXPECT_EQ(takeCalls(), (Calls{{"set", 181, 2.0f}}));
}

TEST_F(CablesTest, PickingUpAConnectedInputMovesItsCable)
{
    addOutput(4, "Env", "EG", 100, 100);
    addInput(182, "A", "VCA", 300, 100);
    addInput(183, "B", "VCA", 300, 200);
    owner.store(182, 4.0f);
    owner.store(183, -1.0f);
    press(310, 110);
    EXPECT_EQ(takeCalls(), (Calls{{"set", 182, -1.0f}})); // at once
    dragAndRelease(310, 210);
    // The lifted cable still hangs from output 4, so the drop on the second input writes 4 to
    // parameter 183.
    EXPECT_EQ(takeCalls(), (Calls{{"set", 183, 4.0f}}));
    // Picked up and dropped on nothing: it stays removed.
    press(310, 210);
    dragAndRelease(700, 700);
    EXPECT_EQ(takeCalls(), (Calls{{"set", 183, -1.0f}}));
    // A value naming no output: cleared, no drag.
    owner.store(182, 40.0f);
    // 40 matches no registered output, as only index 4 exists, so there is no far end from which a
    // cable could hang.
    press(310, 110);
    EXPECT_EQ(takeCalls(), (Calls{{"set", 182, -1.0f}}));
    EXPECT_FALSE(manager.isDragging());
}

TEST_F(CablesTest, DropsOnlyOnVisibleEnabledJacks)
{
    addOutput(1, "Sine", "LFO", 100, 100);
    ACableInput* hidden = addInput(184, "Rate", "LFO 2", 300, 100);
    ACableInput* disabled = addInput(185, "Depth", "LFO 2", 300, 200);
    hidden->setVisible(false);
    disabled->setEnabled(false);
    // At x = 310, y = 110 lies on the hidden input and y = 210 on the disabled one, so each
    // refusal is tried with its own drag.
    for (int32_t y : {110, 210}) {
        press(110, 110);
        dragAndRelease(310, y);
    }
    EXPECT_TRUE(takeCalls().empty());
}

TEST_F(CablesTest, InputMenuListsConnectsRemovesAndBypasses)
{
    addOutput(0, "Saw", "VCO 1", 100, 100);
    addOutput(1, "Square", "VCO 1", 140, 100);
    ACableOutput* off = addOutput(2, "Tri", "VCO 1", 180, 100);
    addOutput(5, "Noise", "Noise", 220, 100);
    off->setEnabled(false);
    ACableInput* in = addInput(186, "Audio", "VCF", 300, 100, &normalled);
    owner.store(186, -1.0f);
    press(310, 110, kRButton);
    COptionMenu* menu = menus.shownMenu();
    ASSERT_NE(menu, nullptr);
    // The menu's tag follows the jack's family; the helper's default family is 1.
    EXPECT_EQ(menu->getTag(), CableConnectionManager::kInputMenu1);
    // Separators count as entries, which fixes the positions chosen below: 0 connects, 2 removes,
    // 3 bypasses and 5 is the status line.
    EXPECT_EQ(entries(menu), (std::vector<std::string>{"Connect", "-", "Remove connection", "Bypass default connection", "-",
                                                      "[ Not Connected ]"}));
    COptionMenu* connect = menu->getSubMenu(0);
    // Groups do not come in order of registration: "Noise" is listed first although "VCO 1" was
    // registered before it.
    EXPECT_EQ(entries(connect), (std::vector<std::string>{"Noise", "VCO 1"}));
    EXPECT_EQ(entries(connect->getSubMenu(1)), (std::vector<std::string>{"Saw", "Square"})); // disabled Tri left out
    // The path reads level by level: entry 0 "Connect", then entry 1 "VCO 1", then entry 1
    // "Square", whose output index is 1.
    EXPECT_TRUE(menus.choose({0, 1, 1}));
    EXPECT_EQ(takeCalls(), (Calls{{"set", 186, 1.0f}}));

    press(310, 110, kShift | kLButton); // Shift also opens the menu
    EXPECT_EQ(menus.shownMenu()->getEntryText(5), "Connected to [ VCO 1 - Square ]");
    EXPECT_TRUE(menus.choose({3}));
    // Bypassing is stored in the same parameter as a connection, so -2 replaces the index 1 and
    // the cable is gone with it.
    EXPECT_EQ(takeCalls(), (Calls{{"set", 186, -2.0f}}));
    // The jack's own state follows the parameter through notices, so they are delivered before the
    // state is read.
    gui.deliverNotices(notices);
    EXPECT_TRUE(in->isBypassed());
    press(310, 110, kRButton);
    EXPECT_TRUE(menus.choose({2}));
    // Removing writes -1, which ends a bypass just as it ends a cable.
    EXPECT_EQ(takeCalls(), (Calls{{"set", 186, -1.0f}}));
    gui.deliverNotices(notices);
    EXPECT_FALSE(in->isBypassed());
}

TEST_F(CablesTest, StatusOfAnUnknownOutputPrintsItsWholeNumber)
{
    addOutput(0, "Saw", "VCO 1", 100, 100);
    ACableInput* in = addInput(187, "Mod", "VCF", 300, 100); // no default connection
    // The fraction tells cutting from rounding: 40.7 must print as 40, where rounding would give
    // 41.
    owner.store(187, 40.7f);
    // Asks the manager for the menu directly, so no click is needed and nothing is shown.
    COptionMenu* menu = manager.inputMenuFor(in);
    EXPECT_EQ(entries(menu), (std::vector<std::string>{"Connect", "-", "Remove connection", "-", "Connected to [ 40 ]"}));
    testing::internal::CaptureStderr();
    // The rebuild warns about a connection whose output is not registered, skips it and carries
    // on; no rope is made.
    manager.rebuildCables(&panel->ropes());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING : connection 187 -> 40 output not found\n");
    EXPECT_EQ(panel->ropes().ropeCount(), 0);
}

TEST_F(CablesTest, OutputMenuListsItsInputsAndRemovesThemAll)
{
    ACableOutput* out = addOutput(6, "Env", "EG", 100, 100);
    addInput(190, "Cutoff", "VCF", 300, 100);
    addInput(188, "Level", "VCA", 300, 200);
    ACableInput* off = addInput(189, "Pan", "VCA", 300, 300);
    // The sole member of its group is disabled, so the whole group "Closed" must drop out of the
    // Connect menu.
    addInput(191, "Gone", "Closed", 300, 400)->setEnabled(false);
    off->setEnabled(false);
    // One output may feed several inputs, because each input stores its own source.
    for (int32_t id : {188, 190})
        owner.store(id, 6.0f);
    owner.store(189, -1.0f);
    owner.store(191, -1.0f);
    press(110, 110, kRButton);
    COptionMenu* menu = menus.shownMenu();
    // Compares addresses: the menu on screen is the same object that the manager hands out for
    // this jack.
    ASSERT_EQ(menu, manager.outputMenuFor(out));
    // The status part has a line for each connected input, so its length varies, while the entries
    // before it keep their positions.
    EXPECT_EQ(entries(menu), (std::vector<std::string>{"Connect", "-", "Remove connection", "-", "Connected to [ VCA - Level ]",
                                                      "Connected to [ VCF - Cutoff ]"}));
    EXPECT_EQ(entries(menu->getSubMenu(0)), (std::vector<std::string>{"VCA", "VCF"})); // all-disabled group left out
    EXPECT_EQ(entries(menu->getSubMenu(0)->getSubMenu(0)), (std::vector<std::string>{"Level"}));
    EXPECT_TRUE(menus.choose({2}));
    // One write for each connected input. Parameters 189 and 191 already hold -1 and are left
    // alone.
    EXPECT_EQ(takeCalls(), (Calls{{"set", 188, -1.0f}, {"set", 190, -1.0f}}));
    press(110, 110, kRButton);
    EXPECT_EQ(entries(menus.shownMenu()).back(), "[ Not Connected ]");
    // "Connect", then "VCF", then "Cutoff": chosen from an output's menu, the write still goes to
    // the input, so 190 receives 6.
    EXPECT_TRUE(menus.choose({0, 1, 0}));
    EXPECT_EQ(takeCalls(), (Calls{{"set", 190, 6.0f}}));
}

TEST_F(CablesTest, FamilyMenusAndJacksThatDoNotDrag)
{
    // The last argument is the family. Gate is in family 2 and Clock in family 4, and an input is
    // offered only outputs that match its own.
    addOutput(7, "Gate", "Seq", 100, 100, 2);
    addOutput(8, "Clock", "Seq", 140, 100, 4);
    ACableInput* two = addInput(192, "Trig", "EG", 300, 100, nullptr, 2);
    ACableInput* four = addInput(193, "Sync", "LFO", 300, 200, nullptr, 4);
    owner.store(192, 7.0f);
    owner.store(193, -1.0f);
    EXPECT_EQ(entries(manager.inputMenuFor(two)), (std::vector<std::string>{"Connect", "-", "Remove connection", "-",
                                                                            "Connected to [ Seq - Gate ]"}));
    COptionMenu* menu4 = manager.inputMenuFor(four);
    EXPECT_EQ(menu4->getTag(), CableConnectionManager::kInputMenu4);
    // The Connect submenu of family 4 names the output itself, with no group level between, and
    // leaves out Gate of family 2.
    EXPECT_EQ(entries(menu4->getSubMenu(0)), (std::vector<std::string>{"Clock"}));
    press(310, 110); // a plain click on a family-2 input opens its menu
    EXPECT_FALSE(manager.isDragging());
    EXPECT_EQ(menus.shownMenu()->getTag(), CableConnectionManager::kInputMenu2);
    // Without a bypass entry, "Remove connection" is still at position 2.
    EXPECT_TRUE(menus.choose({2}));
    EXPECT_EQ(takeCalls(), (Calls{{"set", 192, -1.0f}}));
}

TEST_F(CablesTest, APresetWithCablesShowsThemAfterTheNextRebuild)
{
    ACableOutput* out = addOutput(3, "Saw", "VCO 1", 100, 100);
    out->setColourIndex(2);
    ACableInput* a = addInput(194, "A", "VCF", 300, 200);
    addInput(195, "B", "VCF", 300, 300);
    addInput(196, "C", "VCF", 300, 400);
    owner.store(194, 3.0f);
    owner.store(195, 3.0f);
    // -2 marks a bypassed default connection, which has no cable to draw; hence two ropes for
    // three inputs.
    owner.store(196, -2.0f);
    panel->idle(); // first idle after the clock's start: more than 500 ms after 0
    CableSetView& ropes = panel->ropes();
    ASSERT_EQ(ropes.ropeCount(), 2);
    // Picks the rope by its input, so the test does not depend on the order in which ropes are
    // made.
    CableRope* first = ropes.rope(0)->getInput() == a ? ropes.rope(0) : ropes.rope(1);
    EXPECT_EQ(first->getInput(), a);
    // A rope takes its colour from the output, set to 2 above.
    EXPECT_EQ(first->getColourKind(), 2);
    // Node 0 sits at the input's centre, 300 + 10 and 200 + 10; node 39, the last, sits at the
    // output's centre, 110 and 110.
    EXPECT_EQ(first->node(0).x, 310);
    EXPECT_EQ(first->node(0).y, 210);
    EXPECT_EQ(first->node(39).x, 110);
    EXPECT_EQ(first->node(39).y, 110);
    // Another preset: one cable goes; rebuilds wait 500 ms.
    owner.store(195, -1.0f);
    // Exactly 500 ms after the last rebuild is still too early; the one extra millisecond below
    // lets the next rebuild through.
    clock.advance(500);
    panel->idle();
    EXPECT_EQ(ropes.ropeCount(), 2);
    clock.advance(1);
    panel->idle();
    ASSERT_EQ(ropes.ropeCount(), 1);
    // The address is compared, not the content: a rebuild must reuse the rope of an unchanged
    // connection, or it would jump back to its starting shape.
    EXPECT_EQ(ropes.rope(0), first); // kept, motion intact
}

TEST_F(CablesTest, TheDragRopeFollowsThePointerAndIsSelected)
{
    addOutput(3, "Saw", "VCO 1", 100, 100)->setColourIndex(4);
    addInput(197, "A", "VCF", 300, 200);
    owner.store(197, -1.0f);
    press(110, 110);
    // A rebuild in the middle of a drag includes the cable in hand, although parameter 197 still
    // holds -1.
    manager.rebuildCables(&panel->ropes());
    ASSERT_EQ(panel->ropes().ropeCount(), 1);
    CableRope* rope = panel->ropes().rope(0);
    EXPECT_TRUE(rope->isDragging());
    EXPECT_TRUE(rope->isSelected());
    EXPECT_EQ(rope->getColourKind(), 4);
    root->onMouseDragged(250, 150, kLButton);
    // Node 39 is the end at the pointer, even though this drag began at an output.
    EXPECT_EQ(rope->node(39).x, 250);
    // The drop is on the input's centre. The rope is then read again without a rebuild, so the
    // release itself must end its dragging state.
    root->onMouseUp(310, 210);
    EXPECT_FALSE(rope->isDragging());
}

TEST_F(CablesTest, BackspaceDisconnectsTheSelectedRope)
{
    addOutput(3, "Saw", "VCO 1", 100, 100)->setColourIndex(1);
    addInput(198, "A", "VCF", 500, 100);
    owner.store(198, 3.0f);
    manager.rebuildCables(&panel->ropes());
    COffscreenContext c(nullptr, 920, 1093);
    panel->draw(&c, 0, 0);
    VstKeyCode backspace;
    backspace.virt = VKEY_BACK;
    // The key counts as handled even when no rope is selected, but nothing is written.
    EXPECT_TRUE(panel->onKeyDown(backspace));
    EXPECT_TRUE(takeCalls().empty()); // nothing selected
    // The rope runs between the jack centres, x = 110 to 510 at y = 110, so this point lies on it
    // and clear of both jacks.
    press(300, 110); // on the rope, between the jacks
    ASSERT_TRUE(panel->ropes().rope(0)->isSelected());
    VstKeyCode del;
    del.virt = VKEY_DELETE;
    // Delete now acts on the selected rope: its input's parameter goes to -1.
    EXPECT_TRUE(panel->onKeyDown(del));
    EXPECT_EQ(takeCalls(), (Calls{{"set", 198, -1.0f}}));
}

TEST_F(CablesTest, PanelDrawsTheRopeOverItsJacks)
{
    addOutput(3, "Saw", "VCO 1", 100, 100)->setColourIndex(3);
    addInput(199, "A", "VCF", 500, 100);
    owner.store(199, 3.0f);
    manager.rebuildCables(&panel->ropes());
    COffscreenContext c(nullptr, 920, 1093);
    CRect dirty;
    panel->update(&c, 0, 0, dirty);
    // The first update paints the whole panel, so the dirty area is all of its bounds.
    EXPECT_EQ(dirty, CRect(0, 0, 920, 1093));
    // Halfway between the jack centres: (110 + 510) / 2 = 310. The rope has not been stepped yet
    // and still runs straight, so it passes through this pixel.
    const CColor core = c.getPoint(CPoint(310, 110));
    const CColor full = cableColour(3);
    EXPECT_NEAR(core.green, full.green, 2);
    EXPECT_EQ(c.getPoint(CPoint(310, 140)), kBlackCColor);
    // The jack's own picture is under the rope's end, the rope's colour at its centre.
    EXPECT_NE(c.getPoint(CPoint(110, 110)), kBlackCColor);
    // Settled after a step and a draw, a still panel reports nothing.
    panel->ropes().step(1000);
    panel->update(&c, 0, 0, dirty);
    int32_t rounds = 0;
    // The round limit keeps a rope that never settles from hanging the test; the check for an
    // empty dirty area after the loop would then fail.
    while (panel->ropes().isAnimating() && rounds++ < 2000) {
        // step() takes an absolute time in milliseconds, so the clock has to move before each call
        // for the motion to go on.
        clock.advance(33);
        panel->ropes().step(clock.nowMs());
        panel->update(&c, 0, 0, dirty);
    }
    panel->update(&c, 0, 0, dirty);
    EXPECT_EQ(dirty, CRect::none());
    // A jack that changes repaints its own box from the offscreen, the rope still over it.
    auto* jack = static_cast<ACableInput*>(panel->componentAt(505, 105));
    ASSERT_NE(jack, nullptr);
    jack->setHighlighted(true);
    panel->update(&c, 0, 0, dirty);
    EXPECT_EQ(dirty, CRect(500, 100, 520, 120));
    const CColor ring = c.getPoint(CPoint(500 + 10, 100)); // the ring's top, anti-aliased
    // Strong red and green with little blue: the highlight ring is yellow. Limits are used in
    // place of exact values because the edge is blended.
    EXPECT_GT(ring.red, 180);
    EXPECT_GT(ring.green, 150);
    EXPECT_LT(ring.blue, 40);
    EXPECT_NEAR(c.getPoint(CPoint(510, 110)).green, full.green, 40); // the rope's end over the jack
}

TEST_F(CablesTest, WindowMovesShakeTheRopesWithAnUpperCap)
{
    addOutput(3, "Saw", "VCO 1", 100, 100);
    addInput(200, "A", "VCF", 500, 100);
    owner.store(200, 3.0f);
    manager.rebuildCables(&panel->ropes());
    CableRope* rope = panel->ropes().rope(0);
    // The first location only sets the reference that the later moves are measured from.
    panel->onMouseLocation(200, 100, frame);
    const double x0 = rope->node(20).x;
    // The shift is a quarter of the way moved, with its sign turned: (200 - 160) / 4 = 10. Only
    // the positive side is limited.
    panel->onMouseLocation(160, 100, frame); // 40 left: dx = 10, capped to 4
    EXPECT_NEAR(rope->node(20).x - x0, 4.0, 0.01);
    panel->onMouseLocation(200, 100, frame); // 40 right: dx = -10, not capped
    // Measured from the first position, the two shakes add up: 4 - 10 = -6.
    EXPECT_NEAR(rope->node(20).x - x0, -6.0, 0.01);
}

TEST_F(CablesTest, ShadingSwitchesOffWhenTenFramesTakeOverASecond)
{
    addOutput(3, "Saw", "VCO 1", 100, 100);
    addInput(201, "A", "VCF", 500, 100);
    owner.store(201, 3.0f);
    COffscreenContext c(nullptr, 920, 1093);
    struct Case { int64_t frameMs; bool shading; };
    // Ten frames of 150 ms take 1500 ms, over a second, so shading goes off; ten of 50 ms take 500
    // ms, so it comes on.
    for (const Case k : {Case{150, false}, Case{50, true}}) {
        // Starts from the opposite setting, so that the expected value can only come from a
        // switch.
        panel->ropes().physics().smoothShading = !k.shading;
        CRect dirty;
        // Eleven updates are needed to span ten frame times.
        for (int32_t i = 0; i < 11; ++i) {
            manager.rebuildCables(&panel->ropes());
            panel->ropes().shake(3, 3); // keep it moving
            panel->update(&c, 0, 0, dirty);
            clock.advance(k.frameMs);
        }
        EXPECT_EQ(panel->ropes().physics().smoothShading, k.shading) << k.frameMs;
    }
}

TEST_F(CablesTest, ModulationInputDragsItsAmountOnTheRing)
{
    addOutput(3, "Env", "EG", 100, 100);
    // Two parameters meet in one jack: 202 stores the connection and 60 the amount set by dragging
    // the ring.
    auto* jack = panel->add<AModulationInput>(&modulation, &owner, 202, 60, "Mod", 1);
    jack->setPosition(300, 100);
    manager.registerInput(jack, "VCF");
    owner.store(202, 3.0f);
    owner.store(60, 0.25f);
    struct Case { CButtonState buttons; int32_t dy; float amount; };
    // Plain drags cover the full range in 128 pixels, so 64 up adds 0.5 to 0.25. With Shift it
    // takes 2000, so 1000 up adds the same 0.5. The last two cases run past the ends and stop at 1
    // and 0.
    for (const Case c : {Case{kLButton, -64, 0.75f}, Case{kShift | kLButton, -1000, 0.75f}, Case{kLButton, -500, 1.0f},
                         Case{kLButton, 500, 0.0f}}) {
        owner.store(60, 0.25f);
        press(301, 101, c.buttons); // the ring
        // Mode 2 is the amount drag and mode 1 the cable drag; where the press lands on a
        // connected jack decides between them.
        EXPECT_EQ(jack->getMouseMode(), 2);
        EXPECT_NE(jack->getPopup(), nullptr);
        // The drag is sent without Shift in each case, so the finer scale must have been settled
        // at the press.
        root->onMouseDragged(301, 101 + c.dy, kLButton);
        EXPECT_FLOAT_EQ(owner.getParameter(60), c.amount);
        root->onMouseUp(301, 101 + c.dy);
        EXPECT_EQ(jack->getPopup(), nullptr);
    }
    // The last case left the amount at 0, which selects the first frame.
    EXPECT_EQ(jack->frameIndex(), 0);
    owner.store(60, 0.5f);
    EXPECT_EQ(jack->frameIndex(), 3); // (8 - 1) * 0.5
    // Drops the amount writes recorded so far, so that the check below sees only the lifted cable.
    takeCalls();
    press(310, 110); // the centre square grabs the cable
    EXPECT_EQ(jack->getMouseMode(), 1);
    EXPECT_EQ(takeCalls(), (Calls{{"set", 202, -1.0f}}));
    root->onMouseUp(700, 700);
    // Unconnected: the last frame of a strip shorter than 32, and a ring press drags a cable.
    EXPECT_EQ(jack->frameIndex(), 7);
    press(301, 101);
    EXPECT_EQ(jack->getMouseMode(), 1);
    EXPECT_TRUE(manager.isDragging());
    root->onMouseUp(700, 700);
}

TEST_F(CablesTest, ModulationInputLearnsItsAmountAndHighlights)
{
    auto* jack = panel->add<AModulationInput>(&modulation, &owner, 203, 61, "Mod", 1);
    jack->setPosition(300, 100);
    owner.learning = true;
    press(301, 101);
    // In learn mode a ring press starts learning for the amount's parameter 61, not the
    // connection's 203, and no value is set.
    EXPECT_EQ(takeCalls(), (Calls{{"learnWindowNear", 61, 0.0f}, {"startLearn", 61, 0.0f}}));
    jack->setHighlight(-0.5f);
    // A negative highlight is kept as -1, whatever its size.
    EXPECT_EQ(jack->getLearnHighlight(), -1);
    jack->setHighlight(2.0f);
    EXPECT_EQ(drawnAt(jack, 0, 10), (CColor{0, 255, 0, 255}));
}

TEST_F(CablesTest, AJackDeletedWithItsPanelLeavesTheManager)
{
    addOutput(3, "Saw", "VCO 1", 100, 100);
    ACableInput* in = addInput(204, "A", "VCF", 300, 100);
    owner.store(204, 3.0f);
    // Parameter 204 still names output 3 afterwards, so if the manager kept the deleted jack, the
    // rebuild would make a rope to it and the lookup would find it.
    panel->deleteChild(in);
    manager.rebuildCables(&panel->ropes());
    EXPECT_EQ(panel->ropes().ropeCount(), 0);
    EXPECT_EQ(manager.findInputConnectedTo(3), -1);
}

} // namespace
} // namespace morvox
