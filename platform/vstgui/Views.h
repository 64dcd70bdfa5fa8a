#pragma once
// Views, controls, containers, option menus and the frame of our VSTGUI layer.
//
// Views are plain C++ objects (none is a juce::Component) with reference counts: a container owns
// the reference it was given by addView and drops it with removeView(view, true). Every view's
// rectangle is in frame coordinates; a container does not move its children.
//
// Threads [message thread]: everything here runs on the one GUI thread (in a host, the JUCE message thread
// that GUI support runs). The frame's event entry points are ordinary methods: its window peer
// calls them, and tests call them directly without a display.
#include "Drawing.h"

#include <memory>
#include <string>
#include <vector>

class CFrame;
class CControl;
class COptionMenu;

class CView : public CBaseObject
{
public:
    explicit CView(const CRect& size);
    ~CView() override;

    virtual void draw(CDrawContext* context);
    // Draws the part of the view inside update; the base draws it whole.
    virtual void drawRect(CDrawContext* context, const CRect& update);
    // Draws the view once it changed and answers the part of the context that changed with it:
    // the base draws it whole. A view that knows which of its parts changed draws only those.
    virtual CRect drawChanged(CDrawContext* context);

    virtual CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons);
    // Distance in wheel notches, positive away from the user.
    virtual bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons);
    // 1 when handled, -1 otherwise.
    virtual int32_t onKeyDown(VstKeyCode& key);
    virtual int32_t onKeyUp(VstKeyCode& key);

    // Marks the view for the frame's next redraw.
    virtual void setDirty(bool dirty = true) { dirty_ = dirty; }
    virtual bool isDirty() const { return dirty_; }
    // Redraws the view at once (into the frame's back buffer and onto the screen).
    virtual void invalid();

    virtual void takeFocus() {}
    virtual void looseFocus() {}
    virtual CView* newCopy() const { return nullptr; }

    // Called when the view is added to or removed from a container.
    virtual bool attached(CView* parent);
    virtual bool removed(CView* parent);
    bool isAttached() const { return parentView_ != nullptr; }

    virtual void setViewSize(const CRect& rect, bool invalidate = true);
    CRect& getViewSize(CRect& rect) const { rect = size_; return rect; }
    const CRect& viewSize() const { return size_; }
    virtual void setMouseableArea(const CRect& rect) { mouseableArea_ = rect; }
    CRect& getMouseableArea(CRect& rect) const { rect = mouseableArea_; return rect; }
    const CRect& mouseableArea() const { return mouseableArea_; }
    CCoord getWidth() const { return size_.width(); }
    CCoord getHeight() const { return size_.height(); }

    void setVisible(bool visible);
    bool isVisible() const { return visible_; }
    void setMouseEnabled(bool enabled) { mouseEnabled_ = enabled; }
    bool getMouseEnabled() const { return mouseEnabled_; }

    CFrame* getFrame() const { return frame_; }
    CView* getParentView() const { return parentView_; }
    virtual bool isContainer() const { return false; }

    // The text a tooltip shows over the view (the frame's tooltip support shows it).
    void setTooltipText(const std::string& text) { tooltip_ = text; }
    const std::string& getTooltipText() const { return tooltip_; }

protected:
    friend class CViewContainer;
    CRect size_;
    CRect mouseableArea_;
    CFrame* frame_ = nullptr;
    CView* parentView_ = nullptr;
    bool dirty_ = false;
    bool visible_ = true;
    bool mouseEnabled_ = true;
    std::string tooltip_;
};

class CControlListener
{
public:
    virtual ~CControlListener() = default;
    virtual void valueChanged(CControl* control) = 0;
    virtual int32_t controlModifierClicked(CControl* /*control*/, CButtonState /*button*/) { return 0; }
    virtual void controlBeginEdit(CControl* /*control*/) {}
    virtual void controlEndEdit(CControl* /*control*/) {}
};

class CControl : public CView
{
public:
    CControl(const CRect& size, CControlListener* listener = nullptr, int32_t tag = 0, CBitmap* background = nullptr);
    ~CControl() override;

    virtual void setValue(float value) { value_ = value; }
    virtual float getValue() const { return value_; }
    void setMin(float v) { min_ = v; }
    void setMax(float v) { max_ = v; }
    float getMin() const { return min_; }
    float getMax() const { return max_; }
    void bounceValue();

