// The curve editors over a stand-in for the plug-in's curve store: what a stroke sends, what the
// echo reloads, the history across program changes, the eraser, curve selection during a bend, the
// small view's trails and double click, and a picture of the window.
#include "AButton.h"
#include "BitmapCache.h"
#include "Clock.h"
#include "CurveEditors.h"
#include "EditorArtwork.h"
#include "EditorHost.h"
#include "MorvoxGuiInterface.h"
#include "MorvoxInterface.h"
#include "ParameterNotices.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace morvox {
namespace {

constexpr int kPoints = 255;
using Curve = std::vector<float>;

// The plug-in's side: four stored curves, and every store announced as the plug-in announces it.
class CurveHost final : public EditorHost, TrackingCurvePort {
public:
    explicit CurveHost(ParameterNotices& notices) : notices_(notices)
    {
        for (Curve& c : curves)
            c.assign(kPoints, 0.0f);
    }
    int32_t getPreference(std::string_view, int32_t def) override { return def; }
    void setPreference(std::string_view, int32_t) override {}
    bool hostIsFXpansion() override { return false; }
    bool hostNeedsEditorOffset() override { return false; }
    void setParameterFromEditor(int32_t id, float value) override { writes.emplace_back(id, value); }

    TrackingCurvePort* trackingCurves() override { return this; }
    void copyTrackingCurve(int curve, float* points) override { std::copy(curves[size_t(curve)].begin(), curves[size_t(curve)].end(), points); }
    void setTrackingCurve(int curve, const float* points) override
    {
        curves[size_t(curve)].assign(points, points + kPoints);
        sent.emplace_back(curve, curves[size_t(curve)]);
        notices_.values.post(MorvoxInterface::kFirstCurveId + curve, 1.0f);
    }
    bool isTrackingActive(int curve) override { return active[size_t(curve)]; }
    float trackingPosition(int curve) override { return position[size_t(curve)]; }

    // A program change re-applies every parameter; the curves' announce 0.
    void loadProgram(const std::array<Curve, 4>& program)
    {
        curves = program;
        for (int k = 0; k < 4; ++k)
            notices_.values.post(MorvoxInterface::kFirstCurveId + k, 0.0f);
    }

    std::array<Curve, 4> curves;
    std::vector<std::pair<int, Curve>> sent;
    std::vector<std::pair<int32_t, float>> writes;
    std::array<bool, 4> active{};
    std::array<float, 4> position{};

private:
    ParameterNotices& notices_;
};

Curve constant(float v) { return Curve(kPoints, v); }

// World x of sample i, where both the editor and the plug-in place it.
float sampleX(int i) { return -1.0f + float(i) * 2.0f / float(kPoints); }

class CurveEditors : public ::testing::Test {
protected:
    CurveEditors()
    {
        registerEditorArtwork();
        BitmapCache::addUser();
        iface.setGuiInterface(&gui);
        gui.setInstrumentInterface(&iface);
    }
    ~CurveEditors() override
    {
        window.reset();
        view.reset();
        BitmapCache::removeUser();
    }
    void openWindow(int32_t curve) { window = std::make_unique<MorvoxCurveEditWindow>(&iface, &gui, curve); }
    MorvoxBigCurveEdit& editor() { return *window->editor(); }
    void deliver() { gui.deliverNotices(notices); }
    void chooseTool(int32_t index) { window->toolGroup()->buttons()[size_t(index)]->onMouseDown(2, 2, kLButton); }
    // A press, drags and a release in the editor's own pixels.
    void stroke(std::initializer_list<std::pair<int32_t, int32_t>> points)
    {
        auto it = points.begin();
        editor().onMouseDown(it->first, it->second, kLButton);
        for (++it; it != points.end(); ++it)
            editor().onMouseDragged(it->first, it->second, kLButton);
        editor().onMouseUp(std::prev(points.end())->first, std::prev(points.end())->second);
    }
    // The world x of an editor pixel column.
    float worldX(int32_t px) { return editor().worldX(float(px)); }

