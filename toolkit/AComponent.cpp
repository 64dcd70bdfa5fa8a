/*
 * Runs a tree of widgets: panels draw their children in order and pass input down to them,
 * shifting coordinates by each child's position on the way. update() repaints what is out of date
 * plus whatever overlaps it. A press or a wheel turn sets the focused child, and later drags and
 * releases follow that focus instead of the pointer. A single open window belongs to the root
 * panel and is offered input before the children. Handlers hold a TreeEvent, so a widget retired
 * while they run lives until the outermost one ends.
 */
#include "AComponent.h"

#include "AFrame.h"
#include "GuiInterface.h"

#include <algorithm>
#include <cmath>

namespace morvox {

// ---------------------------------------------------------------------------------------------
// AComponent

void AComponent::setBounds(int32_t x, int32_t y, int32_t width, int32_t height)
{
    x_ = x;
    y_ = y;
    width_ = width;
    height_ = height;
}

void AComponent::setPosition(int32_t x, int32_t y)
{
    x_ = x;
    y_ = y;
}

bool AComponent::contains(int32_t x, int32_t y) const
{
    // Right and bottom edges are excluded, so neighbours that touch never share a pixel: x 5 with
    // width 10 covers 5 to 14.
    return x >= x_ && x < x_ + width_ && y >= y_ && y < y_ + height_;
}

APanel* AComponent::getParentPanel() const { return parent_ != nullptr ? parent_->panel() : nullptr; }

AFrame* AComponent::getFrame()
{
    APanel* panel = getParentPanel();
    return panel != nullptr ? panel->getFrame() : nullptr;
}

int32_t AComponent::getAbsoluteX(bool screen)
{
    APanel* panel = getParentPanel();
    // A widget without a parent counts as 0 whatever its x_ is, so positions are measured from the
    // root's corner: a child at 20 in a panel at 100 gives 120.
    return panel != nullptr ? panel->getAbsoluteX(screen) + x_ : 0;
}

int32_t AComponent::getAbsoluteY(bool screen)
{
    APanel* panel = getParentPanel();
    return panel != nullptr ? panel->getAbsoluteY(screen) + y_ : 0;
}

void AComponent::drawRect(CDrawContext* context, int32_t x, int32_t y, const CRect& /*clip*/) { draw(context, x, y); }

void AComponent::update(CDrawContext* context, int32_t x, int32_t y, CRect& dirty)
{
    if (upToDate_) {
        dirty = CRect::none();
        return;
    }
    // Set before drawing, so that a repaint requested from within draw() is kept for the next
    // update.
    upToDate_ = true;
    draw(context, x, y);
    dirty = boxAt(x, y, width_, height_);
}

// In these defaults false means the event was not taken, which lets a panel go on to the widget
// beneath.
bool AComponent::onMouseMoved(int32_t, int32_t, CButtonState) { return false; }
bool AComponent::onMouseDragged(int32_t, int32_t, CButtonState) { return false; }
bool AComponent::onMouseDown(int32_t, int32_t, CButtonState) { return false; }
bool AComponent::onMouseUp(int32_t, int32_t) { return false; }
bool AComponent::onMouseExited() { return false; }
bool AComponent::onWheel(int32_t, int32_t, float) { return false; }
bool AComponent::onKeyDown(const VstKeyCode&) { return false; }
bool AComponent::onKeyUp(const VstKeyCode&) { return false; }
AComponent* AComponent::componentAt(int32_t, int32_t) { return this; }
void AComponent::onMouseLocation(int32_t, int32_t, AFrame*) {}

void AComponent::setEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    invalidate();
}

void AComponent::setVisible(bool visible)
{
    if (visible_ == visible)
        return;
    visible_ = visible;
    invalidate();
}

// ---------------------------------------------------------------------------------------------
// AContainer

void AContainer::adopt(std::unique_ptr<AComponent> child)
{
    AComponent* added = child.get();
    added->setParent(this);
    // The widget itself does not move in memory, so the raw pointer taken above stays valid after
    // ownership passes to the list.
    children_.push_back(std::move(child));
    invalidateChild(added);
    // Stops a running walk in APanel::idle(), whose index may no longer fit the list.
    childrenChanged_ = true;
}

