/*
 * Lets the user draw a curve with the mouse and keeps it as a sorted map from x to y, in which a
 * point's value holds until the next point. A press notes an anchor and, for the shape tools, a
 * snapshot in saved_; drags rework current_ from these, and the release files the result in undo_
 * and commits it. Arcs take two gestures: the first release leaves the pane in ArcBending, where
 * plain mouse moves bend the arc until the next release. Points pass through snap(), so setRange()
 * must have set the grid step for them to land on a grid.
 */
#include "ACurvePane.h"

#include "AFrame.h"
#include "Drawing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace morvox {
namespace {

constexpr const char* kToolNames[ACurvePane::kTools] = {"Free Drawing", "Eraser", "Line", "Parable", "Noise", "Sine", "Square"};
// Parallel to kToolNames: entry 3, "Parable", selects Arc. ArcBending has no entry because
// onPlotMouseUp enters it once an arc's first gesture ends.
constexpr int32_t kToolOfEntry[ACurvePane::kTools] = {ACurvePane::FreeDrawing, ACurvePane::Eraser, ACurvePane::Line, ACurvePane::Arc,
                                                       ACurvePane::Noise,       ACurvePane::Sine,   ACurvePane::Square};
constexpr float kPi = 3.1415927f;

} // namespace

ACurvePane::ACurvePane(InstrumentInterface* owner, int32_t width, int32_t height, int32_t rightBar, int32_t bottomBar,
                       CColor background, CColor track, CColor thumb)
    : ScrollablePane(owner, width, height, 0, 1, 0, 1, bottomBar, rightBar, background, track, thumb, CColor{125, 125, 125, 0},
                     CColor{200, 200, 200, 0}, CColor{0, 0, 0, 255}),
      pointCount_(width),
      random_(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()))
{
    yZoomStrip_ = 0;
    yZoom_ = 1;
    // The last entry of undo_ stands for the present state, so the history starts with one entry
    // and not empty.
    undo_.push_back(current_);
    toolMenu_ = new COptionMenu(CRect(), this, 0);
    for (const char* name : kToolNames)
        toolMenu_->addEntry(name);
    toolMenu_->checkEntryAlone(0);
}

ACurvePane::~ACurvePane()
{
    // A menu still on screen is closed through the frame before the pane gives up its reference to
    // it.
    if (AFrame* frame = getFrame(); frame != nullptr && menuShown_)
        frame->closePopupMenu(false);
    toolMenu_->forget();
}

// Rounds x down to the start of its grid cell: with xMin_ 0 and step_ 0.25, 0.6 gives q = 2.4 and
// so 0.5. Without a positive step, or when the cell count is not finite or is huge, x comes back
// unchanged.
float ACurvePane::snap(float x) const
{
    if (!(step_ > 0))
        return x;
    // Counted from the range's start: toward zero from 0 would put two cells of a range such as
    // -1..1 over an odd count on one grid x. A little slack so that a grid x snaps to itself
    // despite float division.
    const double q = (double(x) - double(xMin_)) / double(step_);
    if (!std::isfinite(q) || std::abs(q) > 2.0e9)
        return x;
    return xMin_ + float(std::floor(q + 1e-4)) * step_;
}

// Takes the last point at or before the snapped x; left of the first point that point's value is
// used, and an empty map reads as 0.
float ACurvePane::valueIn(const PointMap& map, float x) const
{
    if (map.empty())
        return 0;
    const float s = snap(x);
    auto it = map.upper_bound(s);
    if (it == map.begin())
        return it->second;
    return std::prev(it)->second;
}

void ACurvePane::setPointIn(PointMap& map, float x, float y)
{
    // A non-finite value would reach the engine and every stored program.
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    map[snap(x)] = y;
}

// Starts a new curve: the old points belong to the old grid, so the curve and its whole history
// are dropped. With pointCount_ 200, a range of 0..1 gives a step of 0.005.
void ACurvePane::setRange(float xMin, float xMax, float yMin, float yMax)
{
    step_ = pointCount_ > 0 ? (xMax - xMin) / float(pointCount_) : 0;
    current_.clear();
    current_[xMin] = 0;
    saved_.clear();
    undo_.clear();
    redo_.clear();
    if (toolListener_ != nullptr) {
        toolListener_->undoAvailable(false);
        toolListener_->redoAvailable(false);
    }
    ScrollablePane::setRange(xMin, xMax, yMin, yMax);
    // The flat curve becomes the base entry that undo() never removes.
    undo_.push_back(current_);
    yZoom_ = 1;
}

