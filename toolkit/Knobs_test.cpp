/*
 * Drives knobs, sliders, a text display and a panel's widget factories with mouse, wheel and idle
 * calls, and checks the values and calls that reach the owner. The fixtures store a start value,
 * add the widget to root and empty the call log, so a test sees what its own input caused. An edit
 * is expected as begin, set and end on one parameter id. Time passes through clock.advance, and a
 * knob's drag mode comes from owner.knobMode.
 */
#include "AChoice.h"
#include "AKnob.h"
#include "ASwitch.h"
#include "WidgetFixture.h"

#include <cmath>

namespace morvox {
namespace {

// The knobs of a test share one look of 32 frames, 40 by 40 pixels, so a knob's centre is at local
// (20, 20). Tests change the look's fields directly to switch on a behaviour.
class Knobs : public WidgetFixture
{
protected:
    Knobs() : look(strip(40, 40, 32), 40, 40, 32, false, nullptr) {}

    // The value is stored before the knob is made, so the knob starts from it. takeCalls comes
    // last to drop whatever the set-up logged; the tests rely on their first call being the
    // gesture's begin.
    AKnob* knob(int32_t id, float value, int32_t secondId = -1)
    {
        owner.values[id] = value;
        auto* k = root->add<AKnob>(&look, &owner, id, secondId, true);
        k->setPosition(200, 100);
        takeCalls();
        return k;
    }
    // Searches from the newest call back. Without a set for this id the answer is NaN, which fails
    // any EXPECT_NEAR instead of passing as a value.
    float lastSet(int32_t id) const
    {
        for (auto it = owner.calls.rbegin(); it != owner.calls.rend(); ++it)
            if (it->what == "set" && it->id == id)
                return it->value;
        return NAN;
    }
    KnobLook look;
};

TEST_F(Knobs, VerticalDragsCoverTheRangeIn128PixelsOr2000Fine)
{
    struct Case
    {
        CButtonState buttons;
        int32_t travel;
        float start;
        float end;
    };
    // Negative travel is upwards and raises the value. At normal speed 64 pixels are 64 / 128 =
    // 0.5, so 0.25 becomes 0.75; Shift, or the right button on a knob without a second parameter,
    // makes it 64 / 2000 = 0.032. The 300-pixel drags would leave the range and must stop at 1 and
    // 0.
    const Case cases[] = {
        {kLButton, -64, 0.25f, 0.75f},
        {kLButton | kShift, -64, 0.25f, 0.25f + 64.0f / 2000.0f},
        {kRButton, 64, 0.25f, 0.25f - 64.0f / 2000.0f},
        {kLButton, -300, 0.25f, 1.0f},
        {kLButton, 300, 0.25f, 0.0f},
    };
    owner.knobMode = AKnob::Vertical;
    for (const Case& c : cases) {
        AKnob* k = knob(70, c.start);
        k->onMouseDown(20, 20, c.buttons);
        // The travel is made in two moves, so an error that adds up from one move to the next
        // would show in the end value.
        k->onMouseDragged(20, 20 + c.travel / 2, c.buttons);
        k->onMouseDragged(20, 20 + c.travel, c.buttons);
        k->onMouseUp(20, 20 + c.travel);
        EXPECT_NEAR(lastSet(70), c.end, 1e-6) << c.buttons << " " << c.travel;
        expectBracketed(owner.calls);
        EXPECT_EQ(owner.calls.front(), (Call{"begin", 70, 0.0f}));
        EXPECT_EQ(owner.calls.back(), (Call{"end", 70, 0.0f}));
        // The next case uses the same id, so this knob has to go before another one is made for
        // it.
        root->deleteChild(k);
    }
}

TEST_F(Knobs, ArcModeJumpsToThePointerAndCannotLeapTheGap)
{
    owner.knobMode = AKnob::Arc;
    // Angles start at 0 straight down and reach pi straight up. The arc runs from 0.5233333 to
    // 5.7566667, so straight up is 2.6182594 / 5.2333334 = 0.500304 of the range, not exactly 0.5.
    const float up = (std::acos(-1.0f) - 0.5233333f) / (5.7566667f - 0.5233333f);
    struct Case
    {
        float start;
        int32_t x, y; // the press, local; the centre is (20, 20)
        float value;
    };
    // A point outside the arc counts as its nearer end, unless that would throw the value from one
    // end to the other. The point (21, 39) is about 0.053 short of a full turn, an angle of 6.23,
    // beyond the arc's end at 5.7566667; it would mean 1.0 and is refused from 0.05.
    const Case cases[] = {
        {0.2f, 20, 0, up},     // straight above
        {0.5f, 20, 39, 0.0f},  // straight below: before the arc's start
        {0.95f, 20, 39, 0.95f}, // from the top end across the gap: kept
        {0.05f, 21, 39, 0.05f}, // below, a little right: the far end, refused from the bottom end
    };
    for (const Case& c : cases) {
        AKnob* k = knob(71, c.start);
        k->onMouseDown(c.x, c.y, kLButton);
        EXPECT_NEAR(owner.values[71], c.value, 1e-5) << c.start << " at " << c.x << "," << c.y;
        k->onMouseUp(c.x, c.y);
        root->deleteChild(k);
    }
    EXPECT_NEAR(up, 0.500304f, 1e-5);

    // Alt swaps: vertical becomes arc for the press, arc becomes vertical.
    AKnob* k = knob(72, 0.2f);
    k->onMouseDown(20, 0, kLButton | kAlt);
    EXPECT_EQ(k->getMode(), AKnob::Vertical);
    k->onMouseUp(20, 0);
    owner.knobMode = AKnob::Vertical;
    k->onMouseDown(20, 0, kLButton | kAlt);
    EXPECT_EQ(k->getMode(), AKnob::Arc);
    k->onMouseUp(20, 0);
    look.circularAllowed = false;
    // The owner's mode is vertical here, so Alt would ask for the arc; a look that forbids
    // circular modes keeps the knob vertical.
    AKnob* straight = knob(73, 0.2f);
    straight->onMouseDown(20, 0, kLButton | kAlt);
    EXPECT_EQ(straight->getMode(), AKnob::Vertical);
    straight->onMouseUp(20, 0);
}

TEST_F(Knobs, EndlessModeFollowsTheAngleFromTheGrab)
{
    owner.knobMode = AKnob::Endless;
    AKnob* k = knob(74, 0.3f);
    k->onMouseDown(39, 20, kLButton); // right of the centre: theta 3 pi / 2, 0.75 of a turn
    EXPECT_TRUE(takeCalls().size() == 1); // begin only: an endless press does not jump
    k->onMouseDragged(20, 39, kLButton); // a quarter turn on, to straight down (theta 0)
    // The angle goes from 0.75 of a turn to 0. That has to count as a quarter turn forward across
    // the wrap, not three quarters back, so the value is 0.3 + 0.25 = 0.55.
    EXPECT_NEAR(owner.values[74], 0.55f, 1e-5);
    k->onMouseUp(20, 39);
}

TEST_F(Knobs, TheSecondParameterTakesTheRightButtonAtNormalSpeed)
{
    owner.knobMode = AKnob::Vertical;
    owner.values[81] = 0.5f;
    AKnob* k = knob(80, 0.25f, 81);
    EXPECT_EQ(gui.receptorCount(81), 1u);
    // Kept from before the drag, to show later that an edit of the second parameter does not move
    // the picture.
    const int32_t frame = k->getFrameIndex();
    k->onMouseDown(20, 20, kRButton);
    // 64 pixels at normal speed are 0.5, which takes parameter 81 from 0.5 to 1.0. Fine speed
    // would reach only 0.532.
    k->onMouseDragged(20, 20 - 64, kRButton);
    k->onMouseUp(20, 20 - 64);
    EXPECT_EQ(takeCalls(), (Calls{{"begin", 81, 0.0f}, {"set", 81, 1.0f}, {"end", 81, 0.0f}}));
    EXPECT_EQ(k->getFrameIndex(), frame); // it keeps showing the main parameter
    EXPECT_EQ(k->getMainId(), 80);
}

TEST_F(Knobs, WheelStepsAndDoubleClickResetsAreGesturesOfTheirOwn)
{
    AKnob* k = knob(75, 0.5f);
    // A wheel unit is 1/16: 0.5 + 0.0625 = 0.5625, then three units down give 0.375. Each wheel
    // call is a complete begin, set and end.
    k->onWheel(0, 0, 1.0f);
    k->onWheel(0, 0, -3.0f);
    EXPECT_EQ(takeCalls(), (Calls{{"begin", 75, 0.0f}, {"set", 75, 0.5625f}, {"end", 75, 0.0f},
                                  {"begin", 75, 0.0f}, {"set", 75, 0.375f}, {"end", 75, 0.0f}}));
    // Written straight into the owner, so the next step must start from the owner's value and not
    // from the last wheel result; 0.99 + 0.0625 is over the range and is held at 1.0.
    owner.values[75] = 0.99f;
    k->onWheel(0, 0, 1.0f);
    EXPECT_EQ(owner.values[75], 1.0f);

    owner.knobMode = AKnob::Arc;
    look.doubleClickTime = 300;
    k->onMouseDown(20, 0, kLButton);
    k->onMouseUp(20, 0);
    // 200 after the first click is inside the double-click time of 300, so the next press counts
    // as the second click.
    clock.advance(200);
    // In arc mode this corner is at angle 5.498, or about 0.95 of the range, so a jump would be
    // easy to tell from the reset to 0.5.
    k->onMouseDown(39, 39, kLButton); // the second click, far from the default's angle
    k->onMouseUp(39, 39);
    EXPECT_FLOAT_EQ(owner.values[75], 0.5f); // the reset stands; the arc jump does not undo it
    expectBracketed(owner.calls);
}

TEST_F(Knobs, SpringBackGlidesToTheMiddleInItsOwnGesture)
{
    owner.knobMode = AKnob::Vertical;
    look.springBack = true;
    AKnob* k = knob(76, 0.5f);
    k->onMouseDown(20, 20, kLButton);
    k->onMouseDragged(20, 20 - 64, kLButton);
    k->onMouseUp(20, 20 - 64);
    EXPECT_FLOAT_EQ(owner.values[76], 1.0f);
    // Half of the glide: from 1.0 towards 0.5 the value is 0.75 after 100. The next advance brings
    // the total to 201, past the end, and the value must stand on 0.5 without overshooting.
    clock.advance(100);
    k->idle();
    EXPECT_FLOAT_EQ(owner.values[76], 0.75f);
    clock.advance(101);
    k->idle();
    EXPECT_FLOAT_EQ(owner.values[76], 0.5f);
    expectBracketed(owner.calls);
    const Calls calls = takeCalls();
    // One begin belongs to the drag and one to the glide, which starts after the drag's own end.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), Call{"begin", 76, 0.0f}), 2);
    // The clock never runs backwards through the glide.
    for (const Call& c : calls) {
        if (c.what == "set") {
            EXPECT_TRUE(c.value >= 0.0f && c.value <= 1.0f);
        }
    }
}

TEST_F(Knobs, AKnobDeletedInTheMiddleOfAGestureEndsIt)
{
    AKnob* k = knob(94, 0.5f);
    k->onMouseDown(20, 20, kLButton);
    k->onMouseDragged(20, 10, kLButton);
    // No mouse-up ever comes, so the knob has to send the missing end while it is being deleted;
    // otherwise the owner would keep an open edit.
    root->deleteChild(k);
    expectBracketed(owner.calls);
}

TEST_F(Knobs, StepOnClickAdvancesOneFrameAndWraps)
{
    look.stepOnClick = true;
    // A click adds one frame's share, here 1/4. The clicks therefore visit 0, 0.25, 0.5 and 0.75,
    // and 1.0 is never set.
    look.frames = 4;
    AKnob* k = knob(77, 0.75f);
    k->onMouseDown(20, 20, kLButton);
    k->onMouseUp(20, 20);
    EXPECT_FLOAT_EQ(owner.values[77], 0.0f); // 0.75 + 1/4 reaches 1: back to 0
    k->onMouseDown(20, 20, kLButton);
    k->onMouseUp(20, 20);
    EXPECT_FLOAT_EQ(owner.values[77], 0.25f);
    expectBracketed(owner.calls);
}

TEST_F(Knobs, LearnClicksAndRefusedPressesOpenNoGesture)
{
    AKnob* k = knob(78, 0.5f, 79);
    owner.learning = true;
    // While the owner is learning, a press chooses the parameter to learn instead of editing it.
    // The exact call lists show that neither the press nor the release adds a begin, set or end.
    k->onMouseDown(20, 20, kLButton | kShift);
    k->onMouseUp(20, 20);
    EXPECT_EQ(takeCalls(), (Calls{{"learnWindowNear", 79, 0.0f}, {"startLearn", 79, 0.0f}})); // Shift: the second
    k->onMouseDown(20, 20, kLButton);
    k->onMouseUp(20, 20);
    EXPECT_EQ(takeCalls(), (Calls{{"learnWindowNear", 78, 0.0f}, {"startLearn", 78, 0.0f}}));
    owner.learning = false;
    k->setEnabled(false);
    EXPECT_FALSE(k->onMouseDown(20, 20, kLButton));
    k->onMouseUp(20, 20);
    EXPECT_TRUE(takeCalls().empty());
}

TEST_F(Knobs, FramesHighlightsAndTheDimmedLook)
{
    AKnob* k = knob(90, 0.0f);
    // The frame is the value times 32, cut to a whole number: 0.999 gives 31.97 and so 31. 1.0
    // would give 32, one past the last frame, and is held at 31; a negative value and NaN show
    // frame 0.
    const std::pair<float, int32_t> frames[] = {{0.0f, 0}, {0.5f, 16}, {0.999f, 31}, {1.0f, 31}, {-1.0f, 0}, {NAN, 0}};
    for (auto [value, frame] : frames) {
        k->parameterChanged(90, value);
        EXPECT_EQ(k->getFrameIndex(), frame) << value;
    }
    k->parameterChanged(90, 0.5f);
    EXPECT_EQ(drawnAt(k, 20, 20), frameColour(16));
    k->setHighlight(1.0f);
    EXPECT_EQ(drawnAt(k, 0, 10), kYellowCColor);
    EXPECT_EQ(drawnAt(k, 39, 39), kYellowCColor);
    k->setHighlight(-0.5f); // negative: none, not red
    EXPECT_EQ(k->getHighlight(), -1);
    EXPECT_EQ(drawnAt(k, 0, 10), frameColour(16));

    owner.dimmed[90] = true;
    // Setting the owner's flag does not tell the knob; refresh makes it ask again.
    k->refresh();
    EXPECT_TRUE(k->isAlternate());
}

TEST_F(Knobs, ValuePopupsOpenBesideTheKnobAndShowNameAndValue)
{
    owner.longNames[91] = "Cutoff";
    owner.valueTexts[91] = "1200 Hz";
    owner.longNames[92] = "Resonance";
    owner.valueTexts[92] = std::string(300, 'r');
    AKnob* left = knob(91, 0.5f, 92);
    left->setPosition(500, 100);
    left->onMouseDown(20, 20, kLButton);
    AControlPopup* popup = left->getPopup();
    ASSERT_EQ(root->getOpenWindow(), popup);
    // The popup touches the knob's lower right corner: 500 + 40 and 100 + 40.
    EXPECT_EQ(popup->getX(), 540);
    EXPECT_EQ(popup->getY(), 140);
    EXPECT_EQ(popup->getHeight(), 43);
    EXPECT_EQ(popup->lineText(0), "Cutoff");
    EXPECT_EQ(popup->lineText(1), "1200 Hz");
    EXPECT_EQ(popup->lineText(2), "Resonance : " + std::string(300, 'r') + " (right click)");
    COffscreenContext c(nullptr, 920, 1093);
    popup->draw(&c, 0, 0); // long texts are cut by the box, never by a buffer
    left->onMouseUp(20, 20);
    EXPECT_EQ(root->getOpenWindow(), nullptr);

    AKnob* right = knob(93, 0.5f);
    // One pixel further right than the first knob is enough to move the popup to the knob's left
    // side; at y 400 it also goes above the knob instead of below.
    right->setPosition(501, 400);
    right->onMouseDown(20, 20, kLButton);
    EXPECT_EQ(right->getPopup()->getX(), 501 - 192);
    EXPECT_EQ(right->getPopup()->getY(), 400 - 30);
    // Deleted while its popup shows: the window goes with it.
    root->deleteChild(right);
    EXPECT_EQ(root->getOpenWindow(), nullptr);

    // Hover: after a second.
    left->onMouseMoved(1, 1, 0);
    // The wait is counted by the clock but acted on in idle, so both are needed before the popup
    // appears. Leaving the knob closes it at once.
    clock.advance(1001);
    left->idle();
    EXPECT_EQ(root->getOpenWindow(), left->getPopup());
    left->onMouseExited();
    EXPECT_EQ(root->getOpenWindow(), nullptr);
}

// Sliders are tested with looks that each test makes for itself, because the number of stops, the
// direction and the click behaviour differ from case to case.
class Sliders : public WidgetFixture
{
protected:
    // positions is the number of stops, 0 for a smooth slider. The handle is 10 by 8 pixels and
    // travels 52, the 60 of the height less its own 8. Offset 0 stands for value 1 and offset 52
    // for value 0.
    SliderLook look(int32_t positions, bool horizontal = false, bool stepOnClick = false)
    {
        SliderLook l(nullptr, strip(10, 8, 1), 20, 60, 15, 8, 5, 0, 52, positions, nullptr);
        l.horizontal = horizontal;
        l.stepOnClick = stepOnClick;
        return l;
    }
    ASlider* slider(SliderLook& l, int32_t id, float value)
    {
        owner.values[id] = value;
        auto* s = root->add<ASlider>(&l, &owner, id, true);
        takeCalls();
        return s;
    }
};

TEST_F(Sliders, DetentsSnapTheHandleToEvenStops)
{
    struct Case
    {
        int32_t positions;
        float value;
        int32_t offset;
    };
    // Four stops divide the 52 pixels into thirds of 17.33, which cut to whole pixels gives
    // offsets 52, 34, 17 and 0. Values between stops take one of these, and -1.0 is held at the
    // bottom. Without stops 0.5 is simply 26.
    const Case cases[] = {
        {4, 0.0f, 52}, {4, 0.3f, 34}, {4, 0.6f, 17}, {4, 1.0f, 0}, {4, -1.0f, 52},
        {0, 0.5f, 26}, {0, 1.0f, 0},
        {1, 0.7f, 0}, // one stop: no division by zero
    };
    for (const Case& c : cases) {
        SliderLook l = look(c.positions);
        ASlider s(&l, &owner, 100, true);
        EXPECT_EQ(s.valueToPixel(c.value), c.offset) << c.positions << " at " << c.value;
    }
}

TEST_F(Sliders, DragsNeverJumpAndMoveUpOrRightToRaise)
{
    SliderLook vertical = look(0);
    ASlider* s = slider(vertical, 101, 0.5f);
    s->onMouseDown(10, 50, kLButton); // far from the handle: no jump
    EXPECT_EQ(owner.values[101], 0.5f);
    // The drag counts 128 pixels for the whole range, not the handle's travel of 52: 32 pixels up
    // add 0.25.
    s->onMouseDragged(10, 18, kLButton);
    s->onMouseUp(10, 18);
    EXPECT_FLOAT_EQ(owner.values[101], 0.75f);
    expectBracketed(owner.calls);

    SliderLook horizontal = look(0, true);
    ASlider* h = slider(horizontal, 102, 0.5f);
    h->onMouseDown(10, 5, kShift);
    // Shift makes the drag fine here too: 100 pixels to the right are 100 / 2000 = 0.05.
    h->onMouseDragged(110, 5, kShift);
    h->onMouseUp(110, 5);
    EXPECT_FLOAT_EQ(owner.values[102], 0.55f);
    expectBracketed(owner.calls);
}

TEST_F(Sliders, ClickStepsTowardsTheClickAndWraps)
{
    SliderLook two = look(2, false, true);
    ASlider* s = slider(two, 103, 0.0f);
    // With two stops a click adds 1/2. From 0.5 it reaches 1.0, which wraps to 0, so the clicks
    // alternate.
    const float expected[] = {0.5f, 0.0f, 0.5f};
    for (float v : expected) {
        s->onMouseDown(10, 5, kLButton);
        s->onMouseUp(10, 5);
        EXPECT_FLOAT_EQ(owner.values[103], v);
    }

    // Four stops, handle at 0.6 (offset 17): a click below a vertical handle steps down.
    SliderLook four = look(4, false, true);
    ASlider* v = slider(four, 104, 0.6f);
    // The handle covers 17 to 25, so 40 is below it. A click changes the value by 1/4 for four
    // stops, although the stops lie thirds of the travel apart: 0.6 - 0.25 = 0.35.
    v->onMouseDown(10, 40, kLButton);
    v->onMouseUp(10, 40);
    EXPECT_FLOAT_EQ(owner.values[104], 0.35f);

    // Horizontal: the handle stands at travel - offset from the left (52 - 17 = 35 for 0.6).
    SliderLook across = look(4, true, true);
    ASlider* h = slider(across, 105, 0.6f);
    h->onMouseDown(10, 5, kLButton); // left of the handle: down
    h->onMouseUp(10, 5);
    EXPECT_FLOAT_EQ(owner.values[105], 0.35f);
    h->onMouseDown(50, 5, kLButton); // right of the handle (now at 52 - 34 = 18): up
    h->onMouseUp(50, 5);
    EXPECT_FLOAT_EQ(owner.values[105], 0.6f);
    expectBracketed(owner.calls);
}

TEST_F(Sliders, WheelStepsByDetentOrSixteenth)
{
    SliderLook four = look(4);
    ASlider* s = slider(four, 106, 0.5f);
    // With four stops a wheel unit is 1/4. The smooth slider below moves 1/16 a unit, so two units
    // down take 0.5 to 0.375.
    s->onWheel(0, 0, 1.0f);
    EXPECT_FLOAT_EQ(owner.values[106], 0.75f);
    SliderLook smooth = look(0);
    ASlider* t = slider(smooth, 107, 0.5f);
    t->onWheel(0, 0, -2.0f);
    EXPECT_FLOAT_EQ(owner.values[107], 0.375f);
    expectBracketed(owner.calls);
}

TEST_F(Sliders, HandleDrawnAtItsOffsetAndNoPopupWithoutAName)
{
    SliderLook l = look(0);
    ASlider* s = slider(l, 108, 1.0f);
    s->setPosition(300, 200);
    EXPECT_EQ(drawnAt(s, 7, 3), frameColour(0)); // handle (5, 0)-(15, 8) at offset 0
    // The slider learns of the stored value through a notice, so the notices are delivered before
    // its offset and picture are checked.
    owner.store(108, 0.0f);
    gui.deliverNotices(notices);
    EXPECT_EQ(s->getHandleOffset(), 52);
    EXPECT_EQ(drawnAt(s, 7, 3), kBlackCColor);
    EXPECT_EQ(drawnAt(s, 7, 55), frameColour(0));
    s->onMouseDown(1, 1, kLButton);
    EXPECT_EQ(root->getOpenWindow(), nullptr); // no long name: no popup
    s->onMouseUp(1, 1);
}

TEST(Display, TextsAreCutTo255Characters)
{
    ADisplayStyle style(nullptr, 50, 60, 12, kBlackCColor, ADisplayStyle::Left, 0);
    // Longer texts are cut, not refused: 300 characters become 255. The width stays the style's 50
    // whatever the text is.
    ADisplay display(&style, std::string(300, 'a'));
    EXPECT_EQ(display.getText().size(), 255u);
    EXPECT_EQ(display.getWidth(), 50);
    display.setText("short");
    EXPECT_EQ(display.getText(), "short");
    COffscreenContext c(nullptr, 60, 60);
    display.draw(&c, 0, 0);
}

} // namespace
} // namespace morvox

