// For the tests that open windows on a bare virtual X server.
#include <gtest/gtest.h>

#include <X11/Xlib.h> // after GoogleTest: its macros would break GoogleTest's names

namespace {

// A bare X server has no window manager, so the atoms one would create do not exist, and windows
// that name them fail. They are made here, and the connection held so that the server keeps them.
class WindowManagerAtoms final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr)
            return;
        const char* names[] = {
            "KWM_WIN_DECORATION", "WM_CHANGE_STATE", "WM_DELETE_WINDOW", "WM_PROTOCOLS", "WM_STATE", "WM_TAKE_FOCUS",
            "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_MOTIF_WM_HINTS", "_NET_ACTIVE_WINDOW", "_NET_FRAME_EXTENTS",
            "_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_RESIZE",
            "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ICON", "_NET_WM_PID", "_NET_WM_PING", "_NET_WM_STATE",
            "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_MAXIMIZED_HORZ",
            "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_USER_TIME", "_NET_WM_WINDOW_TYPE",
            "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WORKAREA",
            "_WIN_HINTS", "_XEMBED", "_XEMBED_INFO", "_XSETTINGS_SETTINGS",
        };
        for (const char* name : names)
            XInternAtom(display_, name, False);
        XSync(display_, False);
    }
    void TearDown() override
    {
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }

private:
    Display* display_ = nullptr;
};

const auto* const atoms = ::testing::AddGlobalTestEnvironment(new WindowManagerAtoms);

} // namespace
