/*
 * Draws a tree of views into the back buffer of a CFrame and takes mouse, wheel and key input down
 * the same tree. A changed view is drawn at once through drawView() or marked dirty for the
 * frame's idle(); both end in showArea(), which tells the FramePeer of an open window. Containers
 * offer mouse input to the child drawn last first, and controls report new values to their
 * CControlListener. Popup menus and text fields are handed to a MenuPresenter or the peer, which
 * answer later through raw pointers, so removed() has to withdraw them while frame_ is still set.
 */
#include "Views.h"

#include "FramePeer.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------------------------
// CView

CView::CView(const CRect& size) : size_(size), mouseableArea_(size) {}

CView::~CView() = default;

void CView::draw(CDrawContext* /*context*/) {}

void CView::drawRect(CDrawContext* context, const CRect& /*update*/) { draw(context); }

// Returns the rectangle the drawing changed, which the frame then shows. This version reports the
// whole view; an override that draws less may return a smaller one.
CRect CView::drawChanged(CDrawContext* context)
{
    draw(context);
    return size_;
}

// A container takes this result as a refusal and goes on to the next child under the pointer;
// onWheel's false and the -1 of the key handlers work the same way.
CMouseEventResult CView::onMouseDown(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseUp(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseMoved(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
bool CView::onWheel(const CPoint&, const float&, const CButtonState&) { return false; }
int32_t CView::onKeyDown(VstKeyCode&) { return -1; }
int32_t CView::onKeyUp(VstKeyCode&) { return -1; }

// Draws into the back buffer at once instead of waiting for idle().
void CView::invalid()
{
    if (frame_ != nullptr)
        frame_->drawView(this);
}

// parent must not be null and needs its own frame_ first, since the frame is copied from it.
bool CView::attached(CView* parent)
{
    parentView_ = parent;
    frame_ = parent->frame_;
    dirty_ = true;
    return true;
}

bool CView::removed(CView* /*parent*/)
{
    // The frame drops its focus pointer to this view before frame_ is cleared; otherwise
    // focusView_ could outlive the view.
    if (frame_ != nullptr)
        frame_->viewGoing(this);
    parentView_ = nullptr;
    frame_ = nullptr;
    return true;
}

// Invalidates the old rectangle before size_ changes, so that what lay under the view is redrawn,
// and leaves the new one to the dirty flag. Mouse hits are tested against mouseableArea_, which is
// not changed here.
void CView::setViewSize(const CRect& rect, bool invalidate)
{
    if (frame_ != nullptr && invalidate)
        frame_->invalidRect(size_);
    size_ = rect;
    if (invalidate)
        setDirty(true);
}

void CView::setVisible(bool visible)
{
    if (visible_ == visible)
        return;
    visible_ = visible;
    // A hidden view is no longer drawn, so the area it covered has to be redrawn from what is
    // behind it.
    if (frame_ != nullptr && !visible)
        frame_->invalidRect(size_);
    setDirty(true);
}

// ---------------------------------------------------------------------------------------------
// CControl

CControl::CControl(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background)
    : CView(size), listener_(listener), tag_(tag)
{
    setBackground(background);
}

CControl::~CControl()
{
    if (background_ != nullptr)
        background_->forget();
}

void CControl::setBackground(CBitmap* background)
{
    // The new bitmap is remembered before the old one is forgotten: if the same bitmap is passed
    // again and this control holds its last reference, the other order would delete it first.
    if (background != nullptr)
        background->remember();
    if (background_ != nullptr)
        background_->forget();
    background_ = background;
}

// min_ may lie above max_, while std::clamp needs ordered bounds: with min_ 1 and max_ 0, a value
// of 1.5 becomes 1.
void CControl::bounceValue() { value_ = std::clamp(value_, std::min(min_, max_), std::max(min_, max_)); }

void CControl::beginEdit()
{
    if (listener_ != nullptr)
        listener_->controlBeginEdit(this);
}

void CControl::endEdit()
{
    if (listener_ != nullptr)
        listener_->controlEndEdit(this);
}

void CControl::draw(CDrawContext* context)
{
    if (background_ != nullptr)
        background_->draw(context, size_);
}

// ---------------------------------------------------------------------------------------------
// COnOffButton

COnOffButton::COnOffButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background, int32_t style)
    : CControl(size, listener, tag, background), style_(style)
{
}

void COnOffButton::draw(CDrawContext* context)
{
    // The on picture lies one view height below the off picture: for a view 20 high it is taken
    // from y 20.
    if (background_ != nullptr)
        background_->drawTransparent(context, size_, CPoint(0, value_ > 0.5f ? size_.height() : 0));
    dirty_ = false;
}

CMouseEventResult COnOffButton::onMouseDown(CPoint&, const CButtonState& buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    // The whole edit, from begin to end, happens within the press, so the result asks for no move
    // or up events.
    value_ = value_ > 0.5f ? 0.0f : 1.0f;
    setDirty();
    beginEdit();
    if (listener_ != nullptr)
        listener_->valueChanged(this);
    endEdit();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// ---------------------------------------------------------------------------------------------
// CViewContainer

CViewContainer::CViewContainer(const CRect& size) : CView(size) {}

CViewContainer::~CViewContainer() { CViewContainer::removeAll(true); }

// The container takes over the caller's reference: it does not remember the view, yet its
// destructor forgets it. Without a frame only the parent is noted, and attached() follows once the
// container gets a frame. When null or a duplicate is refused, the reference stays with the
// caller.
bool CViewContainer::addView(CView* view)
{
    if (view == nullptr || isChild(view))
        return false;
    children_.push_back(view);
    if (frame_ != nullptr)
        view->attached(this);
    else
        view->parentView_ = this;
    return true;
}

bool CViewContainer::removeView(CView* view, bool withForget)
{
    const auto it = std::find(children_.begin(), children_.end(), view);
    if (it == children_.end())
        return false;
    children_.erase(it);
    // The next move or release would otherwise go to a view that may be deleted.
    if (mouseDownView_ == view)
        mouseDownView_ = nullptr;
    if (frame_ != nullptr)
        frame_->invalidRect(view->size_);
    view->removed(this);
    view->parentView_ = nullptr;
    if (withForget)
        view->forget();
    return true;
}

bool CViewContainer::removeAll(bool withForget)
{
    // The list is read anew after each removal, so no iterator is held while views are removed or
    // deleted.
    while (!children_.empty())
        removeView(children_.back(), withForget);
    return true;
}

bool CViewContainer::isChild(const CView* view) const
{
    return std::find(children_.begin(), children_.end(), view) != children_.end();
}

CView* CViewContainer::getView(int32_t index) const
{
    return index >= 0 && index < getNbViews() ? children_[size_t(index)] : nullptr;
}

void CViewContainer::draw(CDrawContext* context) { drawRect(context, size_); }

// Draws within the overlap of update, the container and the clip the caller had set, and puts that
// clip back at the end. Children go in list order, so later ones cover earlier ones.
void CViewContainer::drawRect(CDrawContext* context, const CRect& update)
{
    const CRect outer = context->clipRect();
    const CRect area = update.intersected(size_).intersected(outer);
    if (area.isEmpty())
        return;
    if (hasBackground_) {
        context->setClipRect(area);
        context->setFillColor(background_);
        // The far edges are lowered by one: an area from 0 to 100 is passed as 0 to 99.
        context->fillRect(CRect(area.left, area.top, area.right - 1, area.bottom - 1));
    }
    for (CView* child : children_) {
        if (!child->isVisible())
            continue;
        const CRect part = child->size_.intersected(area);
        if (part.isEmpty())
            continue;
        context->setClipRect(part);
        // A child that is cut gets the part to draw, so that a container can skip its own children
        // outside it.
        if (part == child->size_)
            child->draw(context);
        else
            child->drawRect(context, part);
        child->dirty_ = false;
    }
    context->setClipRect(outer);
    dirty_ = false;
}

// Returns the union of the rectangles changed. A dirty child is drawn as a whole; a clean, visible
// container is searched for dirty views inside it.
CRect CViewContainer::drawDirtyViews(CDrawContext* context)
{
    CRect drawn = CRect::none();
    const CRect outer = context->clipRect();
    for (CView* child : children_) {
        if (child->dirty_) {
            // A dirty child that is hidden draws nothing, but its rectangle still counts as
            // changed and its flag is cleared.
            CRect changed = child->size_;
            if (child->isVisible()) {
                context->setClipRect(child->size_);
                changed = child->drawChanged(context);
                context->setClipRect(outer);
            }
            child->dirty_ = false;
            drawn = drawn.united(changed);
        } else if (child->isContainer() && child->isVisible()) {
            drawn = drawn.united(static_cast<CViewContainer*>(child)->drawDirtyViews(context));
        }
    }
    return drawn;
}

bool CViewContainer::isDirty() const
{
    if (dirty_)
        return true;
    return std::any_of(children_.begin(), children_.end(), [](const CView* c) { return c->isDirty(); });
}

bool CViewContainer::attached(CView* parent)
{
    // The container's own frame_ has to be set first, as the children copy it from their parent.
    CView::attached(parent);
    for (CView* child : children_)
        child->attached(this);
    return true;
}

bool CViewContainer::removed(CView* parent)
{
    for (CView* child : children_)
        child->removed(this);
    // The children leave the frame but stay in the list. CView::removed() cleared their parent, so
    // it is put back for a later attached().
    for (CView* child : children_)
        child->parentView_ = this;
    return CView::removed(parent);
}

// Asks from the last child to the first, so the one drawn on top gets the press first.
// kMouseEventHandled makes that child mouseDownView_, which then receives the moves and the
// release; the other handled result ends the search without that.
CMouseEventResult CViewContainer::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    mouseDownView_ = nullptr;
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        CView* child = *it;
        if (!child->isVisible() || !child->getMouseEnabled() || !child->mouseableArea_.pointInside(where))
            continue;
        // Handlers take the point by non-const reference; the copy keeps one child's changes from
        // reaching the next.
        CPoint p = where;
        const CMouseEventResult result = child->onMouseDown(p, buttons);
        if (result == kMouseEventHandled || result == kMouseDownEventHandledButDontNeedMovedOrUpEvents) {
            // The view may have removed itself from here meanwhile.
            if (result == kMouseEventHandled && isChild(child))
                mouseDownView_ = child;
            return result;
        }
    }
    return kMouseEventNotHandled;
}

CMouseEventResult CViewContainer::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    CView* view = mouseDownView_;
    // Cleared before the handler runs, so that a move arriving from within it is treated as
    // hovering and not as a drag.
    mouseDownView_ = nullptr;
    if (view == nullptr)
        return kMouseEventNotHandled;
    CPoint p = where;
    return view->onMouseUp(p, buttons);
}

