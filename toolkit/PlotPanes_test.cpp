// The plot pane's mapping, bars and gestures; the curve pane's tools, undo, redo and commits.
#include "ACurvePane.h"
#include "WidgetFixture.h"

#include <cmath>

namespace morvox {
namespace {

// A pane that records what reaches it.
class RecordingPane : public ScrollablePane
{
public:
    // The default bars of 20 pixels turn a 220 x 120 pane into a 200 x 100 plot, the size the
    // pixel numbers below rely on. The colours differ from each other so that a drawn pixel tells
    // which part painted it.
    RecordingPane(int32_t w, int32_t h, float x0, float x1, float y0, float y1, int32_t bottom = 20, int32_t right = 20)
        : ScrollablePane(nullptr, w, h, x0, x1, y0, y1, bottom, right, CColor{10, 10, 10, 255}, CColor{50, 50, 50, 255},
                         CColor{150, 150, 150, 255}, CColor{1, 1, 1, 255}, CColor{200, 200, 200, 255}, CColor{0, 0, 0, 255})
    {
    }
    // A vertical red line at world x 0.5 over the height 0 to 1.
    void drawContent(float, float, float, float, int32_t, int32_t) override
    {
        setFrameColour(CColor{255, 0, 0, 255});
        line(0.5f, 0.0f, 0.5f, 1.0f);
    }
    bool onPlotMouseDown(float x, float y, CButtonState) override { return log("down", x, y); }
    bool onPlotMouseUp(float x, float y, CButtonState) override { return log("up", x, y); }
    bool onPlotMouseMoved(float x, float y, CButtonState) override { return log("move", x, y); }
    bool onPlotMouseDragged(float x, float y, CButtonState) override { return log("drag", x, y); }