namespace morvox {
namespace {

// Supplies one knob look, one switch look and one choice list, so index 0 is the valid index for
// each. The build functions use strip, which must be set before they run.
struct FactoryLooks : GuiInterface
{
    explicit FactoryLooks(CBitmap* strip) : strip(strip) {}
    void buildKnobLooks() override { knobLooks_.emplace_back(strip, 40, 40, 32, false, nullptr); }
    void buildSwitchLooks() override { switchLooks_.emplace_back(strip, 40, 40, 3, false, nullptr); }
    void buildChoiceLists() override
    {
        choiceLists_.emplace_back(std::vector<std::string>{"a", "b"}, nullptr, 10, 0, kBlackCColor, kGreyCColor, nullptr);
    }
    CBitmap* strip;
};

TEST(PanelFactories, WidgetsTakeTheirLooksOwnerAndPlace)
{
    CBitmap* strip = makeStrip(40, 40, 32);
    FactoryLooks gui(strip);
    FakeInstrumentInterface owner;
    owner.setGuiInterface(&gui);
    {
        // The inner block destroys the panel and its widgets while gui is still alive, so the
        // count after it can show that they unregistered.
        TestPanel panel(0, 0, 500, 500, &owner, &gui);
        AKnob* knob = panel.addKnob(0, 12, 30, 40);
        EXPECT_EQ(knob->getX(), 30);
        EXPECT_EQ(knob->getWidth(), 40);
        EXPECT_EQ(knob->getParentPanel(), &panel);
        EXPECT_EQ(gui.receptorCount(12), 1u);
        panel.addSwitch(0, 13, 0, 0);
        panel.addLamp(0, 4, 0, 0);
        panel.addKickButton(0, 14, 0, 0);
        AChoice* sized = panel.addChoiceForParameter(0, 15, 10, 20, 80, 16);
        EXPECT_EQ(sized->getWidth(), 80);
        // Each of the five add calls made one child, the lamp and the kick button included.
        EXPECT_EQ(panel.children().size(), 5u);
    }
    EXPECT_EQ(gui.receptorCount(), 0u); // the panel's children left the binding with it
    strip->forget();
}

} // namespace
} // namespace morvox
