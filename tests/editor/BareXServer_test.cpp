// Through the built Morvox.so, on an X server without a window manager (the desktop's atoms do not
// exist, so the window-state queries of a new window fail): the editor opens, and the errors it
// causes reach neither the host's error handler nor, in a host that set none, Xlib's default one,
// which would end the process.
#include "TestDataFolder.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <string>
#include <vector>
#include <thread>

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

} // namespace
} // namespace morvox