// Ownership goes to the caller; dropping the result destroys the widget at once, even inside its
// own handler. deleteChild() defers that. A pointer that is not a child gives null.
std::unique_ptr<AComponent> AContainer::removeChild(AComponent* child)
{
    const auto it = std::find_if(children_.begin(), children_.end(), [child](const auto& c) { return c.get() == child; });
    if (it == children_.end())
        return nullptr;
    std::unique_ptr<AComponent> taken = std::move(*it);
    children_.erase(it);
    taken->setParent(nullptr);
    childrenChanged_ = true;
    return taken;
}

// Inside an event the child is detached now and destroyed later; outside one it is destroyed here.
// An unknown pointer yields null, which retire() ignores.
void AContainer::deleteChild(AComponent* child) { TreeEvent::retire(removeChild(child)); }

AContainer::~AContainer()
{
    for (auto& child : children_) {
        // Cut first, so a child's destructor cannot climb into this container, whose derived part
        // is already gone.
        child->setParent(nullptr);
        child.reset();
    }
}

bool AContainer::isChild(const AComponent* child) const
{
    return std::any_of(children_.begin(), children_.end(), [child](const auto& c) { return c.get() == child; });
}

AComponent* AContainer::childAt(int32_t x, int32_t y) const
{
    // Searched from the back, because the child added last is drawn last and lies on top.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        if ((*it)->contains(x, y))
            return it->get();
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// TreeEvent

namespace {
// Plain thread-locals: nothing to destroy at thread exit, so the library unloads cleanly.
thread_local int32_t eventDepth = 0;
thread_local std::vector<std::unique_ptr<AComponent>>* retired = nullptr;
} // namespace

// Events nest, for instance when a panel passes a press to a panel inside it; only the return to
// depth 0 frees the retired widgets.
TreeEvent::TreeEvent() noexcept { ++eventDepth; }

TreeEvent::~TreeEvent()
{
    if (--eventDepth > 0 || retired == nullptr)
        return;
    // Freed outside any event: a destructor that retires a widget frees it at once.
    std::unique_ptr<std::vector<std::unique_ptr<AComponent>>> list(retired);
    // Cleared before the local list is destroyed. A widget destructor that opens its own TreeEvent
    // then finds no list and cannot free this one a second time.
    retired = nullptr;
}

void TreeEvent::retire(std::unique_ptr<AComponent> widget)
{
    if (widget == nullptr || eventDepth == 0)
        return; // freed here
    if (retired == nullptr)
        retired = new std::vector<std::unique_ptr<AComponent>>();
    retired->push_back(std::move(widget));
}

// ---------------------------------------------------------------------------------------------
// APanel

APanel::APanel(InstrumentInterface* owner, GuiInterface* gui) : gui_(gui), owner_(owner) {}

APanel::~APanel()
{
    // The panel does not own the window, it only cuts the links. With shownBy_ left set, the
    // window's destructor would call into a dead panel.
    if (openWindow_ != nullptr) {
        openWindow_->shownBy_ = nullptr;
        openWindow_->setParent(nullptr);
    }
}

APanel* APanel::root()
{
    APanel* panel = this;
    while (APanel* parent = panel->getParentPanel())
        panel = parent;
    return panel;
}

AFrame* APanel::getFrame()
{
    if (frame_ != nullptr)
        return frame_;
    return AComponent::getFrame();
}

int32_t APanel::getAbsoluteX(bool screen)
{
    int32_t x = AComponent::getAbsoluteX(screen);
    // Only a panel that has its own frame adds the origin, so the walk up the tree counts it once.
    if (screen && frame_ != nullptr)
        x += frame_->getOriginX();
    return x;
}

int32_t APanel::getAbsoluteY(bool screen)
{
    int32_t y = AComponent::getAbsoluteY(screen);
    // Scrolling moves content up: with origin 100 and scroll offset 40, a child at y 20 of the
    // root lies at screen y 80.
    if (screen && frame_ != nullptr)
        y += frame_->getOriginY() - frame_->getScrollOffset();
    return y;
}

void APanel::giveFocus(AComponent* component)
{
    if (component == focusedChild_)
        return;
    // The new widget gains focus before the old one loses it, and focusedChild_ still names the
    // old one during both calls. component must not be null.
    component->takeFocus();
    if (focusedChild_ != nullptr)
        focusedChild_->loseFocus();
    focusedChild_ = component;
}

void APanel::draw(CDrawContext* context, int32_t x, int32_t y)
{
    // A child whose draw leads back here would otherwise recurse without end.
    if (drawing_)
        return;
    drawing_ = true;
    const CRect whole = boxAt(x, y, width_, height_);
    drawBackground(context, whole, CPoint(0, 0), 255);
    for (const auto& child : children_) {
        const int32_t cx = x + child->getX();
        const int32_t cy = y + child->getY();
        // Keeps the child inside its own box. The full clip is restored after each child so that
        // the foreground is not cut to the last one.
        context->setClipRect(boxAt(cx, cy, child->getWidth(), child->getHeight()));
        // Drawn in full, so up to date (before the draw, which may ask for another).
        child->setUpToDate(true);
        child->draw(context, cx, cy);
        context->setClipRect(whole);
    }
    drawForeground(context, whole, CPoint(0, 0), 255);
    drawing_ = false;
}

void APanel::drawRect(CDrawContext* context, int32_t x, int32_t y, const CRect& clip)
{
    if (drawing_)
        return;
    drawing_ = true;
    context->setClipRect(clip);
    // Tells the background which part to paint: a panel drawn at x 100 with a clip starting at 130
    // passes 30.
    const CPoint offset(clip.left - x, clip.top - y);
    drawBackground(context, clip, offset, 255);
    for (const auto& child : children_) {
        const int32_t cx = x + child->getX();
        const int32_t cy = y + child->getY();
        const CRect part = rectIntersection(boxAt(cx, cy, child->getWidth(), child->getHeight()), clip);
        if (part.isEmpty())
            continue;
        context->setClipRect(part);
        // The child may be painted only in part, so unlike draw() this leaves its up-to-date flag
        // alone.
        child->drawRect(context, cx, cy, part);
    }
    context->setClipRect(clip);
    drawForeground(context, clip, offset, 255);
    drawing_ = false;
}

void APanel::update(CDrawContext* context, int32_t x, int32_t y, CRect& dirty)
{
    if (updating_ || drawing_)
        return;
    updating_ = true;
    // Three cases, from the largest repaint to the smallest: the whole panel, a pending area left
    // by a removed child or closed window, or the single children that are out of date.
    if (!upToDate_) {
        upToDate_ = true;
        pendingArea_ = CRect::none(); // the full draw covers it
        draw(context, x, y);
        dirty = boxAt(x, y, width_, height_);
    } else if (!pendingArea_.isEmpty()) {
        // pendingArea_ is held in panel coordinates and must be moved to where the panel is drawn.
        // Children still out of date wait for the next call, since isUpToDate() keeps answering
        // false for them.
        CRect area = pendingArea_;
        area.offset(x, y);
        pendingArea_ = CRect::none();
        drawRect(context, x, y, area);
        dirty = CRect::none();
    } else {
        const CRect whole = boxAt(x, y, width_, height_);
        for (const auto& child : children_) {
            const int32_t cx = x + child->getX();
            const int32_t cy = y + child->getY();
            const CRect c = boxAt(cx, cy, child->getWidth(), child->getHeight());
            context->setClipRect(c);
            CRect childDirty = CRect::none();
            // dirty grows to the union of what was painted so far. If a child at 0 to 50 was
            // repainted, a later one at 40 to 90 is drawn in full even when it was up to date,
            // because its overlap was painted over.
            if (dirty.isEmpty() || rectsApart(c, dirty)) {
                child->update(context, cx, cy, childDirty);
            } else {
                // A sibling below already repainted part of it.
                child->setUpToDate(true);
                child->draw(context, cx, cy);
                childDirty = c;
            }
            context->setClipRect(whole);
            if (!childDirty.isEmpty())
                dirty = rectUnion(dirty, childDirty);
        }
        // The foreground lies above the children, so it has to be renewed over the part they
        // repainted.
        if (!dirty.isEmpty())
            drawForeground(context, dirty, CPoint(dirty.left - x, dirty.top - y), 255);
    }
    updating_ = false;
}

void APanel::drawBackground(CDrawContext* context, const CRect& area, CPoint offset, int32_t alpha)
{
    // A panel without a background of its own shows its parent's. Adding its position keeps the
    // picture aligned: offset 5 in a panel at 30 asks the parent for column 35.
    if (APanel* parent = getParentPanel())
        parent->drawBackground(context, area, CPoint(offset.x + x_, offset.y + y_), alpha);
}

void APanel::drawForeground(CDrawContext*, const CRect&, CPoint, int32_t) {}

void APanel::drawWindow(CDrawContext* context, int32_t x, int32_t y, CRect& dirty)
{
    if (openWindow_ == nullptr)
        return;
    AWindow* window = openWindow_;
    const CRect box = boxAt(x + window->getX(), y + window->getY(), window->getWidth(), window->getHeight());
    context->setClipRect(box);
    // Painted whole on every frame draw.
    window->setUpToDate(true);
    window->draw(context, box.left, box.top);
    context->resetClipRect();
    dirty = rectUnion(dirty, box);
}

bool APanel::isUpToDate() const
{
    if (!upToDate_ || !pendingArea_.isEmpty())
        return false;
    for (const auto& child : children_)
        if (!child->isUpToDate())
            return false;
    return openWindow_ == nullptr || openWindow_->isUpToDate();
}

void APanel::idle()
{
    // A nested call would reset childrenChanged_ and let the outer walk continue over a list that
    // has changed.
    if (idling_)
        return;
    const TreeEvent event;
    idling_ = true;
    if (openWindow_ != nullptr)
        openWindow_->idle();
    // Reset after the window's idle: children it added or removed cannot disturb a walk that has
    // not started.
    childrenChanged_ = false;
    // Index walk: a child's idle may add or remove children of this panel, which ends the walk.
    for (size_t i = 0; i < children_.size() && !childrenChanged_; ++i)
        children_[i]->idle();
    idling_ = false;
}

void APanel::setFrame(AFrame* frame) { frame_ = frame; }

void APanel::loseFocus()
{
    AComponent::loseFocus();
    if (focusedChild_ != nullptr)
        focusedChild_->loseFocus();
    focusedChild_ = nullptr;
}

bool APanel::onMouseDown(int32_t x, int32_t y, CButtonState buttons)
{
    // A handler may delete the very widget whose method is running; this keeps that widget alive
    // until the outermost event has returned.
    const TreeEvent event;
    // The window takes every press inside it whatever its own handler answers, so nothing beneath
    // it reacts.
    if (openWindow_ != nullptr && openWindow_->contains(x, y)) {
        giveFocus(openWindow_);
        openWindow_->onMouseDown(x - openWindow_->getX(), y - openWindow_->getY(), buttons);
        return true;
    }
    for (size_t i = children_.size(); i-- > 0;) {
        if (i >= children_.size())
            continue; // an earlier child removed children
        AComponent* child = children_[i].get();
        if (!child->isVisible() || !child->contains(x, y))
            continue;
        // Focus comes before the press, so the drag and release that follow reach this child. One
        // that declines the press loses the focus to the next child tried.
        giveFocus(child);
        if (child->onMouseDown(x - child->getX(), y - child->getY(), buttons))
            return true;
    }
    // Reached when no child took the press: the panel repaints and drops the focus, so later drags
    // return false.
    invalidate();
    if (focusedChild_ != nullptr)
        focusedChild_->loseFocus();
    focusedChild_ = nullptr;
    return false;
}

bool APanel::onMouseDragged(int32_t x, int32_t y, CButtonState buttons)
{
    const TreeEvent event;
    if (focusedChild_ == nullptr)
        return false;
    // The pointer may have left the child, so it can receive negative coordinates or ones beyond
    // its size.
    return focusedChild_->onMouseDragged(x - focusedChild_->getX(), y - focusedChild_->getY(), buttons);
}

bool APanel::onMouseUp(int32_t x, int32_t y)
{
    const TreeEvent event;
    if (focusedChild_ == nullptr)
        return false;
    focusedChild_->onMouseUp(x - focusedChild_->getX(), y - focusedChild_->getY());
    // Counts as taken whenever a child had the focus, whatever that child answered.
    return true;
}

bool APanel::onMouseMoved(int32_t x, int32_t y, CButtonState buttons)
{
    const TreeEvent event;
    if (openWindow_ != nullptr && openWindow_->contains(x, y)) {
        giveFocus(openWindow_);
        return openWindow_->onMouseMoved(x - openWindow_->getX(), y - openWindow_->getY(), buttons);
    }
    for (size_t i = children_.size(); i-- > 0;) {
        if (i >= children_.size())
            continue;
        AComponent* child = children_[i].get();
        // Being under the pointer is not enough to become the hovered child; it must also accept
        // the move. One that declines lets the search go on to the children below.
        if (child->contains(x, y) && child->onMouseMoved(x - child->getX(), y - child->getY(), buttons)) {
            if (hoveredChild_ != child) {
                if (hoveredChild_ != nullptr)
                    hoveredChild_->onMouseExited();
                hoveredChild_ = child;
            }
            return true;
        }
    }
    // No child accepted the move, so the last hovered one is told the pointer has gone.
    if (hoveredChild_ != nullptr)
        hoveredChild_->onMouseExited();
    hoveredChild_ = nullptr;
    return false;
}

bool APanel::onMouseExited()
{
    const TreeEvent event;
    if (hoveredChild_ != nullptr)
        hoveredChild_->onMouseExited();
    hoveredChild_ = nullptr;
    return true;
}

bool APanel::onWheel(int32_t x, int32_t y, float distance)
{
    const TreeEvent event;
    if (openWindow_ != nullptr) {
        if (openWindow_->contains(x, y)) {
            giveFocus(openWindow_);
            return openWindow_->onWheel(x - openWindow_->getX(), y - openWindow_->getY(), distance);
        }
        // Turning the wheel outside the open window closes it, and the same turn then goes on to
        // the child under the pointer.
        closeWindow(nullptr);
    }
    if (AComponent* child = childAt(x, y)) {
        giveFocus(child);
        return child->onWheel(x - child->getX(), y - child->getY(), distance);
    }
    if (focusedChild_ != nullptr)
        focusedChild_->loseFocus();
    focusedChild_ = nullptr;
    return true;
}

bool APanel::onKeyDown(const VstKeyCode& key)
{
    const TreeEvent event;
    // The open window first: its panes (curve editors) take undo and redo keys.
    if (openWindow_ != nullptr && openWindow_->onKeyDown(key))
        return true;
    // Keys are offered to the children in the order they were added, not just to the focused one,
    // until one takes the key. The size is read again on each pass because a handler may change
    // the list.
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i]->onKeyDown(key))
            return true;
    return false;
}

