#pragma once
// The thread vocabulary of the whole project, and its checks.
//
// Every public function with a thread rule carries one of these tags in its header:
//   [audio thread]    the host's processing thread, while it is inside process, processReplacing
//                     or processEvents. Never allocates, blocks or waits.
//   [main thread]     any thread but the audio thread: the host's editor, automation and loading
//                     threads and our own. May wait for locks (the model, the preset store).
//   [message thread]  JUCE's message thread, which owns every widget, window and frame. Where no
//                     message loop runs (offscreen tests, tools), the one thread that drives the GUI.
//   [worker thread]   a thread of our own, named where it is started (the map builder, the
//                     installer, the download).
//   [any thread]      callable from every thread, the audio thread included: never waits.
//   [host's thread]   a thread of the host's, inside one of its calls into the plug-in (its editor
//                     thread, its audio thread, any other). Only these call into the host. A call
//                     into the host wanted on a thread of our own (the message thread, a worker)
//                     is queued for the host's editor thread, which makes it in its next editor
//                     call, or left out.
//
// With MORVOX_THREAD_CHECKS (every build unless turned off) the checks below compare the caller
// with the rule and report a breach through the installed handler. The default handler does what
// the deliverable's breach level says: test programs and tools abort with the rule and the place;
// the plug-ins log the first breach of each rule and go on, never stopping their host. Without
// MORVOX_THREAD_CHECKS the checks compile to nothing.

namespace morvox::threads {

// Marks the calling thread as the audio thread for the scope's lifetime. [audio thread]
class AudioScope {
public:
    AudioScope() noexcept;
    ~AudioScope();
    AudioScope(const AudioScope&) = delete;
    AudioScope& operator=(const AudioScope&) = delete;

private:
    bool outer_;
};

// True while the calling thread is inside an audio callback. [any thread]
bool onAudioThread() noexcept;

// Marks the calling thread as one of our own (the message loop's, a worker) for the scope's
// lifetime: put first in the function the thread runs. [message thread] or [worker thread]
class OwnThreadScope {
public:
    OwnThreadScope() noexcept;
    ~OwnThreadScope();
    OwnThreadScope(const OwnThreadScope&) = delete;
    OwnThreadScope& operator=(const OwnThreadScope&) = delete;

private:
    bool outer_;
};

// True on a thread of our own, inside its OwnThreadScope: one that may not call into the host.
// [any thread]
bool onOwnThread() noexcept;

// How the message thread is recognised, installed by GUI support while its loop runs (the message
// thread itself, or a thread holding JUCE's message-manager lock); null: no loop runs.
// [message thread]
using MessageThreadTest = bool (*)();
void setMessageThreadTest(MessageThreadTest test) noexcept;
// True on the message thread, and on every thread while no message loop runs. [any thread]
bool onMessageThread() noexcept;

// What a breach calls; the default prints and aborts. Returns the handler it replaces. Tests
// install their own to see a breach reported. [any thread]
using BreachHandler = void (*)(const char* rule, const char* file, int line);
BreachHandler setBreachHandler(BreachHandler handler) noexcept;
void reportBreach(const char* rule, const char* file, int line);

// What the default handler does, chosen once per deliverable (before any instance exists).
// LogFirst writes the first breach of each rule to stderr, with the place; a breach seen on the
// audio thread is only recorded there (no I/O, allocation or wait) and written by the next
// flushBreachLog on another thread. [any thread]
enum class BreachLevel { Abort, LogFirst };
void setBreachLevel(BreachLevel level) noexcept;
BreachLevel breachLevel() noexcept;
// Writes the recorded breaches not yet written. [main thread]; on the audio thread it does nothing.
void flushBreachLog() noexcept;

} // namespace morvox::threads

#if MORVOX_THREAD_CHECKS
#define MORVOX_ASSERT_NOT_AUDIO_THREAD()                                                               \
    do {                                                                                               \
        if (::morvox::threads::onAudioThread())                                                        \
            ::morvox::threads::reportBreach("[main thread] called on the audio thread", __FILE__, __LINE__); \
    } while (false)
#define MORVOX_ASSERT_MESSAGE_THREAD()                                                                 \
    do {                                                                                               \
        if (!::morvox::threads::onMessageThread())                                                     \
            ::morvox::threads::reportBreach("[message thread] called on another thread", __FILE__, __LINE__); \
    } while (false)
#define MORVOX_ASSERT_HOSTS_THREAD()                                                                   \
    do {                                                                                               \
        if (::morvox::threads::onOwnThread())                                                          \
            ::morvox::threads::reportBreach("[host's thread] a call into the host on a thread of ours", __FILE__, __LINE__); \
    } while (false)
#else
#define MORVOX_ASSERT_NOT_AUDIO_THREAD() ((void)0)
#define MORVOX_ASSERT_MESSAGE_THREAD() ((void)0)
#define MORVOX_ASSERT_HOSTS_THREAD() ((void)0)
#endif
