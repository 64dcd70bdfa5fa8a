/*
 * Drives the widget layer through a CFrame with no window on screen: a test adds views, feeds in
 * mouse and key events by hand, calls idle() to draw, then reads counters, reported values or back
 * buffer pixels. Probe records what reaches a view and Listener what a control reports, so the
 * checks rest on observed calls. Pixel checks come after an idle(), since that is what paints
 * dirty views. Views handed to addView are the frame's from then on; fonts and bitmaps are
 * reference counted, and the tests drop their own reference after handing one over.
 */
#include "FramePeer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Answers every press with the value given at construction, which lets a test choose whether the
// frame goes on sending it the moves and the release. Moves are counted without a press too, so
// hovering shows up.
class Probe : public CView
{
public:
    Probe(const CRect& r, CMouseEventResult answer, CColor colour = kRedCColor) : CView(r), answer_(answer), colour_(colour) {}
    void draw(CDrawContext* c) override
    {
        ++draws;
        c->setFillColor(colour_);
        // fillRect covers both edges, so right and bottom shrink by one: a view of (0, 0, 10, 10)
        // paints pixels 0 to 9 and stays within its half-open size.
        c->fillRect(CRect(size_.left, size_.top, size_.right - 1, size_.bottom - 1));
    }
    CMouseEventResult onMouseDown(CPoint&, const CButtonState&) override { ++downs; return answer_; }
    CMouseEventResult onMouseMoved(CPoint&, const CButtonState&) override { ++moves; return kMouseEventHandled; }
    CMouseEventResult onMouseUp(CPoint&, const CButtonState&) override { ++ups; return kMouseEventHandled; }
    // Characters are summed, so a key delivered twice gives a different total from one delivered
    // once.
    int32_t onKeyDown(VstKeyCode& key) override { keys += key.character; return 1; }
    int draws = 0, downs = 0, moves = 0, ups = 0, keys = 0;

private:
    CMouseEventResult answer_;
    CColor colour_;
};

// Stores the value at the moment of the call, so later changes to the control don't alter what was
// heard.
class Listener : public CControlListener
{
public:
    void valueChanged(CControl* control) override { heard.push_back({control, control->getValue()}); }
    std::vector<std::pair<CControl*, float>> heard;
};

