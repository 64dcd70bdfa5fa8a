#pragma once
// JUCE's GUI support for the plug-in: started by the first plug-in instance of the process and
// stopped after the last one.
//
// A plug-in cannot rely on the host to run JUCE's message loop, so GUI support runs it on a thread
// of its own: timers (the delayed preferences save) and asynchronous messages are delivered there.
// Code on other threads reaches JUCE components under a juce::MessageManagerLock. Starting and
// stopping work without a display; then no tooltip window is made.
namespace morvox {

// Starts the message loop, the shared tooltip window (300 ms delay), the default sans-serif font
// name and the sound map's look-and-feel as JUCE's default. Does nothing when already running.
void initialiseGuiSupport();

// Deletes the tooltip window and any desktop windows still open, resets the default look-and-feel,
// deletes the sound map's, stops the message loop and shuts JUCE's GUI support down.
// Does nothing when not running. Call it on a thread other than the message loop's.
void shutdownGuiSupport();

bool isGuiSupportRunning();

// How many times GUI support was started in this process.
int guiSupportStartCount();

} // namespace morvox
