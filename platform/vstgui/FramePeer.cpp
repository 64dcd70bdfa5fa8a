#include "FramePeer.h"

#include "GuiSupport.h"
#include "WindowRefresh.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <utility>

CButtonState buttonsFromJuce(const juce::ModifierKeys& mods, int clicks)
{
    CButtonState buttons = 0;
    if (mods.isLeftButtonDown()) buttons |= kLButton;
    if (mods.isMiddleButtonDown()) buttons |= kMButton;
    if (mods.isRightButtonDown()) buttons |= kRButton;
    if (mods.isShiftDown()) buttons |= kShift;
    if (mods.isCtrlDown()) buttons |= kControl;
    if (mods.isAltDown()) buttons |= kAlt;
    if (clicks >= 2) buttons |= kDoubleClick;
    return buttons;
}

VstKeyCode keyCodeFromJuce(const juce::KeyPress& key)
{
    static const struct { int juceKey; uint8_t virt; } virtualKeys[] = {
        {juce::KeyPress::backspaceKey, VKEY_BACK},  {juce::KeyPress::tabKey, VKEY_TAB},
        {juce::KeyPress::returnKey, VKEY_RETURN},   {juce::KeyPress::escapeKey, VKEY_ESCAPE},
        {juce::KeyPress::spaceKey, VKEY_SPACE},     {juce::KeyPress::endKey, VKEY_END},
        {juce::KeyPress::homeKey, VKEY_HOME},       {juce::KeyPress::leftKey, VKEY_LEFT},
        {juce::KeyPress::upKey, VKEY_UP},           {juce::KeyPress::rightKey, VKEY_RIGHT},
        {juce::KeyPress::downKey, VKEY_DOWN},       {juce::KeyPress::pageUpKey, VKEY_PAGEUP},
        {juce::KeyPress::pageDownKey, VKEY_PAGEDOWN}, {juce::KeyPress::insertKey, VKEY_INSERT},
        {juce::KeyPress::deleteKey, VKEY_DELETE},
    };
    VstKeyCode code;
    const auto mods = key.getModifiers();
    if (mods.isShiftDown()) code.modifier |= MODIFIER_SHIFT;
    if (mods.isAltDown()) code.modifier |= MODIFIER_ALTERNATE;
    if (mods.isCtrlDown()) code.modifier |= MODIFIER_CONTROL;
    for (const auto& v : virtualKeys)
        if (key.getKeyCode() == v.juceKey) {
            code.virt = v.virt;
            return code;
        }
    int c = key.getKeyCode();
    if (c < 0x20 || c > 0x7E)
        c = int(key.getTextCharacter());
    code.character = (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
    return code;
}

namespace {

CPoint toPoint(const juce::MouseEvent& e) { return CPoint(e.getPosition().x, e.getPosition().y); }

// Pops option menus up as JUCE menus below the menu's rectangle; 24 items per column unless
// the menu says otherwise.
class JuceMenuPresenter final : public MenuPresenter
{
public:
    explicit JuceMenuPresenter(juce::Component& owner) : owner_(owner) {}
    ~JuceMenuPresenter() override { closeShown(); }

    void showMenu(COptionMenu& menu, CFrame& frame) override
    {
        closeShown();
        shown_ = &menu;
        boxOwner_ = &frame;
        const int token = ++token_;
        entries_.clear();
        juce::PopupMenu popup = build(menu);
        const CRect r = menu.viewSize();
        const auto area = owner_.localAreaToGlobal(juce::Rectangle<int>(r.left, r.top, r.width(), std::max(r.height(), 1)));
        // The answer may come after the presenter is gone (the editor closed under an open menu).
        popup.showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea(area),
                            [this, alive = std::weak_ptr<bool>(alive_), token](int result) {
                                if (!alive.expired())
                                    answered(token, result);
                            });
        morvox::SelfPaintedWindow::othersMayHaveOpened();
    }

    void forgetMenu(COptionMenu& menu) override
    {
        if (shown_ == &menu)
            closeShown();
    }

private:
    juce::PopupMenu build(COptionMenu& menu)
    {
        juce::PopupMenu popup;
        const int perColumn = menu.getNbItemsPerColumn() > 0 ? menu.getNbItemsPerColumn() : 24;
        for (int32_t i = 0; i < menu.getNbEntries(); ++i) {
            if (i > 0 && i % perColumn == 0)
                popup.addColumnBreak();
            const juce::String text = juce::String::fromUTF8(menu.getEntryText(i).c_str());
            if (COptionMenu* sub = menu.getSubMenu(i)) {
                popup.addSubMenu(text, build(*sub), menu.isEntryEnabled(i));
            } else if (menu.isSeparator(i)) {
                popup.addSeparator();
            } else {
                entries_.push_back({&menu, i});
                popup.addItem(int(entries_.size()), text, menu.isEntryEnabled(i), menu.isCheckEntry(i));
            }
        }
        return popup;
    }

    void answered(int token, int result)
    {
        if (token != token_ || shown_ == nullptr)
            return; // the menu was forgotten meanwhile
        COptionMenu* top = shown_;
        shown_ = nullptr;
        const morvox::BoxOwnerScope owner(boxOwner_);
        if (result > 0 && size_t(result) <= entries_.size())
            entries_[size_t(result - 1)].first->choose(entries_[size_t(result - 1)].second);
        else
            top->dismiss();
    }

    void closeShown()
    {
        if (shown_ == nullptr)
            return;
        shown_ = nullptr;
        ++token_;
        juce::PopupMenu::dismissAllActiveMenus();
    }

    juce::Component& owner_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    COptionMenu* shown_ = nullptr;
    const void* boxOwner_ = nullptr; // the frame that showed it
    int token_ = 0;
    std::vector<std::pair<COptionMenu*, int32_t>> entries_;
};

// The window paints what the frame shows once the message that changed it is done, and at the
// frame's idle; the frame's idle also drives its tooltips from the pointer's events, so that no
// timer wakes the process while the window only stands there.
class JuceFramePeer final : public FramePeer, public juce::Component, private juce::AsyncUpdater, private juce::Timer
{
    morvox::SelfPaintedWindow selfPainted_; // before the peer: it then starts no refresh timer

public:
    JuceFramePeer(CFrame& frame, unsigned long parentWindow, CPoint origin) : frame_(frame), hostWindow_(parentWindow)
    {
        setOpaque(true);
        setWantsKeyboardFocus(true);
        // Inside a parent window, a desktop component's position is relative to that window.
        setBounds(origin.x, origin.y, frame.getWidth(), frame.getHeight());
        // The boxes opened from the window's events are the frame's, which its close ends.
        morvox::setBoxOwner(*this, &frame_);
        addToDesktop(0, reinterpret_cast<void*>(parentWindow));
        setVisible(true);
    }
    ~JuceFramePeer() override
    {
        cancelPendingUpdate();
        stopTimer();
        hideTip();
        editing_ = nullptr;
        pendingEnd_ = nullptr;
        if (editor_ != nullptr)
            cutCallbacks(*editor_); // its focus goes as it is deleted
        giveFocusBack();
        editor_.reset();
        editorRefresh_.reset();
        removeFromDesktop();
    }

    void idle() override
    {
        showTipWhenRested();
        paintNow();
        morvox::SelfPaintedWindow::othersMayHaveOpened();
    }

    void editText(CTextEdit& edit) override
    {
        finishEditing();
        editing_ = &edit;
        if (!editorRefresh_)
            editorRefresh_.emplace(); // its caret and typing repaint on their own
        editor_ = std::make_unique<juce::TextEditor>();
        const CRect r = edit.viewSize();
        editor_->setBounds(r.left, r.top, r.width(), r.height());
        editor_->setText(juce::String::fromUTF8(edit.getText().c_str()), false);
        // What is typed replaces the name, as in a native field given the focus.
        editor_->setSelectAllWhenFocused(true);
        editor_->onReturnKey = [this] {
            const morvox::BoxOwnerScope owner(&frame_);
            finishEditing();
        };
        editor_->onEscapeKey = [this] { cancelEditing(); };
        // JUCE moves its focus about as the window's X focus comes and goes (the window takes it
        // back from the field when the server says it has it): only a focus gone to another
        // program's window ends the editing.
        editor_->onFocusLost = [this] { checkFocusLater(); };
        addAndMakeVisible(*editor_);
        // Keys go to the window that has the server's focus, which in a host is the host's own.
        if (!xFocus_)
            xFocus_ = ::takeKeyboardFocus(nativeWindow(), hostWindow_);
        editor_->grabKeyboardFocus();
    }

    bool editKey(const VstKeyCode& key, bool down) override
    {
        if (editor_ == nullptr || editing_ == nullptr)
            return false;
        if (!down)
            return true;
        static const struct { uint8_t virt; int juceKey; } editingKeys[] = {
            {VKEY_BACK, juce::KeyPress::backspaceKey}, {VKEY_DELETE, juce::KeyPress::deleteKey},
            {VKEY_LEFT, juce::KeyPress::leftKey},      {VKEY_RIGHT, juce::KeyPress::rightKey},
            {VKEY_HOME, juce::KeyPress::homeKey},      {VKEY_END, juce::KeyPress::endKey},
        };
        if (key.virt == VKEY_RETURN || key.virt == VKEY_ENTER) {
            // What the editing ends with may open a box, whose loop must not hold the host's call:
            // it runs once the call has returned, as after a click.
            finishEditingLater();
            return true;
        }
        if (key.virt == VKEY_ESCAPE) {
            cancelEditing();
            return true;
        }
        for (const auto& k : editingKeys)
            if (key.virt == k.virt) {
                editor_->keyPressed(juce::KeyPress(k.juceKey));
                return true;
            }
        int c = key.virt == VKEY_SPACE ? ' ' : key.character;
        if ((key.modifier & MODIFIER_SHIFT) != 0 && c >= 'a' && c <= 'z')
            c = c - 'a' + 'A';
        if ((key.virt == 0 || key.virt == VKEY_SPACE) && c >= 0x20 && c < 0x7F)
            editor_->insertTextAtCaret(juce::String::charToString(juce::juce_wchar(c)));
        return true; // the field takes every key while it is edited
    }

    void forgetEdit(CTextEdit& edit) override
    {
        if (pendingEnd_ == &edit)
            pendingEnd_ = nullptr;
        if (editing_ != &edit)
            return;
        editing_ = nullptr;
        retireEditor();
    }

    unsigned long nativeWindow() const override { return reinterpret_cast<unsigned long>(getWindowHandle()); }
    void repaintArea(const CRect& a) override
    {
        repaint(a.left, a.top, a.width(), a.height());
        triggerAsyncUpdate();
    }
    void sizeChanged(CCoord width, CCoord height) override { setSize(width, height); }
    CPoint screenPosition() const override
    {
        const auto p = getScreenPosition();
        return CPoint(p.x, p.y);
    }
    CPoint mousePosition() const override
    {
        const auto p = getMouseXYRelative();
        return CPoint(p.x, p.y);
    }
    std::unique_ptr<MenuPresenter> makeMenuPresenter() override { return std::make_unique<JuceMenuPresenter>(*this); }

    void paint(juce::Graphics& g) override { g.drawImageAt(frame_.backBuffer(), 0, 0); }

    // The host window's focus may arrive after the field asked for it.
    void focusGained(FocusChangeType) override
    {
        if (editor_ != nullptr && editing_ != nullptr)
            editor_->grabKeyboardFocus();
    }

    void mouseEnter(const juce::MouseEvent& e) override { pointerAt(e.getPosition()); }
    void mouseExit(const juce::MouseEvent&) override
    {
        inside_ = false;
        hideTip();
    }

    void mouseDown(const juce::MouseEvent& e) override
    {
        const morvox::BoxOwnerScope owner(&frame_);
        // A click beside the field being edited ends its editing, as a click elsewhere does.
        finishEditing();
        hideTip();
        tipDone_ = true; // until the pointer moves on
        if (!hasKeyboardFocus(false))
            grabKeyboardFocus();
        frame_.mouseDown(toPoint(e), buttonsFromJuce(e.mods, e.getNumberOfClicks()));
    }
    void mouseDrag(const juce::MouseEvent& e) override { frame_.mouseMoved(toPoint(e), buttonsFromJuce(e.mods, 1)); }
    void mouseMove(const juce::MouseEvent& e) override
    {
        pointerAt(e.getPosition());
        frame_.mouseMoved(toPoint(e), buttonsFromJuce(e.mods, 1));
    }
    void mouseUp(const juce::MouseEvent& e) override
    {
        const morvox::BoxOwnerScope owner(&frame_);
        frame_.mouseUp(toPoint(e), buttonsFromJuce(e.mods, 1));
    }
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override
    {
        hideTip();
        // X11 reports 50/256 per notch.
        frame_.mouseWheel(toPoint(e), wheel.deltaY * (256.0f / 50.0f), buttonsFromJuce(e.mods, 1));
    }
    bool keyPressed(const juce::KeyPress& key) override
    {
        const morvox::BoxOwnerScope owner(&frame_);
        lastKey_ = keyCodeFromJuce(key);
        keyHeld_ = true;
        return frame_.keyDown(lastKey_) == 1;
    }
    bool keyStateChanged(bool isKeyDown) override
    {
        if (isKeyDown || !keyHeld_)
            return false;
        keyHeld_ = false;
        return frame_.keyUp(lastKey_) == 1;
    }

private:
    // The server may still be showing the last paint: then the paint waits a little.
    static constexpr int kPaintRetryMs = 5;

    void handleAsyncUpdate() override { paintNow(); }
    void timerCallback() override { paintNow(); }

    void paintNow()
    {
        auto* peer = getPeer();
        if (peer == nullptr || morvox::paintPendingRepaints(*peer))
            stopTimer();
        else if (!isTimerRunning())
            startTimer(kPaintRetryMs);
    }

    std::string tipAt(juce::Point<int> p) const
    {
        CTooltipSupport* tooltips = frame_.getTooltipSupport();
        return tooltips != nullptr ? tooltips->tooltipAt(CPoint(p.x, p.y)) : std::string();
    }

    void pointerAt(juce::Point<int> p)
    {
        inside_ = true;
        if (p == pointer_)
            return;
        pointer_ = p;
        restStart_ = juce::Time::getMillisecondCounter();
        tipDone_ = false;
        if (!tip_)
            return;
        const std::string text = tipAt(p);
        if (text == shownTip_)
            return;
        hideTip();
        // From one tip to the next, the next one shows at the next idle.
        if (CTooltipSupport* tooltips = frame_.getTooltipSupport(); tooltips != nullptr && !text.empty())
            restStart_ -= juce::uint32(std::max(0, tooltips->getDelay()));
    }

    void showTipWhenRested()
    {
        if (tip_) {
            // JUCE's window hides a tip itself at a click or when the pointer leaves for good.
            if (tip_->window() == nullptr || !tip_->window()->isVisible())
                hideTip();
            return;
        }
        CTooltipSupport* tooltips = frame_.getTooltipSupport();
        if (!inside_ || tipDone_ || tooltips == nullptr
            || juce::Time::getMillisecondCounter() - restStart_ < juce::uint32(std::max(0, tooltips->getDelay())))
            return;
        tipDone_ = true;
        const std::string text = tipAt(pointer_);
        if (text.empty())
            return;
        tip_.emplace();
        if (juce::TooltipWindow* window = tip_->window()) {
            window->displayTip(localPointToGlobal(pointer_), juce::String::fromUTF8(text.c_str()));
            shownTip_ = text;
            morvox::SelfPaintedWindow::othersMayHaveOpened();
        } else {
            tip_.reset();
        }
    }

    void hideTip()
    {
        if (!tip_)
            return;
        if (juce::TooltipWindow* window = tip_->window())
            window->hideTip();
        tip_.reset();
        shownTip_.clear();
    }

    // The field goes at once, its text kept; the edit it ended, with that text.
    std::pair<CTextEdit*, std::string> retireEditing()
    {
        CTextEdit* edit = std::exchange(editing_, nullptr);
        std::string text = editor_->getText().toStdString();
        retireEditor();
        return { edit, std::move(text) };
    }

    void finishEditing()
    {
        if (editing_ == nullptr || editor_ == nullptr)
            return;
        auto [edit, text] = retireEditing();
        edit->endEditing(text);
    }

    // The edit hears it from the message loop, unless the edit went meanwhile.
    void finishEditingLater()
    {
        if (editing_ == nullptr || editor_ == nullptr)
            return;
        auto [edit, text] = retireEditing();
        pendingEnd_ = edit;
        juce::MessageManager::callAsync(
            [self = juce::Component::SafePointer<JuceFramePeer>(this), edit = edit, text = std::move(text)] {
                if (self == nullptr || self->pendingEnd_ != edit)
                    return;
                self->pendingEnd_ = nullptr;
                const morvox::BoxOwnerScope owner(&self->frame_);
                edit->endEditing(text);
            });
    }

    void cancelEditing()
    {
        if (editing_ == nullptr || editor_ == nullptr)
            return;
        CTextEdit* edit = editing_;
        editing_ = nullptr;
        retireEditor();
        edit->cancelEditing();
    }

    // Once JUCE has settled where its focus is: the field takes it back unless the server gave
    // the keyboard to a window of another program.
    void checkFocusLater()
    {
        juce::MessageManager::callAsync([self = juce::Component::SafePointer<JuceFramePeer>(this)] {
            if (self == nullptr || self->editor_ == nullptr || self->editing_ == nullptr
                || self->editor_->hasKeyboardFocus(false))
                return;
            const morvox::BoxOwnerScope owner(&self->frame_);
            if (keyboardFocusNear(self->nativeWindow()))
                self->editor_->grabKeyboardFocus();
            else
                self->finishEditing();
        });
    }

    void giveFocusBack()
    {
        if (xFocus_)
            giveKeyboardFocusBack(nativeWindow(), *xFocus_);
        xFocus_.reset();
    }

    // A field that has gone from the window still hears of its focus, from messages JUCE posted
    // before: they must reach nothing of the window, which may be gone by then.
    static void cutCallbacks(juce::TextEditor& field)
    {
        field.onReturnKey = nullptr;
        field.onEscapeKey = nullptr;
        field.onFocusLost = nullptr;
    }

    // The field may be inside its own callback: it is deleted once that returns.
    void retireEditor()
    {
        if (editor_ == nullptr) {
            giveFocusBack();
            return;
        }
        cutCallbacks(*editor_);
        juce::TextEditor* retired = editor_.release();
        editorRefresh_.reset();
        retired->setVisible(false); // JUCE hands its focus to the window here
        giveFocusBack();
        juce::MessageManager::callAsync([retired, self = juce::Component::SafePointer<juce::Component>(this)] {
            if (self != nullptr)
                self->removeChildComponent(retired);
            delete retired;
        });
    }

    CFrame& frame_;
    unsigned long hostWindow_;
    std::unique_ptr<juce::TextEditor> editor_;
    std::optional<morvox::RefreshHold> editorRefresh_;
    CTextEdit* editing_ = nullptr;
    // An edit whose field a key the host passed on ended, and the text it ends with.
    CTextEdit* pendingEnd_ = nullptr;
    std::optional<KeyboardFocus> xFocus_; // while a field is edited
    VstKeyCode lastKey_;
    bool keyHeld_ = false;

    // The pointer over the window, as its events report it.
    bool inside_ = false;
    juce::Point<int> pointer_{-1, -1};
    juce::uint32 restStart_ = 0;
    bool tipDone_ = false; // shown or found empty at this rest
    std::optional<morvox::TooltipWindowHold> tip_;
    std::string shownTip_;
};

} // namespace

std::unique_ptr<FramePeer> FramePeer::create(CFrame& frame, unsigned long parentWindow, CPoint origin)
{
    if (parentWindow == 0 || juce::MessageManager::getInstanceWithoutCreating() == nullptr || !morvox::prepareDesktop())
        return nullptr;
    return std::make_unique<JuceFramePeer>(frame, parentWindow, origin);
}