CMouseEventResult CViewContainer::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    // During a drag the pressed view gets the moves even when the pointer is outside it, which
    // CKickButton needs to show itself released there.
    if (mouseDownView_ != nullptr) {
        CPoint p = where;
        return mouseDownView_->onMouseMoved(p, buttons);
    }
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        CView* child = *it;
        if (child->isVisible() && child->getMouseEnabled() && child->mouseableArea_.pointInside(where)) {
            CPoint p = where;
            const CMouseEventResult result = child->onMouseMoved(p, buttons);
            if (result == kMouseEventHandled)
                return result;
        }
    }
    return kMouseEventNotHandled;
}

bool CViewContainer::onWheel(const CPoint& where, const float& distance, const CButtonState& buttons)
{
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        CView* child = *it;
        if (child->isVisible() && child->getMouseEnabled() && child->mouseableArea_.pointInside(where)
            && child->onWheel(where, distance, buttons))
            return true;
    }
    return false;
}

// Keys have no position, so children are asked in list order, hidden ones included, until one
// returns 1.
int32_t CViewContainer::onKeyDown(VstKeyCode& key)
{
    for (CView* child : children_)
        if (child->onKeyDown(key) == 1)
            return 1;
    return -1;
}

int32_t CViewContainer::onKeyUp(VstKeyCode& key)
{
    for (CView* child : children_)
        if (child->onKeyUp(key) == 1)
            return 1;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// COptionMenu

COptionMenu::COptionMenu(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                         CBitmap* /*backgroundWhenClicked*/, int32_t style)
    : CParamDisplay(size, background, style)
{
    // CParamDisplay hands CControl no listener and tag 0, so both are set here.
    listener_ = listener;
    tag_ = tag;
}

COptionMenu::~COptionMenu()
{
    removeAllEntry();
}

// Inserts before index, or appends at -1. With three entries, 3 appends as well and 4 is refused.
bool COptionMenu::addEntry(const std::string& text, int32_t index)
{
    if (index < -1 || index > getNbEntries())
        return false;
    Entry entry;
    entry.text = text;
    entries_.insert(index < 0 ? entries_.end() : entries_.begin() + index, std::move(entry));
    return true;
}

// The menu takes its own reference to the submenu, given up in removeEntry(), while parentMenu_ is
// a plain pointer back. A menu is refused as its own submenu, because the walk up the parents in
// choose() would not end.
bool COptionMenu::addEntry(COptionMenu* submenu, const std::string& title)
{
    if (submenu == nullptr || submenu == this)
        return false;
    submenu->remember();
    submenu->parentMenu_ = this;
    Entry entry;
    entry.text = title;
    entry.submenu = submenu;
    entries_.push_back(std::move(entry));
    return true;
}

bool COptionMenu::removeEntry(int32_t index)
{
    if (!valid(index))
        return false;
    // Read before the erase destroys the entry. The back pointer is cleared before forget(), since
    // the submenu may live on through another reference after this menu is gone.
    COptionMenu* submenu = entries_[size_t(index)].submenu;
    entries_.erase(entries_.begin() + index);
    if (submenu != nullptr) {
        submenu->parentMenu_ = nullptr;
        submenu->forget();
    }
    return true;
}

bool COptionMenu::removeAllEntry()
{
    while (!entries_.empty())
        removeEntry(getNbEntries() - 1);
    return true;
}

std::string COptionMenu::getEntryText(int32_t index) const { return valid(index) ? entries_[size_t(index)].text : std::string(); }

bool COptionMenu::isSeparator(int32_t index) const
{
    // The text "-" marks a separator unless the entry holds a submenu.
    return valid(index) && entries_[size_t(index)].submenu == nullptr && entries_[size_t(index)].text == "-";
}

COptionMenu* COptionMenu::getSubMenu(int32_t index) const { return valid(index) ? entries_[size_t(index)].submenu : nullptr; }

bool COptionMenu::checkEntry(int32_t index, bool checked)
{
    if (!valid(index))
        return false;
    entries_[size_t(index)].checked = checked;
    return true;
}

// An index outside the menu, such as -1, unchecks the whole menu and returns false.
bool COptionMenu::checkEntryAlone(int32_t index)
{
    for (int32_t i = 0; i < getNbEntries(); ++i)
        entries_[size_t(i)].checked = i == index;
    return valid(index);
}

bool COptionMenu::isCheckEntry(int32_t index) const { return valid(index) && entries_[size_t(index)].checked; }

bool COptionMenu::setEntryEnabled(int32_t index, bool enabled)
{
    if (!valid(index))
        return false;
    entries_[size_t(index)].enabled = enabled;
    return true;
}

bool COptionMenu::isEntryEnabled(int32_t index) const
{
    return valid(index) && entries_[size_t(index)].enabled && !isSeparator(index);
}

// The JUCE presenter returns before the user has answered; the answer comes later as choose() or
// dismiss(). Without a frame or presenter nothing opens.
void COptionMenu::takeFocus()
{
    if (frame_ != nullptr)
        if (MenuPresenter* presenter = frame_->getMenuPresenter())
            presenter->showMenu(*this, *frame_);
}

CMouseEventResult COptionMenu::onMouseDown(CPoint&, const CButtonState& buttons)
{
    if (!(buttons & (kLButton | kRButton)))
        return kMouseEventNotHandled;
    takeFocus();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

bool COptionMenu::removed(CView* parent)
{
    // The presenter holds a plain pointer to the shown menu and must drop it before
    // CControl::removed() clears frame_; a late answer could otherwise reach a deleted menu.
    if (frame_ != nullptr)
        if (MenuPresenter* presenter = frame_->getMenuPresenter())
            presenter->forgetMenu(*this);
    return CControl::removed(parent);
}

// Runs on the menu that holds the entry. Picking entry 2 of a submenu sets the submenu's value_ to
// 2 and the top menu's lastItemMenu_ to the submenu, while the top menu's value_ stays. The
// listener, the submenu's own or else the top menu's, is passed the submenu.
void COptionMenu::choose(int32_t index)
{
    COptionMenu* top = this;
    while (top->parentMenu_ != nullptr)
        top = top->parentMenu_;
    value_ = float(index);
    top->lastItemMenu_ = this;
    CControlListener* listener = listener_ != nullptr ? listener_ : top->listener_;
    if (listener != nullptr)
        listener->valueChanged(this); // may delete this menu
}

// The listener hears of this too, with the top menu's value_ at -1, so it has to check for that
// before using the value as an index.
void COptionMenu::dismiss()
{
    COptionMenu* top = this;
    while (top->parentMenu_ != nullptr)
        top = top->parentMenu_;
    top->value_ = -1.0f;
    top->lastItemMenu_ = nullptr;
    if (top->listener_ != nullptr)
        top->listener_->valueChanged(top);
}

std::string COptionMenu::shownText() const
{
    if (font_ == nullptr || (style_ & kNoTextStyle) != 0 || !std::isfinite(value_))
        return std::string();
    // Rounds to the nearest entry: 1.4 shows entry 1, and the -1 left by dismiss() shows nothing.
    // NaN and infinity, which std::lround cannot convert, were turned away above.
    const auto index = int32_t(std::lround(value_));
    return valid(index) && !isSeparator(index) ? entries_[size_t(index)].text : std::string();
}

void COptionMenu::draw(CDrawContext* context)
{
    // Derived from value_ at each draw, so a text given to setText() does not last.
    text_ = shownText();
    CParamDisplay::draw(context);
}

// ---------------------------------------------------------------------------------------------
// TestMenuPresenter

void TestMenuPresenter::showMenu(COptionMenu& menu, CFrame& /*frame*/)
{
    // Opens nothing: the menu is noted and the call counted, and the answer comes from choose() or
    // dismiss() below.
    shown_ = &menu;
    ++shows_;
}

void TestMenuPresenter::forgetMenu(COptionMenu& menu)
{
    if (shown_ == &menu)
        shown_ = nullptr;
}

// path leads through the submenus to an entry: {2, 0} takes the submenu at entry 2, then its entry
// 0. A wrong step, a disabled entry, a separator or a submenu title gives false and leaves the
// menu shown.
bool TestMenuPresenter::choose(const std::vector<int32_t>& path)
{
    COptionMenu* menu = shown_;
    if (menu == nullptr || path.empty())
        return false;
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        menu = menu->getSubMenu(path[i]);
        if (menu == nullptr)
            return false;
    }
    const int32_t index = path.back();
    if (!menu->isEntryEnabled(index) || menu->getSubMenu(index) != nullptr)
        return false;
    // Cleared first, because the listener may delete the menu or open another one from within
    // choose().
    shown_ = nullptr;
    menu->choose(index);
    return true;
}

bool TestMenuPresenter::dismiss()
{
    COptionMenu* menu = shown_;
    if (menu == nullptr)
        return false;
    shown_ = nullptr;
    menu->dismiss();
    return true;
}

// ---------------------------------------------------------------------------------------------
// CFrame

namespace {
// A juce::Image needs a size above zero, so an empty frame still gets one pixel.
juce::Image makeBackBuffer(CCoord width, CCoord height)
{
    return juce::Image(juce::Image::ARGB, std::max<CCoord>(width, 1), std::max<CCoord>(height, 1), true,
                       juce::SoftwareImageType());
}
} // namespace

CFrame::CFrame(const CRect& size) : CViewContainer(size), backBuffer_(makeBackBuffer(size.width(), size.height()))
{
    // The frame is its own frame_, so views added to it are attached at once, even before a window
    // is open.
    frame_ = this;
    context_ = std::make_unique<CDrawContext>(backBuffer_);
    setBackgroundColor(kBlackCColor);
}

CFrame::~CFrame()
{
    // Both steps run while the frame's members still exist, because removing a view calls back
    // into frame_. Left to the base destructor, the removal would reach a partly destroyed frame.
    close();
    removeAll(true);
}

// Opening an open frame returns true and ignores the arguments. After false the frame has no
// window but can still draw into its back buffer.
bool CFrame::open(unsigned long parentWindow, CPoint origin)
{
    if (peer_ != nullptr)
        return true;
    peer_ = FramePeer::create(*this, parentWindow, origin);
    if (peer_ == nullptr)
        return false;
    peerPresenter_ = peer_->makeMenuPresenter();
    // peer_ is set by now, so the area of the whole frame reaches the new window.
    redraw();
    return true;
}

void CFrame::close()
{
    if (peer_ == nullptr)
        return;
    // The presenter keeps a reference to the peer's component, so it has to go first.
    peerPresenter_.reset();
    peer_.reset();
}

unsigned long CFrame::getNativeWindow() const { return peer_ != nullptr ? peer_->nativeWindow() : 0; }

bool CFrame::postMouseClick(CPoint where, CButtonState button)
{
    // button is compared as a whole: one combined with a modifier or a second button matches none
    // and is refused.
    const int x11Button = button == kLButton ? 1 : button == kMButton ? 2 : button == kRButton ? 3 : 0;
    return x11Button != 0 && postButtonClick(getNativeWindow(), where.x, where.y, x11Button);
}

void CFrame::setSize(CCoord width, CCoord height)
{
    if (width == size_.width() && height == size_.height())
        return;
    size_.setWidth(width);
    size_.setHeight(height);
    mouseableArea_ = size_;
    // The context draws into the image it was made with, so both are replaced together, and before
    // the peer is resized and may paint.
    backBuffer_ = makeBackBuffer(width, height);
    context_ = std::make_unique<CDrawContext>(backBuffer_);
    if (peer_ != nullptr)
        peer_->sizeChanged(width, height);
    redraw();
}

bool CFrame::getPosition(CCoord& x, CCoord& y) const
{
    if (peer_ != nullptr) {
        const CPoint p = peer_->screenPosition();
        x = p.x;
        y = p.y;
        return true;
    }
    x = position_.x;
    y = position_.y;
    return true;
}

// Without a peer the answer is the point of the last mouse call, which the entry points below
// store before passing it on.
bool CFrame::getCurrentMouseLocation(CPoint& where) const
{
    where = peer_ != nullptr ? peer_->mousePosition() : mouse_;
    return true;
}

CMouseEventResult CFrame::mouseDown(CPoint where, CButtonState buttons)
{
    mouse_ = where;
    return CViewContainer::onMouseDown(where, buttons);
}

CMouseEventResult CFrame::mouseMoved(CPoint where, CButtonState buttons)
{
    mouse_ = where;
    return CViewContainer::onMouseMoved(where, buttons);
}

CMouseEventResult CFrame::mouseUp(CPoint where, CButtonState buttons)
{
    mouse_ = where;
    return CViewContainer::onMouseUp(where, buttons);
}

bool CFrame::mouseWheel(CPoint where, float distance, CButtonState buttons)
{
    mouse_ = where;
    return CViewContainer::onWheel(where, distance, buttons);
}

// If the focus view declines the key, the children are asked in order, and the focus view may be
// asked again among them.
int32_t CFrame::keyDown(VstKeyCode key)
{
    if (focusView_ != nullptr && focusView_->onKeyDown(key) == 1)
        return 1;
    return CViewContainer::onKeyDown(key);
}

int32_t CFrame::keyUp(VstKeyCode key)
{
    if (focusView_ != nullptr && focusView_->onKeyUp(key) == 1)
        return 1;
    return CViewContainer::onKeyUp(key);
}

void CFrame::setFocusView(CView* view)
{
    if (view == focusView_)
        return;
    CView* old = focusView_;
    // Set before either view is told, so that a callback asking for the same view again returns at
    // the check above.
    focusView_ = view;
    if (old != nullptr)
        old->looseFocus();
    if (view != nullptr)
        view->takeFocus();
}

void CFrame::viewGoing(CView* view)
{
    if (focusView_ == view)
        focusView_ = nullptr;
}

// A presenter set on the frame wins over the window's own. The result is null when there is
// neither, so callers check it.
MenuPresenter* CFrame::getMenuPresenter() const { return presenter_ != nullptr ? presenter_ : peerPresenter_.get(); }

void CFrame::idle()
{
    CRect shown = CRect::none();
    if (!pendingArea_.isEmpty()) {
        const CRect area = pendingArea_;
        // Cleared before drawing, so that an area added while views draw waits for the next idle
        // instead of being lost.
        pendingArea_ = CRect::none();
        drawRect(context_.get(), area);
        shown = area;
    }
    // Comes second, so that views already drawn with the pending area are not dirty any more and
    // are not drawn twice.
    shown = shown.united(drawDirtyViews(context_.get()));
    context_->resetClipRect();
    if (!shown.isEmpty())
        showArea(shown);
    if (peer_ != nullptr)
        peer_->idle();
}

// Draws one view alone, without what lies behind or over it, and clipped to the frame.
void CFrame::drawView(CView* view)
{
    if (view == nullptr || !view->isVisible())
        return;
    const CRect area = view->viewSize().intersected(size_);
    if (area.isEmpty())
        return;
    context_->setClipRect(area);
    const CRect changed = view->drawChanged(context_.get()).intersected(area);
    context_->resetClipRect();
    if (!changed.isEmpty())
        showArea(changed);
}

void CFrame::redraw()
{
    pendingArea_ = CRect::none();
    // drawRect() cuts to the clip it finds, so a leftover one would leave parts of the frame
    // undrawn.
    context_->resetClipRect();
    drawRect(context_.get(), size_);
    context_->resetClipRect();
    showArea(size_);
}

// Hands out the union of the areas shown since the last call and starts anew; it is gathered with
// or without a window.
CRect CFrame::takeUpdatedArea()
{
    const CRect area = updated_;
    updated_ = CRect::none();
    return area;
}

void CFrame::showArea(const CRect& area)
{
    updated_ = updated_.united(area);
    if (peer_ != nullptr)
        peer_->repaintArea(area);
}

// ---------------------------------------------------------------------------------------------
// CKickButton, CMovieBitmap, CParamDisplay, CTextEdit, CTooltipSupport

CKickButton::CKickButton(const CRect& size, CControlListener* listener, int32_t tag, CCoord heightOfOneImage,
                         CBitmap* background, const CPoint& offset)
    : CControl(size, listener, tag, background), heightOfOneImage_(heightOfOneImage), offset_(offset)
{
}

void CKickButton::draw(CDrawContext* context)
{
    // The pressed picture lies one heightOfOneImage_ below the released one: with an offset y of
    // 10 and a height of 30, it is taken from y 40.
    if (background_ != nullptr)
        background_->drawTransparent(context, size_, CPoint(offset_.x, offset_.y + (value_ > 0.5f ? heightOfOneImage_ : 0)));
    dirty_ = false;
}

CMouseEventResult CKickButton::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    // The edit opened here stays open until onMouseUp(), with the listener hearing the value 1 in
    // between.
    beginEdit();
    entryValue_ = value_;
    value_ = 1.0f;
    setDirty();
    if (listener_ != nullptr)
        listener_->valueChanged(this);
    // Returns kMouseEventHandled, which makes the container send the moves and the release here.
    return onMouseMoved(where, buttons);
}

