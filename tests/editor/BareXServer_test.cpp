// Through the built Morvox.so, on an X server without a window manager (the desktop's atoms do not
// exist, so the window-state queries of a new window fail): the editor opens, and the errors it
// causes reach neither the host's error handler nor, in a host that set none, Xlib's default one,
// which would end the process.
#include "TestDataFolder.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

// A host that exits with the editor open, on purpose: the instance is no leak to report, and the
// leak check's thread stopper can crash on threads torn down under it.
namespace {
volatile int gLeakCheckOff = 0;
}
extern "C" int __lsan_is_turned_off() { return gLeakCheckOff; }
#endif

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "X11Support.h"

namespace morvox {
namespace {

using namespace vst2;

int hostErrors = 0;
int hostHandler(Display*, XErrorEvent*)
{
    ++hostErrors;
    return 0;
}

class BareXServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            GTEST_SKIP() << "no X display";
        // The host's window, without the atoms a window manager would define.
        const int screen = DefaultScreen(display);
        window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 920, 527, 0,
                                     WhitePixel(display, screen), WhitePixel(display, screen));
        XMapWindow(display, window);
        XSync(display, False);
        ASSERT_EQ(XInternAtom(display, "WM_STATE", True), None) << "the server has a window manager's atoms";
        ASSERT_TRUE(host.load(MORVOX_INSTRUMENT_SO)) << host.error();
    }
    void TearDown() override
    {
        if (display == nullptr)
            return;
        host.unload();
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    VstIntPtr call(VstInt32 opcode, void* ptr = nullptr) { return host.dispatch(opcode, 0, 0, ptr); }
    // Opens the editor in the host's window, idles it a while, lets the host work and closes it.
    void openIdleAndClose(const std::function<void()>& whileOpen = {})
    {
        ASSERT_EQ(call(effEditOpen, reinterpret_cast<void*>(window)), 1);
        EXPECT_TRUE(waitUntil([&] {
            call(effEditIdle);
            return childWindows(display, window).size() == 1;
        }));
        for (int i = 0; i < 20; ++i)
            call(effEditIdle);
        if (whileOpen)
            whileOpen();
        call(effEditClose);
        XSync(display, False);
    }

    // A left click at (x, y) of the editor's window, the one child of the host's window.
    void clickEditor(int x, int y)
    {
        const std::vector<Window> editor = childWindows(display, window);
        ASSERT_EQ(editor.size(), 1u);
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(display, editor[0], DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
    }

    Display* display = nullptr;
    Window window = 0;
    ScopedDataFolder data;
    host::VstHost host;
};

TEST_F(BareXServer, TheHostsErrorHandlerSeesNoErrorAndIsBackAfterwards)
{
    XSetErrorHandler(hostHandler);
    hostErrors = 0;
    openIdleAndClose([&] {
        // An error of the host's own still reaches its handler meanwhile.
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display, window, None, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data);
        EXPECT_EQ(hostErrors, 1);
        hostErrors = 0;
    });
    EXPECT_EQ(hostErrors, 0);
    EXPECT_EQ(XSetErrorHandler(hostHandler), &hostHandler);
    XSetErrorHandler(nullptr);
}

TEST_F(BareXServer, AHostWithoutAnErrorHandlerLives)
{
    XSetErrorHandler(nullptr); // Xlib's default: it ends the process at the first error
    openIdleAndClose();
    EXPECT_TRUE(childWindows(display, window).empty());
}

// The toolbar's Sound MAP button opens a window of its own, on the desktop.
TEST_F(BareXServer, TheSoundMapWindowOpensInAHostWithoutAnErrorHandler)
{
    XSetErrorHandler(nullptr);
    openIdleAndClose([&] {
        clickEditor(680, 12);
        EXPECT_TRUE(waitUntil([&] {
            call(effEditIdle);
            return topLevelNamed(display, "Sound MAP") != 0;
        }));
    });
    EXPECT_TRUE(waitUntil([&] { return topLevelNamed(display, "Sound MAP") == 0; }));
}

