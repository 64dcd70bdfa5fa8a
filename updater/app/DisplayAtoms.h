#pragma once
// JUCE takes the window-manager atoms it needs only if they already exist, which they do not on
// an X server without a window manager (a bare kiosk session, Xvfb): its windows then fail with
// BadAtom. This creates them and holds a connection, so that the server keeps them while the
// program runs.
struct _XDisplay;

namespace Ondrel::Updater {

class WindowManagerAtoms {
public:
    WindowManagerAtoms();
    ~WindowManagerAtoms();
    WindowManagerAtoms(const WindowManagerAtoms&) = delete;
    WindowManagerAtoms& operator=(const WindowManagerAtoms&) = delete;
    // False when no X server could be reached: no window can be shown.
    bool hasDisplay() const { return display_ != nullptr; }

private:
    _XDisplay* display_ = nullptr;
};

} // namespace Ondrel::Updater
