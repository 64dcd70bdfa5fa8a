#pragma once
// The updater's only window: it drives the update engine for one product from a 50 ms timer and
// shows in one line and a progress bar what happens; after a failed silent install it offers to
// run the installer interactively or to quit.
//
// [message thread] Everything here, including the engine's events.
#include "Product.h"
#include "UpdateManager.h"

#include <chrono>
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace Ondrel::Updater {

class UpdaterPanel : public juce::Component, public juce::Button::Listener {
public:
    UpdaterPanel();
    ~UpdaterPanel() override;
    void setMessage(const juce::String& text);
    juce::String message() const { return label.getText(); }
    void setProgress(double value) { progress = value; }
    double shownProgress() const { return progress; }
    void showButtons(bool show);
    void resized() override;
    void buttonClicked(juce::Button* button) override;

    double progress = 0.0;
    juce::Label label{"message", ""};
    juce::ProgressBar bar{progress};
    juce::TextButton launchButton{"Launch Installer"};
    juce::TextButton quitButton{"Quit"};
    std::function<void()> onLaunchInstaller, onQuit;
};

class UpdaterLookAndFeel : public juce::LookAndFeel_V3 {
public:
    UpdaterLookAndFeel();
    void drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                         const juce::String& textToShow) override;
};

class UpdaterWindow : public juce::DocumentWindow,
                      public IEventListener<UpdateManager::ProductChangedEvent>,
                      public juce::Timer {
public:
    // The time-outs are the engine's own unless a test makes them short.
    UpdaterWindow(const std::string& sku, const std::string& server,
                  std::chrono::milliseconds httpTimeout = std::chrono::seconds(10),
                  UpdateManager::HttpDeadlines deadlines = {});
    ~UpdaterWindow() override;

    void closeButtonPressed() override;
    // Registers the product and starts its download; false when that is impossible (the window
    // then stays hidden).
    virtual bool start();
    virtual void stop();
    void handleEvent(const UpdateManager::ProductChangedEvent& event) override;
    void timerCallback() override;
    void onLaunchInstaller();

    bool relaunchRequested() const { return relaunchRequested_; }
    // The update ended in a failure ("Update failed.").
    bool failed() const { return failed_; }
    bool closeRequested() const { return closeRequested_; }
    unsigned retryCount() const { return retryCount_; }
    UpdaterPanel& panel() { return panel_; }
    UpdateManager::UpdateManager& manager() { return manager_; }
    // Called instead of asking the application to quit (tests).
    std::function<void()> onClose;

private:
    void fail(const juce::String& message);
    double downloadProgress();
    void retryDownload();

    UpdaterPanel panel_;
    UpdateManager::UpdateManager manager_;
    bool closeRequested_ = false;
    UpdateManager::ProductKey key_;
    bool relaunchRequested_ = false;
    bool installStarted_ = false;
    unsigned retryCount_ = 0;
    bool failed_ = false;
    double progressAtPause_ = -1.0;
};

} // namespace Ondrel::Updater
