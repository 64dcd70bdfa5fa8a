#include "WindowRefresh.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
// JUCE's own hook for plug-ins whose host runs the event loop: calls the handler of one
// descriptor.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace morvox {

namespace {

// A window's refresh timer runs at its display's rate, rounded, 100 Hz for a display without one;
// a rate below zero stops it. The rate is read whenever the window is made, moved or entered.
constexpr double kNoRefreshTimer = -1.0;
constexpr int kUnknownRateHz = 100;

class Refresh final : private juce::Timer
{
public:
    void windowOpening()
    {
        ++windows_;
        stopDisplayTimers();
    }

    void windowClosed()
    {
        if (--windows_ == 0)
            restoreDisplayRates();
        check();
    }

    void hold()
    {
        ++holds_;
        check();
    }
    void release() { --holds_; }

    void check()
    {
        // The display list is read afresh when the screens change, with their own rates.
        if (windows_ > 0)
            stopDisplayTimers();
        if (othersOpen() && !isTimerRunning())
            startTimerHz(rateHz_);
    }

private:
    bool othersOpen() const { return juce::ComponentPeer::getNumPeers() > windows_ || holds_ > 0; }

    void timerCallback() override
    {
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
            paintPendingRepaints(*juce::ComponentPeer::getPeer(i));
        if (!othersOpen())
            stopTimer();
    }

    static juce::Array<juce::Displays::Display>& displays()
    {
        // The list is the desktop's own; only the rates change, and they are restored.
        return const_cast<juce::Displays&>(juce::Desktop::getInstance().getDisplays()).displays;
    }

    void stopDisplayTimers()
    {
        auto& list = displays();
        if (saved_.size() < size_t(list.size()))
            saved_.resize(size_t(list.size()));
        for (int i = 0; i < list.size(); ++i) {
            auto& rate = list.getReference(i).verticalFrequencyHz;
            if (rate == kNoRefreshTimer)
                continue;
            saved_[size_t(i)] = rate;
            if (i == 0)
                rateHz_ = rate && std::lround(*rate) > 0 ? int(std::lround(*rate)) : kUnknownRateHz;
            rate = kNoRefreshTimer;
        }
    }

    void restoreDisplayRates()
    {
        auto& list = displays();
        for (int i = 0; i < list.size() && size_t(i) < saved_.size(); ++i)
            if (list.getReference(i).verticalFrequencyHz == kNoRefreshTimer)
                list.getReference(i).verticalFrequencyHz = saved_[size_t(i)];
        saved_.clear();
    }

    int windows_ = 0;
    int holds_ = 0;
    int rateHz_ = kUnknownRateHz;
    std::vector<std::optional<double>> saved_;
};

::Display* juceDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

bool eventsQueued(::Display* display)
{
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xEventsQueued(display, QueuedAlready) > 0;
}

// Made by the first window of a GUI support run and deleted when it ends. [message thread]
Refresh* instance = nullptr;
unsigned instanceRun = 0; // counts the instances made

Refresh* refresh()
{
    if (instance == nullptr && juce::MessageManager::getInstanceWithoutCreating() != nullptr) {
        instance = new Refresh;
        ++instanceRun;
    }
    return instance;
}

} // namespace

// A window or hold that outlives its GUI support run (its owner deleted it late) leaves the refresh
// of a later run alone.
SelfPaintedWindow::SelfPaintedWindow()
{
    if (Refresh* r = refresh()) {
        r->windowOpening();
        run_ = instanceRun;
    }
}
SelfPaintedWindow::~SelfPaintedWindow()
{
    // Only the run that counted the window: a later one never saw it open.
    if (instance != nullptr && run_ == instanceRun)
        instance->windowClosed();
}
void SelfPaintedWindow::othersMayHaveOpened()
{
    if (instance != nullptr)
        instance->check();
}
RefreshHold::RefreshHold()
{
    if (Refresh* r = refresh()) {
        r->hold();
        run_ = instanceRun;
    }
}
RefreshHold::~RefreshHold()
{
    if (instance != nullptr && run_ == instanceRun)
        instance->release();
}

bool paintPendingRepaints(juce::ComponentPeer& peer)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr)
        return true;
    const auto window = ::Window(reinterpret_cast<uintptr_t>(peer.getNativeHandle()));
    // The server's word that it has shown the last paint may wait in Xlib's queue; looking for it
    // reads whatever else has arrived into the queue too.
    windowSystem->processPendingPaintsForWindow(window);
    dispatchQueuedWindowEvents();
    if (windowSystem->getNumPaintsPendingForWindow(window) > 0)
        return false;
    peer.performAnyPendingRepaintsNow();
    // JUCE leaves the image in Xlib's output buffer: sent now, not at some later request.
    if (::Display* display = windowSystem->getDisplay()) {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xFlush(display);
    }
    return true;
}

void dispatchQueuedWindowEvents()
{
    ::Display* display = juceDisplay();
    if (display == nullptr || !eventsQueued(display))
        return;
    // In a message of their own: a click may open a modal box, which must not hold up the caller.
    juce::MessageManager::callAsync([] {
        // The handler reads and dispatches until Xlib's queue is empty.
        if (::Display* d = juceDisplay())
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(
                juce::X11Symbols::getInstance()->xConnectionNumber(d));
    });
}

void stopWindowRefresh()
{
    // Every window is gone by now: a library unloaded after this keeps nothing of it.
    delete std::exchange(instance, nullptr);
}

} // namespace morvox