    ManualClock clock;
    ScopedClock useClock{clock};
    ParameterNotices notices;
    CurveHost host{notices};
    MorvoxGuiInterface gui;
    MorvoxInterface iface{host, 0};
    std::unique_ptr<MorvoxCurveEditWindow> window;
    std::unique_ptr<MorvoxSmallCurveView> view;
};

TEST_F(CurveEditors, StrokeSendsItsSamplesAndTheEchoReloadsBothViews)
{
    host.curves[1] = constant(0.25f);
    openWindow(0);
    view = std::make_unique<MorvoxSmallCurveView>(&iface, 100, 91);
    EXPECT_FALSE(window->undoButton()->isEnabled());
    chooseTool(2);  // "Line"
    EXPECT_EQ(editor().getToolState(), ACurvePane::Line);
    stroke({{100, 120}, {200, 80}, {300, 40}});

    ASSERT_FALSE(host.sent.empty());
    const auto& [curve, samples] = host.sent.back();
    EXPECT_EQ(curve, 0);
    ASSERT_EQ(samples.size(), size_t(kPoints));
    const float x0 = worldX(100), x1 = worldX(300);
    const float y0 = editor().worldY(120), y1 = editor().worldY(40);
    for (int i = 0; i < kPoints; ++i) {
        const float x = sampleX(i);
        if (x < x0 - 0.01f || x > x1 + 0.01f) {
            EXPECT_EQ(samples[size_t(i)], 0.0f) << i;
        } else if (x > x0 + 0.01f && x < x1 - 0.01f) {
            // On the line, within a grid step of it.
            EXPECT_NEAR(samples[size_t(i)], y0 + (x - x0) * (y1 - y0) / (x1 - x0), 0.01f) << i;
        }
    }
    // Other curves stay as they are; nothing reloads before the notice arrives.
    EXPECT_EQ(host.curves[1], constant(0.25f));
    EXPECT_EQ(view->values(0), constant(0.0f));

    deliver();
    EXPECT_EQ(view->values(0), host.curves[0]);
    EXPECT_EQ(view->values(1), host.curves[1]);
    ASSERT_EQ(editor().curve().size(), size_t(kPoints));
    for (int i = 0; i < kPoints; ++i)
        EXPECT_EQ(editor().valueAt(sampleX(i)), host.curves[0][size_t(i)]) << i;
    EXPECT_TRUE(window->undoButton()->isEnabled());
    EXPECT_FALSE(window->redoButton()->isEnabled());
}

TEST_F(CurveEditors, AnUntouchedCurveTravelsBackUnchanged)
{
    // 255 cells over -1..1: each sample must keep its own grid x, the middle ones included.
    for (int i = 0; i < kPoints; ++i)
        host.curves[2][size_t(i)] = std::sin(float(i) * 0.37f);
    const Curve stored = host.curves[2];
    openWindow(2);
    editor().redo();  // commits in every case
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent.back().second, stored);
}

TEST_F(CurveEditors, ValuesFromACorruptChunkAreDrawnAndNeverSentBackUnfinite)
{
    host.curves[0] = constant(0.2f);
    host.curves[0][10] = std::nanf("");
    host.curves[0][11] = INFINITY;
    host.curves[0][12] = -1e30f;
    host.curves[0][200] = 1e30f;
    host.active = {true, true, false, false};
    openWindow(0);
    view = std::make_unique<MorvoxSmallCurveView>(&iface, 100, 91);
    view->updateTrails();
    juce::Image picture(juce::Image::ARGB, 450, 299, true, juce::SoftwareImageType());
    CDrawContext c(picture);
    window->draw(&c, 0, 0);
    view->draw(&c, 0, 0);
    editor().redo();
    for (float v : host.sent.back().second)
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(host.sent.back().second[10], 0.2f);  // the unreadable points take their neighbour's
}

TEST_F(CurveEditors, UndoAndRedoStayWithTheProgramTheyWereMadeIn)
{
    openWindow(0);
    stroke({{50, 60}, {150, 60}});
    deliver();
    const Curve first = host.curves[0];
    stroke({{200, 180}, {350, 180}});
    deliver();
    const Curve second = host.curves[0];
    ASSERT_NE(first, second);

    // Within one program the echo of an undo keeps the history.
    window->undoButton()->onMouseDown(2, 2, kLButton);
    EXPECT_EQ(host.curves[0], first);
    deliver();
    EXPECT_TRUE(window->undoButton()->isEnabled());
    EXPECT_TRUE(window->redoButton()->isEnabled());
    window->redoButton()->onMouseDown(2, 2, kLButton);
    EXPECT_EQ(host.curves[0], second);
    deliver();
    // The keys do the same while the editor has the focus.
    editor().takeFocus();
    EXPECT_TRUE(window->onKeyDown(VstKeyCode{'z', 0, MODIFIER_CONTROL}));
    deliver();
    EXPECT_EQ(host.curves[0], first);
    EXPECT_TRUE(window->redoButton()->isEnabled());

    // Another program: its curve is shown, and neither undo nor redo writes the old program's
    // curves into it.
    std::array<Curve, 4> program{constant(-0.5f), constant(0.1f), constant(0.2f), constant(0.3f)};
    host.loadProgram(program);
    deliver();
    EXPECT_EQ(editor().valueAt(0.0f), -0.5f);
    EXPECT_FALSE(window->undoButton()->isEnabled());
    EXPECT_FALSE(window->redoButton()->isEnabled());
    const size_t sends = host.sent.size();
    editor().undo();
    EXPECT_EQ(host.sent.size(), sends);
    editor().redo();
    EXPECT_EQ(host.curves, program);
    // A stroke in the new program is undone back to the new program's curve.
    stroke({{100, 30}, {300, 30}});
    deliver();
    editor().undo();
    EXPECT_EQ(host.curves[0], program[0]);

    // A program change that lands after a commit, before its echo, is still another program.
    stroke({{100, 200}, {300, 200}});
    host.loadProgram(program);
    deliver();
    EXPECT_FALSE(window->undoButton()->isEnabled());
    EXPECT_EQ(editor().valueAt(0.0f), -0.5f);
}