bool APanel::onKeyUp(const VstKeyCode& key)
{
    const TreeEvent event;
    if (openWindow_ != nullptr && openWindow_->onKeyUp(key))
        return true;
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i]->onKeyUp(key))
            return true;
    return false;
}

AComponent* APanel::componentAt(int32_t x, int32_t y)
{
    for (const auto& child : children_)
        if (child->contains(x, y))
            return child->componentAt(x - child->getX(), y - child->getY());
    return this;
}

void APanel::onMouseLocation(int32_t x, int32_t y, AFrame* frame)
{
    const TreeEvent event;
    // Children hear of the location wherever the pointer is, and x and y are passed on without
    // being shifted to the child.
    for (size_t i = 0; i < children_.size(); ++i)
        children_[i]->onMouseLocation(x, y, frame);
}

void APanel::setVisible(bool visible)
{
    // Only the present children change; the panel's own flag stays as it was, and a child added
    // later is not affected.
    for (const auto& child : children_)
        child->setVisible(visible);
}

std::unique_ptr<AComponent> APanel::removeChild(AComponent* child)
{
    // Tested first because the child's bounds are read below, which a stale pointer would not
    // survive.
    if (!isChild(child))
        return nullptr;
    // Forgotten without a loseFocus() call, so that no later drag or release is sent to a widget
    // that has left the panel.
    if (focusedChild_ == child)
        focusedChild_ = nullptr;
    if (hoveredChild_ == child)
        hoveredChild_ = nullptr;
    // The space the child leaves has to be repainted by the next update(), which shows what lay
    // beneath it.
    pendingArea_ = rectUnion(pendingArea_, child->bounds());
    return AContainer::removeChild(child);
}

