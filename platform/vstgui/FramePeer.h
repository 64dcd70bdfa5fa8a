#pragma once
// The window of an open CFrame: a juce::Component put on the desktop inside the host's X11
// window. It paints the frame's back buffer and turns JUCE's mouse, wheel and key events into
// calls of the frame's entry points. [message thread]
#include "Views.h"
#include "WindowRefresh.h" // dispatchQueuedWindowEvents

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class FramePeer
{
public:
    // Null when there is no display. origin: the frame's place inside the parent window.
    static std::unique_ptr<FramePeer> create(CFrame& frame, unsigned long parentWindow, CPoint origin);
    virtual ~FramePeer() = default;

    virtual unsigned long nativeWindow() const = 0;
    virtual void repaintArea(const CRect& area) = 0;
    virtual void sizeChanged(CCoord width, CCoord height) = 0;
    virtual CPoint screenPosition() const = 0;
    virtual CPoint mousePosition() const = 0;
    virtual std::unique_ptr<MenuPresenter> makeMenuPresenter() = 0;
    // At the frame's idle: shows the tooltip of the view under a resting pointer and puts what
    // JUCE itself repainted in the window (an exposed area, a text field) on the screen.
    virtual void idle() = 0;
    // Puts a JUCE text field over the edit's rectangle, with the keyboard focus of the X server
    // on the window while it is edited. Return, a click elsewhere in the frame or the focus going
    // to a window of another program ends editing with the typed text; Escape ends it without an
    // answer, the edit's text as it was.
    virtual void editText(CTextEdit& edit) = 0;
    // The edit goes away: its field closes without an answer.
    virtual void forgetEdit(CTextEdit& edit) = 0;
    // A key the host passed on (effEditKeyDown) goes into the field being edited, as the same key
    // from the X server would, and its release is taken too; false when no field is edited.
    virtual bool editKey(const VstKeyCode& key, bool down) = 0;
};


// Sends a press and a release of X button 1..5 at (x, y) of window, through the server: they
// arrive through the event loop as the user's would. False without a connection or window.
bool postButtonClick(unsigned long window, int x, int y, int button);

// The X keyboard focus as it was before a window of ours took it.
struct KeyboardFocus
{
    unsigned long window = 0;
    int revertTo = 0;
};
// Gives window the keyboard focus of the X server; what had it before (hostWindow when that was
// window itself).
KeyboardFocus takeKeyboardFocus(unsigned long window, unsigned long hostWindow);
// Gives the focus back to what had it before, when window still has it.
void giveKeyboardFocusBack(unsigned long window, const KeyboardFocus& before);
// Whether the keys the server delivers reach window or one of its ancestors (the host's window,
// which passes them on).
bool keyboardFocusNear(unsigned long window);

// The button and modifier mask of JUCE modifier keys.
CButtonState buttonsFromJuce(const juce::ModifierKeys& mods, int clicks);
// A JUCE key as the host would pass it.
VstKeyCode keyCodeFromJuce(const juce::KeyPress& key);