TEST_F(CurveEditors, SelectingACurveCancelsAPendingBendAndStartsAFreshHistory)
{
    host.curves[3] = constant(0.4f);
    openWindow(0);
    chooseTool(3);  // "Parable"
    stroke({{80, 150}, {250, 60}});
    EXPECT_EQ(editor().getToolState(), ACurvePane::ArcBending);
    window->curveGroup()->buttons()[3]->onMouseDown(2, 2, kLButton);
    EXPECT_EQ(editor().getToolState(), ACurvePane::Arc);
    EXPECT_EQ(editor().selectedCurve(), 3);
    EXPECT_EQ(window->curveGroup()->buttons()[3]->getState(), 1);
    EXPECT_EQ(window->curveGroup()->buttons()[0]->getState(), 0);
    EXPECT_EQ(editor().undoCount(), 1u);
    EXPECT_FALSE(window->undoButton()->isEnabled());
    EXPECT_EQ(editor().valueAt(0.0f), 0.4f);
    // The tool buttons follow a tool chosen elsewhere (the pane's own menu).
    editor().setTool(6);
    EXPECT_EQ(window->toolGroup()->buttons()[6]->getState(), 1);
    EXPECT_EQ(window->toolGroup()->buttons()[3]->getState(), 0);
}

TEST_F(CurveEditors, TheEraserZeroesPointsInPlace)
{
    host.curves[0] = constant(0.5f);
    openWindow(0);
    chooseTool(1);  // "Eraser"
    stroke({{100, 100}, {200, 20}, {300, 200}});
    EXPECT_EQ(editor().curve().size(), size_t(kPoints));
    const float lo = worldX(100), hi = worldX(300);
    const Curve& sent = host.sent.back().second;
    for (int i = 0; i < kPoints; ++i) {
        const float x = sampleX(i);
        if (x > lo + 0.01f && x < hi - 0.01f) {
            EXPECT_EQ(sent[size_t(i)], 0.0f) << i;
        } else if (x < lo - 0.01f || x > hi + 0.01f) {
            EXPECT_EQ(sent[size_t(i)], 0.5f) << i;
        }
    }
    EXPECT_EQ(sent[127], 0.0f);
    EXPECT_EQ(sent[0], 0.5f);
    EXPECT_EQ(sent[254], 0.5f);
}

TEST_F(CurveEditors, SmallViewTrailsFollowThePlayhead)
{
    view = std::make_unique<MorvoxSmallCurveView>(&iface, 100, 91);
    const int32_t n = view->pointCount();
    ASSERT_EQ(n, kPoints);
    host.active = {true, false, true, false};
    // Standing still: the whole curve is fresh.
    host.position[0] = 0.3f;
    // Rising from the start to the middle.
    host.position[2] = 0.0f + 100.0f;
    view->updateTrails();
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_EQ(view->ages(0)[size_t(i)], 0);
        EXPECT_EQ(view->ages(1)[size_t(i)], n);  // not in use: untouched
        EXPECT_EQ(view->ages(2)[size_t(i)], i <= (n - 1) / 2 ? 0 : 100) << i;
    }
    // Rising past the end wraps round to the start.
    host.position[2] = 0.9f + 100.0f;
    view->updateTrails();
    host.position[2] = -0.9f + 100.0f;
    view->updateTrails();
    const auto idx = [&](float x) { return int32_t((x + 1.0f) / 2.0f * float(n - 1)); };
    EXPECT_EQ(view->ages(2)[size_t(idx(0.95f))], 0);
    EXPECT_EQ(view->ages(2)[size_t(idx(-0.95f))], 0);
    EXPECT_EQ(view->ages(2)[size_t(idx(-0.5f))], 2);  // passed in the first sweep only
    // Falling: from -0.9 down to -0.95 only.
    host.position[2] = -0.95f - 100.0f;
    view->updateTrails();
    EXPECT_EQ(view->ages(2)[size_t(idx(-0.92f))], 0);
    EXPECT_EQ(view->ages(2)[size_t(idx(0.95f))], 1);
    // A point fades out within about a dozen ticks.
    EXPECT_FLOAT_EQ(MorvoxSmallCurveView::brightness(0), 1.0f);
    EXPECT_GT(MorvoxSmallCurveView::brightness(11), 0.1f);
    EXPECT_LT(MorvoxSmallCurveView::brightness(12), 0.1f);
    // Between its points the view interpolates.
    host.curves[1][0] = 0.0f;
    host.curves[1][1] = 1.0f;
    view->parameterChanged(260, 1.0f);
    EXPECT_NEAR(view->valueAt(1, -1.0f + 0.5f * 2.0f / float(n - 1)), 0.5f, 1e-5f);
    EXPECT_EQ(view->valueAt(1, 1.0f), host.curves[1][254]);
}