// Changes the picture without telling the listener, so dragging out of the button and back sends
// no values.
CMouseEventResult CKickButton::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventHandled;
    // Held outside the button, it shows released.
    const float shown = size_.pointInside(where) ? 1.0f : 0.0f;
    if (shown != value_) {
        value_ = shown;
        setDirty();
    }
    return kMouseEventHandled;
}

// A release inside reports the value 0, which completes a click; after a release outside, the
// listener hears just the end of the edit.
CMouseEventResult CKickButton::onMouseUp(CPoint& where, const CButtonState&)
{
    const bool inside = size_.pointInside(where);
    value_ = 0.0f;
    setDirty();
    if (inside && listener_ != nullptr)
        listener_->valueChanged(this);
    endEdit();
    return kMouseEventHandled;
}

CMovieBitmap::CMovieBitmap(const CRect& size, CControlListener* listener, int32_t tag, int32_t count,
                           CCoord heightOfOneImage, CBitmap* background, const CPoint& offset)
    : CControl(size, listener, tag, background), count_(count), heightOfOneImage_(heightOfOneImage), offset_(offset)
{
}

// Spreads 0 to 1 over count_ pictures, rounding to the nearest: with 5 pictures, 0.5 gives 2.5,
// cut to 2, and 0.9 gives 4.1, cut to 4. The negated test sends NaN to picture 0 along with
// negative values.
int32_t CMovieBitmap::frameOf(float value) const
{
    if (count_ < 2 || !(value > 0.0f))
        return 0;
    return std::min(int32_t(value * float(count_ - 1) + 0.5f), count_ - 1);
}

