// What the window layer says to the X server itself, kept apart so that the X headers' macros
// stay in this file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "FramePeer.h"

namespace {

::Display* juceDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

} // namespace

bool postButtonClick(unsigned long window, int x, int y, int button)
{
    ::Display* display = juceDisplay();
    if (display == nullptr || window == 0 || button < 1 || button > 5)
        return false;
    auto* x11 = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const unsigned int buttonMask = Button1Mask << (button - 1);
    bool sent = true;
    for (const int type : {ButtonPress, ButtonRelease}) {
        XEvent event{};
        event.xbutton.type = type;
        event.xbutton.display = display;
        event.xbutton.window = ::Window(window);
        event.xbutton.root = x11->xDefaultRootWindow(display);
        event.xbutton.subwindow = 0;
        event.xbutton.time = CurrentTime;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.button = unsigned(button);
        // The release's state holds the button, as the server reports one.
        event.xbutton.state = type == ButtonRelease ? buttonMask : 0;
        event.xbutton.same_screen = True;
        sent = x11->xSendEvent(display, ::Window(window), False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask,
                               &event) != 0
            && sent;
    }
    x11->xFlush(display);
    return sent;
}
