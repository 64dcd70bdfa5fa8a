// Through the built Morvox.so: a window of the test's own stands for the host's editor window; the
// plug-in opens its editor inside it at the size it reported, and the window's pixels, read back
// from the X server, show the front panel; it closes and reopens, and two instances keep their
// editors open at once.
#include "Artwork.h"
#include "TestDataFolder.h"
#include "ToolbarLayout.h"
#include "VstHost.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "X11Support.h"

namespace morvox {
namespace {

using namespace vst2;

constexpr int kWidth = 920;
constexpr int kHeight = 527;

class EditorInHostWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            GTEST_SKIP() << "no X display";
        ignoreXErrorsForGood();
        // One below the other: an obscured window neither paints nor reads back.
        for (int i = 0; i < 2; ++i)
            windows[i] = createHostWindow(display, 0, i * (kHeight - 30), kWidth, kHeight);
        topWindowsBeforeLoad = childWindows(display, DefaultRootWindow(display)).size();
        ASSERT_TRUE(host.load(MORVOX_INSTRUMENT_SO)) << host.error();
        const auto* skin = artwork::findEmbedded(resourceOf(BitmapId::Skin));
        ASSERT_NE(skin, nullptr);
        firstSkin = juce::ImageFileFormat::loadFrom(skin->png, skin->size);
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
        for (Window child : childWindows(display, w)) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display, child, &a) && a.map_state == IsViewable && a.width == kWidth
                && a.height == kHeight)
                return true;
        }
        return false;
    }

    uint32_t pixelAt(Window w, int x, int y) { return windowPixel(display, w, x, y); }

    // The skin's pixel at a window point of the default page (the panel scrolled to row 35).
    uint32_t skinPixel(int x, int y, int scroll = 35)
    {
        return firstSkin.getPixelAt(x, y + scroll).getARGB() & 0xFFFFFFu;
    }

    // The share of a grid of window points below the toolbar that show the skin as scrolled:
    // widgets cover the rest.
    double skinShare(Window w, int scroll)
    {
        XSync(display, False);
        XImage* image = XGetImage(display, w, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        if (image == nullptr)
            return 0.0;
        int same = 0, all = 0;
        for (int y = 40; y < kHeight; y += 20)
            for (int x = 10; x < kWidth; x += 30, ++all)
                same += (uint32_t(XGetPixel(image, x, y)) & 0xFFFFFFu) == skinPixel(x, y, scroll);
        XDestroyImage(image);
        return double(same) / all;
    }

    // The editor's window is there and shows the front panel at two spots of the upper part
    // (which the window below never covers).
    bool showsEditor(AEffect* effect, Window w)
    {
        return waitUntil([&] {
            call(effect, effEditIdle);
            return hasEditorWindow(w) && pixelAt(w, 880, 400) == skinPixel(880, 400)
                && pixelAt(w, 30, 60) == skinPixel(30, 60);
        });
    }

    bool editorGone(Window w)
    {
        return waitUntil([&] { return !hasEditorWindow(w); });
    }

    void saveScreenshot(Window w, const char* name)
    {
        const juce::Image shot = readBack(display, w, kWidth, kHeight);
        ASSERT_TRUE(shot.isValid());
        savePng(shot, juce::File(MORVOX_SCREENSHOT_DIR).getChildFile(name));
    }

    ScopedDataFolder data;
    host::VstHost host;
    Display* display = nullptr;
    Window windows[2] = {0, 0};
    std::size_t topWindowsBeforeLoad = 0;
    juce::Image firstSkin;
};

// An instance that never shows a window leaves the display alone (no connection, no window, no
// wait for the desktop's start, which asks the system for its theme); the first editor makes it.
TEST_F(EditorInHostWindow, TheDisplayIsFirstUsedWhenTheEditorOpens)
{
    AEffect* effect = host.effect();
    for (int i = 0; i < 5; ++i)
        call(effect, effEditIdle);
    EXPECT_EQ(childWindows(display, DefaultRootWindow(display)).size(), topWindowsBeforeLoad);
    ASSERT_EQ(call(effect, effEditOpen, reinterpret_cast<void*>(windows[0])), 1);
    EXPECT_TRUE(showsEditor(effect, windows[0]));
    // JUCE's own hidden window at the top level, beside the host's.
    EXPECT_GT(childWindows(display, DefaultRootWindow(display)).size(), topWindowsBeforeLoad);
    call(effect, effEditClose);
    EXPECT_TRUE(editorGone(windows[0]));
}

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
    saveScreenshot(windows[0], "editor-in-host-window.png");
    call(effect, effEditClose);
    EXPECT_TRUE(editorGone(windows[0]));
}

// A host may place the editor inside its window; the reported rectangle says where it is.
TEST_F(EditorInHostWindow, OpensAtTheHostsViewPosition)
{
    AEffect* effect = host.effect();
    ASSERT_EQ(host.dispatch(effSetViewPosition, 30, 40), 1);
    ASSERT_EQ(call(effect, effEditOpen, reinterpret_cast<void*>(windows[0])), 1);
    EXPECT_TRUE(waitUntil([&] {
        call(effect, effEditIdle);
        const std::vector<Window> editor = childWindows(display, windows[0]);
        XWindowAttributes a;
        return editor.size() == 1 && XGetWindowAttributes(display, editor[0], &a) && a.map_state == IsViewable
            && a.x == 30 && a.y == 40 && a.width == kWidth && a.height == kHeight;
    }));
    // The panel's views are not moved once more inside the editor's window.
    EXPECT_TRUE(waitUntil([&] {
        call(effect, effEditIdle);
        return pixelAt(windows[0], 30 + 30, 40 + 60) == skinPixel(30, 60);
    }));
    ERect* rect = nullptr;
    ASSERT_EQ(call(effect, effEditGetRect, &rect), 1);
    EXPECT_EQ(rect->left, 30);
    EXPECT_EQ(rect->top, 40);
    EXPECT_EQ(rect->right - rect->left, kWidth);
    EXPECT_EQ(rect->bottom - rect->top, kHeight);
    call(effect, effEditClose);
}

// The toolbar's page buttons clicked in the window scroll the panel; each page is kept as a
// screenshot.
TEST_F(EditorInHostWindow, PageButtonsShowEachPage)
{
    AEffect* effect = host.effect();
    ASSERT_EQ(call(effect, effEditOpen, reinterpret_cast<void*>(windows[0])), 1);
    ASSERT_TRUE(showsEditor(effect, windows[0]));
    const std::vector<Window> editor = childWindows(display, windows[0]);
    ASSERT_EQ(editor.size(), 1u);
    struct Page {
        layout::ToolbarTag button;
        int scroll;
        const char* screenshot;
    };
    for (const Page& page : {Page{layout::TagPageBottom, 551, "editor-page-bottom.png"},
                             Page{layout::TagPageTop, 35, "editor-page-top.png"},
                             Page{layout::TagPageAll, 35, "editor-page-all.png"}}) {
        SCOPED_TRACE(page.screenshot);
        const layout::Rect& button = layout::toolbarRect(page.button);
        sendClick(display, editor[0], (button.left + button.right) / 2, (button.top + button.bottom) / 2);
        const int other = page.scroll == 35 ? 551 : 35;
        EXPECT_TRUE(waitUntil([&] {
            call(effect, effEditIdle);
            return skinShare(windows[0], page.scroll) > 0.5 && skinShare(windows[0], other) < 0.3;
        })) << skinShare(windows[0], page.scroll) << " " << skinShare(windows[0], other);
        saveScreenshot(windows[0], page.screenshot);
    }
    call(effect, effEditClose);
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
