/*
 * Sends mouse, key, wheel and idle events through small trees of panels and boxes, draws them
 * offscreen, and checks who was reached, what was repainted and when things were freed. Boxes log
 * each event in their own coordinates and count their draws. Panels pass events down to children
 * and gather the dirty area on the way back. Windows float over the tree and belong to whoever
 * opened them. A component removed while an event is running stays alive until that event ends.
 */
#include "FrameHost.h"
#include "Receptors.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace morvox {
namespace {

using Events = std::vector<std::string>;

TEST(ComponentTree, ClicksGoToTheLastInsertedAndComponentAtAnswersTheFirst)
{
    TestPanel root(0, 0, 200, 100);
    Box* first = root.add<Box>(10, 10, 50, 50);
    Box* second = root.add<Box>(30, 30, 50, 50);
    // (40, 40) lies in both boxes. The press goes to the one inserted last, which is drawn on top,
    // and arrives as 40 - 30 = 10 on each axis.
    EXPECT_TRUE(root.onMouseDown(40, 40, kLButton));
    EXPECT_EQ(second->events, Events{"down 10,10"});
    EXPECT_TRUE(first->events.empty());
    // componentAt() searches from the first child and so disagrees with the press where boxes
    // overlap; childAt() picks the one a press would reach.
    EXPECT_EQ(root.componentAt(40, 40), first);
    // Where there is no child, the panel itself is the answer.
    EXPECT_EQ(root.componentAt(150, 90), &root);
    EXPECT_EQ(root.childAt(40, 40), second);
}

TEST(ComponentTree, DragsAndReleaseFollowThePressedChildAnywhere)
{
    TestPanel root(0, 0, 200, 100);
    Box* a = root.add<Box>(10, 10, 20, 20);
    Box* b = root.add<Box>(100, 10, 20, 20);
    root.onMouseDown(15, 15, kLButton);
    EXPECT_TRUE(a->isFocused());
    // The pointer is over b by now, but a took the press and keeps the events: 105 - 10 = 95 lies
    // outside its own 20 pixels.
    root.onMouseDragged(105, 15, kLButton);
    a->handles = false;
    EXPECT_TRUE(root.onMouseUp(105, 15)); // handled whatever the child answers
    EXPECT_EQ(a->events, (Events{"down 5,5", "drag 95,5", "up 95,5"}));
    EXPECT_TRUE(b->events.empty());
}

TEST(ComponentTree, HiddenChildGetsNoPressButHoverWheelAndKeys)
{
    TestPanel root(0, 0, 100, 100);
    Box* under = root.add<Box>(0, 0, 100, 100);
    Box* hidden = root.add<Box>(10, 10, 20, 20);
    hidden->setVisible(false);
    root.onMouseDown(15, 15, kLButton);
    EXPECT_EQ(under->events, Events{"down 15,15"});
    under->events.clear();
    root.onMouseMoved(15, 15, 0);
    root.onWheel(15, 15, 1.0f);
    root.onKeyDown(VstKeyCode{});
    // Visibility is checked for presses only, so the hidden box on top still receives the hover
    // and the wheel.
    EXPECT_EQ(hidden->events, (Events{"move 5,5", "wheel 5,5"}));
    EXPECT_EQ(under->events, Events{"key 0,0"}); // keys go in insertion order
}

TEST(ComponentTree, UnhandledPressInvalidatesThePanelAndDropsTheFocus)
{
    TestPanel root(0, 0, 100, 100);
    // The last argument makes the box refuse events, so the press comes back to the panel
    // unhandled.
    Box* a = root.add<Box>(0, 0, 10, 10, kRedCColor, false);
    COffscreenContext c(nullptr, 100, 100);
    CRect dirty = CRect::none();
    root.update(&c, 0, 0, dirty);
    // Brings the panel up to date first, so that the flag checked after the press can only have
    // been cleared by it.
    ASSERT_TRUE(root.isUpToDate());
    EXPECT_FALSE(root.onMouseDown(5, 5, kLButton));
    EXPECT_FALSE(root.isUpToDate());
    EXPECT_EQ(root.getFocusedChild(), nullptr);
    EXPECT_FALSE(a->isFocused());
}

TEST(ComponentTree, HoverTellsTheLeftChildAndExit)
{
    TestPanel root(0, 0, 100, 100);
    Box* a = root.add<Box>(0, 0, 10, 10);
    Box* b = root.add<Box>(50, 0, 10, 10);
    root.onMouseMoved(5, 5, 0);
    root.onMouseMoved(55, 5, 0);
    // The child that the pointer leaves is told with an exit at 0,0, whatever the real position.
    EXPECT_EQ(a->events, (Events{"move 5,5", "exit 0,0"}));
    EXPECT_EQ(root.getHoveredChild(), b);
    EXPECT_FALSE(root.onMouseMoved(90, 90, 0));
    EXPECT_EQ(b->events.back(), "exit 0,0");
    EXPECT_EQ(root.getHoveredChild(), nullptr);
}

TEST(ComponentTree, AbsolutePositionsAddUpThroughPanels)
{
    TestPanel root(0, 0, 300, 300);
    TestPanel* inner = root.add<TestPanel>(40, 50, 100, 100);
    Box* box = inner->add<Box>(5, 6, 10, 10);
    // Offsets add up on the way to the root: 40 + 5 = 45 across and 50 + 6 = 56 down.
    EXPECT_EQ(box->getAbsoluteX(false), 45);
    EXPECT_EQ(box->getAbsoluteY(false), 56);
    EXPECT_EQ(root.getAbsoluteX(false), 0);
    EXPECT_EQ(box->getParentPanel(), inner);
}

// --- drawing ------------------------------------------------------------------------------

TEST(ComponentTree, UpdateRedrawsOnlyWhatIsOutOfDate)
{
    TestPanel root(0, 0, 100, 100);
    Box* a = root.add<Box>(0, 0, 10, 10, kRedCColor);
    Box* b = root.add<Box>(50, 50, 10, 10, kBlueCColor);
    COffscreenContext c(nullptr, 100, 100);
    // update() reports the area it repainted through this rectangle. It is reset before each pass,
    // so that each result stands alone.
    CRect dirty = CRect::none();
    root.update(&c, 0, 0, dirty);
    // The first pass covers the whole panel, background included, not just the two boxes.
    EXPECT_EQ(dirty, CRect(0, 0, 100, 100));
    EXPECT_EQ(a->draws, 1);
    EXPECT_EQ(b->draws, 1);

    dirty = CRect::none();
    root.update(&c, 0, 0, dirty);
    EXPECT_EQ(dirty, CRect::none());
    EXPECT_EQ(a->draws + b->draws, 2);

    b->invalidate();
    // Invalidating a child also marks its parents; without that, an update from the root would not
    // know to go down to it.
    EXPECT_FALSE(root.isUpToDate());
    dirty = CRect::none();
    root.update(&c, 0, 0, dirty);
    // Only b's own box is reported, and a is not drawn again.
    EXPECT_EQ(dirty, CRect(50, 50, 60, 60));
    EXPECT_EQ(a->draws, 1);
    EXPECT_EQ(b->draws, 2);
    EXPECT_TRUE(root.isUpToDate());
}

TEST(ComponentTree, ASiblingOverARepaintedOneIsDrawnAgain)
{
    TestPanel root(0, 0, 100, 100);
    Box* below = root.add<Box>(0, 0, 30, 30, kRedCColor);
    Box* above = root.add<Box>(30, 10, 20, 20, kBlueCColor); // only touches below's box
    Box* apart = root.add<Box>(70, 70, 10, 10);
    COffscreenContext c(nullptr, 100, 100);
    CRect dirty = CRect::none();
    root.update(&c, 0, 0, dirty);
    below->invalidate();
    dirty = CRect::none();
    root.update(&c, 0, 0, dirty);
    EXPECT_EQ(below->draws, 2);
    EXPECT_EQ(above->draws, 2); // touching counts as overlapping
    EXPECT_EQ(apart->draws, 1);
    // The union of both repainted boxes: (0, 0, 30, 30) with (30, 10, 50, 30) gives (0, 0, 50,
    // 30).
    EXPECT_EQ(dirty, CRect(0, 0, 50, 30));
    EXPECT_EQ(c.getPoint({35, 15}), kBlueCColor);
}

TEST(ComponentTree, ChildrenAreClippedToTheirBoxes)
{
    TestPanel root(0, 0, 60, 60);
    Box* wide = root.add<Box>(10, 10, 10, 10, kRedCColor);
    wide->setBounds(10, 10, 10, 10);
    // A child that draws outside its box: the panel's clip keeps it inside.
    struct Spill : Box
    {
        using Box::Box;
        void draw(CDrawContext* c, int32_t x, int32_t y) override
        {
            c->setFillColor(kBlueCColor);
            // Asks for much more than its 10 x 10 box, from 5 pixels before it to 30 after its
            // corner.
            c->fillRect(CRect(x - 5, y - 5, x + 30, y + 30));
        }
    };
    root.add<Spill>(30, 30, 10, 10);
    COffscreenContext c(nullptr, 60, 60, kBlackCColor);
    root.draw(&c, 0, 0);
    // The box covers pixels 30 to 39 on each axis, so 39 is the last blue one, while 29 and 40
    // stay black.
    EXPECT_EQ(c.getPoint({30, 30}), kBlueCColor);
    EXPECT_EQ(c.getPoint({39, 39}), kBlueCColor);
    EXPECT_EQ(c.getPoint({29, 29}), kBlackCColor);
    EXPECT_EQ(c.getPoint({40, 35}), kBlackCColor);
    EXPECT_EQ(c.getPoint({15, 15}), kRedCColor);
}

TEST(ComponentTree, RemovedChildsAreaIsRepaintedFromWhatLiesUnder)
{
    TestPanel root(0, 0, 100, 100);
    Box* back = root.add<Box>(0, 0, 100, 100, kBlueCColor);
    Box* gone = root.add<Box>(20, 20, 10, 10, kRedCColor);
    COffscreenContext c(nullptr, 100, 100);
    CRect dirty = CRect::none();
    root.update(&c, 0, 0, dirty);
    ASSERT_EQ(c.getPoint({25, 25}), kRedCColor);

    // removeChild() hands the component to the caller without freeing it, which is why gone can
    // still be read below.
    const std::unique_ptr<AComponent> taken = root.removeChild(gone);
    ASSERT_EQ(taken.get(), gone);
    EXPECT_EQ(gone->getParent(), nullptr);
    EXPECT_FALSE(root.isUpToDate()); // the frame's idle must schedule the repaint
    dirty = CRect::none();
    root.update(&c, 0, 0, dirty);
    EXPECT_EQ(c.getPoint({25, 25}), kBlueCColor);
    // The box beneath is drawn a second time, since its pixels are needed to cover the gap.
    EXPECT_EQ(back->draws, 2);
    EXPECT_TRUE(root.isUpToDate());
}

TEST(ComponentTree, NestedPanelAskItsParentForTheBackground)
{
    struct Skinned : TestPanel
    {
        using TestPanel::TestPanel;
        void drawBackground(CDrawContext* c, const CRect& area, CPoint offset, int32_t) override
        {
            areas.push_back(area);
            offsets.push_back(offset);
            c->setFillColor(kGreenCColor);
            // fillRect() also fills its right and bottom edge, so one is taken off: pixel (69, 59)
            // turns green and (70, 60) stays black.
            c->fillRect(CRect(area.left, area.top, area.right - 1, area.bottom - 1));
        }
        std::vector<CRect> areas;
        std::vector<CPoint> offsets;
    };
    Skinned root(0, 0, 100, 100);
    TestPanel* inner = root.add<TestPanel>(40, 30, 30, 30);
    inner->add<Box>(0, 0, 5, 5);
    COffscreenContext c(nullptr, 100, 100, kBlackCColor);
    // Only the inner panel is drawn; the root joins in just to supply the background, asked for
    // once in its own coordinates.
    inner->draw(&c, 40, 30);
    ASSERT_EQ(root.areas.size(), 1u);
    EXPECT_EQ(root.areas[0], CRect(40, 30, 70, 60));
    EXPECT_EQ(root.offsets[0], CPoint(40, 30));
    EXPECT_EQ(c.getPoint({69, 59}), kGreenCColor);
    EXPECT_EQ(c.getPoint({70, 60}), kBlackCColor);
}

// --- windows --------------------------------------------------------------------------------

using RootWithFrame = FrameHost;

TEST_F(RootWithFrame, WindowsAreClampedIntoTheVisibleRect)
{
    CRect v;
    frame->getVisibleRect(v);
    EXPECT_EQ(v, CRect(0, 27, 920, 527));
    // Starts at 870 and would end at 970, past the visible edge at 920, so it is moved left to
    // 820. Its y already fits and stays.
    TestWindow w(v.right - 50, 100, 100, 20, true);
    EXPECT_TRUE(root->openWindow(&w));
    EXPECT_EQ(w.getX(), v.right - 100);
    EXPECT_EQ(w.getY(), 100);
    EXPECT_EQ(w.opens, 1);

    TestWindow tall(10, 100, 50, 800, true);
    EXPECT_TRUE(root->openWindow(&tall));
    // 800 pixels cannot fit into the visible 500, so the top edge wins and the lower part is cut
    // off.
    EXPECT_EQ(tall.getY(), v.top);
    TestWindow low(10, 500, 50, 20, true);
    EXPECT_TRUE(root->openWindow(&low));
    // The window would end at 520, inside the visible 527, yet it moves up: 30 pixels are kept
    // free at the bottom, giving y = 527 - 30 - 20 = 477.
    EXPECT_EQ(low.getY(), v.bottom - 30 - 20);
}

TEST_F(RootWithFrame, APanelInsideGivesWindowPositionsInItsOwnCoordinates)
{
    TestPanel* inner = root->add<TestPanel>(100, 200, 300, 300);
    TestWindow w(10, 20, 50, 20, true);
    EXPECT_TRUE(inner->openWindow(&w));
    // There is one open window for the whole tree; the inner panel passes the request up, and both
    // panels answer with the same window.
    EXPECT_EQ(root->getOpenWindow(), &w);
    EXPECT_EQ(inner->getOpenWindow(), &w);
    EXPECT_EQ(w.getX(), 110);
    EXPECT_EQ(w.getY(), 220);
    // A null argument closes whichever window is open.
    inner->closeWindow(nullptr);
    EXPECT_EQ(root->getOpenWindow(), nullptr);
}

TEST_F(RootWithFrame, TransientWindowsGiveWayToPersistentOnes)
{
    // The last argument tells the kinds apart: true is a transient window such as a tooltip, false
    // one that stays.
    TestWindow learn(100, 100, 280, 114, false);
    TestWindow tooltip(0, 100, 100, 20, true);
    EXPECT_TRUE(root->openWindow(&tooltip));
    EXPECT_TRUE(root->openWindow(&learn)); // closes the tooltip
    EXPECT_EQ(root->getOpenWindow(), &learn);
    // While a persistent window is open, a transient one is refused and the open one stays as it
    // is.
    EXPECT_FALSE(root->openWindow(&tooltip));
    EXPECT_EQ(root->getOpenWindow(), &learn);
    EXPECT_TRUE(root->openWindow(&learn));

    root->closeWindow(&tooltip); // not the open one: nothing
    EXPECT_EQ(root->getOpenWindow(), &learn);
    // Clears the flag, so that closing the window must be what sets it again.
    frame->setDirty(false);
    root->closeWindow(nullptr);
    EXPECT_EQ(root->getOpenWindow(), nullptr);
    EXPECT_TRUE(frame->isDirty());
    // Both closed windows' areas are repainted.
    EXPECT_EQ(root->getPendingArea(), rectUnion(tooltip.bounds(), learn.bounds()));
}

TEST_F(RootWithFrame, TheOpenWindowTakesEventsFirstAndAWheelElsewhereClosesIt)
{
    Box* under = root->add<Box>(0, 0, 920, 1093);
    TestWindow w(100, 100, 100, 50, false);
    Box* inside = w.add<Box>(0, 0, 100, 50);
    ASSERT_TRUE(root->openWindow(&w));
    EXPECT_TRUE(root->onMouseDown(110, 120, kLButton));
    // The window is at (100, 100), so the press arrives inside it as 10,20, and the box under it
    // hears nothing.
    EXPECT_EQ(inside->events, Events{"down 10,20"});
    EXPECT_TRUE(under->events.empty());
    EXPECT_TRUE(root->onKeyDown(VstKeyCode{})); // keys reach the window (its panes undo and redo)
    EXPECT_EQ(inside->events.back(), "key 0,0");

    root->onMouseDown(500, 500, kLButton); // a click outside does not close it
    EXPECT_EQ(root->getOpenWindow(), &w);
    root->onWheel(500, 500, 1.0f);
    EXPECT_EQ(root->getOpenWindow(), nullptr);
    // The wheel is not used up by closing the window: it goes on to the box below.
    EXPECT_EQ(under->events.back(), "wheel 500,500");
}

TEST_F(RootWithFrame, DeletingAnOpenWindowClosesIt)
{
    auto w = std::make_unique<TestWindow>(100, 100, 100, 50, true);
    ASSERT_TRUE(root->openWindow(w.get()));
    // The window's destructor takes it off the panel, so the root is not left with a pointer to
    // freed memory.
    w.reset();
    EXPECT_EQ(root->getOpenWindow(), nullptr);
    COffscreenContext c(nullptr, 920, 1093);
    CRect dirty = CRect::none();
    root->update(&c, 0, 0, dirty);
    root->drawWindow(&c, 0, 0, dirty); // nothing dangling to draw
}

TEST(ComponentTree, IdleStopsWhenAChildChangesTheChildren)
{
    TestPanel root(0, 0, 100, 100);
    Box* a = root.add<Box>(0, 0, 10, 10);
    Box* b = root.add<Box>(10, 0, 10, 10);
    Box* c = root.add<Box>(20, 0, 10, 10);
    // The pointer is set to null because the callback runs again on the second idle, when c has
    // already been freed.
    b->onIdle = [&] { root.deleteChild(c); c = nullptr; };
    root.idle();
    EXPECT_EQ(a->idles, 1);
    EXPECT_EQ(b->idles, 1);
    EXPECT_EQ(root.children().size(), 2u);
    root.idle();
    // The round that was cut short does no lasting harm: the next idle starts again from the first
    // child.
    EXPECT_EQ(a->idles, 2);
}

// --- ownership ----------------------------------------------------------------------------

// Each life of a counted widget, in the order they end.
struct Lives
{
    int made = 0;
    std::vector<int> freed;
};

// A box that counts its lives and runs onDown inside its own mouse-down handler, then goes on
// writing its members (Box records the event): freed too early, that write is a use after free.
class Counted : public Box
{
public:
    Counted(Lives& lives, int id, int32_t x, int32_t y) : Box(x, y, 10, 10), lives_(lives), id_(id) { ++lives.made; }
    ~Counted() override { lives_.freed.push_back(id_); }
    bool onMouseDown(int32_t x, int32_t y, CButtonState buttons) override
    {
        // Runs before Box records the event, so the record is written after the callback may have
        // removed this very object.
        if (onDown)
            onDown();
        return Box::onMouseDown(x, y, buttons);
    }
    std::function<void()> onDown;

private:
    // A reference, so the Lives object has to be declared before the tree that reports to it.
    Lives& lives_;
    int id_;
};

TEST(ComponentTree, AChildRemovedInItsOwnHandlerIsFreedAfterTheEvent)
{
    Lives lives;
    TestPanel root(0, 0, 100, 100);
    TestPanel* inner = root.add<TestPanel>(0, 0, 50, 50);
    Counted* self = inner->add<Counted>(lives, 1, 0, 0);
    Counted* sibling = inner->add<Counted>(lives, 2, 20, 0);
    root.add<Counted>(lives, 3, 60, 0);
    struct Case
    {
        const char* what;
        std::function<void()> remove;
        std::vector<int> freed; // by the end of the event
    };
    // The actions capture the pointers by reference, so they act on the children rebuilt for the
    // current case, not on those of the first.
    const Case cases[] = {
        {"itself", [&] { inner->deleteChild(self); }, {1}},
        {"its sibling", [&] { inner->deleteChild(sibling); }, {2}},
        {"its own panel, with both", [&] { root.deleteChild(inner); }, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh subtree for each case.
        lives.freed.clear();
        if (!root.isChild(inner))
            inner = root.add<TestPanel>(0, 0, 50, 50);
        if (!inner->isChild(self))
            self = inner->add<Counted>(lives, 1, 0, 0);
        if (!inner->isChild(sibling))
            sibling = inner->add<Counted>(lives, 2, 20, 0);
        bool aliveInside = false;
        // Set again for each case, because self may be a new object whose callback is still empty.
        self->onDown = [&] {
            c.remove();
            // True only if nothing has been freed at this point, while the handler of the removed
            // box is still running.
            aliveInside = lives.freed.empty();
        };
        EXPECT_TRUE(root.onMouseDown(5, 5, kLButton));
        EXPECT_TRUE(aliveInside);
        EXPECT_EQ(lives.freed, c.freed);
        // The root's focus is on the inner panel, so it is lost only in the last case, where two
        // boxes go along with that panel.
        EXPECT_EQ(root.getFocusedChild() == nullptr, c.freed.size() == 2);
    }
    // Outside an event a removal frees at once.
    lives.freed.clear();
    // The inner panel went in the last case, so the only child left is the box with id 3.
    root.deleteChild(root.children().back().get());
    EXPECT_EQ(lives.freed, std::vector<int>{3});
}

TEST_F(RootWithFrame, AWindowItsOwnerFreesFromItsOwnHandlerGoesAfterTheEvent)
{
    Lives lives;
    auto owned = std::make_unique<TestWindow>(100, 100, 100, 50, true);
    Counted* close = owned->add<Counted>(lives, 1, 0, 0);
    ASSERT_TRUE(root->openWindow(owned.get()));
    bool aliveInside = false;
    close->onDown = [&] {
        // retire() takes over the ownership and keeps the window until the event ends, so the
        // button inside it can finish its handler.
        TreeEvent::retire(std::move(owned)); // freeing an open window closes it first
        aliveInside = lives.freed.empty();
    };
    // Through the frame, as the host's click arrives.
    CPoint where(105, 105 + 27);
    frame->onMouseDown(where, kLButton);
    EXPECT_TRUE(aliveInside);
    EXPECT_EQ(lives.freed, std::vector<int>{1});
    EXPECT_EQ(root->getOpenWindow(), nullptr);
    frame->onMouseUp(where, kLButton); // the focus went with the window
}

TEST(ComponentTree, ATreeFreesEveryChildOnceWhenItGoes)
{
    Lives lives;
    {
        // A window over the tree is its opener's, not the tree's: this one outlives the tree.
        TestWindow window(0, 0, 10, 10, true);
        window.add<Counted>(lives, 40, 0, 0);
        {
            TestPanel root(0, 0, 100, 100);
            TestPanel* inner = root.add<TestPanel>(0, 0, 50, 50);
            TestPanel* deeper = inner->add<TestPanel>(0, 0, 20, 20);
            for (int i = 0; i < 3; ++i) {
                root.add<Counted>(lives, 10 + i, 60, 0);
                inner->add<Counted>(lives, 20 + i, 30, 0);
                deeper->add<Counted>(lives, 30 + i, 0, 0);
            }
            // Opened from the deepest panel, so the link between tree and window has to be undone
            // when the whole tree goes.
            ASSERT_TRUE(deeper->openWindow(&window));
        }
        // Depth first, each panel in insertion order, each child once.
        EXPECT_EQ(lives.freed, (std::vector<int>{30, 31, 32, 20, 21, 22, 10, 11, 12}));
        // The tree clears the window's link back to it; otherwise the window's own destructor
        // would reach a panel that is gone.
        EXPECT_EQ(window.shownBy(), nullptr);
    }
    EXPECT_EQ(lives.freed.back(), 40);
    // Nine boxes in three panels and the one in the window: 3 x 3 + 1 = 10, which matches the
    // number made.
    EXPECT_EQ(lives.freed.size(), 10u);
    EXPECT_EQ(lives.made, 10);
}

TEST(ComponentTree, AChildTakenOutMovesToAnotherPanel)
{
    Lives lives;
    TestPanel to(0, 0, 100, 100);
    {
        TestPanel from(0, 0, 100, 100);
        Counted* moved = from.add<Counted>(lives, 1, 10, 10);
        // The press gives the child the focus, so that its removal has a focus to clear.
        from.onMouseDown(15, 15, kLButton);
        ASSERT_EQ(from.getFocusedChild(), moved);
        std::unique_ptr<AComponent> taken = from.removeChild(moved);
        EXPECT_EQ(from.getFocusedChild(), nullptr); // no observer is left behind
        // A component that is no longer a child is not found, and the answer is null.
        EXPECT_EQ(from.removeChild(moved), nullptr);
        EXPECT_EQ(to.addChild(std::move(taken)), moved);
        EXPECT_EQ(moved->getParentPanel(), &to);
        moved->setPosition(50, 50);
        to.onMouseDown(55, 55, kLButton);
        // Events now come through the new panel: 55 - 50 = 5 on each axis.
        EXPECT_EQ(moved->events.back(), "down 5,5");
    }
    EXPECT_TRUE(lives.freed.empty()); // the old panel has gone without it
    EXPECT_EQ(to.children().size(), 1u);
}

TEST(Utilities, HslToRgb)
{
    EXPECT_EQ(hslToRgb(0.0f, 1.0f, 0.5f), (CColor{255, 0, 0, 0}));
    EXPECT_EQ(hslToRgb(1.0f / 3.0f, 1.0f, 0.5f), (CColor{0, 255, 0, 0}));
    // Without saturation the hue has no effect, and 0.5 x 255 = 127.5 is cut to 127, not rounded.
    // The alpha is 0 in all three results.
    EXPECT_EQ(hslToRgb(0.5f, 0.0f, 0.5f), (CColor{127, 127, 127, 0}));
}

TEST(Utilities, RectUnionAndApart)
{
    // none() is the neutral element, so a dirty area can start from it and grow by union.
    EXPECT_EQ(rectUnion(CRect::none(), CRect(1, 2, 3, 4)), CRect(1, 2, 3, 4));
    EXPECT_EQ(rectUnion(CRect(0, 0, 2, 2), CRect(5, 5, 6, 6)), CRect(0, 0, 6, 6));
    // A shared edge at x = 10 does not count as apart, the same rule that redraws a sibling which
    // merely touches; a gap of one pixel does.
    EXPECT_FALSE(rectsApart(CRect(0, 0, 10, 10), CRect(10, 0, 20, 10)));
    EXPECT_TRUE(rectsApart(CRect(0, 0, 10, 10), CRect(11, 0, 20, 10)));
}

} // namespace
} // namespace morvox

namespace morvox {
namespace {

TEST(ComponentTree, HitZonesReportTheirIdAndDrawNothing)
{
    struct Zones : AHitZoneListener
    {
        void hitZoneClicked(int32_t zoneId) override { clicked.push_back(zoneId); }
        std::vector<int32_t> clicked;
    } zones;
    TestPanel root(0, 0, 100, 100);
    root.add<AHitZone>(7, &zones)->setBounds(10, 10, 20, 20);
    // A zone without a listener still takes the click, so it can shield what lies beneath it; it
    // just tells no one.
    root.add<AHitZone>(8, nullptr)->setBounds(50, 50, 10, 10);
    EXPECT_TRUE(root.onMouseDown(15, 15, kLButton));
    EXPECT_TRUE(root.onMouseDown(55, 55, kLButton));
    EXPECT_EQ(zones.clicked, std::vector<int32_t>{7});
    COffscreenContext c(nullptr, 100, 100, kBlueCColor);
    root.draw(&c, 0, 0);
    EXPECT_EQ(c.getPoint({15, 15}), kBlueCColor);
}

} // namespace
} // namespace morvox
