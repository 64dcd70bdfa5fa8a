#include "XErrors.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlibint.h> // a connection's hooks
#undef min
#undef max

#include <atomic>
#include <dlfcn.h>
#include <utility>

namespace morvox {

namespace {

using WireToError = Bool (*)(::Display*, XErrorEvent*, xError*);
using SetWireToError = WireToError (*)(::Display*, int, WireToError);

std::atomic<int> dropped{0};
::Display* hooked = nullptr; // message thread, or once its thread has stopped

// Runs on whichever thread reads the error, with Xlib's lock held. False: no error to hand on.
Bool dropError(::Display*, XErrorEvent*, xError*)
{
    dropped.fetch_add(1, std::memory_order_relaxed);
    return False;
}

// Through the Xlib that is loaded, not through JUCE's table of its functions, which may be gone at
// unload. Null when no Xlib is loaded: then there is no connection either.
SetWireToError loadedSetWireToError()
{
    void* xlib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr)
        return nullptr;
    const auto set = reinterpret_cast<SetWireToError>(::dlsym(xlib, "XESetWireToError"));
    ::dlclose(xlib); // JUCE's own hold keeps it loaded
    return set;
}

// Error codes are one byte; 0 is none. A null proc is Xlib's own.
void setForEveryCode(::Display* display, SetWireToError set, WireToError proc)
{
    for (int code = 1; code < 256; ++code)
        set(display, code, proc);
}

} // namespace

bool keepXErrorsFromHost()
{
    // JUCE is built without shared-memory images (see CMakeLists.txt), whose check would swap the
    // process's handler: making the connection touches no handler.
    ::Display* display = juce::XWindowSystem::getInstance()->getDisplay();
    const SetWireToError set = display != nullptr ? loadedSetWireToError() : nullptr;
    if (set == nullptr)
        return false;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // Asked of the connection itself: a new one may have the address of one closed before.
    if (set(display, BadRequest, dropError) != dropError)
        setForEveryCode(display, set, dropError);
    hooked = display;
    return true;
}

void giveXErrorsBack()
{
    ::Display* display = std::exchange(hooked, nullptr);
    if (display == nullptr)
        return;
    if (const SetWireToError set = loadedSetWireToError())
        setForEveryCode(display, set, nullptr);
}

int droppedXErrors() { return dropped.load(std::memory_order_relaxed); }

} // namespace morvox