void APanel::invalidateChild(AComponent* child) { child->invalidate(); }

bool APanel::openWindow(AWindow* window)
{
    if (window == nullptr)
        return false;
    if (APanel* parent = getParentPanel()) {
        // The window's position is relative to the panel that opens it, and each level adds its
        // own: a window at 10 in a panel at 200 reaches the root as 210.
        window->setPosition(window->getX() + x_, window->getY() + y_);
        return parent->openWindow(window);
    }
    if (window == openWindow_)
        return true;
    // A transient window may not push out a lasting one; in the other combinations the new window
    // replaces the old.
    if (openWindow_ != nullptr && !openWindow_->isTransient() && window->isTransient())
        return false;
    closeWindow(nullptr);
    if (frame_ != nullptr) {
        CRect v;
        frame_->getVisibleRect(v);
        int32_t wx = window->getX();
        int32_t wy = window->getY();
        const int32_t w = window->getWidth();
        const int32_t h = window->getHeight();
        // Shifts the window into the visible area: left 700 with width 200 and a right edge of 800
        // becomes 600. The left test comes second, so a window that is too wide keeps its left
        // side in view.
        if (wx + w > v.right) wx = v.right - w;
        if (wx < v.left) wx = v.left;
        // Leaves 30 pixels free at the bottom: with a bottom of 600 and height 200, top 500
        // becomes 370.
        if (wy + h > v.bottom - 30) wy = v.bottom - 30 - h;
        if (wy < v.top) wy = v.top;
        window->setPosition(wx, wy);
    }
    // Runs with the final position but before this panel becomes the parent, so onOpen() must not
    // count on finding the panel or its frame.
    window->onOpen();
    window->setParent(this);
    window->shownBy_ = this;
    openWindow_ = window;
    return true;
}