void ACurvePane::setToolListener(ACurveToolListener* listener)
{
    toolListener_ = listener;
    tellListener();
}

void ACurvePane::tellListener()
{
    if (toolListener_ == nullptr)
        return;
    toolListener_->undoAvailable(undo_.size() > 1);
    toolListener_->redoAvailable(!redo_.empty());
}

// Half-open: a point exactly at the higher end stays, so the curve beyond the span keeps its value
// unless the caller overwrites that point.
void ACurvePane::eraseSpan(float a, float b)
{
    const float lo = std::min(a, b), hi = std::max(a, b);
    current_.erase(current_.lower_bound(lo), current_.lower_bound(hi));
}

// Calls f at the lower end and then at every step up to the higher one. From 0.1 to 0.7 with step
// 0.25 that is 0.1, 0.35 and 0.6; the higher end itself may be missed, so callers set their end
// point separately.
template <typename F> void ACurvePane::fillSpan(float a, float b, F&& f)
{
    const float lo = std::min(a, b), hi = std::max(a, b);
    if (!(step_ > 0)) {
        f(lo);
        if (hi != lo)
            f(hi);
        return;
    }
    // Counted rather than accumulated, so that no step is lost to rounding.
    const auto steps = int64_t((double(hi) - double(lo)) / double(step_) + 1e-4);
    for (int64_t i = 0; i <= steps; ++i)
        f(lo + float(i) * step_);
}

float ACurvePane::noise()
{
    // A 15-bit draw in -1..1, whatever the C library's RAND_MAX.
    const auto r = float(random_() & 0x7fff);
    // A draw of 0 gives -1, 16384 gives 0, and 32767 stays just below 1.
    return r / 32768.0f * 2.0f - 1.0f;
}

bool ACurvePane::onPlotMouseDown(float x, float y, CButtonState)
{
    pressX_ = x;
    dragX_ = x;
    curvePressed_ = true;
    // A press in this band starts a stroke whose drags change nothing until the release clears the
    // flag.
    if (y >= 0.9f && y <= 1.0f) {
        ignoreStroke_ = true;
        return true;
    }
    switch (toolState_) {
    case FreeDrawing:
        anchorX_ = x;
        anchorY_ = y;
        setPoint(x, y);
        break;
    case Line:
    case Arc:
    case Noise:
        anchorX_ = x;
        anchorY_ = y;
        // Each drag of a line or arc starts again from this snapshot, so earlier positions of the
        // same stroke leave no trace.
        saved_ = current_;
        break;
    case Sine:
    case Square:
        anchorX_ = x;
        // Sine and square swing about zero; only the drag's y sets their height.
        anchorY_ = 0;
        saved_ = current_;
        break;
    case Eraser:
        anchorX_ = x;
        anchorY_ = y;
        break;
    // ArcBending lands here on purpose of its state: the anchor must survive the second press,
    // since drawArc() still starts from it.
    default: break;
    }
    return true;
}