    void setTag(int32_t tag) { tag_ = tag; }
    int32_t getTag() const { return tag_; }
    void setListener(CControlListener* listener) { listener_ = listener; }
    CControlListener* getListener() const { return listener_; }
    // The background bitmap, remembered.
    void setBackground(CBitmap* background);
    CBitmap* getBackground() const { return background_; }

    virtual void beginEdit();
    virtual void endEdit();

    void draw(CDrawContext* context) override;

protected:
    CControlListener* listener_;
    int32_t tag_;
    float value_ = 0.0f;
    float min_ = 0.0f;
    float max_ = 1.0f;
    CBitmap* background_ = nullptr;
};

class CViewContainer : public CView
{
public:
    explicit CViewContainer(const CRect& size);
    ~CViewContainer() override;

    // Takes over the caller's reference.
    virtual bool addView(CView* view);
    // Takes the view out; with forget, drops the container's reference (which may delete it).
    virtual bool removeView(CView* view, bool withForget = true);
    virtual bool removeAll(bool withForget = true);
    bool isChild(const CView* view) const;
    int32_t getNbViews() const { return int32_t(children_.size()); }
    CView* getView(int32_t index) const;

    void setBackgroundColor(const CColor& color) { background_ = color; hasBackground_ = true; }

    void draw(CDrawContext* context) override;
    void drawRect(CDrawContext* context, const CRect& update) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
    int32_t onKeyDown(VstKeyCode& key) override;
    int32_t onKeyUp(VstKeyCode& key) override;
    bool isDirty() const override;
    bool attached(CView* parent) override;
    bool removed(CView* parent) override;
    bool isContainer() const override { return true; }

    // Draws every dirty view into context and clears its mark; answers the union of what was
    // drawn (empty when nothing was).
    CRect drawDirtyViews(CDrawContext* context);

protected:
    std::vector<CView*> children_;
    CView* mouseDownView_ = nullptr;
    CColor background_ = kBlackCColor;
    bool hasBackground_ = false;
};

// A two-state button: a click flips its value between 0 and 1 and tells the listener. Its bitmap
// holds the off picture above the on picture.
class COnOffButton : public CControl
{
public:
    COnOffButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background, int32_t style = 0);
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    int32_t getStyle() const { return style_; }

private:
    int32_t style_;
};

// A momentary button: value 1 while held, 0 after; the listener hears both. The bitmap holds the
// released picture above the pressed one, each heightOfOneImage tall.
class CKickButton : public CControl
{
public:
    CKickButton(const CRect& size, CControlListener* listener, int32_t tag, CCoord heightOfOneImage, CBitmap* background,
                const CPoint& offset = CPoint());
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;

private:
    CCoord heightOfOneImage_;
    CPoint offset_;
    float entryValue_ = 0.0f;
};

// Shows one of its pictures by value: 0..1 over count pictures stacked vertically.
class CMovieBitmap : public CControl
{
public:
    CMovieBitmap(const CRect& size, CControlListener* listener, int32_t tag, int32_t count, CCoord heightOfOneImage,
                 CBitmap* background, const CPoint& offset = CPoint());
    void draw(CDrawContext* context) override;
    int32_t frameOf(float value) const;

private:
    int32_t count_;
    CCoord heightOfOneImage_;
    CPoint offset_;
};

// One line of text over its background: the value as text, or a text set directly.
class CParamDisplay : public CControl
{
public:
    explicit CParamDisplay(const CRect& size, CBitmap* background = nullptr, int32_t style = 0);
    void draw(CDrawContext* context) override;
    void setFont(CFontDesc* font);
    void setFontColor(const CColor& colour) { fontColour_ = colour; }
    void setBackColor(const CColor& colour) { backColour_ = colour; opaque_ = true; }
    void setHoriAlign(CHoriTxtAlign align) { align_ = align; }
    virtual void setText(const std::string& text);
    const std::string& getText() const { return text_; }
    ~CParamDisplay() override;

protected:
    std::string text_;
    CFontDesc* font_ = nullptr;
    CColor fontColour_ = kWhiteCColor;
    CColor backColour_ = kBlackCColor;
    bool opaque_ = false;
    CHoriTxtAlign align_ = kCenterText;
    int32_t style_;
};