// The host closes the editor under a JUCE box (the import chooser, a window of its own): the box
// goes with the editor, and its errors, to the last, never reach the host's handler.
TEST_F(BareXServer, ABoxClosedWithTheEditorKeepsItsErrorsFromTheHost)
{
    XSetErrorHandler(hostHandler);
    hostErrors = 0;
    const char* title = "Please select the file you want to import...";
    openIdleAndClose([&] {
        clickEditor(428, 12);
        EXPECT_TRUE(waitUntil([&] {
            call(effEditIdle);
            return topLevelNamed(display, title) != 0;
        }));
    });
    EXPECT_TRUE(childWindows(display, window).empty());
    EXPECT_TRUE(waitUntil([&] { return topLevelNamed(display, title) == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    XSync(display, False);
    EXPECT_EQ(hostErrors, 0);
    EXPECT_EQ(XSetErrorHandler(hostHandler), &hostHandler);
    XSetErrorHandler(nullptr);
}

// A name typed into the preset field of a user bank, on a server without a window manager: the
// keys reach the field, the preset is saved under the name, and no error reaches the host.
TEST_F(BareXServer, ANameTypedIntoThePresetFieldIsSavedAndNoErrorReachesTheHost)
{
    data.put("save/P0/NomPreset", "Mine");
    data.put("save/P0/B0/NomBanque", "Sub");
    data.put("save/P0/B0/I0/NomInstrument", "first");
    data.put("save/P0/B0/I0/Parametres", "Nom du fichier      : x\nFINE_TUNE_FILTER 1.0e-01\n");
    host.unload(); // an instance that reads this library
    ASSERT_TRUE(host.load(MORVOX_INSTRUMENT_SO)) << host.error();
    XSetErrorHandler(hostHandler);
    hostErrors = 0;
    openIdleAndClose([&] {
        // Its first preset, as a MIDI controller chooses it.
        host.start(44100.0f, 256);
        std::vector<float> left, right;
        host.render({{0, 0xB0, 0, 0}, {0, 0xB0, 32, 0}, {1, 0xC0, 0, 0}}, {}, left, right, 256);
        host.stop();
        auto idle = [&](int ms) { waitUntil([&] { call(effEditIdle); return false; }, ms); };
        idle(300);
        clickEditor(335, 11);
        idle(300);
        for (const char c : std::string("Bare")) {
            pressKey(display, XStringToKeysym(std::string(1, char(std::tolower(c))).c_str()), c >= 'A' && c <= 'Z');
            idle(30);
        }
        pressKey(display, XK_Return);
        EXPECT_TRUE(waitUntil([&] {
            call(effEditIdle);
            return data.get("save/P0/B0/I0/NomInstrument").rfind("Bare", 0) == 0;
        })) << data.get("save/P0/B0/I0/NomInstrument");
    });
    XSync(display, False);
    EXPECT_EQ(hostErrors, 0);
    XSetErrorHandler(nullptr);
}

TEST_F(BareXServer, NoParentWindowIsRefused)
{
    EXPECT_EQ(call(effEditOpen, nullptr), 0);
    call(effEditClose);
}

// What a host does with the process's X error handler, each case in a process of its own (forked
// while no plug-in is loaded), so that a hang, an exit or a crash fails the case, not the run.
class HostErrorHandlers : public ::testing::Test {
protected:
    // Held open for the whole case: Xvfb resets when its last client goes, and refuses the next
    // child's connection while it does.
    void SetUp() override
    {
        keepServer_ = XOpenDisplay(nullptr);
        if (keepServer_ == nullptr)
            GTEST_SKIP() << "no X display";
    }
    void TearDown() override
    {
        if (keepServer_ != nullptr)
            XCloseDisplay(keepServer_);
    }

    // Runs the host in a child process; what went wrong, empty when nothing.
    static std::string inOwnProcess(const std::function<std::string()>& host, int limitSeconds = 60)
    {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            return "no pipe";
        std::fflush(nullptr); // a child that exits would print what is buffered again
        const pid_t child = ::fork();
        if (child == -1)
            return "no fork";
        if (child == 0) {
            ::close(pipeEnds[0]);
            ::setenv(kReportFd, std::to_string(pipeEnds[1]).c_str(), 1);
            const std::string failure = host();
            (void)!::write(pipeEnds[1], failure.data(), failure.size());
            std::_Exit(failure.empty() ? 0 : 3);
        }
        ::close(pipeEnds[1]);
        int status = 0;
        pid_t done = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
        while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::string said;
        if (done == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            said = "the host hung: killed after " + std::to_string(limitSeconds) + " s";
        } else if (WIFSIGNALED(status)) {
            said = "the host ended on signal " + std::to_string(WTERMSIG(status));
        } else if (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3) {
            said = "the host exited with " + std::to_string(WEXITSTATUS(status));
        }
        char buffer[512];
        for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, size_t(n));
        ::close(pipeEnds[0]);
        return said;
    }

    // The same in a process started afresh from this program, which runs the disabled case of
    // this fixture named there alone: a fork of a process that has loaded the plug-in once keeps
    // the library mapped, with what it did once per load already done.
    static std::string inFreshProcess(const char* freshCase, int limitSeconds = 60)
    {
        return inOwnProcess([freshCase]() -> std::string {
            const int quiet = ::open("/dev/null", O_WRONLY);
            if (quiet >= 0)
                ::dup2(quiet, STDOUT_FILENO); // the fresh run's own report; its failure comes back here
            const std::string filter = std::string("--gtest_filter=HostErrorHandlers.DISABLED_") + freshCase;
            ::execl("/proc/self/exe", "fresh-host", filter.c_str(), "--gtest_also_run_disabled_tests",
                    static_cast<char*>(nullptr));
            return "the fresh host did not start";
        }, limitSeconds);
    }
    // In the fresh process: hands what went wrong back to the case that started it and ends. Without
    // one (the case run by hand) it only fails.
    static void reportFromFreshProcess(const std::string& failure)
    {
        if (const char* fd = std::getenv(kReportFd)) {
            (void)!::write(std::atoi(fd), failure.data(), failure.size());
            std::_Exit(failure.empty() ? 0 : 3);
        }
        EXPECT_EQ(failure, "");
    }

    ScopedDataFolder data;

private:
    static constexpr const char* kReportFd = "MORVOX_TEST_REPORT_FD";
    Display* keepServer_ = nullptr;
};

int hostTrapped = 0;
int hostTrap(Display*, XErrorEvent*)
{
    ++hostTrapped;
    return 0;
}

// A host's window on the bare server with the editor in it, as the child process drives it.
struct BareHost {
    Display* display = XOpenDisplay(nullptr);
    Window window = 0;
    host::VstHost host;

    BareHost()
    {
        if (display == nullptr)
            return;
        const int screen = DefaultScreen(display);
        window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 920, 527, 0,
                                     WhitePixel(display, screen), WhitePixel(display, screen));
        XMapWindow(display, window);
        XSync(display, False);
    }
    VstIntPtr call(VstInt32 opcode, void* ptr = nullptr) { return host.dispatch(opcode, 0, 0, ptr); }
    // The host's handler put in place (null: Xlib's default), then the plug-in loaded; what failed.
    std::string load(XErrorHandler handler)
    {
        if (display == nullptr)
            return "the host could not reach the X server";
        XSetErrorHandler(handler);
        return host.load(MORVOX_INSTRUMENT_SO) ? "" : "not loaded: " + host.error();
    }
    // The same, then the editor opened.
    std::string loadAndOpen(XErrorHandler handler)
    {
        std::string failed = load(handler);
        if (failed.empty() && !open())
            failed = "the editor did not open";
        return failed;
    }
    // The usual scoped trap of a host around a call into the plug-in.
    template <class Call>
    void guarded(Call&& f)
    {
        const XErrorHandler old = XSetErrorHandler(hostTrap);
        f();
        XSync(display, False);
        XSetErrorHandler(old);
    }
    void idle(int ms)
    {
        waitUntil([&] { call(effEditIdle); return false; }, ms);
    }
    bool open()
    {
        if (call(effEditOpen, reinterpret_cast<void*>(window)) != 1)
            return false;
        const bool up = waitUntil([&] {
            call(effEditIdle);
            return childWindows(display, window).size() == 1;
        });
        idle(100);
        return up;
    }
    void close() { call(effEditClose); }
    // The toolbar's Sound MAP button: the map's window of its own comes up.
    bool openMap()
    {
        const std::vector<Window> editor = childWindows(display, window);
        if (editor.size() != 1)
            return false;
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(display, editor[0], DefaultRootWindow(display), 680, 12, &rootX, &rootY, &child);
        XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        const bool up = waitUntil([&] {
            call(effEditIdle);
            return topLevelNamed(display, "Sound MAP") != 0;
        });
        idle(200);
        return up;
    }
    // An error of the host's own connection (BadAtom), read back at once.
    void makeOwnError()
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* bytes = nullptr;
        XGetWindowProperty(display, window, None, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &bytes);
        XSync(display, False);
    }
    // Empty when the host's next error goes to that handler alone, the one in place.
    std::string ownErrorSeenBy(XErrorHandler expected, const int& seen)
    {
        const int before = seen;
        makeOwnError();
        const XErrorHandler current = XSetErrorHandler(expected);
        if (seen != before + 1)
            return "the host's handler saw " + std::to_string(seen - before) + " of its one error; ";
        return current == expected ? "" : "another handler than the host's was in place; ";
    }
};

