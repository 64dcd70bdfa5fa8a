// Rope physics, bookkeeping, dirty areas, colours and drawing.
#include "CableRopes.h"
#include "Drawing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace morvox {
namespace {

// Compares positions only, not velocities; the streamed index tells which node differed.
void expectSameNodes(const CableRope& a, const CableRope& b)
{
    for (int32_t i = 0; i < CableRope::kNodes; ++i) {
        EXPECT_DOUBLE_EQ(a.node(i).x, b.node(i).x) << i;
        EXPECT_DOUBLE_EQ(a.node(i).y, b.node(i).y) << i;
    }
}

// With the default physics the middle should come to rest about 19 pixels below the ends, so the
// 110 limit leaves ample room.
TEST(CableRope, SagsUnderGravityAndSettlesWithItsEndsFixed)
{
    CableSetView set;
    CableRope* rope = set.findOrAddCable(100, 100, 300, 100, nullptr);
    for (int32_t i = 0; i < CableRope::kNodes; ++i) {
        EXPECT_DOUBLE_EQ(rope->node(i).y, 100.0);
        EXPECT_NEAR(rope->node(i).z, 50.0 * std::sqrt(1 - std::pow((19.5 - i) / 19.5, 2)), 1e-12);
    }
    EXPECT_DOUBLE_EQ(rope->endDistance(), 200.0);
    double previousMiddle = 0;
    // The first call counts from clock 0 and runs 100 sub-steps; the later ones, 33 ms apart, run
    // 3 each.
    for (int64_t t = 1000; t <= 60000; t += 33) {
        rope->step(t);
        // Overwritten on each late pass, so it ends up holding the height from the last pass of
        // the loop, just before the extra step below.
        if (t > 50000)
            previousMiddle = rope->node(20).y;
    }
    rope->step(60033);
    EXPECT_GT(rope->node(20).y, 110.0); // sagged
    EXPECT_NEAR(rope->node(20).y, previousMiddle, 0.01); // settled
    EXPECT_EQ(rope->node(0).x, 100);
    EXPECT_EQ(rope->node(0).y, 100);
    EXPECT_EQ(rope->node(39).x, 300);
    EXPECT_EQ(rope->node(39).y, 100);
}

TEST(CableRope, SubStepsFollowTheElapsedTime)
{
    // A step of n sub-steps leaves the rope where n one-sub-step steps (10 ms each) leave it.
    struct Case { int64_t gap; int32_t subSteps; };
    // The cases cover truncation (33 ms gives 3), the upper limit (5000 and 20000 ms both give
    // 100) and the lower limit (0 and 9 ms both give 1).
    for (const Case c : {Case{33, 3}, Case{5000, 100}, Case{20000, 100}, Case{0, 1}, Case{9, 1}}) {
        CableSetView set1, set2;
        CableRope* one = set1.findOrAddCable(0, 0, 200, 50, nullptr);
        CableRope* many = set2.findOrAddCable(0, 0, 200, 50, nullptr);
        one->step(1000); // both from clock 0: 100 sub-steps
        many->step(1000);
        one->step(1000 + c.gap);
        // The clock advances exactly 10 ms on each call, so each one runs a single sub-step.
        for (int32_t s = 0; s < c.subSteps; ++s)
            many->step(1010 + 10 * s);
        expectSameNodes(*one, *many);
    }
}

TEST(CableRope, PointerPushesNodesAwayUnlessDragging)
{
    // The pointer position belongs to the set's shared physics, so the free, dragged and reference
    // ropes each need a set of their own.
    CableSetView set, other;
    CableRope* free = set.findOrAddCable(100, 100, 300, 100, nullptr);
    CableRope* dragged = other.findOrAddCable(100, 100, 300, 100, nullptr);
    dragged->setDragging(true);
    set.setMousePosition(200, 110); // just below the middle
    other.setMousePosition(200, 110);
    free->step(1010);
    dragged->step(1010);
    CableSetView alone;
    // This set keeps the default pointer at (-40, -40), further than the push radius of 50 from
    // any part of the rope, so only springs, damping and gravity act.
    CableRope* reference = alone.findOrAddCable(100, 100, 300, 100, nullptr);
    reference->step(1010);
    // y grows downward, so a smaller value means the pointer below has pushed the rope up.
    EXPECT_LT(free->node(20).y, reference->node(20).y);
    expectSameNodes(*dragged, *reference);
}

TEST(CableRope, EndsMoveAndShakeBendsTheMiddle)
{
    CableSetView set;
    CableRope* rope = set.findOrAddCable(0, 0, 390, 0, nullptr);
    rope->setEnd(429, 78); // dx 39, dy 78
    // Nodes start 10 pixels apart, which puts node 13 at 130; its share of the shift is 13 * 39 /
    // 39 = 13 in x and 13 * 78 / 39 = 26 in y.
    EXPECT_DOUBLE_EQ(rope->node(13).x, 130 + 13);
    EXPECT_DOUBLE_EQ(rope->node(13).y, 26);
    EXPECT_DOUBLE_EQ(rope->node(39).x, 429);
    rope->setStart(10, 0);
    // Node 1 stood at 10 and gained 1 from setEnd; setStart adds nothing to it.
    EXPECT_DOUBLE_EQ(rope->node(1).x, 11); // inner nodes stay
    EXPECT_NEAR(rope->endDistance(), std::hypot(419.0, 78.0), 1e-9);
    const double before = rope->node(20).x;
    rope->shake(4, 0);
    // Node 20 is the point where the shake factor is exactly 1, so it takes the whole shift.
    EXPECT_DOUBLE_EQ(rope->node(20).x, before + 4.0);
    EXPECT_DOUBLE_EQ(rope->node(0).x, 10);
}

TEST(CableSetView, MatchesEitherWayRoundAndRemovesUnmarkedInOrder)
{
    CableSetView set;
    CableRope* a = set.findOrAddCable(10, 10, 100, 10, nullptr);
    // The same ends in swapped order must return the existing rope, not add a second one.
    EXPECT_EQ(set.findOrAddCable(100, 10, 10, 10, nullptr), a);
    std::vector<CableRope*> ropes{a};
    for (int32_t i = 1; i < 5; ++i)
        ropes.push_back(set.findOrAddCable(10, 20 * i, 100, 20 * i, nullptr));
    ASSERT_EQ(set.ropeCount(), 5);
    set.clearMarks();
    // The first rope lies at y = 10 and the others at 20 * i, hence the extra 10 for index 0.
    // Ropes 2 and 3 are not asked for again and so stay unmarked.
    for (int32_t i : {0, 1, 4})
        set.findOrAddCable(10, 20 * i + (i == 0 ? 10 : 0), 100, 20 * i + (i == 0 ? 10 : 0), nullptr);
    set.removeDeadCables();
    ASSERT_EQ(set.ropeCount(), 3);
    // The survivors keep their relative order, which is also their drawing order.
    EXPECT_EQ(set.rope(0), ropes[0]);
    EXPECT_EQ(set.rope(1), ropes[1]);
    EXPECT_EQ(set.rope(2), ropes[4]);
    EXPECT_TRUE(set.isChanged());
}

TEST(CableSetView, StopsAtItsCapacity)
{
    CableSetView set;
    for (int32_t i = 0; i < CableSetView::kMaxRopes; ++i)
        ASSERT_NE(set.findOrAddCable(0, i, 10, i, nullptr), nullptr);
    // The ropes fill y = 0 to 499, so y = -5 cannot match one and needs a new slot.
    EXPECT_EQ(set.findOrAddCable(0, -5, 10, -5, nullptr), nullptr);
    EXPECT_NE(set.findOrAddCable(0, 3, 10, 3, nullptr), nullptr); // existing ropes still match
}

TEST(CableSetView, DirtyAreaCoversMovedRopesAndNewOnes)
{
    COffscreenContext ctx(nullptr, 600, 400);
    CableSetView set;
    CableRope* rope = set.findOrAddCable(2, 100, 300, 100, nullptr);
    rope->setColourKind(3);
    // A rope added by a rebuild alone repaints the whole area once, so it appears.
    EXPECT_EQ(set.getDirtyRect(), CableSetView::kFullArea);
    EXPECT_TRUE(set.isAnimating());
    // Drawing clears the changed flags and brings the points level with the nodes, which is why
    // the set then reports nothing to do.
    set.drawCables(&ctx, 500, 300, 0.001, CRect(0, 0, 600, 400));
    EXPECT_FALSE(set.isAnimating());
    EXPECT_EQ(set.getDirtyRect(), CRect::none());
    // Counted from clock 0 this runs 100 sub-steps, enough for the sag to shift some nodes by a
    // pixel or more.
    rope->step(1000);
    // The box of the last drawn points, 5 pixels wider; a rope starting at x = 2 still counts.
    EXPECT_EQ(set.getDirtyRect(), CRect(-3, 95, 305, 105));
    // Selecting marks the whole set as changed, which takes precedence over the single rope's box.
    set.selectCable(rope);
    EXPECT_EQ(set.getDirtyRect(), CableSetView::kFullArea);
}

TEST(CableSetView, HitTestSkipsTheSegmentsNextToTheJacks)
{
    COffscreenContext ctx(nullptr, 600, 400);
    CableSetView set;
    CableRope* rope = set.findOrAddCable(0, 100, 390, 100, nullptr);
    // A kind from 1 to 5 is needed: with kind 0 the filter would hide the rope from both
    // drawCables and cableAt.
    rope->setColourKind(1);
    set.drawCables(&ctx, 0, 0, 0, CRect(0, 0, 600, 400));
    struct Case { int32_t x, y; bool hit; };
    // Nodes lie 10 pixels apart. The first tested segment starts at x = 10 and reaches back to 6,
    // so 4 misses; the last one ends at 380 and reaches 384, so 386 misses. Across the rope, 3
    // pixels hit and 4 do not.
    for (const Case c : {Case{195, 100, true}, Case{195, 103, true}, Case{195, 104, false}, Case{4, 100, false},
                         Case{386, 100, false}, Case{20, 100, true}}) {
        EXPECT_EQ(rope->hitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
        EXPECT_EQ(set.cableAt(c.x, c.y), c.hit ? rope : nullptr);
    }
    // Bit 0 stands for kind 1, the kind given to this rope above.
    set.filter().hiddenKinds = 1;
    EXPECT_EQ(set.cableAt(195, 100), nullptr);
}

TEST(CableSetView, FilterHidesByKindAndSolo)
{
    CableSetView set;
    CableRope* plain = set.findOrAddCable(0, 0, 10, 0, nullptr);
    CableRope* red = set.findOrAddCable(0, 5, 10, 5, nullptr);
    red->setColourKind(1);
    CableFilter& f = set.filter();
    EXPECT_TRUE(f.hides(*plain)); // kind 0 before its colour is set
    EXPECT_FALSE(f.hides(*red));
    f.showAll = true;
    EXPECT_FALSE(f.hides(*plain));
    // showAll is still on here, so the checks below show that solo outranks it.
    f.soloOn = true;
    set.selectCable(red);
    EXPECT_TRUE(f.hides(*plain));
    EXPECT_FALSE(f.hides(*red));
    EXPECT_TRUE(red->isSelected());
    EXPECT_FALSE(plain->isSelected());
}

TEST(CableRenderer, RampAndHighlightColours)
{
    CableRenderer r;
    r.setColour(cableColour(1)); // (180, 32, 0)
    struct Case { int32_t index; CColor colour; };
    // Index 0 gives grey 40 whatever the colour, and 255 gives the colour itself. At 64 the red
    // channel loses 104 of its 180, while blue rises from 0 to 29.
    for (const Case c : {Case{0, {40, 40, 40, 255}}, Case{255, {180, 32, 0, 255}}, Case{64, {76, 37, 29, 255}},
                         Case{192, {146, 33, 9, 255}}})
        EXPECT_EQ(r.rampAt(c.index), c.colour) << c.index;
    // Each channel moves about halfway to 255: 180 gains 37, 32 gains 111 and 0 gains 128.
    EXPECT_EQ(r.highlight(), (CColor{217, 143, 128, 255}));
    EXPECT_EQ(cableColour(5), (CColor{180, 180, 180, 255}));
    EXPECT_EQ(cableColour(0), (CColor{255, 255, 255, 255}));
}

TEST(CableRope, IsAboveComparesHeightsWhereSegmentsCrossElseLength)
{
    COffscreenContext ctx(nullptr, 600, 600);
    CableSetView set;
    // The ropes cross at (20, 200): in the first chord of this one, whose end heights add up to
    // 40, and in the third chord of the other, where they add up to 97.
    CableRope* across = set.findOrAddCable(0, 200, 390, 200, nullptr); // crosses b near its end
    CableRope* down = set.findOrAddCable(20, 0, 20, 390, nullptr);
    CableRope* apart = set.findOrAddCable(400, 500, 420, 500, nullptr);
    for (CableRope* r : {across, down, apart})
        r->setColourKind(2);
    // isAbove reads the drawn points, so the ropes have to be painted before they can be compared.
    set.drawCables(&ctx, 0, 0, 0, CRect(0, 0, 600, 600));
    // across's first segment (low) meets down's middle segment (high): down is above.
    EXPECT_FALSE(CableRope::isAbove(*across, *down));
    EXPECT_TRUE(CableRope::isAbove(*down, *across));
    // No overlap: the longer rope is above.
    EXPECT_TRUE(CableRope::isAbove(*across, *apart));
    // The ends are 20 pixels apart here against 390 for the other rope.
    EXPECT_FALSE(CableRope::isAbove(*apart, *across));
}

TEST(CableSetView, DrawOrderStepsOncePerHalfSecond)
{
    COffscreenContext ctx(nullptr, 600, 600);
    CableSetView set;
    // Added first, so it starts at the bottom although it belongs on top at the crossing.
    CableRope* down = set.findOrAddCable(20, 0, 20, 390, nullptr);
    CableRope* across = set.findOrAddCable(0, 200, 390, 200, nullptr);
    for (CableRope* r : {across, down})
        r->setColourKind(2);
    set.drawCables(&ctx, 0, 0, 0, CRect(0, 0, 600, 600));
    // Called directly, which bypasses the time limit that step applies.
    set.sortStep(); // cursor 1: down (at 0) is above across (at 1): they swap
    EXPECT_EQ(set.rope(0), across);
    EXPECT_EQ(set.rope(1), down);
}

// The rope is painted along its nodes in its colour, over what was there, and nowhere else.
TEST(CableSetView, DrawsEachRopeStateWhereItLies)
{
    struct Case { const char* name; int32_t kind; bool selected; bool showAll; bool drawn; };
    for (const Case c : {Case{"coloured", 3, false, false, true}, Case{"selected", 3, true, false, true},
                         Case{"kind 0 hidden", 0, false, false, false}, Case{"kind 0 shown white", 0, false, true, true}}) {
        SCOPED_TRACE(c.name);
        COffscreenContext ctx(nullptr, 400, 200, kBlackCColor);
        CableSetView set;
        CableRope* rope = set.findOrAddCable(50, 100, 350, 100, nullptr);
        rope->setColourKind(c.kind);
        set.filter().showAll = c.showAll;
        // This sets the solo rope as well, but soloOn stays false, so only the highlight shows.
        if (c.selected)
            set.selectCable(rope);
        set.drawCables(&ctx, 500, 300, 0.001, CRect(0, 0, 400, 200));
        // x = 200 is the middle of the rope and falls in segment 19, whose shade index is 255;
        // that is why the unselected cases are compared with the end of the ramp.
        const CColor centre = ctx.getPoint(CPoint(200, 100));
        // One point 40 pixels above the rope and one 30 pixels before its start must keep the
        // background.
        EXPECT_EQ(ctx.getPoint(CPoint(200, 60)), kBlackCColor);
        EXPECT_EQ(ctx.getPoint(CPoint(20, 100)), kBlackCColor);
        if (!c.drawn) {
            EXPECT_EQ(centre, kBlackCColor);
            continue;
        }
        const CColor expected = c.selected ? rope->renderer().highlight() : rope->renderer().rampAt(255);
        // The tolerance of 2 allows for small blending differences at the core.
        EXPECT_NEAR(centre.red, expected.red, 2);
        EXPECT_NEAR(centre.green, expected.green, 2);
        EXPECT_NEAR(centre.blue, expected.blue, 2);
        // Darker outer layers beside the core.
        const CColor edge = ctx.getPoint(CPoint(200, 102));
        EXPECT_NE(edge, kBlackCColor);
        // The sum of the three channels serves as a simple measure of brightness.
        EXPECT_LE(int32_t(edge.red) + edge.green + edge.blue, int32_t(centre.red) + centre.green + centre.blue);
    }
}

TEST(CableSetView, DrawsOnlyInsideTheClip)
{
    COffscreenContext ctx(nullptr, 400, 200, kBlackCColor);
    CableSetView set;
    CableRope* rope = set.findOrAddCable(50, 100, 350, 100, nullptr);
    rope->setColourKind(5);
    // The clip ends at x = 200 while the rope runs from 50 to 350. A first draw skips the segment
    // test, so it is the area handed to paint that must keep x = 250 black.
    set.drawCables(&ctx, 0, 0, 0, CRect(0, 0, 200, 200));
    EXPECT_NE(ctx.getPoint(CPoint(150, 100)), kBlackCColor);
    EXPECT_EQ(ctx.getPoint(CPoint(250, 100)), kBlackCColor);
}

} // namespace
} // namespace morvox