TEST(Frame, CapturesTheViewThatTookThePress)
{
    CFrame frame(CRect(0, 0, 100, 100));
    auto* below = new Probe(CRect(0, 0, 100, 100), kMouseEventHandled);
    auto* above = new Probe(CRect(10, 10, 30, 30), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    frame.addView(below);
    frame.addView(above);

    // Both views contain (15, 15), and the one added last gets the press. Its answer ends the
    // press there, so neither view sees the release that follows.
    EXPECT_EQ(frame.mouseDown({15, 15}, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    frame.mouseMoved({50, 50}, kLButton);
    frame.mouseUp({50, 50}, kLButton);
    EXPECT_EQ(above->downs, 1);
    EXPECT_EQ(above->ups, 0);
    EXPECT_EQ(below->downs, 0);
    EXPECT_EQ(below->moves, 1); // without a press the move is a hover over what lies below
    // Only the moves start afresh. The release count is kept, so finding exactly 1 at the end also
    // proves that the first release never came here.
    below->moves = 0;

    EXPECT_EQ(frame.mouseDown({50, 50}, kLButton), kMouseEventHandled);
    frame.mouseMoved({15, 15}, kLButton); // over the other view: the press still belongs to below
    frame.mouseUp({15, 15}, kLButton);
    EXPECT_EQ(below->moves, 1);
    EXPECT_EQ(below->ups, 1);
    EXPECT_EQ(above->moves, 0);
}

TEST(Frame, IdleDrawsOnlyDirtyViewsAndRepaintsWhatARemovedViewCovered)
{
    CFrame frame(CRect(0, 0, 40, 40));
    auto* a = new Probe(CRect(0, 0, 10, 10), kMouseEventHandled, kRedCColor);
    auto* b = new Probe(CRect(20, 20, 30, 30), kMouseEventHandled, kBlueCColor);
    frame.addView(a);
    frame.addView(b);
    frame.idle();
    EXPECT_EQ(a->draws, 1);
    EXPECT_EQ(b->draws, 1);
    // One bounding box covers both drawn views: (0, 0, 10, 10) united with (20, 20, 30, 30),
    // including the untouched space between them.
    EXPECT_EQ(frame.takeUpdatedArea(), CRect(0, 0, 30, 30));

    frame.idle();
    EXPECT_EQ(frame.takeUpdatedArea(), CRect::none());
    b->setDirty();
    frame.idle();
    EXPECT_EQ(a->draws, 1);
    EXPECT_EQ(b->draws, 2);
    EXPECT_EQ(frame.takeUpdatedArea(), CRect(20, 20, 30, 30));

    // The extra reference keeps the view alive after the frame gives up its own, so that its count
    // can still be read below.
    a->remember();
    frame.removeView(a, true);
    frame.idle();
    // (5, 5) was red while the view was there; black shows that idle() repainted the uncovered
    // area without any other view being dirty.
    EXPECT_EQ(CDrawContext::unpack(frame.backBuffer().getPixelAt(5, 5).getARGB()), kBlackCColor);
    EXPECT_EQ(a->getNbReference(), 1);
    a->forget();
}

TEST(Frame, KeysGoToTheFocusViewFirst)
{
    CFrame frame(CRect(0, 0, 40, 40));
    auto* a = new Probe(CRect(0, 0, 10, 10), kMouseEventHandled);
    auto* b = new Probe(CRect(20, 20, 30, 30), kMouseEventHandled);
    frame.addView(a);
    frame.addView(b);
    frame.setFocusView(b);
    VstKeyCode key;
    key.character = 'z';
    EXPECT_EQ(frame.keyDown(key), 1);
    EXPECT_EQ(b->keys, 'z');
    EXPECT_EQ(a->keys, 0);
    // The focus has to go with the view, or the next key would be sent to a view no longer in the
    // frame.
    frame.removeView(b);
    EXPECT_EQ(frame.getFocusView(), nullptr);
}

TEST(OptionMenu, ChoicesReachTheOwningMenuAndDismissalAnswersMinusOne)
{
    CFrame frame(CRect(0, 0, 200, 200));
    TestMenuPresenter presenter;
    frame.setMenuPresenter(&presenter);
    Listener top, sub;
    auto* menu = new COptionMenu(CRect(10, 10, 60, 30), &top, 7);
    auto* submenu = new COptionMenu(CRect(0, 0, 0, 0), &sub, 8);
    menu->addEntry("Connect");
    menu->addSeparator();
    menu->addEntry(submenu, "Group");
    menu->addEntry("Off");
    // Separators take up an index as well: Connect is 0, the separator 1, Group 2 and Off 3.
    menu->setEntryEnabled(3, false);
    submenu->addEntry("A");
    submenu->addEntry("B");
    submenu->forget(); // the menu holds it now
    EXPECT_EQ(menu->getNbEntries(), 4);
    EXPECT_TRUE(menu->isSeparator(1));

    frame.addView(menu);
    // A modifier without a mouse button doesn't open the menu.
    EXPECT_EQ(frame.mouseDown(CPoint(20, 20), kShift), kMouseEventNotHandled);
    EXPECT_EQ(presenter.shownMenu(), nullptr);
    EXPECT_EQ(frame.mouseDown(CPoint(20, 20), kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    ASSERT_EQ(presenter.shownMenu(), menu) << "a click pops it up";
    EXPECT_FALSE(presenter.choose({1})); // a separator
    EXPECT_FALSE(presenter.choose({3})); // disabled
    // The path is read level by level: entry 2 is Group, and entry 1 within it is B. The submenu's
    // listener therefore hears 1, and the top menu's hears nothing.
    EXPECT_TRUE(presenter.choose({2, 1}));
    ASSERT_EQ(sub.heard.size(), 1u);
    EXPECT_EQ(sub.heard[0].second, 1.0f);
    EXPECT_EQ(menu->getLastItemMenu(), menu->getSubMenu(2));
    EXPECT_TRUE(top.heard.empty());

    // Taking the focus shows the menu as a click does, giving dismiss() something to close.
    menu->takeFocus();
    EXPECT_TRUE(presenter.dismiss());
    ASSERT_EQ(top.heard.size(), 1u);
    EXPECT_EQ(top.heard[0].second, -1.0f);

    menu->takeFocus();
    frame.removeView(menu, true); // removing a shown menu takes it off the presenter
    EXPECT_EQ(presenter.shownMenu(), nullptr);
}

TEST(OptionMenu, ShowsTheChosenEntryOnlyWithAFontAndWithoutTheNoTextStyle)
{
    Listener listener;
    COptionMenu plain(CRect(0, 0, 20, 10), &listener, 1);
    COptionMenu silent(CRect(0, 0, 20, 10), &listener, 2, nullptr, nullptr, COptionMenu::kNoTextStyle | 1);
    for (COptionMenu* menu : {&plain, &silent})
        for (const char* entry : {"All", "-", " 1"})
            menu->addEntry(entry);
    EXPECT_EQ(plain.shownText(), "") << "no font yet";
    // Both menus must hold the font themselves, as the test's reference is dropped before the text
    // is asked for again.
    CFontDesc* font = new CFontDesc("Default", 11);
    plain.setFont(font);
    silent.setFont(font);
    font->forget();
    EXPECT_EQ(plain.shownText(), "All");
    EXPECT_EQ(silent.shownText(), "");
    // Values round to the nearest index, so 1.6 shows entry 2. Index 1 is the separator and shows
    // nothing, as do 3 (past the last entry), -1 and NaN.
    const std::pair<float, const char*> cases[] = {{2.0f, " 1"}, {1.6f, " 1"}, {1.0f, ""}, {3.0f, ""}, {-1.0f, ""},
                                                   {std::nanf(""), ""}};
    for (const auto& [value, text] : cases) {
        plain.setValue(value);
        EXPECT_EQ(plain.shownText(), text) << value;
    }
}

TEST(Frame, NoDisplayMeansNoWindowButEverythingElseWorks)
{
    CFrame frame(CRect(0, 0, 10, 10));
    EXPECT_FALSE(frame.open(0));
    EXPECT_FALSE(frame.isOpen());
    frame.setPosition(12, 34);
    CCoord x = 0, y = 0;
    frame.getPosition(x, y);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 34);
    // The back buffer follows the new size even though no window was opened.
    frame.setSize(20, 30);
    EXPECT_EQ(frame.backBuffer().getWidth(), 20);
    EXPECT_EQ(frame.backBuffer().getHeight(), 30);
}

TEST(FramePeerMapping, JuceKeysAndButtonsBecomeHostCodes)
{
    EXPECT_EQ(keyCodeFromJuce(juce::KeyPress(juce::KeyPress::backspaceKey)).virt, VKEY_BACK);
    EXPECT_EQ(keyCodeFromJuce(juce::KeyPress(juce::KeyPress::deleteKey)).virt, VKEY_DELETE);
    // The capital letter arrives in lower case, with Control carried only in the modifier bits.
    const VstKeyCode undo = keyCodeFromJuce(juce::KeyPress('Z', juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_EQ(undo.character, 'z');
    EXPECT_EQ(undo.modifier, MODIFIER_CONTROL);
    const juce::ModifierKeys rightShift(juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::shiftModifier);
    EXPECT_EQ(buttonsFromJuce(rightShift, 1), kRButton | kShift);
    EXPECT_EQ(buttonsFromJuce(juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 2), kLButton | kDoubleClick);
}

} // namespace

namespace {

TEST(Controls, KickButtonsTellPressAndReleaseAndShowHeld)
{
    CFrame frame(CRect(0, 0, 100, 100));
    Listener heard;
    // Two pictures of 10 by 10 stacked in one image: red on top for released, blue below for held.
    juce::Image strip(juce::Image::ARGB, 10, 20, true);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x)
            strip.setPixelAt(x, y, y < 10 ? juce::Colour(255, 0, 0) : juce::Colour(0, 0, 255));
    auto* bitmap = new CBitmap(strip);
    auto* kick = new CKickButton(CRect(10, 10, 20, 20), &heard, 5000, 10, bitmap);
    bitmap->forget();
    frame.addView(kick);
    frame.mouseDown(CPoint(15, 15), kLButton);
    frame.idle();
    EXPECT_EQ(frame.backContext()->getPoint({15, 15}), kBlueCColor); // held: the lower picture
    frame.mouseMoved(CPoint(50, 50), kLButton);                       // held outside: released look
    EXPECT_EQ(kick->getValue(), 0.0f);
    frame.mouseMoved(CPoint(15, 15), kLButton);
    frame.mouseUp(CPoint(15, 15), kLButton);
    frame.idle();
    EXPECT_EQ(frame.backContext()->getPoint({15, 15}), kRedCColor);
    // Dragging out and back changed the value but told the listener nothing; only the press and
    // the release inside were reported.
    ASSERT_EQ(heard.heard.size(), 2u);
    EXPECT_EQ(heard.heard[0].second, 1.0f);
    EXPECT_EQ(heard.heard[1].second, 0.0f);

    // Released outside: no second answer.
    frame.mouseDown(CPoint(15, 15), kLButton);
    // The third report is the new press. By the time of this release the button has already left
    // its held state or does so silently.
    frame.mouseUp(CPoint(60, 60), kLButton);
    EXPECT_EQ(heard.heard.size(), 3u);
}

TEST(Controls, OnOffButtonsMovieBitmapsAndDisplays)
{
    CFrame frame(CRect(0, 0, 100, 100));
    Listener heard;
    auto* onOff = new COnOffButton(CRect(0, 0, 10, 10), &heard, 272, nullptr);
    frame.addView(onOff);
    frame.mouseDown(CPoint(5, 5), kLButton);
    // A second press flips the button back to 0, with no release needed between the two.
    frame.mouseDown(CPoint(5, 5), kLButton);
    ASSERT_EQ(heard.heard.size(), 2u);
    EXPECT_EQ(heard.heard[0].second, 1.0f);
    EXPECT_EQ(heard.heard[1].second, 0.0f);

    // With two pictures, 0 selects the first and 1 the last; NaN must still give a valid index, so
    // it falls back to 0.
    CMovieBitmap lamp(CRect(0, 0, 10, 10), nullptr, 5012, 2, 10, nullptr);
    EXPECT_EQ(lamp.frameOf(0.0f), 0);
    EXPECT_EQ(lamp.frameOf(1.0f), 1);
    EXPECT_EQ(lamp.frameOf(NAN), 0);

    auto* display = new CParamDisplay(CRect(20, 20, 80, 40));
    display->setBackColor(kBlueCColor);
    display->setText("Default");
    frame.addView(display);
    frame.idle();
    // One pixel in from the corner, where the background shows rather than the text.
    EXPECT_EQ(frame.backContext()->getPoint({21, 21}), kBlueCColor);
    EXPECT_EQ(display->getText(), "Default");
}

TEST(Controls, TextEditsReportTheTextWhenEditingEnds)
{
    CFrame frame(CRect(0, 0, 200, 30));
    Listener heard;
    auto* edit = new CTextEdit(CRect(10, 2, 110, 20), &heard, 5001, "Init");
    frame.addView(edit);
    EXPECT_EQ(frame.mouseDown(CPoint(20, 10), kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_TRUE(edit->isEditing());
    // The call stands in for the user finishing the entry: it stores the text, leaves editing mode
    // and tells the listener once.
    edit->endEditing("Bright Pad");
    EXPECT_FALSE(edit->isEditing());
    EXPECT_EQ(edit->getText(), "Bright Pad");
    ASSERT_EQ(heard.heard.size(), 1u);
    EXPECT_EQ(heard.heard[0].first, edit);
    edit->endEditing("again"); // not editing: nothing
    EXPECT_EQ(heard.heard.size(), 1u);
}

TEST(Controls, TooltipsComeFromTheViewUnderThePointer)
{
    CFrame frame(CRect(0, 0, 200, 30));
    CTooltipSupport tooltips(&frame, 1000);
    EXPECT_EQ(frame.getTooltipSupport(), &tooltips);
    // Neither a listener nor a bitmap is needed for a tooltip lookup, only the view's rectangle
    // and its text.
    auto* save = new CKickButton(CRect(3, 1, 34, 23), nullptr, 5000, 21, nullptr);
    save->setTooltipText("Save");
    frame.addView(save);
    EXPECT_EQ(tooltips.tooltipAt(CPoint(10, 10)), "Save");
    EXPECT_EQ(tooltips.tooltipAt(CPoint(100, 10)), "");
    EXPECT_EQ(tooltips.getDelay(), 1000);
}

} // namespace