enum class After { Nothing, Reopen, Unload };
struct TrappedClose {
    bool mapOpen;
    After after;
};

// The host has its own handler from the start and traps errors around effEditClose; then it opens
// the editor again, does nothing or unloads the plug-in, and makes an error of its own.
TEST_F(HostErrorHandlers, AScopedTrapAroundTheCloseLeavesTheHostsHandlerInCharge)
{
    for (const TrappedClose c : {TrappedClose{false, After::Nothing}, TrappedClose{false, After::Reopen},
                                 TrappedClose{false, After::Unload}, TrappedClose{true, After::Nothing},
                                 TrappedClose{true, After::Reopen}, TrappedClose{true, After::Unload}}) {
        SCOPED_TRACE(std::string(c.mapOpen ? "map open, " : "") + (c.after == After::Reopen ? "reopened"
                                                                   : c.after == After::Unload ? "unloaded" : "left"));
        EXPECT_EQ(inOwnProcess([c]() -> std::string {
            BareHost h;
            if (std::string failed = h.loadAndOpen(hostHandler); !failed.empty())
                return failed;
            if (c.mapOpen && !h.openMap())
                return "the map did not open";
            // The map's window goes from a message of its own, later: still inside the host's trap.
            bool mapGone = true;
            h.guarded([&] {
                h.close();
                if (c.mapOpen)
                    mapGone = waitUntil([&] { return topLevelNamed(h.display, "Sound MAP") == 0; });
            });
            if (!mapGone)
                return "the map stayed";
            if (c.after == After::Reopen && !h.open())
                return "the editor did not open again";
            if (c.after == After::Reopen && c.mapOpen && !h.openMap())
                return "the map did not open again";
            if (c.after == After::Unload)
                h.host.unload();
            std::string failure = h.ownErrorSeenBy(hostHandler, hostErrors);
            if (c.after == After::Reopen) {
                h.guarded([&] { h.close(); });
                failure += h.ownErrorSeenBy(hostHandler, hostErrors);
            }
            h.host.unload();
            return failure;
        }), "");
    }
}

