#pragma once
// For the tests that open the editor on a bare X server. Include last: Xlib's macros break other
// headers.
#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/Xlibint.h> // a connection's hooks
#undef min
#undef max

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace morvox {

// A server without a window manager lacks the atoms a desktop defines; JUCE looks them up
// without creating them.
inline void defineDesktopAtoms(Display* display)
{
    static const char* const names[] = {
        "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
        "_NET_WM_USER_TIME", "_NET_ACTIVE_WINDOW", "_NET_WM_PID", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
        "_NET_WM_STATE_HIDDEN", "XdndAware", "XdndEnter", "XdndLeave", "XdndPosition", "XdndStatus", "XdndDrop",
        "XdndFinished", "XdndSelection", "XdndTypeList", "XdndActionList", "XdndActionCopy", "XdndActionPrivate",
        "XdndActionDescription", "_XEMBED", "_XEMBED_INFO", "UTF8_STRING", "XdndActionMove", "XdndActionLink",
        "XdndActionAsk", "CLIPBOARD", "TARGETS", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
        "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS", "_NET_WORKAREA",
    };
    for (const char* name : names)
        XInternAtom(display, name, False);
    XSync(display, False);
}

// A mapped window of the test's own on the root window, standing for a host's window; the server
// gets the desktop atoms first.
inline Window createHostWindow(Display* display, int x, int y, int width, int height)
{
    const int screen = DefaultScreen(display);
    const Window w = XCreateSimpleWindow(display, RootWindow(display, screen), x, y, width, height, 0,
                                         WhitePixel(display, screen), WhitePixel(display, screen));
    XMapWindow(display, w);
    defineDesktopAtoms(display);
    return w;
}

inline int ignoreXError(Display*, XErrorEvent*) { return 0; }

// From the start, before the plug-in is loaded, as a host that sets its handler once: no error of
// the test's own connection ends the process.
inline void ignoreXErrorsForGood() { XSetErrorHandler(ignoreXError); }

// Windows of other clients may go away while a test asks about them: their errors are no failure.
// The connection's own hook, asked before any handler of the process, drops them: swapping the
// process's one handler here would race with the swaps of a host, or JUCE's, on other threads.
class IgnoreXErrors
{
public:
    using WireToError = Bool (*)(Display*, XErrorEvent*, xError*);
    static Bool noError(Display*, XErrorEvent*, xError*) { return False; }

    explicit IgnoreXErrors(Display* display) : display_(display)
    {
        for (int code = 1; code < 256; ++code)
            previous_[size_t(code)] = XESetWireToError(display, code, noError);
    }
    ~IgnoreXErrors()
    {
        XSync(display_, False);
        for (int code = 1; code < 256; ++code)
            XESetWireToError(display_, code, previous_[size_t(code)]);
    }
    IgnoreXErrors(const IgnoreXErrors&) = delete;
    IgnoreXErrors& operator=(const IgnoreXErrors&) = delete;

private:
    Display* display_;
    std::array<WireToError, 256> previous_{};
};

// Polls ready every 5 ms until it holds or the time is up; true when it held.
inline bool waitUntil(const std::function<bool()>& ready, int timeoutMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ready();
}

// The window's pixel as 0xRRGGBB, 0 when it cannot be read.
inline uint32_t windowPixel(Display* display, Window w, int x, int y)
{
    IgnoreXErrors ignore(display);
    XImage* image = XGetImage(display, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;
    const uint32_t p = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
    XDestroyImage(image);
    return p;
}

// The window's pixels as the X server holds them; invalid when they cannot be read.
inline juce::Image readBack(Display* display, Window w, int width, int height)
{
    IgnoreXErrors ignore(display);
    XImage* image = XGetImage(display, w, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};
    juce::Image shot(juce::Image::RGB, width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto p = uint32_t(XGetPixel(image, x, y));
            shot.setPixelAt(x, y, juce::Colour(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)));
        }
    XDestroyImage(image);
    return shot;
}

inline bool samePixels(const juce::Image& a, const juce::Image& b)
{
    if (!a.isValid() || !b.isValid() || a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

// Pictures read back one after another settle once they have stayed the same for a while: what
// is kept for people to look at then shows where an animation or a paint in progress ended.
class Settling
{
public:
    explicit Settling(int quietMs = 400) : quiet_(quietMs) {}
    bool settled(const juce::Image& now)
    {
        const auto t = std::chrono::steady_clock::now();
        if (!now.isValid() || !samePixels(now, last_)) {
            last_ = now;
            since_ = t;
        }
        return now.isValid() && t - since_ >= quiet_;
    }

private:
    std::chrono::milliseconds quiet_;
    juce::Image last_;
    std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
};

// Writes shot as a PNG file, making its folder; true when it was written.
inline bool savePng(const juce::Image& shot, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    juce::MemoryOutputStream png;
    return juce::PNGImageFormat().writeImageToStream(shot, png) && file.replaceWithData(png.getData(), png.getDataSize());
}

inline std::vector<Window> childWindows(Display* display, Window w)
{
    XSync(display, False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> found;
    if (XQueryTree(display, w, &root, &parent, &children, &count))
        found.assign(children, children + count);
    if (children != nullptr)
        XFree(children);
    return found;
}

inline bool isViewable(Display* display, Window w)
{
    IgnoreXErrors ignore(display);
    XWindowAttributes a;
    return XGetWindowAttributes(display, w, &a) && a.map_state == IsViewable;
}

// A window's title: JUCE writes it as UTF-8 into _NET_WM_NAME (and WM_NAME, typed UTF8_STRING).
inline std::string windowTitle(Display* display, Window w)
{
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    std::string title;
    for (const char* property : {"_NET_WM_NAME", "WM_NAME"}) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, w, XInternAtom(display, property, False), 0, 1024, False, AnyPropertyType,
                               &type, &format, &count, &after, &data) == Success
            && data != nullptr) {
            if (format == 8 && (type == utf8 || type == XA_STRING))
                title.assign(reinterpret_cast<const char*>(data), count);
            XFree(data);
        }
        if (!title.empty())
            break;
    }
    return title;
}

// The top-level window of that title, 0 when there is none.
inline Window topLevelNamed(Display* display, const std::string& title)
{
    IgnoreXErrors ignore(display);
    Window found = 0;
    for (Window w : childWindows(display, DefaultRootWindow(display)))
        if (windowTitle(display, w) == title)
            found = w;
    return found;
}

// JUCE reads its X connection only when the connection has data: events that a round trip made
// outside its reader (a timer asking for the pointer) moved into Xlib's queue wait there for the
// next event. A message nobody handles, sent to one of its windows, is that next event.
inline void wakeEventReader(Display* display, Window w)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(display, "MORVOX_TEST_WAKE", False);
    event.xclient.format = 32;
    IgnoreXErrors ignore(display);
    XSendEvent(display, w, False, NoEventMask, &event);
}

// A left click at a point of a window, sent to it as the X server would deliver it.
inline void sendClick(Display* display, Window w, int x, int y)
{
    for (int type : {ButtonPress, ButtonRelease}) {
        XEvent event{};
        event.xbutton.type = type;
        event.xbutton.display = display;
        event.xbutton.window = w;
        event.xbutton.root = DefaultRootWindow(display);
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.button = Button1;
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        event.xbutton.same_screen = True;
        XSendEvent(display, w, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        XFlush(display);
    }
}

// A key pressed and released through the server, as a keyboard would; with Shift held when asked.
inline void pressKey(Display* display, KeySym symbol, bool shifted = false)
{
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    const KeyCode code = XKeysymToKeycode(display, symbol);
    if (shifted)
        XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (shifted)
        XTestFakeKeyEvent(display, shift, False, CurrentTime);
    XSync(display, False);
}

} // namespace morvox
