#pragma once
// The built plug-in's editor open in a host window of the test's own, driven by the real pointer
// (XTest). Include last: Xlib's macros break other headers.
#include "TestDataFolder.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "X11Support.h"

namespace morvox {

class HostWindowEditor : public ::testing::Test {
public:
    // The editor's size, and the window row of synth-panel row 0 on the default page (root row 53,
    // scrolled by 35, under the toolbar's 27 rows).
    static constexpr int kWidth = 920;
    static constexpr int kHeight = 527;
    static constexpr int kSynthTop = 53 - 35 + 27;

protected:

    // Loads the plug-in and opens its editor in a host window of its size at (left, top) of the
    // screen, once the data folder is as the test wants it; skips without a display or XTest
    // (display stays null without one).
    void openEditor(int left = 0, int top = 0)
    {
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            GTEST_SKIP() << "no X display";
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(display, &event, &error, &major, &minor))
            GTEST_SKIP() << "no XTest";
        ignoreXErrorsForGood();
        window = createHostWindow(display, left, top, kWidth, kHeight);
        ASSERT_TRUE(host.load(MORVOX_INSTRUMENT_SO)) << host.error();
        effect = host.effect();
        ASSERT_EQ(effect->dispatcher(effect, vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(window), 0.0f), 1);
        // The pointer's events go to the editor's window only once the server shows it.
        ASSERT_TRUE(waitFor([&] { return editorViewable(); }));
    }

    void TearDown() override
    {
        if (display == nullptr)
            return;
        if (effect != nullptr)
            effect->dispatcher(effect, vst2::effEditClose, 0, 0, nullptr, 0.0f);
        host.unload();
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }

    // The editor's own window, the host window's first child; 0 while there is none.
    Window editorWindow()
    {
        const std::vector<Window> children = childWindows(display, window);
        return children.empty() ? 0 : children.front();
    }

    bool editorViewable()
    {
        const Window editor = editorWindow();
        return editor != 0 && isViewable(display, editor);
    }

    // The host idles meanwhile, as a host's timer would: notices the plug-in loops back reach the
    // editor there, and the idles pace the gestures below like a hand.
    bool waitFor(const std::function<bool()>& ready, int timeoutMs = 5000)
    {
        return waitUntil([&] {
            effect->dispatcher(effect, vst2::effEditIdle, 0, 0, nullptr, 0.0f);
            return ready();
        }, timeoutMs);
    }
    void idleFor(int ms)
    {
        waitFor([] { return false; }, ms);
    }

    // The real pointer moved to a point of the host window.
    void moveTo(int x, int y)
    {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
        XFlush(display);
        idleFor(20);
    }
    void button(bool down)
    {
        XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
        XFlush(display);
        idleFor(40);
    }
    void click(int x, int y)
    {
        moveTo(x, y);
        button(true);
        button(false);
    }

    uint32_t pixelAt(int x, int y) { return windowPixel(display, window, x, y); }

    ScopedDataFolder data;
    host::VstHost host;
    Display* display = nullptr;
    Window window = 0;
    vst2::AEffect* effect = nullptr;
};

} // namespace morvox
