#pragma once
// X errors of our own connection to the X server, kept from the host.
//
// On a server without a window manager the atoms of a window's state do not exist, and JUCE's
// windows name them in their requests all the same (when they are made, moved and painted); each
// such request fails. X errors go to one handler per process, the host's, or Xlib's default one
// that ends the process when the host installed none. While a window of ours is up, a trap is
// held: errors on JUCE's connection are caught and counted, errors on any other connection still
// reach the handler that was in place before.
namespace morvox {

class XErrorTrap {
public:
    // [message thread]
    XErrorTrap();
    // The last hold ends once the server has answered everything asked meanwhile, so that late
    // errors are caught too; then the handler from before is back, unless the host has put
    // another one in the meantime.
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Errors caught on JUCE's connection so far.
    static int caughtErrors();
};

} // namespace morvox
