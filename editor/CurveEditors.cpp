/*
 * Shows and edits four tracking curves held by the instrument, with each view keeping its own copy
 * of the values. A stroke in the large editor changes the edited points, commit samples them and
 * sends the block out, and the notice that follows makes both views read the curve again. The
 * large editor uses that notice to tell its own change, which keeps the undo history, from a
 * foreign one, which restarts it. The window turns button presses into editor calls and mirrors
 * the editor's tool and undo state on its buttons. The small view ages a trail per curve at each
 * idle and redraws only when something changed.
 */
#include "CurveEditors.h"

#include "EditorArtwork.h"
#include "Clock.h"
#include "GuiInterface.h"
#include "InstrumentInterface.h"
#include "LookGeometry.h"
#include "MorvoxInterface.h"

#include <algorithm>
#include <cmath>

namespace morvox {

namespace {

// The curve length when no instrument stands behind the editor (an editor drawn offscreen).
constexpr int32_t kDefaultPoints = 255;
constexpr int32_t kFirstCurveId = MorvoxInterface::kFirstCurveId;
constexpr int32_t kCurveWindowId = 267;

// At least 1, because the grid step divides by the count and the index clamps need an upper bound
// of n - 1 that is not negative.
int32_t pointCountOf(MorvoxInterface* curves) { return curves != nullptr ? std::max(curves->curvePointCount(), 1) : kDefaultPoints; }

GuiInterface* guiOf(InstrumentInterface* owner) { return owner != nullptr ? owner->getGuiInterface() : nullptr; }

// The callers subtract kFirstCurveId and use the result as a curve index, so this test has to come
// first. With 259 as the first id, 262 passes and 263 does not.
bool isCurveId(int32_t id) { return id >= kFirstCurveId && id < kFirstCurveId + MorvoxBigCurveEdit::kCurves; }

// A curve value as drawn: a host's chunk may carry any float, and far outside the plot a value
// would overflow the pixel mapping. Beyond the range it is drawn at the edge anyway.
float plotted(float y) { return std::isfinite(y) ? std::clamp(y, -8.0f, 8.0f) : 0.0f; }

} // namespace

// ---- the large editor ------------------------------------------------------------------------

MorvoxBigCurveEdit::MorvoxBigCurveEdit(InstrumentInterface* owner, int32_t width, int32_t height)
    // No fill of its own: the window's picture under the plot carries the grid and the scale.
    : ACurvePane(owner, width, height, 0, 0, kNoBackground, CColor{100, 100, 100, 0}, CColor{150, 150, 150, 0}),
      curves_(dynamic_cast<MorvoxInterface*>(owner)),
      gui_(guiOf(owner))
{
    setXZoom(1);
    setYZoom(1);
    setPointCount(pointCountOf(curves_));
    // Sized from the count set just above; commit writes by index and never resizes it.
    samples_.assign(size_t(getPointCount()), 0.0f);
    // All four ids are registered once, so changing the selected curve needs no new registration;
    // parameterChanged drops the notices of the others.
    if (gui_ != nullptr)
        for (int32_t k = 0; k < kCurves; ++k)
            gui_->registerReceptor(kFirstCurveId + k, this);
}

// Mirrors the registrations of the constructor, so that no notice reaches an editor that is gone.
MorvoxBigCurveEdit::~MorvoxBigCurveEdit()
{
    if (gui_ != nullptr)
        for (int32_t k = 0; k < kCurves; ++k)
            gui_->unregisterReceptor(kFirstCurveId + k, this);
}

// The order matters: reloadCurves, reached through restartHistory, copies the curve named by
// selected_ and places its points with the range, so both must be set before it runs. A curve
// number out of range is clamped, 7 to 3 and -1 to 0.
void MorvoxBigCurveEdit::selectCurve(float xMin, float xMax, float yMin, float yMax, int32_t curve)
{
    selected_ = std::clamp(curve, 0, kCurves - 1);
    cancelPendingShape();
    setRange(xMin, xMax, yMin, yMax);
    restartHistory();
}

// The reload comes before the push, so the one undo entry is the curve as loaded. Clearing
// echoPending_ means that a late echo of an earlier commit to this curve counts as foreign and
// only restarts the history again.
void MorvoxBigCurveEdit::restartHistory()
{
    undo_.clear();
    redo_.clear();
    reloadCurves();
    undo_.push_back(current_);
    echoPending_ = false;
    if (toolListener_ != nullptr) {
        toolListener_->undoAvailable(false);
        toolListener_->redoAvailable(false);
    }
}

// Rebuilds all four maps, then copies the selected one into current_, which drops any edit not yet
// committed. Missing values leave their points out, surplus ones are ignored, and without an
// instrument the curves are flat zero.
void MorvoxBigCurveEdit::reloadCurves()
{
    const int32_t n = getPointCount();
    current_.clear();
    for (int32_t k = 0; k < kCurves; ++k) {
        PointMap& map = maps_[size_t(k)];
        map.clear();
        const std::vector<float> values = curves_ != nullptr ? curves_->getCurveData(k) : std::vector<float>(size_t(n), 0.0f);
        // The same expression as in commit, so each sample is read back at exactly the x where it
        // was placed. With 255 points over -1..1, point 127 lies at about -0.004 and the last one
        // at about 0.992, not at 1.
        for (int32_t j = 0; j < n && size_t(j) < values.size(); ++j)
            setPointIn(map, xMin_ + float(j) * xSpan_ / float(n), values[size_t(j)]);
    }
    if (selected_ >= 0 && selected_ < kCurves)
        current_ = maps_[size_t(selected_)];
    invalidate();
}

// Turns the edited points, wherever a stroke put them, back into one value per grid step. samples_
// keeps the block that was sent, because parameterChanged compares the echo with it.
void MorvoxBigCurveEdit::commit()
{
    if (selected_ < 0 || selected_ >= kCurves)
        return;
    const int32_t n = getPointCount();
    for (int32_t i = 0; i < n; ++i)
        samples_[size_t(i)] = valueAt(xMin_ + float(i) * xSpan_ / float(n));
    // Set before the call, so a notice arriving during it would already be recognised as the
    // editor's own.
    echoPending_ = true;
    if (curves_ != nullptr)
        curves_->setCurveData(selected_, samples_);
}

void MorvoxBigCurveEdit::parameterChanged(int32_t id, float value)
{
    if (!isCurveId(id) || id - kFirstCurveId != selected_)
        return;
    // The echo of a commit brings back what was sent, announced with 1.0. Anything else (a program
    // change announces 0, another writer other values) replaced the curve from outside: its undo
    // entries belong to the curve that was there, so the history starts again.
    bool own = false;
    // The match is exact over the whole block, so one differing sample, or a NaN, makes the change
    // foreign. The announced value alone would not do, since another writer may also announce 1.0.
    if (echoPending_ && value == 1.0f && curves_ != nullptr)
        own = curves_->getCurveData(selected_) == samples_;
    if (own) {
        echoPending_ = false;
        reloadCurves();
    } else {
        restartHistory();
    }
}

// Zeroes the points from the lower x up to, but not including, the higher one. It touches current_
// only; the program sees the result at the next commit.
void MorvoxBigCurveEdit::eraseRange(float x, float y)
{
    if (x == anchorX_)
        return;
    const float lo = std::min(anchorX_, x), hi = std::max(anchorX_, x);
    // The points stay, zeroed: one point per step, so the commit reads zeros there.
    for (auto it = current_.lower_bound(lo); it != current_.end() && it->first < hi; ++it)
        it->second = 0.0f;
    // The next drag continues from here: dragging from 0.1 to 0.3 and on to 0.5 erases first one
    // stretch, then the other.
    anchorX_ = x;
    anchorY_ = y;
}

void MorvoxBigCurveEdit::draw(CDrawContext* context, int32_t x, int32_t y)
{
    // The pane has no fill, so the parent's picture at this position serves as its background. It
    // has to be painted before the curves, which it would otherwise cover.
    if (APanel* parent = getParentPanel())
        parent->drawBackground(context, boxAt(x, y, width_, height_), CPoint(x_, y_), 255);
    ScrollablePane::draw(context, x, y);
}

void MorvoxBigCurveEdit::drawContent(float xLeft, float xRight, float yBottom, float, int32_t, int32_t)
{
    setFillColour(background_);
    drawCurve(xLeft, xRight, yBottom);
}

void MorvoxBigCurveEdit::drawCurve(float, float xRight, float)
{
    // The other curves come first, so the edited one lies on top. The selected curve is left out
    // here and drawn from current_ below, which shows a stroke still in progress and appears even
    // when its tracking is not in use.
    for (int32_t k = 0; k < kCurves; ++k) {
        const PointMap& map = maps_[size_t(k)];
        if (k == selected_ || map.empty() || curves_ == nullptr || !curves_->isTrackingActive(k))
            continue;
        setFrameColour(dim_[size_t(k)]);
        auto it = map.begin();
        moveTo(it->first, plotted(it->second));
        for (++it; it != map.end(); ++it)
            lineTo(it->first, plotted(it->second));
    }
    if (selected_ >= 0 && selected_ < kCurves)
        curveColour_ = bright_[size_t(selected_)];
    if (current_.empty())
        return;
    // Ordered by min and max, because a drag may run to the left as well as to the right.
    const float spanLo = std::min(pressX_, dragX_), spanHi = std::max(pressX_, dragX_);
    const float chordLo = std::min(chordX1_, chordX2_), chordHi = std::max(chordX1_, chordX2_);
    moveTo(current_.begin()->first, plotted(current_.begin()->second));
    for (const auto& [x, y] : current_) {
        // Each segment takes the colour of the point at its right end. Points are lit between
        // press and drag during a stroke, or along the chord while an arc waits to be bent.
        const bool lit = (strokeActive_ && x >= spanLo && x <= spanHi) || (toolState_ == ArcBending && x >= chordLo && x <= chordHi);
        setFrameColour(lit ? highlightColour_ : curveColour_);
        lineTo(x, plotted(y));
    }
    // The last grid point lies short of the right edge, so the line is carried on to it.
    lineTo(xRight, plotted(valueAt(xRight)));
}

// ---- the window --------------------------------------------------------------------------------

MorvoxCurveEditWindow::MorvoxCurveEditWindow(InstrumentInterface* owner, GuiInterface* gui, int32_t curve) : AWindow(owner, gui)
{
    background_ = editorBitmap(BitmapId::CurveWindow);
    if (background_ != nullptr && background_->isLoaded())
        setBounds(0, 0, int32_t(background_->getWidth()), int32_t(background_->getHeight()));
    else
        setBounds(0, 0, 500, 300);

    editor_ = add<MorvoxBigCurveEdit>(owner, 401, 241);
    editor_->setBounds(39, 49, 401, 241);
    // Runs before the window becomes the tool listener, so the history report of this first
    // selection does not reach it. The undo and redo buttons are created disabled below, which
    // fits a fresh history.
    editor_->selectCurve(-1, 1, -1, 1, curve);

    close_ = add<ACloseButton>();
    close_->drawCross = false;
    close_->setListener(this);
    close_->setTag(kCloseTag);
    close_->setBounds(430, 6, 11, 11);

    const auto historyButton = [this](int32_t look, int32_t x, int32_t tag) {
        AButton* b = addButton(look, x, 20);
        b->setLatching(true);
        b->setEnabled(false);
        b->setListener(this);
        b->setTag(tag);
        return b;
    };
    using looks::ButtonLookId;
    undo_ = historyButton(lookIndex(ButtonLookId::Undo), 40, kUndoTag);
    redo_ = historyButton(lookIndex(ButtonLookId::Redo), 65, kRedoTag);

    curveGroup_.setToggleWithShift(false);
    curveGroup_.setListener(this);
    // The tag of a group button is later used directly as a curve number, or as a tool number in
    // the other group, so i has to stay the index. The curve buttons stand at y 50, 75, 100 and
    // 125.
    for (int32_t i = 0; i < MorvoxBigCurveEdit::kCurves; ++i)
        curveGroup_.addButton(addButton(lookIndex(ButtonLookId::CurveSelect) + i, 10, 50 + 25 * i), i);

    toolGroup_.setToggleWithShift(false);
    toolGroup_.setListener(this);
    for (int32_t i = 0; i < ACurvePane::kTools; ++i)
        toolGroup_.addButton(addButton(lookIndex(ButtonLookId::ToolFree) + i, 100 + 25 * i, 20), i);
    toolGroup_.select(0, false);

    // Read back from the editor, which clamps the number it was given.
    curveGroup_.select(editor_->selectedCurve(), false);
    editor_->setToolListener(this);
}

MorvoxCurveEditWindow::~MorvoxCurveEditWindow()
{
    // Closed first, while the children it draws still exist.
    if (shownBy() != nullptr)
        shownBy()->closeWindow(this);
}

// Choosing the curve already shown also starts its history afresh.
void MorvoxCurveEditWindow::selectCurve(int32_t curve)
{
    editor_->selectCurve(-1, 1, -1, 1, curve);
    curveGroup_.select(editor_->selectedCurve(), false);
}

void MorvoxCurveEditWindow::draw(CDrawContext* context, int32_t x, int32_t y) { APanel::draw(context, x, y); }

void MorvoxCurveEditWindow::drawBackground(CDrawContext* context, const CRect& area, CPoint offset, int32_t alpha)
{
    if (background_ == nullptr || !background_->isLoaded())
        return;
    if (alpha >= 255)
        background_->draw(context, area, offset);
    else
        background_->drawAlphaBlend(context, area, offset, uint8_t(std::max(alpha, 0)));
}

void MorvoxCurveEditWindow::buttonPressed(AButton* button, CButtonState)
{
    switch (button->getTag()) {
    case kCloseTag:
        if (shownBy() != nullptr)
            shownBy()->closeWindow(nullptr);
        break;
    case kUndoTag: editor_->undo(); break;
    case kRedoTag: editor_->redo(); break;
    default: break;
    }
}

void MorvoxCurveEditWindow::buttonGroupSelected(AButtonGroup* group, AButton* button, CButtonState)
{
    // Tag 2 means a curve in one group and a tool in the other, so the group's address decides.
    if (group == &curveGroup_)
        selectCurve(button->getTag());
    else if (group == &toolGroup_)
        editor_->setTool(button->getTag());
}

// Keeps the buttons in step when the tool is changed in the editor itself rather than by a button.
void MorvoxCurveEditWindow::toolChanged(int32_t tool) { toolGroup_.select(tool, false); }

void MorvoxCurveEditWindow::undoAvailable(bool available)
{
    if (undo_ != nullptr) {
        undo_->setEnabled(available);
        undo_->invalidate();
    }
}

void MorvoxCurveEditWindow::redoAvailable(bool available)
{
    if (redo_ != nullptr) {
        redo_->setEnabled(available);
        redo_->invalidate();
    }
}

// ---- the small view ----------------------------------------------------------------------------

MorvoxSmallCurveView::MorvoxSmallCurveView(InstrumentInterface* owner, int32_t width, int32_t height)
    : ScrollablePane(owner, width, height, -1, 1, -1, 1, 0, 0, CColor{0, 0, 0, 255}, CColor{75, 75, 75, 0},
                     CColor{175, 175, 175, 0}, CColor{125, 125, 125, 0}, CColor{200, 200, 200, 0}, CColor{0, 0, 0, 255}),
      owner_(owner),
      curves_(dynamic_cast<MorvoxInterface*>(owner)),
      gui_(guiOf(owner)),
      points_(pointCountOf(curves_))
{
    setXZoom(1);
    setYZoom(1);
    for (int32_t k = 0; k < kCurves; ++k) {
        values_[size_t(k)].assign(size_t(points_), 0.0f);
        // Any age this high is too dark to draw, so the view starts without trails. The first step
        // of a curve in use cuts it to kMaxAge.
        ages_[size_t(k)].assign(size_t(points_), points_);
        current_[size_t(k)] = xMin_;
        previous_[size_t(k)] = xMin_;
    }
    for (int32_t k = 0; k < kCurves; ++k) {
        if (gui_ != nullptr)
            gui_->registerReceptor(kFirstCurveId + k, this);
        // Called directly to load the first values, since no notice has arrived yet; the value
        // argument is ignored.
        parameterChanged(kFirstCurveId + k, 0.0f);
    }
    lastClick_ = currentTimeMs();
}

MorvoxSmallCurveView::~MorvoxSmallCurveView()
{
    if (gui_ != nullptr)
        for (int32_t k = 0; k < kCurves; ++k)
            gui_->unregisterReceptor(kFirstCurveId + k, this);
}

void MorvoxSmallCurveView::parameterChanged(int32_t id, float)
{
    if (!isCurveId(id) || curves_ == nullptr)
        return;
    std::vector<float> loaded = curves_->getCurveData(id - kFirstCurveId);
    // Forced to points_ entries, because valueAt indexes by that count whatever length the
    // instrument returned.
    loaded.resize(size_t(points_), 0.0f);
    values_[size_t(id - kFirstCurveId)] = std::move(loaded);
    invalidate();
}

void MorvoxSmallCurveView::idle()
{
    if (!enabled_) {
        // Makes the first idle after the view is enabled again redraw it, even if the trails have
        // not moved.
        shown_ = false;
        return;
    }
    // Redrawn whenever the trails change; trails that stand as they were would draw the same.
    if (updateTrails() || !shown_)
        invalidate();
    shown_ = true;
}

bool MorvoxSmallCurveView::updateTrails()
{
    const int32_t n = points_;
    bool changed = false;
    for (int32_t k = 0; k < kCurves; ++k) {
        const bool active = curves_ != nullptr && curves_->isTrackingActive(k);
        // Compared before inactive curves are skipped, so a curve going out of use also causes a
        // redraw.
        changed = changed || active != active_[size_t(k)];
        active_[size_t(k)] = active;
        if (!active)
            continue;
        std::vector<int32_t>& ages = ages_[size_t(k)];
        agesBefore_.assign(ages.begin(), ages.end());
        // The cap lets old trails come to rest: once all ages stand at 100, a step that refreshes
        // nothing leaves them equal to the copy.
        for (int32_t& age : ages)
            age = std::min(age + 1, kMaxAge);
        // The position carries its direction as an offset of 100. So 100.3 is rising at 0.3,
        // -100.95 is falling at -0.95, and a plain 0.3 is standing still.
        float p = curves_->trackingPosition(k);
        int32_t direction = 0;
        if (p > 50) {
            direction = 1;
            p -= 100;
        } else if (p < -50) {
            direction = -1;
            p += 100;
        }
        // A NaN fails both tests above and an infinity survives the subtraction; either would be
        // undefined when converted to an index.
        if (!std::isfinite(p))
            p = xMin_;
        const float cur = std::clamp(p, xMin_, xMax_);
        current_[size_t(k)] = cur;
        // Maps the range onto 0..n - 1, rounding down. With 255 points, 0.3 gives 1.3 / 2 * 254 =
        // 165.1, so point 165.
        const auto index = [&](float position) {
            return std::clamp(int32_t((position - xMin_) / xSpan_ * float(n - 1)), 0, n - 1);
        };
        const int32_t c = index(cur);
        const int32_t q = index(previous_[size_t(k)]);
        // Clips the range to the array and does nothing when it is empty, as with 0 to c - 1 when
        // c is 0.
        const auto fresh = [&](int32_t from, int32_t to) {
            for (int32_t i = std::max(from, 0); i <= std::min(to, n - 1); ++i)
                ages[size_t(i)] = 0;
        };
        // Standing still refreshes the whole curve, and a plain move refreshes everything between
        // the old and new points. A move against its direction has wrapped: rising from point 241
        // to 12 refreshes 241..254 and 0..11. Point 12 itself follows in the next step, which
        // starts there.
        if (direction == 0)
            fresh(0, n - 1);
        else if (c == q)
            fresh(c, c);
        else if (direction > 0 && c > q)
            fresh(q, c);
        else if (direction > 0)
            fresh(q, n - 1), fresh(0, c - 1);
        else if (c < q)
            fresh(c, q);
        else
            fresh(0, q - 1), fresh(c, n - 1);
        previous_[size_t(k)] = cur;
        changed = changed || ages != agesBefore_;
    }
    return changed;
}

// Spreads the points over the full range, the last one on xMax. With 255 points, x = 0.5 gives
// 190.5, the mean of points 190 and 191. The test on i + 1 prevents a read past the last point.
float MorvoxSmallCurveView::valueAt(int32_t curve, float x) const
{
    const std::vector<float>& v = values_[size_t(curve)];
    const int32_t n = points_;
    const float o = std::clamp((x - xMin_) / xSpan_ * float(n - 1), 0.0f, float(n - 1));
    const auto i = int32_t(o);
    if (o != float(i) && i + 1 != n)
        return v[size_t(i)] + (v[size_t(i) + 1] - v[size_t(i)]) * (o - float(i));
    return v[size_t(i)];
}

// Close to exp(-0.2 * age), scaled so that it reaches 0 at age 100. Age 11 gives about 0.111 and
// age 12 about 0.091, so a point disappears at its twelfth step.
float MorvoxSmallCurveView::brightness(int32_t age)
{
    static const float k = 1.0f - std::exp(-20.0f);
    return 1.0f - (1.0f - std::exp(-0.2f * float(age))) / k;
}

void MorvoxSmallCurveView::drawContent(float xLeft, float, float, float, int32_t width, int32_t)
{
    // The width is a divisor below.
    if (width <= 0)
        return;
    for (int32_t k = 0; k < kCurves; ++k) {
        if (curves_ == nullptr || !curves_->isTrackingActive(k))
            continue;
        const CColor& colour = colours_[size_t(k)];
        moveTo(xLeft, plotted(valueAt(k, xLeft)));
        for (int32_t j = 0; j < width; ++j) {
            const float x = xLeft + float(j) * xSpan_ / float(width);
            const int32_t age = ages_[size_t(k)][size_t(std::min(j * points_ / width, points_ - 1))];
            const float h = brightness(age);
            const float y = plotted(valueAt(k, x));
            // A faded column only moves the pen, which leaves a gap; the next bright column draws
            // on from there.
            if (h > 0.1f) {
                // Blends from the background at 0 to the full colour at 1: red 255 over black at h
                // = 0.5 gives 128. The difference is taken in signed integers because a channel
                // may be darker than the background.
                const auto fade = [&](uint8_t c, uint8_t b) { return uint8_t(int32_t(c) - int32_t(float(int32_t(c) - int32_t(b)) * (1 - h))); };
                setFrameColour(CColor{fade(colour.red, background_.red), fade(colour.green, background_.green),
                                      fade(colour.blue, background_.blue), colour.alpha});
                lineTo(x, y);
            } else {
                moveTo(x, y);
            }
        }
    }
}

void MorvoxSmallCurveView::draw(CDrawContext* context, int32_t x, int32_t y)
{
    // Three layers in a fixed order: the filled box, the curves, then the parent's picture at
    // alpha 60, which would hide under the box if drawn first.
    const CRect box = boxAt(x, y, width_, height_);
    context->setFrameColor(background_);
    context->setFillColor(background_);
    context->drawRect(CRect(box.left, box.top, box.right - 1, box.bottom - 1), kDrawFilledAndStroked);
    ScrollablePane::draw(context, x, y);
    // A faint veil of the panel's picture over the curves.
    if (APanel* parent = getParentPanel())
        parent->drawBackground(context, box, CPoint(x_, y_), 60);
}

bool MorvoxSmallCurveView::onMouseDown(int32_t, int32_t, CButtonState)
{
    if (!enabled_)
        return false;
    // The time of every click is kept, also after a double click, so a third quick one sends
    // again: of clicks at 0, 300, 400 and 500 ms, the last two send. A disabled view leaves the
    // time as it was.
    const int64_t now = currentTimeMs();
    if (now - lastClick_ < kDoubleClickMs && owner_ != nullptr)
        owner_->setParameterAutomated(kCurveWindowId, 1.0f);
    lastClick_ = now;
    return true;
}

} // namespace morvox