// A host that set no handler guards effEditOpen: Xlib's default, back in place while the editor is
// up, never sees an error of the plug-in's connection, so the host is not ended.
TEST_F(HostErrorHandlers, AHostWithoutAHandlerGuardingTheOpenLives)
{
    EXPECT_EQ(inOwnProcess([]() -> std::string {
        BareHost h;
        if (std::string failed = h.load(nullptr); !failed.empty())
            return failed;
        bool opened = false;
        h.guarded([&] { opened = h.open(); });
        if (!opened)
            return "the editor did not open";
        if (!h.openMap())
            return "the map did not open";
        h.guarded([&] { h.close(); });
        h.host.unload();
        return "";
    }), "");
}

// Other threads of the host put a handler in place while the editor and the map are open: Xlib's
// default once, then scoped traps of their own over and over while the editor opens and closes.
TEST_F(HostErrorHandlers, HandlersSetFromAnotherThreadStayTheHostsAndTheHostLives)
{
    EXPECT_EQ(inOwnProcess([]() -> std::string {
        BareHost h;
        if (std::string failed = h.loadAndOpen(hostHandler); !failed.empty())
            return failed;
        std::thread([] { XSetErrorHandler(nullptr); }).join();
        if (!h.openMap())
            return "the map did not open";
        h.close();
        std::thread([] { XSetErrorHandler(hostHandler); }).join();

        std::atomic<bool> stop{false};
        std::thread other([&stop] {
            Display* own = XOpenDisplay(nullptr);
            while (!stop) {
                const XErrorHandler old = XSetErrorHandler(hostTrap);
                XSync(own, False);
                XSetErrorHandler(old);
            }
            XCloseDisplay(own);
        });
        std::string failure;
        for (int i = 0; i < 3 && failure.empty(); ++i)
            if (!h.open() || !h.openMap())
                failure = "the editor or its map did not open";
            else
                h.close();
        stop = true;
        other.join();
        failure += h.ownErrorSeenBy(hostHandler, hostErrors);
        h.host.unload();
        return failure;
    }), "");
}

