#pragma once
// The widget tree: components, the panels that hold and route to them, and the pop-up windows
// that the root panel shows over the tree.
//
// A component's bounds are in its parent's coordinates; mouse events reach it in its own
// (origin at its top-left corner); drawing calls give the position of its top-left corner in the
// draw context. Redrawing is incremental: a component that changes its look calls invalidate(),
// and the next update pass draws only what is out of date and reports the rectangle it touched.
//
// Ownership: a panel owns its children and frees them when it goes; a child taken out is handed
// back to the caller. Pointers kept beside the tree (a panel's pointer to a child it added, the
// focused child, an open window) only observe. Pop-up windows are no panel's children: whoever
// creates one owns it.
//
// Threads [message thread]: the tree is touched only on the GUI thread. Parameter notices from other
// threads reach widgets through GuiInterface's notice table, drained on the GUI thread.
#include "Views.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace morvox {

class AButton;
class AChoice;
class AChoiceListener;
class AContainer;
class ADisplay;
class AFrame;
class AKickButton;
class AKnob;
class ALamp;
class ASlider;
class ASwitch;
class APanel;
class AWindow;
class GuiInterface;
class InstrumentInterface;

// (left, top, right, bottom) of a box at (x, y) of size w x h.
constexpr CRect boxAt(int32_t x, int32_t y, int32_t w, int32_t h) { return CRect(x, y, x + w, y + h); }
// Bounding box; an empty side yields the other.
constexpr CRect rectUnion(const CRect& a, const CRect& b) { return a.united(b); }
// The overlap; none when the two do not overlap.
constexpr CRect rectIntersection(const CRect& a, const CRect& b) { return a.intersected(b); }
// Rectangles that only touch still meet.
constexpr bool rectsApart(const CRect& a, const CRect& b)
{
    return a.right < b.left || b.right < a.left || a.bottom < b.top || b.bottom < a.top;
}

class AComponent
{
public:
    enum Kind : int32_t { Plain = 0, CableInput = 1, CableOutput = 2 };

    AComponent() = default;
    virtual ~AComponent() = default;
    AComponent(const AComponent&) = delete;
    AComponent& operator=(const AComponent&) = delete;

    virtual void setBounds(int32_t x, int32_t y, int32_t width, int32_t height);
    virtual void setPosition(int32_t x, int32_t y);
    // The point in the parent's coordinates lies in [x, x + width) by [y, y + height).
    virtual bool contains(int32_t x, int32_t y) const;
    virtual AFrame* getFrame();
    // Position in the root panel (screen: in the host window); 0 without a parent.
    virtual int32_t getAbsoluteX(bool screen);
    virtual int32_t getAbsoluteY(bool screen);
    // Draws the part inside clip; the base draws all.
    virtual void drawRect(CDrawContext* context, int32_t x, int32_t y, const CRect& clip);
    virtual void draw(CDrawContext* context, int32_t x, int32_t y) = 0;
    // Draws when out of date; dirty is what was drawn, none when nothing was.
    virtual void update(CDrawContext* context, int32_t x, int32_t y, CRect& dirty);
    virtual bool isUpToDate() const { return upToDate_; }
    virtual void idle() {}
    virtual void takeFocus() { focused_ = true; }
    virtual void loseFocus() { focused_ = false; }
    // The event operations answer whether the event was handled.
    virtual bool onMouseMoved(int32_t x, int32_t y, CButtonState buttons);
    virtual bool onMouseDragged(int32_t x, int32_t y, CButtonState buttons);
    virtual bool onMouseDown(int32_t x, int32_t y, CButtonState buttons);
    virtual bool onMouseUp(int32_t x, int32_t y);
    virtual bool onMouseExited();
    // distance in wheel notches.
    virtual bool onWheel(int32_t x, int32_t y, float distance);
    virtual bool onKeyDown(const VstKeyCode& key);
    virtual bool onKeyUp(const VstKeyCode& key);
    virtual AComponent* componentAt(int32_t x, int32_t y);
    // The editor frame's position inside the host window, at every editor idle pass.
    virtual void onMouseLocation(int32_t x, int32_t y, AFrame* frame);
    virtual void setEnabled(bool enabled);
    virtual bool isVisible() const { return visible_; }
    virtual void setVisible(bool visible);

    void invalidate() { upToDate_ = false; }
    void setUpToDate(bool upToDate) { upToDate_ = upToDate; }
    bool isEnabled() const { return enabled_; }
    bool isFocused() const { return focused_; }
    int32_t getKind() const { return kind_; }
    void setKind(int32_t kind) { kind_ = kind; }
    int32_t getTag() const { return tag_; }
    void setTag(int32_t tag) { tag_ = tag; }
    AContainer* getParent() const { return parent_; }
    void setParent(AContainer* parent) { parent_ = parent; }
    // The panel that holds this component, null without one.
    APanel* getParentPanel() const;

