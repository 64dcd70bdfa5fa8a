/*
 * Drives a widget tree from inside one control: idle, key and mouse calls go down into the root
 * panel, and its picture comes back through an offscreen. idle() or idleInvalidate() asks the tree
 * whether it is out of date and requests a draw; drawInto() then repaints the offscreen and copies
 * from it to the screen. A mouse press records the buttons, pointer and scroll that later moves
 * are measured against. Scrolling repaints no widget, it just changes which part of the offscreen
 * is copied.
 */
#include "AFrame.h"

#include "ThreadRules.h"

namespace morvox {

AFrame::AFrame(const CRect& size, CControlListener* listener, int32_t tag, CPoint origin, CFrame* frame,
               InstrumentInterface* owner, GuiInterface* gui)
    : CControl(size, listener, tag, nullptr), cframe_(frame), origin_(origin), width_(size.width()),
      height_(size.height()), gui_(gui), owner_(owner)
{
}

AFrame::~AFrame()
{
    MORVOX_ASSERT_MESSAGE_THREAD();
    // Must come before the root is freed: the menu belongs to a widget, so popupMenu_ could
    // otherwise point at a menu already gone.
    closePopupMenu(false);
    rootPanel_.reset(); // before the members its widgets may reach
}

void AFrame::adoptRoot(std::unique_ptr<APanel> panel)
{
    MORVOX_ASSERT_MESSAGE_THREAD();
    rootPanel_ = std::move(panel);
    if (rootPanel_ != nullptr)
        rootPanel_->setFrame(this);
}

// Callers may pass a sum that runs past either end: with a root 1093 high and a view of 500, 5000
// becomes 593 and -3 becomes 0. scrollable_ is not looked at here; the wheel and drag code test it
// before calling.
void AFrame::setScrollOffset(int32_t y)
{
    MORVOX_ASSERT_MESSAGE_THREAD();
    if (rootPanel_ == nullptr)
        return;
    scrollOffset_ = std::max(y, 0);
    const int32_t visible = size_.bottom - size_.top;
    if (scrollOffset_ > rootPanel_->getHeight() - visible)
        scrollOffset_ = std::max(rootPanel_->getHeight() - height_, 0); // a root shorter than the view: no scroll
    setDirty(true);
}

CRect& AFrame::getVisibleRect(CRect& rect) const
{
    rect = CRect(size_.left, size_.top + scrollOffset_, size_.right, size_.bottom + scrollOffset_);
    rect.normalize();
    return rect;
}

void AFrame::setSize(int32_t width, int32_t height)
{
    MORVOX_ASSERT_MESSAGE_THREAD();
    if (cframe_ != nullptr)
        cframe_->setSize(width, height);
    setMouseableArea(CRect(size_.left, size_.top, size_.left + width, size_.top + height));
    width_ = width;
    height_ = height;
    // height_ must hold the new value by now, since the clamp in setScrollOffset() reads it.
    if (scrollable_ && rootPanel_ != nullptr) {
        setScrollOffset(scrollOffset_);
        setDirty(true);
    }
}

void AFrame::setViewHeight(int32_t height)
{
    MORVOX_ASSERT_MESSAGE_THREAD();
    size_.bottom = size_.top + height;
    setDirty(true);
}

void AFrame::showPopupMenu(COptionMenu* menu)
{
    MORVOX_ASSERT_MESSAGE_THREAD();
    if (menu == nullptr)
        return;
    closePopupMenu(false);
    popupMenu_ = menu;
    // Widgets place menus in root coordinates; the CFrame shows the root below the toolbar and
    // scrolled, so the menu pops up at the widget on screen.
    CRect r = menu->viewSize();
    // Example: a menu at root y 310, with the control's origin at 27 and a scroll of 100, goes to
    // 310 + 27 - 100 = 237.
    r.offset(getOriginX(), getOriginY() - scrollOffset_);
    menu->setViewSize(r, true);
    menu->setMouseableArea(r);
    if (cframe_ != nullptr) {
        cframe_->addView(menu);
        // The frame holds a reference of its own while the menu is shown.
        menu->remember();
    }
    menu->takeFocus();
}

// removeView() gives back the reference that showPopupMenu() added. With forget true the owner's
// reference is dropped too, which may free the menu, so the owner must not use it afterwards.
void AFrame::closePopupMenu(bool forget)
{
    MORVOX_ASSERT_MESSAGE_THREAD();
    if (popupMenu_ == nullptr)
        return;
    COptionMenu* menu = popupMenu_;
    // Cleared before the removal, so that a call coming back here meanwhile finds no menu and
    // returns.
    popupMenu_ = nullptr;
    if (cframe_ != nullptr && cframe_->removeView(menu, true) && forget)
        menu->forget();
}

void AFrame::closeAll()
{
    MORVOX_ASSERT_MESSAGE_THREAD();
    closePopupMenu(false);
    if (rootPanel_ != nullptr)
        rootPanel_->setVisible(false);
    offscreen_.reset();
}

void AFrame::notifyMouseLocation(int32_t x, int32_t y)
{
    MORVOX_ASSERT_MESSAGE_THREAD();
    const TreeEvent event;
    if (rootPanel_ != nullptr)
        rootPanel_->onMouseLocation(x, y - scrollOffset_, this);
}

bool AFrame::idleTree(int32_t x, int32_t y, CButtonState buttons)
{
    if (rootPanel_ == nullptr)
        return false;
    const TreeEvent event;
    if (x != lastHoverX_ || y != lastHoverY_) {
        // During a press the tree hears of the pointer through moved() instead. The position is
        // still remembered below, so one that idle saw during the press brings no hover after the
        // release.
        if (!tracking_)
            rootPanel_->onMouseMoved(x - size_.left, y - size_.top + scrollOffset_, buttons);
        lastHoverX_ = x;
        lastHoverY_ = y;
    }
    rootPanel_->idle();
    return !rootPanel_->isUpToDate();
}

void AFrame::idle(int32_t x, int32_t y, CButtonState buttons)
{
    MORVOX_ASSERT_MESSAGE_THREAD();
    if (idleTree(x, y, buttons))
        setDirty(true);
}

void AFrame::idleInvalidate(int32_t x, int32_t y, CButtonState buttons)
{
    MORVOX_ASSERT_MESSAGE_THREAD();
    if (idleTree(x, y, buttons))
        invalid();
}

bool AFrame::onKeyDown(const VstKeyCode& key)
{
    MORVOX_ASSERT_MESSAGE_THREAD();
    const TreeEvent event;
    return rootPanel_ != nullptr && rootPanel_->onKeyDown(key);
}

bool AFrame::onKeyUp(const VstKeyCode& key)
{
    MORVOX_ASSERT_MESSAGE_THREAD();
    const TreeEvent event;
    return rootPanel_ != nullptr && rootPanel_->onKeyUp(key);
}

void AFrame::draw(CDrawContext* context) { drawInto(context, false); }

CRect AFrame::drawChanged(CDrawContext* context) { return drawInto(context, true); }

CRect AFrame::drawInto(CDrawContext* context, bool changedOnly)
{
    MORVOX_ASSERT_MESSAGE_THREAD();
    if (rootPanel_ == nullptr || context == nullptr)
        return CRect::none();
    bool fresh = false;
    if (offscreen_ == nullptr) {
        offscreen_ = std::make_unique<COffscreenContext>(cframe_, rootPanel_->getWidth(), rootPanel_->getHeight(), kBlackCColor);
        // A new offscreen holds none of the tree's picture, so the tree is marked out of date to
        // paint itself whole.
        rootPanel_->setUpToDate(false);
        fresh = true;
    }
    CRect dirty = CRect::none();
    rootPanel_->update(offscreen_.get(), 0, 0, dirty);
    rootPanel_->drawWindow(offscreen_.get(), 0, 0, dirty);
    lastRepaint_ = dirty;
    ++draws_;
    CRect dest = size_;
    dest.offset(-origin_.x, -origin_.y);
    // Another context, place or scroll than the last copy's: any of it may differ. The stale part
    // only grows until a copy covers it whole, so that a copy clipped short leaves none behind.
    if (fresh || context != copiedTo_ || dest != copiedDest_ || scrollOffset_ != copiedScroll_) {
        stale_ = dest;
    } else if (!dirty.isEmpty()) {
        // From root to context coordinates: with dest at (0, 27) and no scroll, a change of (100,
        // 100, 120, 110) becomes (100, 127, 120, 137). Cutting to dest drops changes that are
        // scrolled out of view; the offscreen has them, and a scroll marks all of dest stale.
        dirty.offset(dest.left, dest.top - scrollOffset_);
        stale_ = stale_.united(dirty.intersected(dest));
    }
    copiedTo_ = context;
    copiedDest_ = dest;
    copiedScroll_ = scrollOffset_;
    const CRect clip = context->clipRect();
    const CRect copied = (changedOnly ? stale_ : dest).intersected(clip);
    if (!copied.isEmpty()) {
        context->setClipRect(copied);
        offscreen_->copyFrom(context, dest, CPoint(0, scrollOffset_));
        context->setClipRect(clip);
    }
    offscreen_->resetClipRect();
    // After a partial cover the stale part stays as it was, so some pixels may be copied twice but
    // none is missed.
    if (stale_.intersected(copied) == stale_)
        stale_ = CRect::none();
    return copied;
}

CMouseEventResult AFrame::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    MORVOX_ASSERT_MESSAGE_THREAD();
    if (rootPanel_ == nullptr)
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    const TreeEvent event;
    const CPoint p = toRoot(where);
    downHandled_ = rootPanel_->onMouseDown(p.x, p.y, buttons);
    tracking_ = true;
    downButtons_ = buttons;
    dragX_ = where.x;
    dragY_ = where.y;
    if (buttons & (kLButton | kRButton)) {
        downScroll_ = scrollOffset_;
        downPointerY_ = where.y;
    }
    // dragX_ and dragY_ already equal this point, so the press itself sends no drag, though it can
    // auto-scroll near an edge.
    return moved(where, buttons);
}

