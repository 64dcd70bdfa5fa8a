#include "SoundMapWindow.h"

namespace morvox {

CPresetBrowserWindow::CPresetBrowserWindow(ISoundMapSupport& support)
    : juce::DocumentWindow("Sound MAP", juce::Colours::white, juce::DocumentWindow::closeButton, false),
      browser_(new CPresetBrowser(support))
{
    setUsingNativeTitleBar(true);
    setContentOwned(browser_, true);
}

// The window goes while the error trap is still held.
CPresetBrowserWindow::~CPresetBrowserWindow() { removeFromDesktop(); }

void CPresetBrowserWindow::closeButtonPressed() { setVisible(false); }

// ---------------------------------------------------------------------------------------------

namespace {

void deleteWhenIdle(juce::Component::SafePointer<CPresetBrowserWindow> window)
{
    juce::MessageManager::callAsync([window] {
        if (window == nullptr) // already gone with the desktop at shutdown
            return;
        if (window->browser().isRebuilding()) {
            deleteWhenIdle(window); // the rebuild's modal loop is still on the stack
            return;
        }
        delete window.getComponent();
    });
}

} // namespace

void deleteMapWindowLater(std::unique_ptr<CPresetBrowserWindow> window)
{
    if (window == nullptr)
        return;
    window->setVisible(false);
    deleteWhenIdle(juce::Component::SafePointer<CPresetBrowserWindow>(window.release()));
}

SMToolbarSupport::~SMToolbarSupport() { releaseWindow(); }

void SMToolbarSupport::toggleWindow(ISoundMapSupport& support)
{
    if (window_ == nullptr) {
        window_ = std::make_unique<CPresetBrowserWindow>(support);
        window_->addToDesktop(window_->getDesktopWindowStyleFlags(), nullptr);
        window_->setTopLeftPosition(CPresetBrowserWindow::kLeft, CPresetBrowserWindow::kTop);
        window_->addComponentListener(this);
        window_->setVisible(true);
        return;
    }
    window_->setVisible(!window_->isVisible());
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
    if (window_ == nullptr || !window_->isVisible() || !pending_)
        return;
    pending_ = false;
    window_->browser().syncToPresetId(pendingId_);
}

void SMToolbarSupport::closeWindow() { releaseWindow(); }

void SMToolbarSupport::releaseWindow()
{
    if (window_ == nullptr)
        return;
    window_->removeComponentListener(this);
    deleteMapWindowLater(std::move(window_));
    if (mapButton_ != nullptr)
        mapButton_->setValue(0.0f);
}

} // namespace morvox