bool ACurvePane::onPlotMouseDragged(float x, float y, CButtonState)
{
    dragX_ = x;
    if (ignoreStroke_)
        return true;
    // Replaces the span between the anchor and (x2, y2) with a straight line, sorting the ends so
    // that either drag direction works. From (0.2, 0) to (0.6, 1), t = 0.4 gives 0.5. x2 must
    // differ from anchorX_, or the slope divides by zero.
    const auto straightTo = [this](float x2, float y2) {
        const bool anchorLeft = anchorX_ < x2;
        const float xl = anchorLeft ? anchorX_ : x2, yl = anchorLeft ? anchorY_ : y2;
        const float xr = anchorLeft ? x2 : anchorX_, yr = anchorLeft ? y2 : anchorY_;
        eraseSpan(anchorX_, x2);
        fillSpan(anchorX_, x2, [&](float t) { setPoint(t, yl + (t - xl) * (yr - yl) / (xr - xl)); });
    };
    switch (toolState_) {
    case FreeDrawing:
        if (x != anchorX_) {
            // Joining the previous drag position to this one leaves no gaps when the mouse moves
            // fast.
            straightTo(x, y);
            setPoint(x, y);
            anchorX_ = x;
            anchorY_ = y;
        } else {
            setPoint(x, y);
        }
        break;
    case Line:
        strokeActive_ = true;
        current_ = saved_;
        if (x != anchorX_)
            straightTo(x, y);
        setPoint(x, y);
        break;
    case Arc:
        strokeActive_ = true;
        drawArc(x, y);
        break;
    case ArcBending: bendArc(x, y); break;
    case Sine:
        strokeActive_ = true;
        current_ = saved_;
        if (x != anchorX_) {
            eraseSpan(anchorX_, x);
            const float ax = anchorX_, ay = anchorY_;
            fillSpan(ax, x, [&](float t) {
                // Runs from 0 at the anchor to 1 at the pointer in either direction, which makes
                // one full period; u = 0.25 reaches y.
                const float u = (t - ax) / (x - ax);
                setPoint(t, ay + (y - ay) * std::sin(u * 2.0f * kPi));
            });
            if (ax < x)
                setPoint(x, ay);
            else
                setPoint(ax, ay);
        }
        break;
    case Noise:
        if (x != anchorX_) {
            eraseSpan(anchorX_, x);
            // The pointer's height scales the noise: at y = 0.8 a point moves by at most 0.2. The
            // anchor then moves on, so the next drag covers only the new stretch.
            fillSpan(anchorX_, x, [&](float t) { setPoint(t, savedValueAt(t) - noise() * y * 0.25f); });
            anchorX_ = x;
            anchorY_ = y;
        }
        break;
    case Square:
        strokeActive_ = true;
        current_ = saved_;
        if (x != anchorX_) {
            eraseSpan(anchorX_, x);
            const float ax = anchorX_, ay = anchorY_;
            const float mid = (ax + x) / 2;
            // The left half takes y and the right half its mirror about ay: with ay 0 and y 0.5,
            // first 0.5 and then -0.5.
            fillSpan(ax, x, [&](float t) { setPoint(t, t <= mid ? ay + (y - ay) : ay - (y - ay)); });
            // Closes the shape at its right end; otherwise the last level would hold on to the
            // next stored point.
            if (ax < x)
                setPoint(x, ay);
            else
                setPoint(ax, ay);
        }
        break;
    case Eraser: eraseRange(x, y); break;
    default: break;
    }
    return true;
}

void ACurvePane::eraseRange(float x, float y)
{
    if (x != anchorX_)
        eraseSpan(anchorX_, x);
    anchorX_ = x;
    anchorY_ = y;
    // Keeps at least one point, since drawCurve() draws nothing for an empty map.
    if (current_.empty())
        setPoint(0, 0);
}

void ACurvePane::drawArc(float x2, float y2)
{
    current_ = saved_;
    const float x1 = anchorX_, y1 = anchorY_;
    if (x2 == x1)
        return;
    chordX1_ = x1;
    chordY1_ = y1;
    chordX2_ = x2;
    chordY2_ = y2;
    const bool leftFirst = x1 < x2;
    const double xl = leftFirst ? x1 : x2, yl = leftFirst ? y1 : y2;
    const double xr = leftFirst ? x2 : x1, yr = leftFirst ? y2 : y1;
    double k = arcBend_;
    // Flipping the sign for a falling chord makes a positive bend bulge upward both ways: with
    // bend 1, an arc between 0 and 1 passes about 0.62 at its middle, rising or falling.
    if (yr < yl)
        k = -k;
    // In double, straight for a vanishing bend, and held where exp would overflow: never NaN.
    k = std::clamp(k, -kMaxBend, kMaxBend);
    eraseSpan(x1, x2);
    fillSpan(x1, x2, [&](float t) {
        const double u = (double(t) - xl) / (xr - xl);
        const double shape = std::abs(k) < 1e-4 ? u : (1.0 - std::exp(-k * u)) / (1.0 - std::exp(-k));
        setPoint(t, float(yl + (yr - yl) * shape));
    });
    setPoint(float(xr), float(yr));
    // A bend serves one drawing only, so bendArc() has to set it right before each call.
    arcBend_ = 1.0f;
}

void ACurvePane::bendArc(float px, float py)
{
    const float x1 = chordX1_, y1 = chordY1_, x2 = chordX2_, y2 = chordY2_;
    if (x1 == x2 && y1 == y2)
        return;
    const float length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    // Signed distance of the pointer from the chord; after the flip below for chords drawn
    // leftward, positive means above it. With ySpan_ 1, a pointer 0.02 above a level chord gives a
    // bend of 2.
    float d = ((px - x2) * (y1 - y2) - (py - y2) * (x1 - x2)) / length;
    if (x1 > x2)
        d = -d;
    const float bend = d * 100.0f / ySpan_;
    arcBend_ = bend == 0 || !std::isfinite(bend) ? 0.001f : bend;
    drawArc(x2, y2);
}

