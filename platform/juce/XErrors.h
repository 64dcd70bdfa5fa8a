#pragma once
// X errors of our own connection to the X server, kept from the host.
//
// On a server without a window manager the atoms of a window's state do not exist, and JUCE's
// windows name them in their requests all the same (when they are made, moved and painted); each
// such request fails, as do requests still on their way to a window the host has destroyed. Xlib
// hands an error to the one handler of the process, the host's, or to its default one, which ends
// the process when the host set none. Hosts change that handler as they please (once, around a
// call into the plug-in, from any thread), so we never touch it: a connection's own hook, which
// Xlib asks before any handler, says that no error of JUCE's connection is one. Errors of the
// host's connections never pass through us, and nothing of ours is left in the process's handler.
namespace morvox {

// Puts the hook on JUCE's connection, which is opened here if it is not yet; again is harmless.
// Before the first window of ours. False without a connection. [message thread]
bool keepXErrorsFromHost();

// For a library unloaded while JUCE's connection stays open: the connection hands its errors to
// Xlib's handlers again, so that nothing of it points into the gone library. Only while the
// connection the hook was put on last is open.
void giveXErrorsBack();

// Errors dropped on JUCE's connections so far.
int droppedXErrors();

} // namespace morvox