CMouseEventResult AFrame::onMouseMoved(CPoint& where, const CButtonState& buttons) { return moved(where, buttons); }

CMouseEventResult AFrame::moved(const CPoint& where, CButtonState buttons)
{
    MORVOX_ASSERT_MESSAGE_THREAD();
    lastX_ = where.x;
    lastY_ = where.y;
    if ((buttons & (kLButton | kRButton)) == 0 || rootPanel_ == nullptr)
        return kMouseEventHandled;
    if ((where.x != dragX_ || where.y != dragY_) && buttons == downButtons_) {
        dragX_ = where.x;
        dragY_ = where.y;
        const TreeEvent event;
        const CPoint p = toRoot(where);
        const bool handled = rootPanel_->onMouseDragged(p.x, p.y, buttons);
        // Measured from the press, not from the last move, so clamping at an end adds no drift:
        // pressed at y 300 with offset 100, a move to 260 gives 140 and one to 330 gives 70.
        if (!handled && !downHandled_ && scrollable_)
            setScrollOffset(downScroll_ + downPointerY_ - where.y);
    }
    // Runs for an unmoved pointer too, ten pixels per call, and after the drag event, which
    // therefore used the old offset.
    if (dragAutoScroll_ && scrollable_) {
        if (where.y < 20)
            setScrollOffset(scrollOffset_ - 10);
        else if (size_.bottom - where.y < 20)
            setScrollOffset(scrollOffset_ + 10);
    }
    return kMouseEventHandled;
}

CMouseEventResult AFrame::onMouseUp(CPoint& where, const CButtonState& /*buttons*/)
{
    MORVOX_ASSERT_MESSAGE_THREAD();
    if (rootPanel_ != nullptr) {
        const TreeEvent event;
        const CPoint p = toRoot(where);
        rootPanel_->onMouseUp(p.x, p.y);
    }
    tracking_ = false;
    return kMouseEventHandled;
}

bool AFrame::onWheel(const CPoint& where, const float& distance, const CButtonState& /*buttons*/)
{
    return scrollByWheel(nullptr, where, distance);
}

bool AFrame::scrollByWheel(CDrawContext* /*context*/, const CPoint& /*where*/, float distance)
{
    MORVOX_ASSERT_MESSAGE_THREAD();
    if (rootPanel_ == nullptr)
        return false;
    // A negative distance scrolls down: -3 adds 90 pixels. The fraction is cut, so a distance
    // smaller than 1/30 moves nothing.
    if (scrollable_)
        setScrollOffset(scrollOffset_ + int32_t(distance * -30.0f));
    return true;
}

} // namespace morvox