void APanel::closeWindow(AWindow* window)
{
    if (APanel* parent = getParentPanel()) {
        parent->closeWindow(window);
        return;
    }
    // Null closes whichever window is open. A named window must be the open one, so a late close
    // from a replaced window leaves its successor alone.
    if (openWindow_ == nullptr || (window != nullptr && window != openWindow_))
        return;
    AWindow* closing = openWindow_;
    if (focusedChild_ == closing)
        focusedChild_ = nullptr;
    if (frame_ != nullptr)
        frame_->setDirty(true);
    pendingArea_ = rectUnion(pendingArea_, closing->bounds());
    // The window is hidden, not deleted. With the link cleared its destructor will not call back
    // here.
    closing->shownBy_ = nullptr;
    openWindow_ = nullptr;
}

AWindow* APanel::getOpenWindow()
{
    if (openWindow_ != nullptr)
        return openWindow_;
    APanel* parent = getParentPanel();
    return parent != nullptr ? parent->getOpenWindow() : nullptr;
}

void APanel::setDragAutoScroll(bool on)
{
    if (APanel* parent = getParentPanel()) {
        parent->setDragAutoScroll(on);
        return;
    }
    if (frame_ != nullptr)
        frame_->setDragAutoScroll(on);
}

// ---------------------------------------------------------------------------------------------
// AWindow