TEST_F(CurveEditors, SmallViewDrawsOnlyTheCurvesInUseAndOpensTheWindowOnADoubleClick)
{
    host.curves = {constant(0.5f), constant(0.0f), constant(-0.5f), constant(0.8f)};
    host.active = {true, false, true, false};
    view = std::make_unique<MorvoxSmallCurveView>(&iface, 100, 91);
    view->updateTrails();
    COffscreenContext c(nullptr, 100, 91, kWhiteCColor);
    view->draw(&c, 0, 0);
    int red = 0, green = 0, blue = 0, white = 0;
    for (int y = 0; y < 91; ++y)
        for (int x = 0; x < 100; ++x) {
            const CColor p = c.getPoint({x, y});
            red += p.red > 200 && p.green < 60 && p.blue < 60;
            green += p.green > 200 && p.red < 60 && p.blue < 60;
            blue += p.blue > 200 && p.red < 60 && p.green < 60;
            white += p.red > 200 && p.green > 200 && p.blue > 200;
        }
    EXPECT_GT(red, 50);
    EXPECT_GT(blue, 50);
    EXPECT_EQ(green, 0);
    EXPECT_EQ(white, 0);

    // Clicks less than 250 ms apart count as a double click; each quick follower sends 267.
    clock.advance(1000);
    EXPECT_TRUE(view->onMouseDown(10, 10, kLButton));
    clock.advance(300);
    view->onMouseDown(10, 10, kLButton);
    EXPECT_TRUE(host.writes.empty());
    clock.advance(100);
    view->onMouseDown(10, 10, kLButton);
    clock.advance(100);
    view->onMouseDown(10, 10, kLButton);
    EXPECT_EQ(host.writes, (std::vector<std::pair<int32_t, float>>{{267, 1.0f}, {267, 1.0f}}));
    // Under the closed flap the view is disabled and ignores them.
    view->setEnabled(false);
    clock.advance(50);
    EXPECT_FALSE(view->onMouseDown(10, 10, kLButton));
    EXPECT_EQ(host.writes.size(), 2u);
}

TEST_F(CurveEditors, WindowClosesByItsCrossAndDrawsTheOtherCurvesInUseDimmed)
{
    host.curves = {constant(0.6f), constant(0.0f), constant(-0.6f), constant(0.3f)};
    for (int i = 0; i < kPoints; ++i)
        host.curves[1][size_t(i)] = 0.8f * std::sin(float(i) * 2.0f * 3.14159265f / float(kPoints));
    host.active = {true, false, true, false};
    openWindow(1);
    EXPECT_EQ(window->getWidth(), 450);
    EXPECT_EQ(window->getHeight(), 299);
    chooseTool(5);  // "Sine"
    juce::Image picture(juce::Image::ARGB, 450, 299, true, juce::SoftwareImageType());
    CDrawContext c(picture);
    window->draw(&c, 0, 0);
    const auto count = [&](CColor want) {
        int hits = 0;
        for (int y = 49; y < 49 + 241; ++y)
            for (int x = 39; x < 39 + 401; ++x) {
                const CColor p = c.getPoint({x, y});
                hits += p.red == want.red && p.green == want.green && p.blue == want.blue;
            }
        return hits;
    };
    EXPECT_GT(count({0, 255, 0, 255}), 300);  // the selected curve, although not in use
    EXPECT_GT(count({150, 0, 0, 255}), 300);  // curve 1, dimmed
    EXPECT_GT(count({0, 0, 100, 255}), 300);  // curve 3, dimmed
    EXPECT_EQ(count({60, 60, 60, 255}), 0);   // curve 4, not in use

    const juce::File folder(MORVOX_SCREENSHOT_DIR);
    folder.createDirectory();
    juce::MemoryOutputStream png;
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(picture, png));
    ASSERT_TRUE(folder.getChildFile("curve-window.png").replaceWithData(png.getData(), png.getDataSize()));

    APanel root(&iface, &gui);
    ASSERT_TRUE(root.openWindow(window.get()));
    EXPECT_EQ(root.getOpenWindow(), window.get());
    window->closeButton()->onMouseDown(5, 5, kLButton);
    EXPECT_EQ(root.getOpenWindow(), nullptr);
}

} // namespace
} // namespace morvox