void CMovieBitmap::draw(CDrawContext* context)
{
    if (background_ != nullptr)
        background_->drawTransparent(context, size_, CPoint(offset_.x, offset_.y + frameOf(value_) * heightOfOneImage_));
    dirty_ = false;
}

CParamDisplay::CParamDisplay(const CRect& size, CBitmap* background, int32_t style)
    : CControl(size, nullptr, 0, background), style_(style)
{
}

CParamDisplay::~CParamDisplay()
{
    if (font_ != nullptr)
        font_->forget();
}

void CParamDisplay::setFont(CFontDesc* font)
{
    // Remembered before the old font is forgotten, as in setBackground(), so that passing the same
    // font again is harmless.
    if (font != nullptr)
        font->remember();
    if (font_ != nullptr)
        font_->forget();
    font_ = font;
}

void CParamDisplay::setText(const std::string& text)
{
    text_ = text;
    setDirty();
}

void CParamDisplay::draw(CDrawContext* context)
{
    // The bitmap wins over the back colour; with neither, the text goes over what is already
    // there.
    if (background_ != nullptr) {
        background_->draw(context, size_);
    } else if (opaque_) {
        context->setFillColor(backColour_);
        context->fillRect(CRect(size_.left, size_.top, size_.right - 1, size_.bottom - 1));
    }
    if (font_ != nullptr)
        context->setFont(font_);
    context->setFontColor(fontColour_);
    context->drawString(text_, size_, false, align_);
    dirty_ = false;
}