AWindow::~AWindow()
{
    // A window destroyed while open takes itself off the panel; shownBy_ is null if it was closed
    // before or the panel went first.
    if (shownBy_ != nullptr)
        shownBy_->closeWindow(this);
}

// Like the other mouse handlers below, answers true even if no child reacted, so events do not
// pass through the window.
bool AWindow::onMouseMoved(int32_t x, int32_t y, CButtonState buttons)
{
    APanel::onMouseMoved(x, y, buttons);
    return true;
}

bool AWindow::onMouseDragged(int32_t x, int32_t y, CButtonState buttons)
{
    APanel::onMouseDragged(x, y, buttons);
    return true;
}

bool AWindow::onMouseDown(int32_t x, int32_t y, CButtonState buttons)
{
    APanel::onMouseDown(x, y, buttons);
    return true;
}

bool AWindow::onMouseUp(int32_t x, int32_t y)
{
    APanel::onMouseUp(x, y);
    return true;
}

// ---------------------------------------------------------------------------------------------

bool AHitZone::onMouseDown(int32_t, int32_t, CButtonState)
{
    if (listener_ != nullptr)
        listener_->hitZoneClicked(zoneId_);
    return true;
}

CColor hslToRgb(float hue, float saturation, float lightness)
{
    auto channel = [](float p, float q, float t) {
        // One step of wrapping is enough for a hue from 0 to 1, as the channels lie only a third
        // of a turn either side of it.
        if (t < 0.0f) t += 1.0f;
        if (t > 1.0f) t -= 1.0f;
        if (t < 1.0f / 6.0f) return p + (q - p) * 6.0f * t;
        if (t < 0.5f) return q;
        if (t < 2.0f / 3.0f) return p + (q - p) * (2.0f / 3.0f - t) * 6.0f;
        return p;
    };
    float r = lightness, g = lightness, b = lightness;
    // Zero saturation skips this and leaves three equal channels, a grey.
    if (saturation > 0.0f) {
        // For hue 0, saturation 1 and lightness 0.5, q is 1 and p is 0; red samples t = 1/3 and
        // gets q, green and blue come out at p, giving pure red.
        const float q = lightness < 0.5f ? lightness * (1.0f + saturation) : lightness + saturation - lightness * saturation;
        const float p = 2.0f * lightness - q;
        r = channel(p, q, hue + 1.0f / 3.0f);
        g = channel(p, q, hue);
        b = channel(p, q, hue - 1.0f / 3.0f);
    }
    // Clamped first, because converting a float outside the byte's range is undefined. The
    // fraction is cut off, so 0.5 gives 127.
    auto byte = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
    return CColor{byte(r), byte(g), byte(b), 0};
}

} // namespace morvox
