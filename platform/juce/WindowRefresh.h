#pragma once
// When JUCE windows put their repaints on the screen.
//
// JUCE repaints each of its windows from a timer of its own at the display's refresh rate (100 Hz
// where the display names none), whether anything changed or not: an open, idle editor would
// wake the process a hundred times a second for nothing. While a window that shows its own
// repaints exists (a SelfPaintedWindow held for it), those timers are off for every window of the
// process: that window calls paintPendingRepaints itself when it changed, and GUI support
// refreshes the other JUCE windows (menus, tooltips, the sound map) at the display's rate for as
// long as any of them is on the desktop. [message thread]
namespace juce {
class ComponentPeer;
}

namespace morvox {

class SelfPaintedWindow
{
public:
    // Before the window's peer is made, so that the peer starts no timer.
    SelfPaintedWindow();
    // After the peer is gone.
    ~SelfPaintedWindow();
    SelfPaintedWindow(const SelfPaintedWindow&) = delete;
    SelfPaintedWindow& operator=(const SelfPaintedWindow&) = delete;

    // Another window may have come up (a menu, a tooltip, the sound map): the refresh of the
    // others runs from now on until none is left. The self-painted window asks at each of its
    // idles.
    static void othersMayHaveOpened();

private:
    unsigned run_ = 0; // the GUI support run whose refresh counts it; 0: none
};

// Keeps the refresh of the other windows running while it exists, for what the window count does
// not show: a JUCE child component of a self-painted window (it repaints through its parent's
// peer), a modal box about to come up. [message thread]
class RefreshHold
{
public:
    RefreshHold();
    ~RefreshHold();
    RefreshHold(const RefreshHold&) = delete;
    RefreshHold& operator=(const RefreshHold&) = delete;

private:
    unsigned run_ = 0; // the GUI support run whose refresh it holds; 0: none
};

// Puts what the peer's component repainted since the last call on the screen. False while the
// server is still busy with the window's last paint: then nothing was painted, and a later call
// must do it.
bool paintPendingRepaints(juce::ComponentPeer& peer);

// Xlib reads every event that has arrived whenever a call waits for the server's answer (a
// pointer or position query, the check for a finished paint); those events then wait in Xlib's
// queue, where the message loop's poll() never sees them, until more input arrives. A click could
// so stay unhandled for as long as the pointer rests. This hands them to JUCE's handler, in a
// message that runs after the current one.
void dispatchQueuedWindowEvents();

// Stops the refresh timer and frees its state; GUI support calls it before JUCE shuts down, once
// every window is gone.
void stopWindowRefresh();

} // namespace morvox
