/*
 * Takes one product through download, silent install and close, with the engine polled from a 50
 * ms timer. start() registers the product and begins the download; each tick then lets the engine
 * work and reads back its status, while handleEvent() reacts to the changes the engine announces.
 * Both share the flags installStarted_, failed_ and closeRequested_. The first decides whether an
 * error ends the run or brings up the buttons, and the last becomes a close at the end of a tick.
 */
#include "UpdaterWindow.h"

#include "Constants.h"
#include "WindowRefresh.h"

#include <iostream>
#include <stdexcept>

namespace Ondrel::Updater {

using namespace Ondrel::UpdateManager;

UpdaterPanel::UpdaterPanel() {
    setName("main");
    label.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(label);
    addAndMakeVisible(bar);
    addChildComponent(launchButton);
    addChildComponent(quitButton);
    launchButton.addListener(this);
    quitButton.addListener(this);
}

UpdaterPanel::~UpdaterPanel() {
    launchButton.removeListener(this);
    quitButton.removeListener(this);
}

void UpdaterPanel::setMessage(const juce::String& text) { label.setText(text, juce::sendNotificationAsync); }

void UpdaterPanel::showButtons(bool show) {
    bar.setVisible(!show);
    launchButton.setVisible(show);
    quitButton.setVisible(show);
}

void UpdaterPanel::resized() {
    const int w = getWidth(), h = getHeight();
    // For a panel of 300 by 100, c is min(50, 30) = 30: the bar gets y = 75 - 30 = 45 and width
    // 280, and the buttons start at x = 20 and x = 170 with y = 51.
    const int c = std::min(h / 2, 30);
    label.setBounds(0, 0, w, h / 2);
    bar.setBounds(10, 3 * h / 4 - c, w - 20, c);
    launchButton.setBounds(w / 4 - 55, 3 * h / 4 - 24, 110, 24);
    quitButton.setBounds(3 * w / 4 - 55, 3 * h / 4 - 24, 110, 24);
}

void UpdaterPanel::buttonClicked(juce::Button* button) {
    if (button == &launchButton && onLaunchInstaller)
        onLaunchInstaller();
    else if (button == &quitButton && onQuit)
        onQuit();
}

UpdaterLookAndFeel::UpdaterLookAndFeel() {
    setColour(juce::ProgressBar::foregroundColourId, juce::Colour(0xFFADD8E6));
}

void UpdaterLookAndFeel::drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                         double progress, const juce::String& textToShow) {
    const juce::Colour background = bar.findColour(juce::ProgressBar::backgroundColourId);
    const juce::Colour foreground = bar.findColour(juce::ProgressBar::foregroundColourId);
    g.fillAll(background);
    // A negative value, as set while the install's progress is unknown, is clamped to 0 and draws
    // an empty bar; 0.5 on a width of 280 fills 140 pixels.
    const double p = juce::jlimit(0.0, 1.0, progress);
    g.setColour(foreground);
    g.fillRect(0, 0, static_cast<int>(width * p), height);
    if (textToShow.isNotEmpty()) {
        g.setColour(juce::Colour::contrasting(foreground, background));
        g.setFont(static_cast<float>(height) * 0.6f);
        g.drawText(textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

UpdaterWindow::UpdaterWindow(const std::string& sku, const std::string& server, std::chrono::milliseconds httpTimeout,
                             HttpDeadlines deadlines)
    : juce::DocumentWindow("Auto Update", juce::Colour(0xFFD3D3D3), juce::DocumentWindow::closeButton),
      manager_("", server.empty() ? defaultServer : server, platformOfThisBuild, httpTimeout, deadlines),
      key_{sku, productTypeSoft} {
    panel_.onLaunchInstaller = [this] { onLaunchInstaller(); };
    panel_.onQuit = [this] { closeButtonPressed(); };
}

UpdaterWindow::~UpdaterWindow() {
    // Timer and listener go first, so that neither calls into a window being torn down. The panel
    // is a member and dies before the base class does, so it is detached while both still exist.
    stop();
    clearContentComponent();
}

void UpdaterWindow::stop() {
    stopTimer();
    manager_.removeListener(this);
}

void UpdaterWindow::closeButtonPressed() {
    // Gone from the screen at once, even while the program still waits for a running installer.
    removeFromDesktop();
    if (onClose)
        onClose();
    else
        juce::JUCEApplicationBase::quit();
}

bool UpdaterWindow::start() {
    // The size must be set before setContentNonOwned, which fits the window to the panel.
    panel_.setBounds(0, 0, 300, 100);
    retryCount_ = 0;
    manager_.addProduct(key_, "0.0");
    manager_.addListener(this);
    const int s = manager_.getProductInfo(key_).installer.status();
    if (s == StatusUnknown || s == StatusUnsupportedOs || s == StatusError || !manager_.launchDownload(key_, true))
        return false;
    panel_.setMessage("Downloading latest version...");
    // On top before it shows: JUCE on X11 makes a shown window anew to change that, and a close
    // the user sent to the first one would be lost.
    setAlwaysOnTop(true);
    setUsingNativeTitleBar(true);
    centreWithSize(300, 100);
    setVisible(true);
    setContentNonOwned(&panel_, true);
    toFront(true);
    startTimer(50);
    return true;
}

double UpdaterWindow::downloadProgress() {
    const auto& downloader = manager_.getProductInfo(key_).downloader;
    return downloader ? downloader->progress() : 0.0;
}

// Only records the failure: the tick in progress, or the next one when called from the delayed
// retry, does the close. Main.cpp turns failed_ into exit code 2.
void UpdaterWindow::fail(const juce::String& message) {
    panel_.setMessage(message);
    failed_ = true;
    closeRequested_ = true;
}

void UpdaterWindow::timerCallback() {
    // A close may wait in Xlib's queue, unseen by the message loop, with no more input to come.
    morvox::dispatchQueuedWindowEvents();
    try {
        manager_.update();
        manager_.processCompletedInstaller();
        const Installer& installer = manager_.getProductInfo(key_).installer;
        const int s = installer.status();
        if (s == StatusDownloading) {
            panel_.setProgress(downloadProgress());
        } else if (s == StatusDownloadError || s == StatusError) {
            // Same split as in handleEvent, repeated here so that an error status is acted on even
            // if no event reports it.
            if (installStarted_) {
                panel_.setMessage("Install failed.");
                panel_.showButtons(true);
            } else {
                failed_ = true;
                closeRequested_ = true;
            }
        } else if (s == StatusInstalling && installer.progress() >= 0) {
            panel_.setProgress(installer.progress());
        }
        // A second interactive run must not be asked for while one is queued or running.
        panel_.launchButton.setEnabled(s != StatusInstallerStart && s != StatusInstalling);
    } catch (const std::out_of_range&) {
        std::cout << "Error: Product " << key_.sku << " not found";
        fail("Update failed.");
    }
    // closeRequested_ is never cleared, so closeButtonPressed may run again on later ticks and
    // must bear being called more than once.
    if (closeRequested_)
        closeButtonPressed();
}

void UpdaterWindow::retryDownload() {
    // Deferred out of the engine's poll, so that the engine is not re-entered from its own event
    // and the message thread is not put to sleep.
    juce::Component::SafePointer<UpdaterWindow> self(this);
    // The window may be deleted within the 200 ms; the safe pointer is then null and the retry is
    // dropped.
    juce::Timer::callAfterDelay(200, [self] {
        if (self == nullptr)
            return;
        try {
            if (!self->manager_.launchDownload(self->key_, false))
                self->fail("Update failed.");
        } catch (const std::out_of_range&) {
            self->fail("Update failed.");
        }
    });
}

void UpdaterWindow::handleEvent(const ProductChangedEvent&) {
    try {
        const Installer& installer = manager_.getProductInfo(key_).installer;
        const int s = installer.status();
        switch (s) {
        case StatusUpdateNeeded:
        case StatusDownloading:
            retryCount_ = 0;
            panel_.setMessage("Downloading latest version...");
            panel_.setProgress(downloadProgress());
            break;
        case StatusDownloadPaused: {
            // Pauses count "in a row" while the download gets no further between them.
            const double p = downloadProgress();
            // progressAtPause_ starts at -1, so a first pause at 0 counts as progress and the
            // count goes from 0 to 1. Five pauses stuck at 0 each ask for a retry, and the sixth
            // finds retryCount_ at 5 and fails. The comparison is with the last pause, not the
            // furthest one: after pauses at 0.5 and 0.2, one at 0.3 starts the count again.
            if (p > progressAtPause_)
                retryCount_ = 0;
            progressAtPause_ = p;
            if (retryCount_ < 5) {
                ++retryCount_;
                retryDownload();
            } else {
                ++retryCount_;
                panel_.setProgress(0);
                fail("Update failed.");
            }
            break;
        }
        case StatusDownloadError:
        case StatusError:
            panel_.setProgress(0);
            if (installStarted_) {
                panel_.setMessage("Install failed.");
                panel_.showButtons(true);
            } else {
                fail("Update failed.");
            }
            break;
        case StatusInstallerAvailable:
            if (!installStarted_) {
                // Set before the launch, so that neither an event raised inside it nor a later
                // return to this status starts a second silent run; after a failure only the
                // button starts the installer.
                installStarted_ = true;
                manager_.launchInstall(key_, true);
                panel_.setMessage("Install in progress...");
                panel_.setProgress(-1);
            }
            break;
        case StatusInstalling:
            panel_.setMessage("Install in progress...");
            if (installer.progress() >= 0)
                panel_.setProgress(installer.progress());
            break;
        case StatusInstallComplete:
            manager_.cleanupDownload(key_);
            relaunchRequested_ = true;
            closeRequested_ = true;
            closeButtonPressed();
            break;
        default:
            std::cout << "Update status not handled: " << s;
            break;
        }
    } catch (const std::out_of_range&) {
        std::cout << "Error: Product " << key_.sku << " not found";
        fail("Update failed.");
    }
}

void UpdaterWindow::onLaunchInstaller() {
    manager_.rescan(key_);
    // If the launch is refused the window stays on top with its buttons; otherwise it gives up
    // that place so as not to cover the installer's own window.
    if (manager_.launchInstall(key_, false))
        setAlwaysOnTop(false);
}

} // namespace Ondrel::Updater
