// Kept apart from the other window code: the X headers' macros stay in this file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
// JUCE's own hook for plug-ins whose host runs the event loop: calls the handler of one
// descriptor.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "FramePeer.h"

void dispatchQueuedWindowEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr)
        return;
    ::Display* display = windowSystem->getDisplay();
    if (display == nullptr)
        return;
    auto* x11 = juce::X11Symbols::getInstance();
    int queued = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        queued = x11->xEventsQueued(display, QueuedAlready);
    }
    // The handler reads and dispatches until Xlib's queue is empty.
    if (queued > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(x11->xConnectionNumber(display));
}
