#pragma once
// The one VSTGUI control through which the host window sees the widget tree. It owns the root
// panel and an offscreen of the root's full size, lets the tree redraw its changed parts into the
// offscreen and copies the visible part at the vertical scroll offset onto the screen. It turns
// VSTGUI mouse calls into tree calls in root coordinates, the editor's idle into hover and widget
// idle, scrolls (wheel, background drag, auto-scroll near the edges) and shows option menus for
// the widgets.
//
// Coordinates: a point (px, py) of the CFrame is (px - left, py - top + scrollOffset) in the root.
// Threads [message thread].
#include "AComponent.h"

#include <memory>

namespace morvox {

class AFrame : public CControl, public CControlListener
{
public:
    AFrame(const CRect& size, CControlListener* listener, int32_t tag, CPoint origin, CFrame* frame,
           InstrumentInterface* owner, GuiInterface* gui);
    ~AFrame() override;

    // Takes ownership of the panel (freeing any earlier root) and answers it, for the caller to
    // keep as an observer.
    template <typename Panel>
    Panel* setRootPanel(std::unique_ptr<Panel> panel)
    {
        Panel* root = panel.get();
        adoptRoot(std::move(panel));
        return root;
    }
    APanel* getRootPanel() const { return rootPanel_.get(); }
    CFrame* getCFrame() const { return cframe_; }
    InstrumentInterface* getOwner() const { return owner_; }
    GuiInterface* getGui() const { return gui_; }

    void setScrollable(bool scrollable) { scrollable_ = scrollable; }
    bool isScrollable() const { return scrollable_; }
    void setScrollOffset(int32_t y);
    int32_t getScrollOffset() const { return scrollOffset_; }
    void setDragAutoScroll(bool on) { dragAutoScroll_ = on; }
    bool getDragAutoScroll() const { return dragAutoScroll_; }
    // The control's rectangle moved down by the scroll offset.
    CRect& getVisibleRect(CRect& rect) const;
    int32_t getOriginX() const { return origin_.x + size_.left; }
    int32_t getOriginY() const { return origin_.y + size_.top; }
    void setSize(int32_t width, int32_t height);
    void setViewHeight(int32_t height);

    // At most one menu is shown; the widget that made it owns it. The menu's rectangle is given
    // in root coordinates and moved into the CFrame's.
    void showPopupMenu(COptionMenu* menu);
    void closePopupMenu(bool forget);
    COptionMenu* getPopupMenu() const { return popupMenu_; }
    // The editor's first step when the host closes the window.
    void closeAll();
    void notifyMouseLocation(int32_t x, int32_t y);

    // The editor's idle with the pointer in CFrame coordinates.
    virtual void idle(int32_t x, int32_t y, CButtonState buttons);
    virtual void idleInvalidate(int32_t x, int32_t y, CButtonState buttons);
    virtual bool onKeyDown(const VstKeyCode& key);
    virtual bool onKeyUp(const VstKeyCode& key);
    virtual bool scrollByWheel(CDrawContext* context, const CPoint& where, float distance);

    // CView
    void draw(CDrawContext* context) override;
    // Copies only what changed in the offscreen since the last copy into the same context.
    CRect drawChanged(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
    int32_t onKeyDown(VstKeyCode& key) override { return onKeyDown(static_cast<const VstKeyCode&>(key)) ? 1 : -1; }
    int32_t onKeyUp(VstKeyCode& key) override { return onKeyUp(static_cast<const VstKeyCode&>(key)) ? 1 : -1; }
    CView* newCopy() const override { return nullptr; }
    // CControlListener
    void valueChanged(CControl*) override {}

    COffscreenContext* getOffscreen() const { return offscreen_.get(); }
    // What the last draw repainted in the offscreen (root coordinates), and how many draws ran.
    const CRect& lastRepaint() const { return lastRepaint_; }
    int32_t drawCount() const { return draws_; }

private:
    CMouseEventResult moved(const CPoint& where, CButtonState buttons);
    // Hover and widget idle; true when the tree wants drawing.
    void adoptRoot(std::unique_ptr<APanel> panel);
    bool idleTree(int32_t x, int32_t y, CButtonState buttons);
    // Brings the offscreen up to date and copies into context, within its clip, the visible part
    // (changedOnly false) or what may differ from the last copy into it; answers what it copied.
    CRect drawInto(CDrawContext* context, bool changedOnly);
    CPoint toRoot(const CPoint& where) const { return CPoint(where.x - size_.left, where.y - size_.top + scrollOffset_); }

    int32_t scrollOffset_ = 0;
    bool dragAutoScroll_ = false;
    bool scrollable_ = false;
    CFrame* cframe_;
    COptionMenu* popupMenu_ = nullptr;
    std::unique_ptr<APanel> rootPanel_;
    std::unique_ptr<COffscreenContext> offscreen_;
    int32_t lastHoverX_ = -1;
    int32_t lastHoverY_ = -1;
    bool tracking_ = false;
    CPoint origin_;
    int32_t width_;
    int32_t height_;
    GuiInterface* gui_;
    InstrumentInterface* owner_;
    int32_t dragX_ = 0;
    int32_t dragY_ = 0;
    int32_t lastX_ = 0;
    int32_t lastY_ = 0;
    CButtonState downButtons_ = 0;
    int32_t downScroll_ = 0;
    int32_t downPointerY_ = 0;
    bool downHandled_ = false;
    CRect lastRepaint_ = CRect::none();
    // The context last copied into, with the place and scroll of that copy, and the part of it
    // (context coordinates) where the offscreen may differ from what it shows.
    const CDrawContext* copiedTo_ = nullptr;
    CRect copiedDest_ = CRect::none();
    int32_t copiedScroll_ = 0;
    CRect stale_ = CRect::none();
    int32_t draws_ = 0;
};

} // namespace morvox
