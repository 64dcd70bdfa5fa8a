// Through the built Morvox.so: a window of the test's own stands for the host's editor window; the
// plug-in opens its editor inside it at the size it reported, closes and reopens it, and two
// instances keep their editors open side by side.
#include "TestDataFolder.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <functional>
#include <thread>

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "X11Support.h"

namespace morvox {
namespace {

using namespace vst2;

constexpr int kWidth = 920;
constexpr int kHeight = 527;

bool waitFor(const std::function<bool()>& ready, int timeoutMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ready();
}

class EditorInHostWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            GTEST_SKIP() << "no X display";
        const int screen = DefaultScreen(display);
        for (Window& w : windows) {
            w = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, kWidth, kHeight, 0,
                                    WhitePixel(display, screen), WhitePixel(display, screen));
            XMapWindow(display, w);
        }
        defineDesktopAtoms(display);
        ASSERT_TRUE(host.load(MORVOX_INSTRUMENT_SO)) << host.error();
    }

    void TearDown() override
    {
        if (display == nullptr)
            return;
        host.unload();
        for (Window w : windows)
            XDestroyWindow(display, w);
        XCloseDisplay(display);
    }

    static VstIntPtr call(AEffect* effect, VstInt32 opcode, void* ptr = nullptr)
    {
        return effect->dispatcher(effect, opcode, 0, 0, ptr, 0.0f);
    }

    // The editor's own window inside the host window, mapped at the editor's size.
    bool hasEditorWindow(Window w)
    {
        XSync(display, False);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, w, &root, &parent, &children, &count))
            return false;
        bool found = false;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable && a.width == kWidth
                && a.height == kHeight)
                found = true;
        }
        if (children != nullptr)
            XFree(children);
        return found;
    }

    bool showsEditor(AEffect* effect, Window w)
    {
        return waitFor([&] {
            call(effect, effEditIdle);
            return hasEditorWindow(w);
        });
    }

    bool editorGone(Window w)
    {
        return waitFor([&] { return !hasEditorWindow(w); });
    }

    // As a binary PPM: the test keeps clear of JUCE, which the plug-in brings along.
    void saveScreenshot(Window w, const char* name)
    {
        XImage* image = XGetImage(display, w, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        std::string path = std::string(MORVOX_SCREENSHOT_DIR) + "/" + name;
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out != nullptr) {
            std::fprintf(out, "P6\n%d %d\n255\n", kWidth, kHeight);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const auto p = uint32_t(XGetPixel(image, x, y));
                    const unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
                    std::fwrite(rgb, 1, 3, out);
                }
            std::fclose(out);
        }
        XDestroyImage(image);
    }

    ScopedDataFolder data;
    host::VstHost host;
    Display* display = nullptr;
    Window windows[2] = {0, 0};
};

TEST_F(EditorInHostWindow, OpensInsideTheHostWindowAndShowsThePanel)
{
    AEffect* effect = host.effect();
    ASSERT_TRUE(effect->flags & effFlagsHasEditor);
    ERect* rect = nullptr;
    ASSERT_EQ(call(effect, effEditGetRect, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, kWidth);
    EXPECT_EQ(rect->bottom - rect->top, kHeight);
    ASSERT_EQ(call(effect, effEditOpen, reinterpret_cast<void*>(windows[0])), 1);
    EXPECT_TRUE(showsEditor(effect, windows[0]));
    for (int i = 0; i < 10; ++i)
        call(effect, effEditIdle);
    saveScreenshot(windows[0], "editor-in-host-window.ppm");
    call(effect, effEditClose);
    EXPECT_TRUE(editorGone(windows[0]));
}

TEST_F(EditorInHostWindow, ReopensTwentyTimes)
{
    AEffect* effect = host.effect();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(call(effect, effEditOpen, reinterpret_cast<void*>(windows[0])), 1);
        ASSERT_TRUE(showsEditor(effect, windows[0]));
        call(effect, effEditClose);
        ASSERT_TRUE(editorGone(windows[0]));
    }
}

TEST_F(EditorInHostWindow, TwoInstancesWithTheirEditorsOpen)
{
    AEffect* first = host.effect();
    AEffect* second = host.createInstance();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(call(first, effEditOpen, reinterpret_cast<void*>(windows[0])), 1);
    ASSERT_EQ(call(second, effEditOpen, reinterpret_cast<void*>(windows[1])), 1);
    EXPECT_TRUE(showsEditor(first, windows[0]));
    EXPECT_TRUE(showsEditor(second, windows[1]));
    call(first, effEditClose);
    EXPECT_TRUE(editorGone(windows[0]));
    EXPECT_TRUE(showsEditor(second, windows[1]));
    call(second, effEditClose);
    host.close(second);
}

} // namespace
} // namespace morvox