// A one-line text field. A click starts editing through the frame's text editor (on a display a
// JUCE text field over the view); the listener hears the text when editing ends.
class CTextEdit : public CParamDisplay
{
public:
    CTextEdit(const CRect& size, CControlListener* listener, int32_t tag, const std::string& text = std::string(),
              CBitmap* background = nullptr, int32_t style = 0);
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    void takeFocus() override;
    // Editing ends with text; the listener hears it.
    void endEditing(const std::string& text);
    // Editing ends without an answer; the text stays as it was.
    void cancelEditing() { editing_ = false; }
    bool isEditing() const { return editing_; }
    bool removed(CView* parent) override;

private:
    bool editing_ = false;
};

// Shows the tooltip text of the view under the pointer after it rests there for delay ms; on a
// display the window peer asks it.
class CTooltipSupport : public CBaseObject
{
public:
    CTooltipSupport(CFrame* frame, int32_t delayMs = 1000);
    ~CTooltipSupport() override;
    int32_t getDelay() const { return delay_; }
    // The tooltip of the deepest visible view at where, empty when none.
    std::string tooltipAt(const CPoint& where) const;

private:
    CFrame* frame_;
    int32_t delay_;
};

// Shows option menus. The frame's window peer has one that pops up JUCE menus; tests install
// one that records the menu and chooses entries for the user.
class MenuPresenter
{
public:
    virtual ~MenuPresenter() = default;
    virtual void showMenu(COptionMenu& menu, CFrame& frame) = 0;
    // The menu goes away (it was removed or deleted); no answer is given for it.
    virtual void forgetMenu(COptionMenu& menu) = 0;
};

// A menu button. Given a font, it shows its chosen entry as text, unless its style says
// kNoTextStyle.
class COptionMenu : public CParamDisplay
{
public:
    static constexpr int32_t kNoTextStyle = 1 << 11;

    COptionMenu(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background = nullptr,
                CBitmap* backgroundWhenClicked = nullptr, int32_t style = 0);
    ~COptionMenu() override;

    // "-" is a separator; index -1 appends. Answers false when the index lies outside.
    bool addEntry(const std::string& text, int32_t index = -1);
    // A submenu under title; the menu remembers it.
    bool addEntry(COptionMenu* submenu, const std::string& title);
    bool addSeparator() { return addEntry("-"); }
    bool removeEntry(int32_t index);
    bool removeAllEntry();
    int32_t getNbEntries() const { return int32_t(entries_.size()); }
    std::string getEntryText(int32_t index) const;
    bool isSeparator(int32_t index) const;
    COptionMenu* getSubMenu(int32_t index) const;
    bool checkEntry(int32_t index, bool checked);
    bool checkEntryAlone(int32_t index);
    bool isCheckEntry(int32_t index) const;
    bool setEntryEnabled(int32_t index, bool enabled);
    bool isEntryEnabled(int32_t index) const;
    void setNbItemsPerColumn(int32_t count) { itemsPerColumn_ = count; }
    int32_t getNbItemsPerColumn() const { return itemsPerColumn_; }
    int32_t getStyle() const { return style_; }
    // The text shown: the chosen entry's, empty without a font, with kNoTextStyle or no such entry.
    std::string shownText() const;

    // Pops the menu up through the frame's presenter.
    void takeFocus() override;
    // A left or right press pops it up.
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    bool removed(CView* parent) override;

    // The user's answer, given by the presenter: the entry at index of this (sub)menu, counting
    // separators; its listener (else the top menu's) hears it. dismiss answers -1 to the top menu.
    void choose(int32_t index);
    void dismiss();
    COptionMenu* getLastItemMenu() const { return lastItemMenu_; }

    void draw(CDrawContext* context) override;

private:
    struct Entry
    {
        std::string text;
        COptionMenu* submenu = nullptr;
        bool checked = false;
        bool enabled = true;
    };
    bool valid(int32_t index) const { return index >= 0 && index < getNbEntries(); }

    std::vector<Entry> entries_;
    COptionMenu* parentMenu_ = nullptr;
    COptionMenu* lastItemMenu_ = nullptr;
    int32_t itemsPerColumn_ = -1;
};