// A thread of the host swaps in a scoped trap of its own and puts back what it found, over and
// over, from before the first open of the editor in the process until it is up. Whatever the
// moment, the host's handler is the one in place afterwards, and sees the host's next error, with
// the editor open and after the library's unload. Each run in a fresh process, in which the
// plug-in's first open does what it does only once.
TEST_F(HostErrorHandlers, ThreadSwappingHandlersThroughTheFirstOpenLeavesTheHostsHandlerInPlace)
{
    for (int run = 0; run < 20; ++run)
        EXPECT_EQ(inFreshProcess("HostSwappingHandlersThroughTheFirstOpen"), "") << "run " << run;
}

TEST_F(HostErrorHandlers, DISABLED_HostSwappingHandlersThroughTheFirstOpen)
{
    reportFromFreshProcess([]() -> std::string {
        BareHost h;
        if (std::string failed = h.load(hostHandler); !failed.empty())
            return failed;
        std::atomic<bool> stop{false};
        std::atomic<int> swaps{0};
        std::thread other([&] {
            while (!stop) {
                const XErrorHandler old = XSetErrorHandler(hostTrap);
                XSetErrorHandler(old);
                swaps.fetch_add(1);
            }
        });
        while (swaps.load() == 0)
            std::this_thread::yield();
        const bool opened = h.open();
        stop = true;
        other.join();
        if (!opened)
            return "the editor did not open";
        std::string failure = h.ownErrorSeenBy(hostHandler, hostErrors);
        h.close();
        h.host.unload();
        failure += h.ownErrorSeenBy(hostHandler, hostErrors);
        return failure;
    }());
}

// A host that exits with the editor open and its own handler in place: the library's unload leaves
// JUCE's connection open, handing its errors to Xlib again, and the process ends cleanly.
TEST_F(HostErrorHandlers, AHostThatExitsWithTheEditorOpenEndsCleanly)
{
    EXPECT_EQ(inOwnProcess([]() -> std::string {
        BareHost h;
        if (std::string failed = h.loadAndOpen(hostHandler); !failed.empty())
            return failed;
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
        gLeakCheckOff = 1;
#endif
        std::exit(0); // the library's static destructors run with the editor up
    }), "");
}

} // namespace
} // namespace morvox