    struct Event { std::string what; float x, y; };
    std::vector<Event> events;
    void giveToolMenu(COptionMenu* menu) { toolMenu_ = menu; }

private:
    // Records the world position that the pane hands on and answers true, so the event counts as
    // handled.
    bool log(const char* what, float x, float y)
    {
        events.push_back({what, x, y});
        return true;
    }
};

TEST(ScrollablePane, PixelsAndWorldRoundTrip)
{
    RecordingPane pane(220, 120, -1, 3, -2, 2);
    ASSERT_EQ(pane.plotWidth(), 200);
    ASSERT_EQ(pane.plotHeight(), 100);
    // Covers the closest zoom, a middle one and the full range, each scrolled to both ends and
    // between. Pixels are whole numbers, so a round trip may be off by one.
    for (float zoom : {0.0f, 0.5f, 1.0f})
        for (float scroll : {0.0f, 0.3f, 1.0f}) {
            pane.setXZoom(zoom);
            pane.setYZoom(zoom);
            pane.setXScroll(scroll);
            pane.setYScroll(scroll);
            for (int32_t px : {0, 37, 199}) {
                EXPECT_NEAR(pane.pixelX(pane.worldX(float(px))), px, 1) << zoom << " " << scroll;
                // px / 2 keeps y inside the plot, which is half as high as it is wide: 199 / 2 =
                // 99.
                EXPECT_NEAR(pane.pixelY(pane.worldY(float(px / 2))), px / 2, 1);
            }
        }
    // At zoom 1 the whole range fills the plot. World y grows upward while pixels grow downward,
    // so pixel 0 is the top of the range, 2, and pixel 100 its bottom, -2.
    pane.setXZoom(1);
    pane.setYZoom(1);
    EXPECT_FLOAT_EQ(pane.worldX(0), -1);
    EXPECT_FLOAT_EQ(pane.worldX(200), 3);
    EXPECT_FLOAT_EQ(pane.worldY(0), 2);
    EXPECT_FLOAT_EQ(pane.worldY(100), -2);
}

TEST(ScrollablePane, ZoomShowsAtLeastOneWorldUnit)
{
    RecordingPane wide(220, 120, -1, 1, 0, 1);
    EXPECT_FLOAT_EQ(wide.visibleX(), 0.5f); // zoom 0: one unit of two
    // With a span of 1 or less zoom changes nothing: the whole range stays in view.
    for (float zoom : {0.0f, 1.0f}) {
        wide.setYZoom(zoom);
        EXPECT_FLOAT_EQ(wide.visibleY(), 1.0f);
    }
    // One unit of a span of 0.5 would be twice the range, so the visible part is held at 1 and
    // pixel 200 still meets the range's end, 0.5.
    RecordingPane narrow(220, 120, 0, 0.5f, 0, 0.25f);
    EXPECT_FLOAT_EQ(narrow.visibleX(), 1.0f);
    EXPECT_FLOAT_EQ(narrow.worldX(200), 0.5f);
}

TEST(ScrollablePane, PressRegions)
{
    RecordingPane pane(220, 120, 0, 10, 0, 10); // plot 200 x 100, bars 20
    struct Case { int32_t x, y; const char* what; };
    for (const Case c : {Case{215, 110, "x zoom"}, Case{170, 110, "x zoom"}, Case{210, 90, "y zoom"}, Case{5, 110, "x thumb"},
                         Case{100, 110, "x track"}, Case{210, 5, "y track"}, Case{100, 50, "plot"}, Case{100, 130, "none"}}) {
        SCOPED_TRACE(c.what);
        // A new pane for each case, so that the zoom or scroll set by one press cannot show up in
        // the next.
        RecordingPane p(220, 120, 0, 10, 0, 10);
        p.onMouseDown(c.x, c.y, kLButton);
        const std::string what = c.what;
        // Compares two truths: a press reaches the plot handler exactly once in the plot case and
        // not at all in the others, including the press at y 130, below the pane.
        EXPECT_EQ(p.events.size() == 1 && p.events[0].what == "down", what == "plot");
        // The last 40 pixels of the bottom track, 160 to 200, set the x zoom: 170 gives 10 / 40 =
        // 0.25, and a press past 200, in the corner, is held at 1. The last 20 pixels of the right
        // track, 80 to 100, do the same for y: 90 gives 0.5.
        if (what == "x zoom")
            EXPECT_FLOAT_EQ(p.getXZoom(), c.x > 200 ? 1.0f : (170.0f - 160.0f) / 40.0f);
        else if (what == "y zoom")
            EXPECT_FLOAT_EQ(p.getYZoom(), (90.0f - 80.0f) / 20.0f);
        else if (what == "x track")
            EXPECT_GT(p.getXScroll(), 0.0f);
        else
            EXPECT_FLOAT_EQ(p.getXZoom(), 0.0f);
        p.onMouseUp(c.x, c.y);
    }
    (void)pane;
}

TEST(ScrollablePane, PlotDragsAutoScrollAtACappedRate)
{
    RecordingPane pane(220, 120, 0, 10, 0, 10);
    pane.onMouseDown(100, 50, kLButton);
    pane.onMouseDragged(225, 50, kLButton); // 25 px right of the plot
    // Each drag event outside the plot scrolls by at most 3 pixels of the 200, however far out the
    // pointer is: 0.015 after one event and 0.03 after two, though the pointer did not move
    // between them.
    EXPECT_FLOAT_EQ(pane.getXScroll(), 3.0f / 200.0f);
    pane.onMouseDragged(225, 50, kLButton);
    EXPECT_FLOAT_EQ(pane.getXScroll(), 6.0f / 200.0f);
    ASSERT_EQ(pane.events.size(), 3u);
    // The position is held at the plot's edge and worked out after the scroll, since it matches
    // worldX at the new scroll value.
    EXPECT_FLOAT_EQ(pane.events[2].x, pane.worldX(199)); // the plot's last column
    pane.onMouseUp(300, -40);
    EXPECT_EQ(pane.events.back().what, "up");
    EXPECT_FLOAT_EQ(pane.events.back().x, pane.worldX(199));
    EXPECT_FLOAT_EQ(pane.events.back().y, pane.worldY(0));
}

TEST(ScrollablePane, ThumbDragsAndLinkedPanes)
{
    RecordingPane a(220, 120, 0, 10, 0, 10), b(220, 120, 0, 10, 0, 10), c(320, 120, 0, 10, 0, 10);
    // a knows c only through b, so c checks that a change travels along the whole chain.
    a.link(&b);
    b.link(&c);
    a.onMouseDown(215, 110, kLButton); // x zoom 1... then halve it by dragging
    // (180 - 160) / 40 = 0.5. c has a plot 300 pixels wide against 200 and keeps its own x zoom.
    a.onMouseDragged(180, 110, kLButton);
    a.onMouseUp(180, 110);
    EXPECT_FLOAT_EQ(a.getXZoom(), 0.5f);
    EXPECT_FLOAT_EQ(b.getXZoom(), 0.5f);
    EXPECT_FLOAT_EQ(c.getXZoom(), 0.0f); // another plot width: x not shared
    a.setYScroll(0.9f);
    a.onMouseDown(5, 110, kLButton);
    a.onMouseDragged(40, 110, kLButton);
    EXPECT_GT(a.getXScroll(), 0.0f);
    EXPECT_FLOAT_EQ(b.getXScroll(), a.getXScroll());
    EXPECT_FLOAT_EQ(c.getYScroll(), 0.9f); // same plot height: y shared
    a.onMouseUp(40, 110);
}

TEST(ScrollablePane, RangeResetsScrollAndKeepsZoom)
{
    RecordingPane pane(220, 120, 0, 10, 0, 10);
    pane.setXZoom(0.3f);
    pane.setXScroll(0.7f);
    pane.setYScroll(0.1f);
    // A new range puts x back to its start and y to the middle, 0.5, while the zoom stays as the
    // user set it.
    pane.setRange(0, 5, 0, 5);
    EXPECT_FLOAT_EQ(pane.getXScroll(), 0.0f);
    EXPECT_FLOAT_EQ(pane.getYScroll(), 0.5f);
    EXPECT_FLOAT_EQ(pane.getXZoom(), 0.3f);
    // A thumb as long as its track has no free travel, so the scroll would be a division by zero:
    // 10 / 0 is held at 1, and 0 / 0 answers 0 so that no NaN reaches the scroll.
    EXPECT_FLOAT_EQ(scrollFromThumb(10, 50, 50), 1.0f); // a thumb filling its track: infinite, held
    EXPECT_FLOAT_EQ(scrollFromThumb(0, 50, 50), 0.0f);  // undefined
}

TEST(ScrollablePane, DrawsPlotContentAndBars)
{
    RecordingPane pane(220, 120, 0, 1, 0, 1);
    COffscreenContext c(nullptr, 300, 200, kBlackCColor);
    // The pane is drawn at (10, 10), so each probe adds 10 to the pane's own pixels. With a span
    // of 1 the whole range is in view and the thumb fills its track, which puts thumb colour at x
    // 50.
    pane.draw(&c, 10, 10);
    EXPECT_EQ(c.getPoint(CPoint(10 + 5, 10 + 5)), (CColor{10, 10, 10, 255}));       // background
    EXPECT_EQ(c.getPoint(CPoint(10 + pane.pixelX(0.5f), 50)), (CColor{255, 0, 0, 255})); // content
    EXPECT_EQ(c.getPoint(CPoint(10 + 210, 10 + 110)), (CColor{0, 0, 0, 255}));       // corner
    EXPECT_EQ(c.getPoint(CPoint(10 + 50, 10 + 110)), (CColor{150, 150, 150, 255})); // thumb
}

// ---- curve pane

class CountingCurve : public ACurvePane, public ACurveToolListener
{
public:
    // 276 x 140 less the 20 pixel bars leaves a plot of 256 x 120. The member initializers below
    // run before this body, so a notice sent by setToolListener would already find valid fields.
    CountingCurve(int32_t points)
        : ACurvePane(nullptr, 276, 140, 20, 20, CColor{255, 255, 255, 255}, CColor{50, 50, 50, 255}, CColor{150, 150, 150, 255})
    {
        setPointCount(points);
        setRange(0, 1, 0, 1);
        setToolListener(this);
    }
    void commit() override { ++commits; }
    void toolChanged(int32_t index) override { tools.push_back(index); }
    void undoAvailable(bool on) override { undoOn = on; }
    void redoAvailable(bool on) override { redoOn = on; }

