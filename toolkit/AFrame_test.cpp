/*
 * Runs the frame inside a host window: boxes in the root record their events and draws, and the
 * tests read back pixels, copied areas and scroll offsets. The expected numbers rest on the
 * fixture's layout: the control covers (0, 27) to (920, 527) of the window and the root is 1093
 * high, so window y is root y + 27 - scroll. After a widget changes, frame->idle() notices it and
 * cframe.idle() draws, while idleInvalidate() does both.
 */
#include "AFrame.h"
#include "FrameHost.h"
#include "ThreadRules.h"

#include <gtest/gtest.h>

namespace morvox {
namespace {

using Events = std::vector<std::string>;

TEST_F(FrameHost, FirstDrawPaintsEverythingThenOnlyWhatChanged)
{
    Box* top = root->add<Box>(0, 0, 920, 10, kRedCColor);
    Box* small = root->add<Box>(100, 100, 20, 10, kBlueCColor);
    cframe.idle();
    EXPECT_EQ(frame->drawCount(), 1);
    // The repaint covers the whole root, though just 500 of its 1093 rows are in view.
    EXPECT_EQ(frame->lastRepaint(), CRect(0, 0, 920, 1093));
    EXPECT_EQ(screenAt(5, 27), kRedCColor);      // root y 0 at the control's top
    EXPECT_EQ(screenAt(105, 127), kBlueCColor);

    frame->idle(0, 0, 0);
    cframe.idle();
    EXPECT_EQ(frame->drawCount(), 1); // nothing out of date: no draw requested

    small->colour = kGreenCColor;
    small->invalidate();
    frame->idle(0, 0, 0);
    cframe.idle();
    EXPECT_EQ(frame->drawCount(), 2);
    EXPECT_EQ(frame->lastRepaint(), CRect(100, 100, 120, 110));
    // Both boxes were painted by the first draw; a count still at 1 shows that the change to small
    // left this one alone.
    EXPECT_EQ(top->draws, 1);
    EXPECT_EQ(small->draws, 2);
    EXPECT_EQ(screenAt(105, 127), kGreenCColor);
}

// The window is sent only what the frame copied: a change shows its own part, by the frame's
// idle and by an at-once draw alike; a scroll, a first copy or a copy into another context shows
// the whole visible part. The back buffer always holds what a full redraw gives.
TEST_F(FrameHost, AChangeIsCopiedAndShownAloneAndTheScreenMatchesAFullRedraw)
{
    const CRect visible(0, 27, 920, 527);
    Box* small = root->add<Box>(100, 100, 20, 10, kBlueCColor);
    Box* low = root->add<Box>(300, 400, 30, 20, kRedCColor);
    auto change = [](Box* box, CColor colour) {
        box->colour = colour;
        box->invalidate();
    };
    // Compares the screen built from partial copies with one drawn whole. The shown image must be
    // copied before redraw() paints over the back buffer, and the area redraw() reports is taken
    // away so that the next expectation starts empty.
    auto matchesFullRedraw = [&] {
        const juce::Image shown = cframe.backBuffer().createCopy();
        cframe.redraw();
        (void)cframe.takeUpdatedArea();
        for (int y = 0; y < shown.getHeight(); ++y)
            for (int x = 0; x < shown.getWidth(); ++x)
                if (shown.getPixelAt(x, y) != cframe.backBuffer().getPixelAt(x, y))
                    return ::testing::AssertionFailure() << "differs at " << x << "," << y;
        return ::testing::AssertionSuccess();
    };
    cframe.idle();
    EXPECT_EQ(cframe.takeUpdatedArea(), visible);
    cframe.redraw(); // the frame's background, as the window's first paint gives it
    (void)cframe.takeUpdatedArea();

    change(small, kGreenCColor);
    frame->idle(0, 0, 0);
    cframe.idle();
    EXPECT_EQ(cframe.takeUpdatedArea(), CRect(100, 127, 120, 137));
    EXPECT_EQ(screenAt(105, 127), kGreenCColor);
    EXPECT_TRUE(matchesFullRedraw());

    change(small, kRedCColor);
    frame->idleInvalidate(0, 0, 0);
    // No cframe.idle() is needed in between: idleInvalidate() has already drawn.
    EXPECT_EQ(cframe.takeUpdatedArea(), CRect(100, 127, 120, 137));
    EXPECT_TRUE(matchesFullRedraw());

    // Nothing changed in the tree: nothing is shown.
    frame->setDirty(true);
    // The draw runs, but with the same context, place and scroll and no change in the tree, its
    // stale part is empty.
    cframe.idle();
    EXPECT_TRUE(cframe.takeUpdatedArea().isEmpty());

    // A copy clipped short of a change leaves it for the next one.
    change(low, kGreenCColor);
    // In the window low lies at (300, 427, 330, 447), wholly outside this rectangle, so its new
    // colour reaches the offscreen but not yet the screen.
    cframe.invalidRect(CRect(0, 27, 50, 60));
    cframe.idle();
    EXPECT_EQ(cframe.takeUpdatedArea(), CRect(0, 27, 50, 60));
    change(small, kBlueCColor);
    frame->idle(0, 0, 0);
    cframe.idle();
    // The bounds of both changes: small's (100, 127, 120, 137) joined with low's (300, 427, 330,
    // 447), left over from before.
    EXPECT_EQ(cframe.takeUpdatedArea(), CRect(100, 127, 330, 447));
    EXPECT_EQ(screenAt(305, 427), kGreenCColor);
    EXPECT_TRUE(matchesFullRedraw());

    frame->setScrollOffset(40);
    cframe.idle();
    EXPECT_EQ(cframe.takeUpdatedArea(), visible);
    EXPECT_TRUE(matchesFullRedraw());

    // Drawn meanwhile into another context, the frame copies all of it into the window's again.
    juce::Image other(juce::Image::ARGB, 920, 527, true, juce::SoftwareImageType());
    CDrawContext elsewhere(other);
    change(low, kBlueCColor);
    // This draw uses up low's change, so the tree has nothing new for the window's next draw; the
    // switch of context alone makes the frame copy everything.
    frame->draw(&elsewhere);
    frame->setDirty(true);
    cframe.idle();
    EXPECT_EQ(cframe.takeUpdatedArea(), visible);
    EXPECT_EQ(screenAt(305, 427 - 40), kBlueCColor);
    EXPECT_TRUE(matchesFullRedraw());
}

TEST_F(FrameHost, ScrolledContentIsCopiedAtTheOffset)
{
    root->add<Box>(0, 200, 920, 5, kBlueCColor);
    frame->setScrollOffset(150);
    cframe.idle();
    // Root y 200 less the scroll of 150 is 50 below the control's top.
    EXPECT_EQ(screenAt(10, 27 + 50), kBlueCColor);
    EXPECT_NE(screenAt(10, 27 + 200), kBlueCColor);
    frame->setScrollOffset(5000);
    EXPECT_EQ(frame->getScrollOffset(), 1093 - 500);
    frame->setScrollOffset(-3);
    EXPECT_EQ(frame->getScrollOffset(), 0);
}

TEST_F(FrameHost, WheelScrollsThirtyPixelsPerNotch)
{
    CPoint where(10, 100);
    EXPECT_TRUE(frame->onWheel(where, 3.0f, 0));
    // Three notches up would give -90, which is held at 0.
    EXPECT_EQ(frame->getScrollOffset(), 0);
    EXPECT_TRUE(frame->onWheel(where, -3.0f, 0));
    EXPECT_EQ(frame->getScrollOffset(), 90);
    frame->setScrollable(false);
    EXPECT_TRUE(frame->onWheel(where, -3.0f, 0)); // still reported as handled
    EXPECT_EQ(frame->getScrollOffset(), 90);
    // Through the CFrame's entry point as the window peer gives it.
    frame->setScrollable(true);
    EXPECT_TRUE(cframe.mouseWheel(CPoint(10, 100), 1.0f, 0));
    EXPECT_EQ(frame->getScrollOffset(), 60);
}

TEST_F(FrameHost, DraggingTheBackgroundScrollsByThePointersTravel)
{
    Box* widget = root->add<Box>(0, 400, 100, 100);
    frame->setScrollOffset(100);
    EXPECT_EQ(cframe.mouseDown(CPoint(500, 300), kRButton), kMouseEventHandled);
    cframe.mouseMoved(CPoint(500, 260), kRButton);
    EXPECT_EQ(frame->getScrollOffset(), 140);
    cframe.mouseMoved(CPoint(500, 330), kRButton);
    // Reckoned from the press again, 100 + 300 - 330, not from the 140 just reached.
    EXPECT_EQ(frame->getScrollOffset(), 70);
    cframe.mouseUp(CPoint(500, 330), kRButton);

    // A press that a widget takes does not scroll; the widget gets the drag in its coordinates.
    frame->setScrollOffset(100);
    cframe.mouseDown(CPoint(50, 27 + 310), kLButton); // root y 410
    cframe.mouseMoved(CPoint(60, 27 + 250), kLButton);
    cframe.mouseUp(CPoint(60, 27 + 250), kLButton);
    EXPECT_EQ(frame->getScrollOffset(), 100);
    // The drag's root y is 250 + 100 = 350, 50 above the box's top at 400: the box that took the
    // press goes on getting events outside its bounds.
    EXPECT_EQ(widget->events, (Events{"down 50,10", "drag 60,-50", "up 60,-50"}));
}

TEST_F(FrameHost, AutoScrollNearTheBottomWhileACableIsDragged)
{
    root->add<Box>(0, 0, 920, 1093); // takes the press, as a jack would
    root->setDragAutoScroll(true);
    EXPECT_TRUE(frame->getDragAutoScroll());
    cframe.mouseDown(CPoint(100, 300), kLButton);
    int moves = 0;
    // 522 is 5 above the control's bottom, inside the 20 pixel zone. x flips between 100 and 101
    // so that successive moves differ, and the cap of 100 ends the loop if the scroll stalls.
    for (int y = 522; frame->getScrollOffset() < 593 && moves < 100; ++moves)
        cframe.mouseMoved(CPoint(100 + (moves & 1), y), kLButton);
    // 59 moves of 10 reach 590; the 60th would give 600 and is clamped to 593.
    EXPECT_EQ(moves, 60);
    EXPECT_EQ(frame->getScrollOffset(), 593);
    cframe.mouseUp(CPoint(100, 522), kLButton);
    root->setDragAutoScroll(false);
    EXPECT_FALSE(frame->getDragAutoScroll());
}

TEST_F(FrameHost, IdleHoverOncePerPositionAndNotDuringAPress)
{
    Box* box = root->add<Box>(0, 0, 920, 1093);
    frame->idle(10, 40, 0);
    frame->idle(10, 40, 0);
    EXPECT_EQ(box->events, Events{"move 10,13"});
    cframe.mouseDown(CPoint(10, 40), kLButton);
    frame->idle(30, 60, 0);
    frame->idle(31, 60, 0);
    cframe.mouseUp(CPoint(31, 60), kLButton);
    EXPECT_EQ(box->events, (Events{"move 10,13", "down 10,13", "up 31,33"}));
    // A new x is needed: (31, 60) was noted during the press and would bring no move.
    frame->idle(32, 60, 0);
    EXPECT_EQ(box->events.back(), "move 32,33");
}

TEST_F(FrameHost, PopupMenusAreShownOneAtATime)
{
    TestMenuPresenter presenter;
    cframe.setMenuPresenter(&presenter);
    // The test stands in for the owning widgets: it holds one reference to each menu and gives it
    // up with forget() at the end.
    auto* a = new COptionMenu(CRect(10, 10, 50, 30), frame, 1);
    auto* b = new COptionMenu(CRect(10, 10, 50, 30), frame, 2);
    a->addEntry("one");
    b->addEntry("two");
    frame->showPopupMenu(a);
    EXPECT_EQ(presenter.shownMenu(), a);
    frame->showPopupMenu(b);
    EXPECT_FALSE(cframe.isChild(a));
    EXPECT_TRUE(cframe.isChild(b));
    EXPECT_EQ(presenter.shownMenu(), b);
    frame->closePopupMenu(false);
    EXPECT_FALSE(cframe.isChild(b));
    EXPECT_EQ(frame->getPopupMenu(), nullptr);
    // The widgets still own their menus.
    EXPECT_EQ(a->getNbReference(), 1);
    EXPECT_EQ(b->getNbReference(), 1);
    a->forget();
    b->forget();
}

TEST_F(FrameHost, ScreenPositionsIncludeTheOriginAndTheScroll)
{
    TestPanel* inner = root->add<TestPanel>(20, 300, 100, 100);
    Box* box = inner->add<Box>(5, 10, 10, 10);
    frame->setScrollOffset(100);
    EXPECT_EQ(box->getAbsoluteX(true), 25);
    // The box lies at root y 300 + 10; the control's top adds 27 and the scroll takes off 100,
    // giving 237.
    EXPECT_EQ(box->getAbsoluteY(true), 310 + 27 - 100);
    EXPECT_EQ(box->getAbsoluteY(false), 310);
    EXPECT_EQ(box->getFrame(), frame);
}

TEST_F(FrameHost, CloseAllDropsTheOffscreenAndTheNextDrawRepaintsAll)
{
    Box* box = root->add<Box>(0, 0, 10, 10);
    cframe.idle();
    ASSERT_NE(frame->getOffscreen(), nullptr);
    frame->closeAll();
    EXPECT_EQ(frame->getOffscreen(), nullptr);
    EXPECT_FALSE(box->isVisible());
    frame->setDirty(true);
    cframe.idle();
    // The whole root and not just the small box, because closeAll() dropped the offscreen and its
    // replacement has to be filled.
    EXPECT_EQ(frame->lastRepaint(), CRect(0, 0, 920, 1093));
}

TEST_F(FrameHost, KeysAndMouseLocationReachTheTree)
{
    struct Located : Box
    {
        using Box::Box;
        void onMouseLocation(int32_t x, int32_t y, AFrame*) override { note("location", x, y); }
    };
    Located* box = root->add<Located>(0, 0, 10, 10);
    frame->setScrollOffset(40);
    // notifyMouseLocation() takes the scroll off y, 200 - 40 = 160, where a mouse press would add
    // it.
    frame->notifyMouseLocation(300, 200);
    EXPECT_TRUE(frame->onKeyDown(VstKeyCode{}));
    EXPECT_EQ(box->events, (Events{"location 300,160", "key 0,0"}));
}

#if MORVOX_THREAD_CHECKS
int frameBreaches = 0;
void countFrameBreach(const char*, const char*, int) { ++frameBreaches; }

TEST_F(FrameHost, EntryPointsOffTheMessageThreadAreReported)
{
    root->add<Box>(0, 0, 10, 10);
    frameBreaches = 0;
    const threads::BreachHandler previous = threads::setBreachHandler(&countFrameBreach);
    CPoint where(10, 100);
    frame->idle(0, 0, 0); // no message loop runs: the test's thread is the GUI's
    EXPECT_EQ(frameBreaches, 0);

    threads::setMessageThreadTest([] { return false; }); // a loop runs, on another thread
    frame->idle(0, 0, 0);
    frame->onMouseDown(where, kLButton);
    frame->onMouseUp(where, kLButton);
    frame->onWheel(where, -1.0f, 0);
    frame->onKeyDown(VstKeyCode{});
    // This frame has not drawn yet, so a draw is due and its thread check counts as well.
    cframe.idle();
    // These settings would outlast the test body, so they are put back here; the frame's
    // destructor checks the thread too.
    threads::setMessageThreadTest(nullptr);
    threads::setBreachHandler(previous);
    // At least six, not exactly: one call may check more than once, as onMouseDown() does again in
    // moved().
    EXPECT_GE(frameBreaches, 6);
}
#endif

} // namespace
} // namespace morvox
