/*
 * Turns a zoom and a scroll per axis, held to 0..1, into the window shown over a range of world
 * coordinates, and paints it with its scroll bars and zoom sliders. A press on a bar changes zoom
 * or scroll and starts a drag, and the change is passed to linked panes. A press on the plot goes
 * to the subclass in world coordinates unless it opens the menu. A draw sets the context, lets the
 * subclass draw through the world helpers, paints the bars and drops the context again.
 */
#include "ScrollablePane.h"

#include "AFrame.h"
#include "Drawing.h"

#include <algorithm>
#include <cmath>

namespace morvox {
namespace {

constexpr CColor kStripFill{100, 100, 100, 255};

// std::clamp would let NaN through, since its comparisons are false for it. A NaN zoom or scroll
// would differ from itself in propagate, so linked panes would pass it back and forth without end;
// here it becomes 0.
float clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// Leaves the fill and frame colours changed in the context, so drawContent has to set its own
// colours before it draws.
void fillAndFrame(CDrawContext* c, const CRect& r, const CColor& fill, const CColor& frame)
{
    c->setFillColor(fill);
    c->fillRect(r);
    c->setFrameColor(frame);
    c->drawRect(r);
}

} // namespace

float scrollFromThumb(float position, float track, float thumb)
{
    // When the thumb fills its track the divisor is 0: 0 / 0 gives NaN, which ends as 0, and a
    // positive position gives infinity, which ends as 1. Otherwise position 30, track 80 and thumb
    // 20 give 30 / 60 = 0.5.
    const float s = position / (track - thumb);
    if (std::isnan(s) || s < 0)
        return 0;
    return s > 1 ? 1 : s;
}

ScrollablePane::ScrollablePane(InstrumentInterface*, int32_t width, int32_t height, float xMin, float xMax, float yMin, float yMax,
                               int32_t bottomBar, int32_t rightBar, CColor background, CColor track, CColor thumb, CColor fourth,
                               CColor zoomKnob, CColor corner)
    : background_(background), rightBar_(rightBar), bottomBar_(bottomBar), track_(track), thumb_(thumb), fourth_(fourth),
      zoomKnob_(zoomKnob), corner_(corner)
{
    width_ = width;
    height_ = height;
    initialise(xMin, xMax, yMin, yMax);
}

ScrollablePane::~ScrollablePane()
{
    // unlink removes the last entry from this list and this pane from the other's, so the loop
    // ends and no linked pane keeps a pointer to a destroyed one.
    while (!linked_.empty())
        unlink(linked_.back());
}

// Resets the scroll and ends a bar drag in progress but leaves both zooms alone, so setRange keeps
// the zoom for the new range.
void ScrollablePane::initialise(float xMin, float xMax, float yMin, float yMax)
{
    xScroll_ = 0;
    yScroll_ = 0.5f;
    xThumbDrag_ = yThumbDrag_ = xZoomDrag_ = yZoomDrag_ = false;
    dragAnchor_ = 0;
    xMin_ = xMin;
    xMax_ = xMax;
    yMin_ = yMin;
    yMax_ = yMax;
    xSpan_ = xMax - xMin;
    ySpan_ = yMax - yMin;
    plotW_ = width_ - rightBar_;
    plotH_ = height_ - bottomBar_;
}

void ScrollablePane::setRange(float xMin, float xMax, float yMin, float yMax)
{
    initialise(xMin, xMax, yMin, yMax);
    invalidate();
}

void ScrollablePane::setBounds(int32_t x, int32_t y, int32_t width, int32_t height)
{
    AComponent::setBounds(x, y, width, height);
    plotW_ = width - rightBar_;
    plotH_ = height - bottomBar_;
}

// Zoom 0 shows one world unit and zoom 1 the whole range: with a span of 10, zoom 0 gives 0.1 and
// zoom 0.5 gives 5.5 / 10 = 0.55.
float ScrollablePane::visibleX() const { return xSpan_ <= 1 ? 1.0f : ((xSpan_ - 1) * xZoom_ + 1) / xSpan_; }
float ScrollablePane::visibleY() const { return ySpan_ <= 1 ? 1.0f : ((ySpan_ - 1) * yZoom_ + 1) / ySpan_; }

// The scroll shares out the hidden part of the range, 1 - fx. With xMin 0, span 10, fx 0.1, scroll
// 0.5 and a plot 100 wide, pixel 0 gives 10 * 45 / 100 = 4.5 and pixel 100 gives 5.5.
float ScrollablePane::worldX(float px) const
{
    const float fx = visibleX();
    const auto w = float(plotW_);
    return xMin_ + xSpan_ * (xScroll_ * (1 - fx) * w + fx * px) / w;
}

float ScrollablePane::worldY(float py) const
{
    const float fy = visibleY();
    const auto h = float(plotH_);
    return yMax_ - ySpan_ * (yScroll_ * (1 - fy) * h + fy * py) / h;
}

// With the values of the worldX example, 4.5 lands on pixel 0 and 5.5 on pixel 99. Positions
// outside the window are not held to the plot.
int32_t ScrollablePane::pixelX(float x) const
{
    const float fx = visibleX();
    const auto w = float(plotW_);
    // The visible window maps onto pixels 0 .. W - 1, the inverse of worldX: scaling the scroll
    // offset by W instead would shift a zoomed, scrolled plot by up to (1 - fx) / fx pixels.
    return int32_t(((x - xMin_) / xSpan_ - xScroll_ * (1 - fx)) / fx * (w - 1) + 0.5f);
}

int32_t ScrollablePane::pixelY(float y) const
{
    const float fy = visibleY();
    const auto h = float(plotH_);
    return int32_t(((yMax_ - y) / ySpan_ - yScroll_ * (1 - fy)) / fy * (h - 1) + 0.5f);
}

CPoint ScrollablePane::toContext(float x, float y) const { return CPoint(pixelX(x) + originX_, pixelY(y) + originY_); }

// The four setters only store the held value; they neither ask for a redraw nor reach linked
// panes, which get it at this pane's next propagate.
void ScrollablePane::setXZoom(float zoom) { xZoom_ = clamp01(zoom); }
void ScrollablePane::setYZoom(float zoom) { yZoom_ = clamp01(zoom); }
void ScrollablePane::setXScroll(float scroll) { xScroll_ = clamp01(scroll); }
void ScrollablePane::setYScroll(float scroll) { yScroll_ = clamp01(scroll); }

// ---- links

void ScrollablePane::link(ScrollablePane* other)
{
    // Links are kept on both sides, so looking in this list is enough to find a duplicate.
    if (other == nullptr || other == this || std::find(linked_.begin(), linked_.end(), other) != linked_.end())
        return;
    linked_.push_back(other);
    other->linked_.push_back(this);
}

void ScrollablePane::unlink(ScrollablePane* other)
{
    std::erase(linked_, other);
    if (other != nullptr)
        std::erase(other->linked_, this);
}

// A pane is changed before it recurses, so the way back finds equal values and stops, even in a
// ring of links. A pane that differs in both width and height takes nothing and passes nothing on.
void ScrollablePane::propagate()
{
    for (ScrollablePane* p : linked_) {
        bool changed = false;
        if (p->plotW_ == plotW_ && (p->xZoom_ != xZoom_ || p->xScroll_ != xScroll_)) {
            p->xZoom_ = xZoom_;
            p->xScroll_ = xScroll_;
            changed = true;
        }
        if (p->plotH_ == plotH_ && (p->yZoom_ != yZoom_ || p->yScroll_ != yScroll_)) {
            p->yZoom_ = yZoom_;
            p->yScroll_ = yScroll_;
            changed = true;
        }
        if (changed) {
            p->invalidate();
            p->propagate();
        }
    }
}

// ---- mouse

void ScrollablePane::zoomXFrom(int32_t x) { xZoom_ = clamp01((float(x) - trackX()) / (float(plotW_) - trackX())); }
// The place along the slider strip becomes the zoom: with plotH_ 200 and a strip of 0.2 the strip
// starts at 160, so y 180 gives 20 / 40 = 0.5. A drag can leave the strip at either end, hence the
// clamp.
void ScrollablePane::zoomYFrom(int32_t y) { yZoom_ = clamp01((float(y) - trackY()) / (float(plotH_) - trackY())); }

// Zoom strips are tested before thumbs and tracks, and the plot comes last. The corner lies in
// both bands and goes to the x zoom while that strip exists, since its test comes first.
bool ScrollablePane::onMouseDown(int32_t x, int32_t y, CButtonState buttons)
{
    pressed_ = true;
    const bool inBottomBand = bottomBar_ > 0 && y >= plotH_ && y < plotH_ + bottomBar_;
    const bool inRightBand = rightBar_ > 0 && x >= plotW_ && x < plotW_ + rightBar_;
    const float tx = trackX(), ty = trackY();
    bool bar = true;
    if (inBottomBand && xZoomStrip_ > 0 && float(x) >= tx && x < plotW_ + rightBar_) {
        zoomXFrom(x);
        xZoomDrag_ = true;
    } else if (inRightBand && yZoomStrip_ > 0 && float(y) >= ty && y < plotH_ + bottomBar_) {
        zoomYFrom(y);
        yZoomDrag_ = true;
    } else if (inBottomBand && x >= thumbStartX() && x < thumbStartX() + thumbLengthX()) {
        xThumbDrag_ = true;
        dragAnchor_ = x - thumbStartX();
    } else if (inBottomBand && x >= 0 && float(x) < tx) {
        // A press beside the thumb centres the thumb on it: track 80, thumb 20 and x 50 give 40 /
        // 60, so the thumb starts at 40. The anchor must be read after the scroll has changed; it
        // is then 10, and a drag goes on without a jump.
        xScroll_ = scrollFromThumb(float(x - thumbLengthX() / 2), tx, float(thumbLengthX()));
        xThumbDrag_ = true;
        dragAnchor_ = x - thumbStartX();
    } else if (inRightBand && y >= thumbStartY() && y < thumbStartY() + thumbLengthY()) {
        yThumbDrag_ = true;
        dragAnchor_ = y - thumbStartY();
    } else if (inRightBand && y >= 0 && float(y) < ty) {
        yScroll_ = scrollFromThumb(float(y - thumbLengthY() / 2), ty, float(thumbLengthY()));
        yThumbDrag_ = true;
        dragAnchor_ = y - thumbStartY();
    } else {
        bar = false;
    }
    if (bar) {
        propagate();
        invalidate();
        return true;
    }
    if (x >= 0 && x < plotW_ && y >= 0 && y < plotH_) {
        if (toolMenu_ != nullptr && (buttons & (kLButton | kMButton | kRButton)) == kRButton) {
            // With pressed_ false later drags are refused, and menuShown_ makes onMouseUp swallow
            // the next release, so the subclass hears neither.
            pressed_ = false;
            const int32_t ax = getAbsoluteX(false) + x, ay = getAbsoluteY(false) + y;
            toolMenu_->setViewSize(CRect(ax, ay, ax, ay), false);
            if (AFrame* frame = getFrame())
                frame->showPopupMenu(toolMenu_);
            menuShown_ = true;
            return true;
        }
        plotPress_ = true;
        if (onPlotMouseDown(worldX(float(x)), worldY(float(y)), buttons))
            invalidate();
        return true;
    }
    return true;
}

bool ScrollablePane::onMouseDragged(int32_t x, int32_t y, CButtonState buttons)
{
    if (!pressed_)
        return false;
    if (xZoomDrag_ || yZoomDrag_ || xThumbDrag_ || yThumbDrag_) {
        if (xZoomDrag_)
            zoomXFrom(x);
        else if (yZoomDrag_)
            zoomYFrom(y);
        else if (xThumbDrag_)
            xScroll_ = scrollFromThumb(float(x - dragAnchor_), trackX(), float(thumbLengthX()));
        else
            yScroll_ = scrollFromThumb(float(y - dragAnchor_), trackY(), float(thumbLengthY()));
        propagate();
        invalidate();
        return true;
    }
    bool scrolled = false;
    const auto w = float(plotW_), h = float(plotH_);
    // Each drag event beyond an edge scrolls by 1 plus 0.1 per pixel, at most 3, divided by the
    // plot size: x at plotW_ + 5 gives 1.5 / w. The position is then pulled back to the edge, so
    // the subclass gets a point in the visible window.
    if (x >= plotW_) {
        xScroll_ = std::min(1.0f, xScroll_ + std::min(float(x - plotW_) * 0.1f + 1, 3.0f) / w);
        x = plotW_ - 1;
        scrolled = true;
    } else if (x < 0) {
        xScroll_ = std::max(0.0f, xScroll_ - std::min(1 - float(x) * 0.1f, 3.0f) / w);
        x = 0;
        scrolled = true;
    }
    if (y >= plotH_) {
        yScroll_ = std::min(1.0f, yScroll_ + std::min(float(y - plotH_) * 0.1f + 1, 3.0f) / h);
        y = plotH_ - 1;
        scrolled = true;
    } else if (y < 0) {
        yScroll_ = std::max(0.0f, yScroll_ - std::min(1 - float(y) * 0.1f, 3.0f) / h);
        y = 0;
        scrolled = true;
    }
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (scrolled)
        propagate();
    // The subclass is called to the left of the ||, so it hears the drag even when scrolling has
    // already made a redraw due.
    bool redraw = scrolled;
    if (plotPress_ && x < plotW_ && y < plotH_)
        redraw = onPlotMouseDragged(worldX(float(x)), worldY(float(y)), buttons) || redraw;
    if (redraw)
        invalidate();
    return true;
}

bool ScrollablePane::onMouseUp(int32_t x, int32_t y)
{
    if (menuShown_) {
        menuShown_ = false;
        return true;
    }
    pressed_ = false;
    const int32_t hx = std::clamp(x, 0, std::max(0, plotW_ - 1));
    const int32_t hy = std::clamp(y, 0, std::max(0, plotH_ - 1));
    // Runs after a bar drag as well, and before the flags are cleared, so a subclass can still
    // read plotPress_ to tell the two apart.
    const bool redraw = onPlotMouseUp(worldX(float(hx)), worldY(float(hy)), 0);
    xThumbDrag_ = yThumbDrag_ = xZoomDrag_ = yZoomDrag_ = plotPress_ = false;
    if (redraw)
        invalidate();
    return true;
}

bool ScrollablePane::onMouseMoved(int32_t x, int32_t y, CButtonState buttons)
{
    if (onPlotMouseMoved(worldX(float(x)), worldY(float(y)), buttons))
        invalidate();
    return false;
}

void ScrollablePane::valueChanged(CControl* control)
{
    if (control == nullptr || control != toolMenu_)
        return;
    const auto chosen = int32_t(control->getValue());
    if (chosen < 0)
        return;
    // The menu's value counts separators, the subclass's index does not: for entries A, separator,
    // B, choosing B gives value 2 and index 1.
    int32_t index = 0;
    for (int32_t i = 0; i < chosen; ++i)
        if (!toolMenu_->isSeparator(i))
            ++index;
    onMenuSelection(index);
}

// ---- drawing

void ScrollablePane::draw(CDrawContext* context, int32_t x, int32_t y)
{
    drawRect(context, x, y, boxAt(x, y, width_, height_));
}

void ScrollablePane::drawRect(CDrawContext* c, int32_t x, int32_t y, const CRect& clip)
{
    if (!visible_ || plotW_ <= 0 || plotH_ <= 0)
        return;
    context_ = c;
    originX_ = x;
    originY_ = y;
    const CRect saved = c->clipRect();
    const CRect plot = boxAt(x, y, plotW_, plotH_);
    // The clip holds subclass drawing inside the plot and is put back before drawBars, whose bars
    // lie outside that area.
    c->setClipRect(saved.intersected(clip).intersected(plot));
    if (!(background_ == kNoBackground)) {
        fillAndFrame(c, CRect(x, y, x + plotW_ - 1, y + plotH_ - 1), background_, background_);
    } else if (APanel* parent = getParentPanel()) {
        parent->drawBackground(c, plot, CPoint(x_, y_), 255);
    }
    drawContent(worldX(0), worldX(float(plotW_)), worldY(float(plotH_)), worldY(0), plotW_, plotH_);
    c->setClipRect(saved);
    drawBars(c, x, y);
    context_ = nullptr;
}

void ScrollablePane::drawBars(CDrawContext* c, int32_t x, int32_t y)
{
    const int32_t W = plotW_, H = plotH_;
    const auto tx = int32_t(trackX()), ty = int32_t(trackY());
    const bool bottomStrip = bottomBar_ > 0 && xZoomStrip_ != 0;
    const bool rightStrip = rightBar_ > 0 && yZoomStrip_ != 0;
    if (bottomStrip) {
        fillAndFrame(c, CRect(x + tx, y + H, x + W - 1, y + H + bottomBar_ - 1), kStripFill, kWhiteCColor);
        // The knob is 10 pixels wide and travels the rest of the strip: with W 200 and a strip of
        // 0.2, k is 30, so it starts at 160 for zoom 0 and at 190 for zoom 1.
        const auto k = int32_t(xZoomStrip_ * float(W) - 10);
        const int32_t kx = x + int32_t(float(W - k - 10) + float(k) * xZoom_);
        fillAndFrame(c, CRect(kx, y + H, kx + 9, y + H + bottomBar_ - 1), zoomKnob_, kWhiteCColor);
    }
    if (rightStrip) {
        fillAndFrame(c, CRect(x + W, y + ty, x + W + rightBar_ - 1, y + H - 1), kStripFill, kWhiteCColor);
        const auto k = int32_t(yZoomStrip_ * float(H) - 10);
        const int32_t ky = y + int32_t(float(H - k - 10) + float(k) * yZoom_);
        fillAndFrame(c, CRect(x + W, ky, x + W + rightBar_ - 1, ky + 9), zoomKnob_, kWhiteCColor);
    }
    if (bottomBar_ > 0) {
        fillAndFrame(c, CRect(x, y + H, x + tx - 1, y + H + bottomBar_ - 1), track_, track_);
        const int32_t sx = thumbStartX(), lx = thumbLengthX();
        fillAndFrame(c, CRect(x + sx, y + H, x + sx + lx - 1, y + H + bottomBar_ - 1), thumb_, track_);
    }
    if (rightBar_ > 0) {
        fillAndFrame(c, CRect(x + W, y, x + W + rightBar_ - 1, y + ty - 1), track_, track_);
        const int32_t sy = thumbStartY(), ly = thumbLengthY();
        fillAndFrame(c, CRect(x + W, y + sy, x + W + rightBar_ - 1, y + sy + ly - 1), thumb_, track_);
    }
    if (bottomBar_ > 0 && rightBar_ > 0)
        fillAndFrame(c, CRect(x + W, y + H, x + W + rightBar_ - 1, y + H + bottomBar_ - 1), corner_, corner_);
}

// Like the other drawing helpers, does nothing outside drawRect, since context_ is set only there.
void ScrollablePane::moveTo(float x, float y)
{
    if (context_)
        context_->moveTo(toContext(x, y));
}

void ScrollablePane::lineTo(float x, float y)
{
    if (context_)
        context_->lineTo(toContext(x, y));
}

void ScrollablePane::line(float x1, float y1, float x2, float y2)
{
    moveTo(x1, y1);
    lineTo(x2, y2);
}

void ScrollablePane::point(float x, float y)
{
    if (context_)
        context_->drawPoint(toContext(x, y), context_->getFrameColor());
}

void ScrollablePane::polygon(const float* xs, const float* ys, int32_t count, bool filled)
{
    if (!context_ || count < 2)
        return;
    std::vector<CPoint> pts;
    pts.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        pts.push_back(toContext(xs[i], ys[i]));
    if (filled)
        context_->drawPolygon(pts.data(), count, kDrawFilled);
    else
        context_->drawLines(pts.data(), count);
}

void ScrollablePane::rectangle(float x1, float y1, float x2, float y2, bool filled)
{
    if (!context_)
        return;
    // The corners may come in any order, so they are sorted as pixels. A filled rectangle also
    // gets a frame.
    const CPoint a = toContext(x1, y1), b = toContext(x2, y2);
    const CRect r(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    if (filled)
        context_->fillRect(r);
    context_->drawRect(r);
}

void ScrollablePane::circle(float x, float y, int32_t radius, bool filled)
{
    if (!context_)
        return;
    const CPoint p = toContext(x, y);
    // The radius is in pixels, so zoom moves the circle but does not resize it.
    const CRect r(p.x - radius + 1, p.y - radius + 1, p.x + radius - 1, p.y + radius - 1);
    context_->drawEllipse(r, filled ? kDrawFilled : kDrawStroked);
}

void ScrollablePane::bitmap(CBitmap* bitmap, float x, float y, int32_t width, int32_t height, int32_t frame)
{
    if (!context_ || bitmap == nullptr)
        return;
    // A negative size takes the bitmap's own. Frames are stacked downward, h apart: height 16 and
    // frame 2 start at row 32.
    const int32_t w = width < 0 ? bitmap->getWidth() : width;
    const int32_t h = height < 0 ? bitmap->getHeight() : height;
    const CPoint p = toContext(x, y);
    bitmap->drawTransparent(context_, boxAt(p.x - w / 2, p.y - h / 2, w, h), CPoint(0, frame * h));
}

void ScrollablePane::arc(float x1, float y1, float x2, float y2, float startX, float startY, float endX, float endY)
{
    if (!context_)
        return;
    const CPoint a = toContext(x1, y1), b = toContext(x2, y2);
    const CRect box(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    const CPoint s = toContext(startX, startY), e = toContext(endX, endY);
    if (s == e)
        context_->drawEllipse(box);
    else
        context_->drawArc(box, s, e);
}

void ScrollablePane::text(float x, float y, const std::string& text)
{
    if (!context_)
        return;
    const CPoint p = toContext(x, y);
    const int32_t w = context_->getStringWidth(text);
    context_->drawString(text, CRect(p.x, p.y - 6, p.x + w, p.y + 6), false, kLeftText);
}

void ScrollablePane::rubberBand(float x1, float y1, float x2, float y2)
{
    if (!context_)
        return;
    // XOR lets a second call with the same corners erase the band. The mode ends as copy, whatever
    // it was before.
    context_->setDrawMode(kXorMode);
    rectangle(x1, y1, x2, y2, false);
    context_->setDrawMode(kCopyMode);
}

void ScrollablePane::setFrameColour(const CColor& c) { if (context_) context_->setFrameColor(c); }
void ScrollablePane::setFillColour(const CColor& c) { if (context_) context_->setFillColor(c); }
void ScrollablePane::setLineWidth(int32_t width) { if (context_) context_->setLineWidth(width); }
void ScrollablePane::setLineStyle(CLineStyle style) { if (context_) context_->setLineStyle(style); }
void ScrollablePane::setFontColour(const CColor& c) { if (context_) context_->setFontColor(c); }
void ScrollablePane::setDrawMode(CDrawMode mode) { if (context_) context_->setDrawMode(mode); }

} // namespace morvox
