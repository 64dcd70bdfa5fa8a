/*
 * Opens, places, hides and disposes of the Sound MAP window for the toolbar object that owns it.
 * toggleWindow creates the window on demand and asks placeBeside for a free spot. While the window
 * is held, its visibility changes come back through componentVisibilityChanged, which sets the
 * button. Preset id and name are stored here, so they can be set before a window exists. On
 * release, ownership moves to deleteMapWindowLater, and deleteWhenIdle keeps posting itself until
 * deletion can go ahead.
 */
#include "SoundMapWindow.h"

#include "GuiSupport.h"
#include "UserDialogs.h"

namespace morvox {

CPresetBrowserWindow::CPresetBrowserWindow(ISoundMapSupport& support)
    : juce::DocumentWindow("Sound MAP", juce::Colours::white, juce::DocumentWindow::closeButton, false),
      browser_(new CPresetBrowser(support))
{
    setUsingNativeTitleBar(true);
    // The window owns the browser from here and sizes itself to it; browser_ must not be deleted
    // separately.
    setContentOwned(browser_, true);
}

// The window goes while the error trap is still held.
CPresetBrowserWindow::~CPresetBrowserWindow() { removeFromDesktop(); }

void CPresetBrowserWindow::closeButtonPressed() { setVisible(false); }

// ---------------------------------------------------------------------------------------------

namespace {

void deleteWhenIdle(juce::Component::SafePointer<CPresetBrowserWindow> window, const void* boxOwner)
{
    // Posting lets the calling code return first, unless a nested modal loop delivers the message;
    // the rebuild check covers that case by posting again.
    juce::MessageManager::callAsync([window, boxOwner] {
        if (window == nullptr) // already gone with the desktop at shutdown
            return;
        if (window->browser().isRebuilding()) {
            deleteWhenIdle(window, boxOwner); // the rebuild's modal loop is still on the stack
            return;
        }
        // Nor may any box of the window's own be: it goes once the code that opened them is done.
        afterOpenBoxes([window] { delete window.getComponent(); }, false, boxOwner);
    });
}

} // namespace

void deleteMapWindowLater(std::unique_ptr<CPresetBrowserWindow> window, const void* boxOwner)
{
    if (window == nullptr)
        return;
    window->setVisible(false);
    // After release() no smart pointer owns the window; the SafePointer only reports whether it
    // still exists.
    deleteWhenIdle(juce::Component::SafePointer<CPresetBrowserWindow>(window.release()), boxOwner);
}

SMToolbarSupport::~SMToolbarSupport() { releaseWindow(); }

std::optional<juce::Point<int>> placeBeside(juce::Rectangle<int> window, juce::Rectangle<int> keepClear, juce::Rectangle<int> screen)
{
    if (keepClear.isEmpty() || !window.intersects(keepClear))
        return window.getPosition();
    constexpr int kGap = 8;
    // Clamped so that an editor partly off the screen does not push the window off too: with the
    // editor at y -30 and the screen starting at 0, top is 0.
    const int top = std::max(keepClear.getY(), screen.getY());
    const int left = std::max(keepClear.getX(), screen.getX());
    const juce::Point<int> beside[] = {
        {keepClear.getRight() + kGap, top},
        {left, keepClear.getBottom() + kGap},
        {keepClear.getX() - kGap - window.getWidth(), top},
        {left, keepClear.getY() - kGap - window.getHeight()},
    };
    for (const auto& p : beside)
        if (screen.contains(window.withPosition(p)))
            return p;
    return std::nullopt;
}

void SMToolbarSupport::toggleWindow(ISoundMapSupport& support, juce::Rectangle<int> editor, juce::Rectangle<int> toolbar)
{
    const bool create = window_ == nullptr;
    if (create) {
        prepareDesktop();
        window_ = std::make_unique<CPresetBrowserWindow>(support);
        window_->addToDesktop(window_->getDesktopWindowStyleFlags(), nullptr);
        window_->setTopLeftPosition(CPresetBrowserWindow::kLeft, CPresetBrowserWindow::kTop);
        // Registered before the first setVisible(true) below, so that this showing already lights
        // the button.
        window_->addComponentListener(this);
        if (boxOwner_ != nullptr)
            morvox::setBoxOwner(*window_, boxOwner_);
        if (!presetName_.empty())
            window_->browser().bar().setPresetName(juce::String::fromUTF8(presetName_.c_str()));
    } else if (window_->isVisible()) {
        window_->setVisible(false);
        return;
    }
    if (!editor.isEmpty()) {
        // The window's frame, title bar included, as the window manager shows it.
        juce::Rectangle<int> bounds = window_->getScreenBounds();
        if (auto* peer = window_->getPeer())
            if (const auto frame = peer->getFrameSizeIfPresent())
                bounds = (*frame).addedTo(bounds);
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(editor);
        const juce::Rectangle<int> screen = display != nullptr ? display->userArea : bounds.getUnion(editor);
        // Beside the whole editor where the screen has room, else at least off its toolbar.
        auto at = placeBeside(bounds, editor, screen);
        if (!at)
            at = placeBeside(bounds, toolbar, screen);
        // The spot found is for the frame, while the window is positioned by its content, so only
        // the difference is applied: frame at x 20, window at 25 and spot 928 put the window at
        // 933.
        if (at)
            window_->setTopLeftPosition(window_->getX() + at->x - bounds.getX(), window_->getY() + at->y - bounds.getY());
    }
    window_->setVisible(true);
}

void SMToolbarSupport::componentVisibilityChanged(juce::Component& component)
{
    if (mapButton_ != nullptr && &component == window_.get())
        mapButton_->setValue(component.isVisible() ? 1.0f : 0.0f);
}

void SMToolbarSupport::setPendingPreset(int presetId)
{
    pendingId_ = presetId;
    pending_ = true;
}

void SMToolbarSupport::syncBrowser()
{
    // A request made while hidden stays pending until a sync finds the window shown; a newer id
    // replaces an older one.
    if (window_ == nullptr || !window_->isVisible() || !pending_)
        return;
    pending_ = false;
    window_->browser().syncToPresetId(pendingId_);
    // The sync names the map's record; the toolbar's name (marked when modified) stays the word.
    if (!presetName_.empty())
        window_->browser().bar().setPresetName(juce::String::fromUTF8(presetName_.c_str()));
}

void SMToolbarSupport::setPresetName(const std::string& name)
{
    presetName_ = name;
    if (window_ != nullptr)
        window_->browser().bar().setPresetName(juce::String::fromUTF8(name.c_str()));
}

void SMToolbarSupport::closeWindow() { releaseWindow(); }

void SMToolbarSupport::releaseWindow()
{
    if (window_ == nullptr)
        return;
    // The listener goes first because this object may be destroyed before the window is. The
    // hiding that follows is therefore not reported, and the button is reset by hand below.
    window_->removeComponentListener(this);
    deleteMapWindowLater(std::move(window_), boxOwner_);
    if (mapButton_ != nullptr)
        mapButton_->setValue(0.0f);
}

} // namespace morvox
