/*
 * Creates a fixed set of window-manager atoms over an X connection of its own, open until the
 * object goes.
 */
#include "DisplayAtoms.h"

#include <X11/Xlib.h>
#include <initializer_list>

namespace Ondrel::Updater {

WindowManagerAtoms::WindowManagerAtoms() : display_(XOpenDisplay(nullptr)) {
    if (!display_)
        return;
    // With False for only-if-exists, XInternAtom creates a missing atom.
    for (const char* name : {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                             "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
        XInternAtom(display_, name, False);
    XSync(display_, False);
}

WindowManagerAtoms::~WindowManagerAtoms() {
    if (display_)
        XCloseDisplay(display_);
}

} // namespace Ondrel::Updater
