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

KeyboardFocus takeKeyboardFocus(unsigned long window, unsigned long hostWindow)
{
    KeyboardFocus before;
    ::Display* display = juceDisplay();
    if (display == nullptr || window == 0)
        return before;
    auto* x11 = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    ::Window focus = 0;
    x11->xGetInputFocus(display, &focus, &before.revertTo);
    before.window = focus;
    // JUCE's click on the window took it already: it goes back to the host's window.
    if (focus == ::Window(window) && hostWindow != 0) {
        before.window = hostWindow;
        before.revertTo = RevertToParent;
    }
    // The host's own window is not ours to ask about its user time: now it is.
    x11->xSetInputFocus(display, ::Window(window), RevertToParent, CurrentTime);
    x11->xSync(display, False);
    return before;
}

void giveKeyboardFocusBack(unsigned long window, const KeyboardFocus& before)
{
    ::Display* display = juceDisplay();
    if (display == nullptr || window == 0)
        return;
    auto* x11 = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    ::Window focus = 0;
    int revert = 0;
    x11->xGetInputFocus(display, &focus, &revert);
    if (focus != ::Window(window))
        return; // someone else has taken it meanwhile
    // A window that had it may be gone: its error is our connection's, kept from the host.
    const ::Window back = before.window != None ? ::Window(before.window) : ::Window(PointerRoot);
    x11->xSetInputFocus(display, back, before.window != None ? before.revertTo : RevertToNone, CurrentTime);
    x11->xFlush(display);
}

bool keyboardFocusNear(unsigned long window)
{
    ::Display* display = juceDisplay();
    if (display == nullptr || window == 0)
        return false;
    auto* x11 = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    ::Window focus = 0;
    int revert = 0;
    x11->xGetInputFocus(display, &focus, &revert);
    if (focus == PointerRoot)
        return true; // keys go to the window under the pointer
    for (::Window w = ::Window(window); w != 0;) {
        if (w == focus)
            return true;
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (x11->xQueryTree(display, w, &root, &parent, &children, &count) == 0)
            return false;
        if (children != nullptr)
            x11->xFree(children);
        if (w == root)
            break;
        w = parent;
    }
    return false;
}
