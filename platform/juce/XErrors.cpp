#include "XErrors.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <dlfcn.h>
#include <utility>

namespace morvox {

namespace {

int holds = 0;          // message thread only
bool installed = false; // only over a connection: without one, nothing of ours is replaced
std::atomic<XErrorHandler> previousHandler{nullptr};
std::atomic<int> caught{0};

::Display* juceDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

// Sets the process's handler through the Xlib that is loaded, not through JUCE's table of its
// functions, which may be gone at shutdown. False when no Xlib is loaded: then there is no
// handler to set either.
bool setErrorHandler(XErrorHandler handler, XErrorHandler* previous)
{
    void* xlib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr)
        return false;
    using SetHandler = XErrorHandler (*)(XErrorHandler);
    const auto set = reinterpret_cast<SetHandler>(::dlsym(xlib, "XSetErrorHandler"));
    if (set != nullptr) {
        const XErrorHandler was = set(handler);
        if (previous != nullptr)
            *previous = was;
    }
    ::dlclose(xlib);
    return set != nullptr;
}

// Runs on whichever thread reads the error, with Xlib's lock held.
int handleError(::Display* display, XErrorEvent* event)
{
    if (display != nullptr && display == juceDisplay()) {
        caught.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    const XErrorHandler previous = previousHandler.load();
    return previous != nullptr ? previous(display, event) : 0;
}

} // namespace

XErrorTrap::XErrorTrap()
{
    // The connection our windows will use is made here if it is not yet.
    if (holds++ > 0 || juce::XWindowSystem::getInstance()->getDisplay() == nullptr)
        return;
    XErrorHandler previous = nullptr;
    installed = setErrorHandler(handleError, &previous);
    previousHandler = previous;
}

XErrorTrap::~XErrorTrap()
{
    if (--holds > 0 || !std::exchange(installed, false))
        return;
    if (::Display* display = juceDisplay()) {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSync(display, False);
    }
    XErrorHandler current = nullptr;
    if (setErrorHandler(previousHandler.load(), &current) && current != handleError)
        setErrorHandler(current, nullptr); // the host's newer one stays
}

int XErrorTrap::caughtErrors() { return caught.load(std::memory_order_relaxed); }

} // namespace morvox