bool ACurvePane::onPlotMouseMoved(float x, float y, CButtonState buttons)
{
    // Bending follows the pointer with no button held, so moves are handled as drags.
    if (toolState_ == ArcBending)
        onPlotMouseDragged(x, y, buttons);
    return true;
}

bool ACurvePane::onPlotMouseUp(float, float, CButtonState)
{
    curvePressed_ = false;
    ignoreStroke_ = false;
    strokeActive_ = false;
    if (current_ != saved_)
        saved_ = current_;
    if (toolState_ == Arc)
        toolState_ = ArcBending;
    else if (toolState_ == ArcBending)
        toolState_ = Arc;
    // An arc waits until its bending ends, so drawing and bending it make one undo step. A release
    // that changed nothing adds no entry.
    if (toolState_ != ArcBending && (undo_.empty() || current_ != undo_.back())) {
        commit();
        undo_.push_back(current_);
        redo_.clear();
        if (toolListener_ != nullptr) {
            toolListener_->undoAvailable(true);
            toolListener_->redoAvailable(false);
        }
    }
    commit();
    return true;
}

// Ends the bending without a release; the arc stays in current_ as last drawn.
void ACurvePane::cancelPendingShape()
{
    if (toolState_ != ArcBending)
        return;
    strokeActive_ = false;
    toolState_ = Arc;
}

void ACurvePane::undo()
{
    if (undo_.size() < 2)
        return;
    // From A, B, C the present state C moves to redo_ and B becomes current; with a single entry
    // there is nothing to go back to.
    redo_.push_back(std::move(undo_.back()));
    undo_.pop_back();
    current_ = undo_.back();
    invalidate();
    tellListener();
    commit();
}

void ACurvePane::redo()
{
    if (!redo_.empty()) {
        undo_.push_back(redo_.back());
        current_ = redo_.back();
        redo_.pop_back();
        invalidate();
        tellListener();
    }
    commit();
}

bool ACurvePane::onKeyDown(const VstKeyCode& key)
{
    // The modifier must be control alone; with another one held as well, the key is left
    // unhandled.
    if (!isFocused() || key.modifier != MODIFIER_CONTROL)
        return false;
    if (key.character == 'z') {
        undo();
        return true;
    }
    if (key.character == 'y') {
        redo();
        return true;
    }
    return false;
}

void ACurvePane::onMenuSelection(int32_t index) { setTool(index); }

void ACurvePane::setTool(int32_t index)
{
    for (int32_t i = 0; i < kTools; ++i)
        toolMenu_->checkEntry(i, i == index);
    if (toolListener_ != nullptr)
        toolListener_->toolChanged(index);
    // Any other index leaves toolState_ as it was. Choosing an entry during ArcBending also ends
    // the bending, as no entry maps to it.
    if (index >= 0 && index < kTools)
        toolState_ = kToolOfEntry[index];
}

void ACurvePane::drawContent(float xLeft, float xRight, float yBottom, float, int32_t, int32_t)
{
    drawCurve(xLeft, xRight, yBottom);
}

// Draws a staircase: across at the previous value, then up or down to the new one, with the last
// value held to xRight. Points inside the running stroke, or under the arc being bent, get the
// highlight colour.
void ACurvePane::drawCurve(float, float xRight, float)
{
    if (current_.empty())
        return;
    const float spanLo = std::min(pressX_, dragX_), spanHi = std::max(pressX_, dragX_);
    const float chordLo = std::min(chordX1_, chordX2_), chordHi = std::max(chordX1_, chordX2_);
    auto it = current_.begin();
    moveTo(it->first, it->second);
    float previousY = it->second;
    bool first = true;
    for (; it != current_.end(); ++it) {
        const float x = it->first;
        const bool lit = (strokeActive_ && x >= spanLo && x <= spanHi) || (toolState_ == ArcBending && x >= chordLo && x <= chordHi);
        setFrameColour(lit ? highlightColour_ : curveColour_);
        if (!first)
            lineTo(x, previousY);
        lineTo(x, it->second);
        previousY = it->second;
        first = false;
    }
    lineTo(xRight, previousY);
}

} // namespace morvox