    int32_t getX() const { return x_; }
    int32_t getY() const { return y_; }
    int32_t getWidth() const { return width_; }
    int32_t getHeight() const { return height_; }
    CRect bounds() const { return boxAt(x_, y_, width_, height_); }

protected:
    int32_t x_ = 0;
    int32_t y_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t tag_ = 0;
    int32_t kind_ = Plain;
    AContainer* parent_ = nullptr;
    bool upToDate_ = false;
    bool enabled_ = true;
    bool visible_ = true;
    bool focused_ = false;
};

// While an event runs through a widget tree (a frame call; a panel's mouse, wheel, key, idle or
// location call), widgets that leave it are kept and freed once the outermost event has returned,
// so that a widget may remove itself, or an ancestor, from its own handler. [message thread]
class TreeEvent
{
public:
    TreeEvent() noexcept;
    ~TreeEvent();
    TreeEvent(const TreeEvent&) = delete;
    TreeEvent& operator=(const TreeEvent&) = delete;

    // Frees widget at once outside an event, else when the outermost event returns.
    static void retire(std::unique_ptr<AComponent> widget);
};

// An ordered list of children, in insertion order, that owns them.
class AContainer
{
public:
    AContainer() = default;
    // Clears each child's parent and frees it, in insertion order.
    virtual ~AContainer();
    AContainer(const AContainer&) = delete;
    AContainer& operator=(const AContainer&) = delete;

    // Takes ownership of child, which must have no parent, and answers it for the caller to keep
    // as an observer.
    template <typename T>
    T* addChild(std::unique_ptr<T> child)
    {
        T* added = child.get();
        adopt(std::move(child));
        return added;
    }
    // Makes a T from args and adds it.
    template <typename T, typename... Args>
    T* add(Args&&... args)
    {
        return addChild(std::make_unique<T>(std::forward<Args>(args)...));
    }
    // Takes child out and hands it to the caller, who may free it or add it elsewhere; null when
    // it is not a child. A child that may be running one of its own handlers goes through
    // deleteChild instead.
    virtual std::unique_ptr<AComponent> removeChild(AComponent* child);
    // Takes child out and frees it once the running event, perhaps child's own, has returned.
    void deleteChild(AComponent* child);
    virtual void invalidateChild(AComponent* child) = 0;
    // The panel this container is part of.
    virtual APanel* panel() = 0;

    bool isChild(const AComponent* child) const;
    // The last-inserted child whose contains accepts the point (container coordinates).
    AComponent* childAt(int32_t x, int32_t y) const;
    const std::vector<std::unique_ptr<AComponent>>& children() const { return children_; }
    bool childrenChanged() const { return childrenChanged_; }

protected:
    std::vector<std::unique_ptr<AComponent>> children_;
    bool childrenChanged_ = false;

private:
    void adopt(std::unique_ptr<AComponent> child);
};

// A component that holds children. The root panel (the one below the frame) also shows the one
// open window.
class APanel : public AComponent, public AContainer
{
public:
    APanel(InstrumentInterface* owner, GuiInterface* gui);
    ~APanel() override;

    AFrame* getFrame() override;
    int32_t getAbsoluteX(bool screen) override;
    int32_t getAbsoluteY(bool screen) override;
    void drawRect(CDrawContext* context, int32_t x, int32_t y, const CRect& clip) override;
    void draw(CDrawContext* context, int32_t x, int32_t y) override;
    void update(CDrawContext* context, int32_t x, int32_t y, CRect& dirty) override;
    bool isUpToDate() const override;
    void idle() override;
    void loseFocus() override;
    bool onMouseMoved(int32_t x, int32_t y, CButtonState buttons) override;
    bool onMouseDragged(int32_t x, int32_t y, CButtonState buttons) override;
    bool onMouseDown(int32_t x, int32_t y, CButtonState buttons) override;
    bool onMouseUp(int32_t x, int32_t y) override;
    bool onMouseExited() override;
    bool onWheel(int32_t x, int32_t y, float distance) override;
    bool onKeyDown(const VstKeyCode& key) override;
    bool onKeyUp(const VstKeyCode& key) override;
    AComponent* componentAt(int32_t x, int32_t y) override;
    void onMouseLocation(int32_t x, int32_t y, AFrame* frame) override;
    void setVisible(bool visible) override;

    std::unique_ptr<AComponent> removeChild(AComponent* child) override;
    void invalidateChild(AComponent* child) override;
    APanel* panel() override { return this; }

