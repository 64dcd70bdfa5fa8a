#pragma once
// For the tests that open the editor on a bare X server. Include after Xlib.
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

} // namespace morvox