    // Feeds the plot handlers in world coordinates, without any rounding to pixels. The first
    // point is the press and the rest are drags, so the list must not be empty. The release comes
    // at (0, 0), far from most strokes, and must leave the curve as the last drag made it.
    void stroke(std::initializer_list<std::pair<float, float>> points)
    {
        auto it = points.begin();
        onPlotMouseDown(it->first, it->second, kLButton);
        for (++it; it != points.end(); ++it)
            onPlotMouseDragged(it->first, it->second, kLButton);
        onPlotMouseUp(0, 0, 0);
    }

    int32_t commits = 0;
    std::vector<int32_t> tools;
    // Both start true, so a false seen later must have come from a notice.
    bool undoOn = true, redoOn = true;
};

TEST(ACurvePane, SnapsToTheGridAndLooksUpSampleAndHold)
{
    CountingCurve pane(255);
    EXPECT_FLOAT_EQ(pane.getStep(), 1.0f / 255);
    // 0.5 x 255 = 127.5, and snap goes down to the cell's start, 127.
    EXPECT_FLOAT_EQ(pane.snap(0.5f), 127.0f / 255);
    // Grid x snap to themselves for every cell of the usual grid sizes.
    for (int32_t n : {255, 401, 128}) {
        CountingCurve p(n);
        for (int32_t i = 0; i <= n; ++i) {
            const float x = float(i) * p.getStep();
            // Compared for exact equality: i x step divided by step can land just under i, and
            // rounding that down would move a grid point into the cell before it.
            ASSERT_EQ(p.snap(x), x) << n << " " << i;
        }
    }
    pane.setPoint(0.2f, 0.4f);
    // A value holds from its point until the next one, so 0.1 still reads the starting point (0,
    // 0) and 0.3 reads 0.4. Left of the first point the first value applies, and an empty map
    // reads 0.
    EXPECT_FLOAT_EQ(pane.valueAt(0.1f), 0.0f);
    EXPECT_FLOAT_EQ(pane.valueAt(0.3f), 0.4f);
    ACurvePane::PointMap lone{{0.5f, 0.7f}};
    EXPECT_FLOAT_EQ(pane.valueIn(lone, 0.1f), 0.7f);
    EXPECT_FLOAT_EQ(pane.valueIn({}, 0.1f), 0.0f);
}

TEST(ACurvePane, APaneWithoutARangeDoesNotDivideByZero)
{
    struct Bare : ACurvePane
    {
        Bare() : ACurvePane(nullptr, 100, 100, 0, 0, kWhiteCColor, kBlackCColor, kBlackCColor) {}
        void commit() override {}
    } pane;
    // With neither a range nor a point count the step is 0, and snap returns its input. A stroke
    // that advanced by such a step would never reach its end.
    EXPECT_EQ(pane.getStep(), 0.0f);
    EXPECT_FLOAT_EQ(pane.snap(0.3f), 0.3f);
    pane.setTool(2);
    pane.onPlotMouseDown(0.1f, 0.1f, kLButton);
    pane.onPlotMouseDragged(0.6f, 0.5f, kLButton); // finishes
    EXPECT_LE(pane.curve().size(), 3u);
}

TEST(ACurvePane, LineStrokeIsOneUndoStep)
{
    CountingCurve pane(255);
    pane.setTool(2);
    EXPECT_EQ(pane.getToolState(), ACurvePane::Line);
    // The line runs from the press to the last drag, with slope (0.5 - 0.1) / (0.6 - 0.2) = 1. The
    // drag to (0.4, 0.9) had drawn a steeper line, which each later drag has to replace
    // completely.
    pane.stroke({{0.2f, 0.1f}, {0.4f, 0.9f}, {0.6f, 0.5f}});
    // The count includes the base entry, so one stroke gives 2.
    EXPECT_EQ(pane.undoCount(), 2u);
    EXPECT_TRUE(pane.undoOn);
    EXPECT_EQ(pane.commits, 2); // a changed stroke commits before and after its undo entry
    for (const auto& [x, y] : pane.curve()) {
        if (x >= 0.2f && x <= 0.6f) {
            EXPECT_NEAR(y, 0.1f + (x - 0.2f), 0.01f) << x; // only the line's points, none of the earlier drag
        }
    }
    EXPECT_FLOAT_EQ(pane.valueAt(0.6f), 0.5f);
}

TEST(ACurvePane, AnUnchangedStrokeCommitsOnceWithoutUndo)
{
    CountingCurve pane(255);
    // The pane starts with free drawing. This press sets the value 0 at x 0, which the curve holds
    // already, so nothing has changed at the release.
    pane.stroke({{0.0f, 0.0f}});
    EXPECT_EQ(pane.undoCount(), 1u);
    EXPECT_EQ(pane.commits, 1);
    // A press in the top strip is ignored.
    pane.stroke({{0.2f, 0.95f}, {0.5f, 0.5f}});
    EXPECT_EQ(pane.undoCount(), 1u);
    // The drag to (0.5, 0.5) after the ignored press adds nothing either: the curve keeps its
    // single starting point.
    EXPECT_EQ(pane.curve().size(), 1u);
}

TEST(ACurvePane, FreeDrawingFillsBetweenDragEvents)
{
    CountingCurve pane(10);
    // The drag jumps four cells at once. The cells between lie on a straight line: at 0.3,
    // halfway, 0.2 + 0.4 / 2 = 0.4.
    pane.stroke({{0.1f, 0.2f}, {0.5f, 0.6f}});
    EXPECT_FLOAT_EQ(pane.valueAt(0.1f), 0.2f);
    EXPECT_NEAR(pane.valueAt(0.3f), 0.4f, 1e-5f);
    EXPECT_FLOAT_EQ(pane.valueAt(0.5f), 0.6f);
    EXPECT_EQ(pane.curve().size(), 6u); // (0, 0) and 0.1 .. 0.5
}

TEST(ACurvePane, ToolOutputsOnASmallGrid)
{
    struct Case { int32_t tool; float x2, y2; std::vector<float> expected; };
    // Grid of 10 cells, stroke from x = 0.2; the values at 0.0, 0.1, ... 0.9.
    for (const Case& c : {Case{5, 0.6f, 0.5f, {0, 0, 0, 0.5f, 0, -0.5f, 0, 0, 0, 0}},       // sine: one period
                         Case{6, 0.6f, 0.5f, {0, 0, 0.5f, 0.5f, 0.5f, -0.5f, 0, 0, 0, 0}}, // square
                         Case{1, 0.6f, 0.5f, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}}) {            // eraser of a flat curve
        SCOPED_TRACE(c.tool);
        CountingCurve pane(10);
        pane.setTool(c.tool);
        // The period spans the stroke, 0.2 to 0.6, and the pointer's last height, 0.5, is the
        // amplitude; the press height 0.3 does not show. The sine reads 0, 0.5, 0, -0.5 from 0.2
        // on. The square still holds 0.5 at the half period, 0.4. Both return to 0 at 0.6, and
        // that value holds to the end.
        pane.stroke({{0.2f, 0.3f}, {c.x2, c.y2}});
        for (int32_t i = 0; i < 10; ++i)
            EXPECT_NEAR(pane.valueAt(float(i) / 10), c.expected[size_t(i)], 1e-5f) << i;
    }
}

TEST(ACurvePane, SineStrokePeaksAtAQuarterPeriod)
{
    CountingCurve pane(255);
    pane.setTool(5);
    pane.stroke({{0.2f, 0.1f}, {0.4f, 0.3f}});
    // The period is 0.2 wide, so its quarter lies at 0.2 + 0.05, with the last pointer height as
    // the peak.
    EXPECT_NEAR(pane.valueAt(0.25f), 0.3f, 0.01f);
    EXPECT_NEAR(pane.valueAt(0.4f), 0.0f, 1e-5f);
}

TEST(ACurvePane, NoiseStaysWithinAQuarterOfThePointersHeight)
{
    CountingCurve pane(255);
    pane.setTool(4);
    pane.stroke({{0.1f, 0.4f}, {0.3f, 0.4f}, {0.9f, 0.4f}});
    float spread = 0;
    for (const auto& [x, y] : pane.curve()) {
        // A quarter of 0.4 is 0.1; the small extra allows for float rounding.
        EXPECT_LE(std::abs(y), 0.1f + 1e-6f) << x;
        spread = std::max(spread, std::abs(y));
    }
    EXPECT_GT(spread, 0.05f); // and it is noise
}

TEST(ACurvePane, ArcBendsUntilTheNextClickAndNeverGivesNaN)
{
    CountingCurve pane(255);
    pane.setTool(3);
    // The release fixes the chord from (0.2, 0.2) to (0.8, 0.6) but leaves the stroke open: moves
    // without a button now bend it, and the undo entry waits for the next click.
    pane.stroke({{0.2f, 0.2f}, {0.8f, 0.6f}});
    EXPECT_EQ(pane.getToolState(), ACurvePane::ArcBending);
    EXPECT_EQ(pane.undoCount(), 1u); // no undo step yet
    // The chord's height at x 0.5, halfway along: 0.4.
    const float straight = 0.2f + 0.4f * 0.5f;
    pane.onPlotMouseMoved(0.3f, 0.8f, 0); // above the chord: swells upward
    EXPECT_GT(pane.valueAt(0.5f), straight);
    pane.onPlotMouseMoved(0.7f, 0.1f, 0);
    EXPECT_LT(pane.valueAt(0.5f), straight);
    // Tiny and huge bends: a straight chord or a held curve, never NaN.
    for (const auto& p : {std::pair{0.5f, 0.4f}, std::pair{0.5f, 0.40000001f}, std::pair{0.2f, -5.0f}, std::pair{0.8f, 9.0f}}) {
        pane.onPlotMouseMoved(p.first, p.second, 0);
        for (const auto& [x, y] : pane.curve())
            ASSERT_TRUE(std::isfinite(y)) << x;
    }
    pane.onPlotMouseDown(0.5f, 0.5f, kLButton);
    pane.onPlotMouseUp(0.5f, 0.5f, 0);
    EXPECT_EQ(pane.getToolState(), ACurvePane::Arc);
    EXPECT_EQ(pane.undoCount(), 2u);
}

TEST(ACurvePane, UndoRedoAndTheirCommits)
{
    CountingCurve pane(255);
    pane.undo();
    EXPECT_EQ(pane.commits, 0); // the base entry cannot be undone
    pane.stroke({{0.1f, 0.5f}, {0.3f, 0.5f}});
    const auto drawn = pane.curve();
    pane.commits = 0;
    pane.undo();
    // Undo returns to the base entry, the single point (0, 0), and that entry stays on the stack.
    EXPECT_EQ(pane.curve(), (ACurvePane::PointMap{{0.0f, 0.0f}}));
    EXPECT_FALSE(pane.undoOn);
    EXPECT_TRUE(pane.redoOn);
    pane.redo();
    EXPECT_EQ(pane.curve(), drawn);
    EXPECT_FALSE(pane.redoOn);
    pane.redo(); // empty: still commits
    // One commit each for the undo, the redo and the empty redo; the refused undo at the start
    // made none.
    EXPECT_EQ(pane.commits, 3);
    EXPECT_EQ(pane.redoCount(), 0u);
}

TEST(ACurvePane, ControlZAndYOnlyWithFocusAndControlAlone)
{
    CountingCurve pane(255);
    pane.stroke({{0.1f, 0.5f}, {0.3f, 0.5f}});
    VstKeyCode z;
    z.character = 'z';
    z.modifier = MODIFIER_CONTROL;
    EXPECT_FALSE(pane.onKeyDown(z)); // not focused
    pane.takeFocus();
    // Control with shift is refused, and the undo count stays at 2.
    VstKeyCode shifted = z;
    shifted.modifier = MODIFIER_CONTROL | MODIFIER_SHIFT;
    EXPECT_FALSE(pane.onKeyDown(shifted));
    EXPECT_EQ(pane.undoCount(), 2u);
    EXPECT_TRUE(pane.onKeyDown(z));
    EXPECT_EQ(pane.undoCount(), 1u);
    VstKeyCode y = z;
    y.character = 'y';
    EXPECT_TRUE(pane.onKeyDown(y));
    EXPECT_EQ(pane.undoCount(), 2u);
}

TEST(ACurvePane, ToolMenuChecksTheToolAndTellsTheListener)
{
    CountingCurve pane(255);
    pane.setTool(6);
    EXPECT_EQ(pane.getToolState(), ACurvePane::Square);
    EXPECT_TRUE(pane.getToolMenu()->isCheckEntry(6));
    EXPECT_FALSE(pane.getToolMenu()->isCheckEntry(0));
    pane.getToolMenu()->choose(3);
    EXPECT_EQ(pane.getToolState(), ACurvePane::Arc);
    pane.setTool(9);
    EXPECT_EQ(pane.getToolState(), ACurvePane::Arc);
    // The listener hears of every choice, by call or by menu, even of the 9 that matches no tool
    // and leaves the state at Arc.
    EXPECT_EQ(pane.tools, (std::vector<int32_t>{6, 3, 9}));
    EXPECT_EQ(pane.getToolMenu()->getEntryText(3), "Parable");
}

TEST(ACurvePane, ReleaseAfterAScrollBarDragStillCommits)
{
    CountingCurve pane(255);
    // y 130 lies in the bottom bar, below the 120 pixels of the plot, so no tool sees the press.
    // The release commits all the same, and as the curve is unchanged no undo entry is added.
    pane.onMouseDown(50, 130, kLButton); // bottom track
    pane.onMouseDragged(80, 130, kLButton);
    pane.onMouseUp(80, 130);
    EXPECT_EQ(pane.commits, 1);
    EXPECT_EQ(pane.undoCount(), 1u);
}

// A pop-up menu needs a frame to open in, which the panes built on their own above do not have.
class CurvePaneInFrame : public WidgetFixture
{
};

TEST_F(CurvePaneInFrame, RightClickOpensTheToolMenuAndItsReleaseReachesNoTool)
{
    auto* pane = root->add<CountingCurve>(255);
    pane->setPosition(100, 100);
    // (150, 150) is (50, 50) in the pane, inside the plot. A release that reached the tool would
    // commit, so a count of 0 shows that the menu press swallowed it.
    root->onMouseDown(150, 150, kRButton);
    EXPECT_EQ(menus.shownMenu(), pane->getToolMenu());
    EXPECT_TRUE(pane->isMenuShown());
    root->onMouseUp(150, 150);
    EXPECT_EQ(pane->commits, 0);
    EXPECT_TRUE(menus.choose({5}));
    EXPECT_EQ(pane->getToolState(), ACurvePane::Sine);
}

TEST_F(CurvePaneInFrame, DrawsTheCurveAsAStaircase)
{
    auto* pane = root->add<CountingCurve>(10);
    pane->setPosition(0, 0);
    pane->setPoint(0.5f, 0.5f);
    COffscreenContext c(nullptr, 920, 1093, kBlackCColor);
    pane->draw(&c, 0, 0);
    const CColor curve{70, 70, 255, 255};
    // The curve runs at 0 up to x 0.5, rises there in one vertical line and goes on at 0.5. The
    // last probe, above the lower step, must still show the background.
    EXPECT_EQ(c.getPoint(CPoint(pane->pixelX(0.25f), pane->pixelY(0.0f))), curve);
    EXPECT_EQ(c.getPoint(CPoint(pane->pixelX(0.75f), pane->pixelY(0.5f))), curve);
    EXPECT_EQ(c.getPoint(CPoint(pane->pixelX(0.5f), pane->pixelY(0.25f))), curve); // the riser
    EXPECT_EQ(c.getPoint(CPoint(pane->pixelX(0.25f), pane->pixelY(0.5f))), kWhiteCColor);
}

} // namespace
} // namespace morvox