    // What lies under area; a panel inside another asks its parent, the root draws nothing.
    virtual void drawBackground(CDrawContext* context, const CRect& area, CPoint offset, int32_t alpha);
    virtual void drawForeground(CDrawContext* context, const CRect& area, CPoint offset, int32_t alpha);
    // Paints the open window over the tree; dirty grows by its rectangle.
    virtual void drawWindow(CDrawContext* context, int32_t x, int32_t y, CRect& dirty);
    virtual void setFrame(AFrame* frame);
    // The window's position is given in this panel's coordinates; the caller keeps owning it.
    // False only when a transient window would replace one that is not.
    virtual bool openWindow(AWindow* window);
    // Null closes whichever window is open.
    virtual void closeWindow(AWindow* window);
    virtual AWindow* getOpenWindow();
    virtual void setDragAutoScroll(bool on);

    // Child factories: each widget takes its look from the panel's GuiInterface by index, gets
    // the panel's owner, is placed at (x, y) and added.
    AButton* addButton(int32_t look, int32_t x, int32_t y);
    AKickButton* addKickButton(int32_t look, int32_t paramId, int32_t x, int32_t y);
    ALamp* addLamp(int32_t look, int32_t lampId, int32_t x, int32_t y);
    ASwitch* addSwitch(int32_t look, int32_t paramId, int32_t x, int32_t y);
    AKnob* addKnob(int32_t look, int32_t paramId, int32_t x, int32_t y);
    ASlider* addSlider(int32_t look, int32_t paramId, int32_t x, int32_t y);
    ADisplay* addDisplay(int32_t style, const std::string& text, int32_t x, int32_t y);
    AChoice* addChoice(int32_t list, AChoiceListener* listener, int32_t x, int32_t y);
    // With width + height >= 1 the choice gets that size.
    AChoice* addChoiceForParameter(int32_t list, int32_t paramId, int32_t x, int32_t y, int32_t width, int32_t height);

    InstrumentInterface* getOwner() const { return owner_; }
    GuiInterface* getGui() const { return gui_; }
    AComponent* getFocusedChild() const { return focusedChild_; }
    AComponent* getHoveredChild() const { return hoveredChild_; }
    const CRect& getPendingArea() const { return pendingArea_; }

protected:
    void giveFocus(AComponent* component);
    APanel* root();

    AWindow* openWindow_ = nullptr; // owned by whoever opened it
    AComponent* focusedChild_ = nullptr;
    AFrame* frame_ = nullptr;
    AComponent* hoveredChild_ = nullptr;
    GuiInterface* gui_;
    InstrumentInterface* owner_;
    bool drawing_ = false;
    bool updating_ = false;
    bool idling_ = false;
    CRect pendingArea_ = CRect::none();
};

// A pop-up shown over the tree by the root panel; never a child of a panel. Whoever creates a
// window owns it; freeing an open window closes it first.
class AWindow : public APanel
{
public:
    AWindow(InstrumentInterface* owner, GuiInterface* gui) : APanel(owner, gui) {}
    AWindow() : APanel(nullptr, nullptr) {}
    ~AWindow() override;

    bool onMouseMoved(int32_t x, int32_t y, CButtonState buttons) override;
    bool onMouseDragged(int32_t x, int32_t y, CButtonState buttons) override;
    bool onMouseDown(int32_t x, int32_t y, CButtonState buttons) override;
    bool onMouseUp(int32_t x, int32_t y) override;
    // A window is opaque and paints its own background.
    void drawBackground(CDrawContext*, const CRect&, CPoint, int32_t) override {}

    // Transient windows (value pop-ups, tooltips) give way to any other; the others stay until
    // closed.
    virtual bool isTransient() const { return true; }
    virtual void onOpen() {}
    // The root panel while the window is open, else null.
    APanel* shownBy() const { return shownBy_; }

private:
    friend class APanel;
    APanel* shownBy_ = nullptr; // the root panel while open
};

// A widget whose parameter may be MIDI-learned.
class AAssignableComponent : public AComponent
{
public:
    explicit AAssignableComponent(bool assignable) : assignable_(assignable) {}
    bool isAssignable() const { return assignable_; }
    bool wasMoved() const { return moved_; }
    void setMoved(bool moved) { moved_ = moved; }

protected:
    bool assignable_;
    bool moved_ = false;
};

class AHitZoneListener;

// An invisible area that reports clicks.
class AHitZone : public AComponent
{
public:
    AHitZone(int32_t zoneId, AHitZoneListener* listener) : zoneId_(zoneId), listener_(listener) {}
    void draw(CDrawContext*, int32_t, int32_t) override {}
    bool onMouseDown(int32_t x, int32_t y, CButtonState buttons) override;
    int32_t getZoneId() const { return zoneId_; }

private:
    int32_t zoneId_;
    AHitZoneListener* listener_;
};

// Standard HSL to RGB, inputs in 0..1, channels scaled by 255 and truncated.
CColor hslToRgb(float hue, float saturation, float lightness);

} // namespace morvox