CTextEdit::CTextEdit(const CRect& size, CControlListener* listener, int32_t tag, const std::string& text,
                     CBitmap* background, int32_t style)
    : CParamDisplay(size, background, style)
{
    listener_ = listener;
    tag_ = tag;
    text_ = text;
}

CMouseEventResult CTextEdit::onMouseDown(CPoint&, const CButtonState& buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    takeFocus();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CTextEdit::takeFocus()
{
    // Without this check, the peer's editText() would first end the running edit of this same view
    // and report its text to the listener.
    if (editing_)
        return;
    editing_ = true;
    if (frame_ != nullptr)
        frame_->beginTextEditing(*this);
}

void CTextEdit::endEditing(const std::string& text)
{
    if (!editing_)
        return;
    // Cleared before the listener runs, so that a second end is ignored and the listener can start
    // a new edit.
    editing_ = false;
    setText(text);
    if (listener_ != nullptr)
        listener_->valueChanged(this);
}

CTooltipSupport::CTooltipSupport(CFrame* frame, int32_t delayMs) : frame_(frame), delay_(delayMs)
{
    if (frame_ != nullptr)
        frame_->setTooltipSupport(this);
}

CTooltipSupport::~CTooltipSupport()
{
    // Another tooltip support may have taken the place since, and that one must stay. The frame
    // has to be alive here.
    if (frame_ != nullptr && frame_->getTooltipSupport() == this)
        frame_->setTooltipSupport(nullptr);
}

namespace {
// Finds the topmost visible view at where, going down into containers; a container with no child
// there is itself the answer. Views with the mouse disabled count too.
const CView* viewAt(const CViewContainer& container, const CPoint& where)
{
    // Tests before it decrements: three views are visited as 2, 1, 0, and an empty container gives
    // none.
    for (int32_t i = container.getNbViews(); i-- > 0;) {
        const CView* view = container.getView(i);
        if (!view->isVisible() || !view->mouseableArea().pointInside(where))
            continue;
        if (view->isContainer())
            if (const CView* inner = viewAt(*static_cast<const CViewContainer*>(view), where))
                return inner;
        return view;
    }
    return nullptr;
}
} // namespace

std::string CTooltipSupport::tooltipAt(const CPoint& where) const
{
    if (frame_ == nullptr)
        return {};
    // The topmost view decides: if it has no text, the views beneath it are not asked.
    const CView* view = viewAt(*frame_, where);
    return view != nullptr ? view->getTooltipText() : std::string();
}

void CFrame::beginTextEditing(CTextEdit& edit)
{
    if (peer_ != nullptr)
        peer_->editText(edit);
}

bool CFrame::editKey(const VstKeyCode& key, bool down) { return peer_ != nullptr && peer_->editKey(key, down); }

void CFrame::forgetTextEditing(CTextEdit& edit)
{
    if (peer_ != nullptr)
        peer_->forgetEdit(edit);
}

bool CTextEdit::removed(CView* parent)
{
    // editing_ is still true while the peer's delayed end of editing waits in the message loop, so
    // this withdraws that as well. It must come before CParamDisplay::removed(), which clears
    // frame_.
    if (editing_ && frame_ != nullptr)
        frame_->forgetTextEditing(*this);
    editing_ = false;
    return CParamDisplay::removed(parent);
}
