#pragma once
// JUCE's GUI support for the plug-in: started by the first plug-in instance of the process and
// stopped after the last one.
//
// A plug-in cannot rely on the host to run JUCE's message loop, so GUI support runs it on a thread
// of its own: timers (the delayed preferences save) and asynchronous messages are delivered there.
// Code on other threads reaches JUCE components under a juce::MessageManagerLock. Starting and
// stopping work without a display; then no tooltip window is made.
//
// The shared tooltip window exists while something holds it: JUCE's tooltip window watches the
// pointer from two timers of its own for as long as it exists, even with nothing to show.
//
// JUCE's desktop (the display connection, its screens, the default look) is made when the first
// window needs it, not at start: making it asks the system whether dark mode is on, which may wait
// for a child process, and an instance that never opens a window has no use for it.
#include <memory>

namespace juce {
class Component;
class LookAndFeel;
class TooltipWindow;
}

namespace morvox {

// Makes the look every JUCE window of the process is drawn with unless it sets its own.
using LookAndFeelMaker = std::unique_ptr<juce::LookAndFeel> (*)();

// Starts the message loop and, when a maker is given, the default look-and-feel (else JUCE's
// own), which the desktop takes when it is made. Does nothing when already running: the first
// start's look stays. [main thread]
void initialiseGuiSupport(LookAndFeelMaker makeDefaultLook = nullptr);

// Makes JUCE's desktop on the first call, with the default look, and keeps the errors of its X
// connection from the host (XErrors.h). True when there is a display: every window and menu asks
// this before it shows. [message thread]
bool prepareDesktop();

// Deletes the tooltip window and any desktop windows still open, resets the default look-and-feel
// and deletes it, stops the message loop and shuts JUCE's GUI support down.
// Does nothing when not running. [main thread], never the message loop's own.
void shutdownGuiSupport();

// Both wait while GUI support starts or stops. [main thread]
bool isGuiSupportRunning();

// How many times GUI support was started in this process.
int guiSupportStartCount();

// A hold on the shared tooltip window (300 ms delay): made by the first hold, deleted with the
// last one or when GUI support stops. [message thread]
class TooltipWindowHold
{
public:
    TooltipWindowHold();
    ~TooltipWindowHold();
    TooltipWindowHold(const TooltipWindowHold&) = delete;
    TooltipWindowHold& operator=(const TooltipWindowHold&) = delete;

    // Null without a display or GUI support.
    juce::TooltipWindow* window() const;
};

// The shared tooltip window; null while nothing holds it. [message thread]
juce::TooltipWindow* sharedTooltipWindow();

// Whose code runs on the message thread: an editor window's, say. A modal box opened meanwhile
// belongs to that owner, whose close ends it, and leaves the boxes of others alone. Scopes nest.
// [message thread]
class BoxOwnerScope
{
public:
    explicit BoxOwnerScope(const void* owner);
    ~BoxOwnerScope();
    BoxOwnerScope(const BoxOwnerScope&) = delete;
    BoxOwnerScope& operator=(const BoxOwnerScope&) = delete;

private:
    const void* previous_;
};

// Marks a top-level window as the owner's: the events JUCE delivers to it run no scope of ours.
void setBoxOwner(juce::Component& window, const void* owner);

// The owner of the innermost scope; else that of the window holding the keyboard focus or the
// pointer; null when none is known. [message thread]
const void* currentBoxOwner();

} // namespace morvox