// A menu presenter for tests: remembers the menu shown last and answers for the user.
class TestMenuPresenter : public MenuPresenter
{
public:
    void showMenu(COptionMenu& menu, CFrame& frame) override;
    void forgetMenu(COptionMenu& menu) override;

    COptionMenu* shownMenu() const { return shown_; }
    int32_t timesShown() const { return shows_; }
    // Chooses the entry at path (indices into nested submenus); false when the path is not an
    // enabled entry.
    bool choose(const std::vector<int32_t>& path);
    bool dismiss();

private:
    COptionMenu* shown_ = nullptr;
    int32_t shows_ = 0;
};

class FramePeer;

class CFrame : public CViewContainer
{
public:
    explicit CFrame(const CRect& size);
    ~CFrame() override;

    // Puts the frame inside the host's X11 window (an X11 Window id), its top left corner at
    // origin of that window; false without a display. [message thread]
    bool open(unsigned long parentWindow, CPoint origin = CPoint(0, 0));
    void close();
    bool isOpen() const { return peer_ != nullptr; }
    // The native window of the open frame, 0 when closed.
    unsigned long getNativeWindow() const;
    // Posts a press and a release of one button (kLButton, kMButton or kRButton) at where to the
    // frame's window: they come back through the event loop, after whatever is running now.
    // False without a window.
    bool postMouseClick(CPoint where, CButtonState button);

    void setSize(CCoord width, CCoord height);
    // The frame's position inside the host window.
    bool getPosition(CCoord& x, CCoord& y) const;
    // The pointer in frame coordinates: the real pointer while open, else the last position the
    // entry points were given.
    bool getCurrentMouseLocation(CPoint& where) const;
    void setCurrentMouseLocation(const CPoint& where) { mouse_ = where; }

    // Event entry points.
    CMouseEventResult mouseDown(CPoint where, CButtonState buttons);
    CMouseEventResult mouseMoved(CPoint where, CButtonState buttons);
    CMouseEventResult mouseUp(CPoint where, CButtonState buttons);
    bool mouseWheel(CPoint where, float distance, CButtonState buttons);
    int32_t keyDown(VstKeyCode key);
    int32_t keyUp(VstKeyCode key);

    void setFocusView(CView* view);
    CView* getFocusView() const { return focusView_; }

    // Draws what is dirty into the back buffer and shows it.
    void idle();
    // Draws view at once.
    void drawView(CView* view);
    // Draws everything.
    void redraw();
    const juce::Image& backBuffer() const { return backBuffer_; }
    CDrawContext* backContext() { return context_.get(); }
    // Areas of the back buffer drawn since the last call.
    CRect takeUpdatedArea();

    // Edits a text field; without a display, tests end the editing through CTextEdit.
    void beginTextEditing(CTextEdit& edit);
    void forgetTextEditing(CTextEdit& edit);
    // A key the host passed on, for the field being edited; false when none is.
    bool editKey(const VstKeyCode& key, bool down);
    CTooltipSupport* getTooltipSupport() const { return tooltips_; }
    void setTooltipSupport(CTooltipSupport* support) { tooltips_ = support; }

    void setMenuPresenter(MenuPresenter* presenter) { presenter_ = presenter; }
    MenuPresenter* getMenuPresenter() const;

    // Redraws area (frame coordinates) at the next idle: what a removed view covered.
    void invalidRect(const CRect& area) { pendingArea_ = pendingArea_.united(area); }
    // Where a frame without a window says it is.
    void setPosition(CCoord x, CCoord y) { position_ = CPoint(x, y); }
    // A view leaves the frame: it no longer holds the focus.
    void viewGoing(CView* view);

private:
    void showArea(const CRect& area);

    juce::Image backBuffer_;
    std::unique_ptr<CDrawContext> context_;
    std::unique_ptr<FramePeer> peer_;
    std::unique_ptr<MenuPresenter> peerPresenter_;
    MenuPresenter* presenter_ = nullptr;
    CView* focusView_ = nullptr;
    CTooltipSupport* tooltips_ = nullptr;
    CPoint position_;
    CPoint mouse_;
    CRect updated_ = CRect::none();
    CRect pendingArea_ = CRect::none();
};
