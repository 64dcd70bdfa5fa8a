// Through the built Morvox.so under a real X server: the tracking flap opens, a curve button opens
// the curve window, a stroke drawn in it lands in the program's curve (read back in the chunk) and
// shows in the window, and undo takes it back out.
#include "TestDataFolder.h"
#include "VstHost.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "X11Support.h"

namespace morvox {
namespace {

using namespace vst2;

constexpr int kWidth = 920;
constexpr int kHeight = 527;
// Window row of synth-panel row 0 on the default page (root row 53, scrolled by 35, under the
// toolbar's 27 rows); the curve window opens at synth (150, 150), its plot 39, 49 further in.
constexpr int kSynthTop = 53 - 35 + 27;
constexpr int kPlotX = 150 + 39;
constexpr int kPlotY = kSynthTop + 150 + 49;
constexpr size_t kCurvesOffset = 1076;
constexpr int kPoints = 255;

class CurveWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            GTEST_SKIP() << "no X display";
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(display, &event, &error, &major, &minor))
            GTEST_SKIP() << "no XTest";
        const int screen = DefaultScreen(display);
        window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, kWidth, kHeight, 0,
                                     WhitePixel(display, screen), WhitePixel(display, screen));
        XMapWindow(display, window);
        defineDesktopAtoms(display);
        data.put("Morvox.prefs", "page:2\r\n");
        ASSERT_TRUE(host.load(MORVOX_INSTRUMENT_SO)) << host.error();
        effect = host.effect();
        ASSERT_EQ(effect->dispatcher(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(window), 0.0f), 1);
        idleFor(300);
    }
    void TearDown() override
    {
        if (display == nullptr)
            return;
        if (effect != nullptr)
            effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
        host.unload();
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }

    void idleFor(int ms)
    {
        waitFor([] { return false; }, ms);
    }
    bool waitFor(const std::function<bool()>& ready, int timeoutMs = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
            if (ready())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return ready();
    }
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
    // Curve 0..3 of the current program, as the host's chunk carries it.
    std::vector<float> curve(int k)
    {
        const std::vector<uint8_t> chunk = host.getChunk();
        std::vector<float> values(kPoints, 0.0f);
        const size_t at = kCurvesOffset + size_t(k) * kPoints * sizeof(float);
        if (chunk.size() >= at + kPoints * sizeof(float))
            std::memcpy(values.data(), chunk.data() + at, kPoints * sizeof(float));
        return values;
    }
    uint32_t pixelAt(int x, int y)
    {
        XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return 0;
        const uint32_t p = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
        XDestroyImage(image);
        return p;
    }
    void saveScreenshot(const char* name)
    {
        XImage* image = XGetImage(display, window, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        juce::Image shot(juce::Image::RGB, kWidth, kHeight, false);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const auto p = uint32_t(XGetPixel(image, x, y));
                shot.setPixelAt(x, y, juce::Colour(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)));
            }
        XDestroyImage(image);
        const juce::File folder(MORVOX_SCREENSHOT_DIR);
        folder.createDirectory();
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream(shot, png);
        folder.getChildFile(name).replaceWithData(png.getData(), png.getDataSize());
    }

    ScopedDataFolder data;
    host::VstHost host;
    Display* display = nullptr;
    Window window = 0;
    AEffect* effect = nullptr;
};

TEST_F(CurveWindow, StrokeLandsInTheProgramAndUndoTakesItBack)
{
    ASSERT_EQ(curve(1), std::vector<float>(kPoints, 0.0f));
    // The tracking flap's hit zone (synth (830, 440)), then the second curve button under it
    // (synth (855, 359)), once the flap has opened and enabled it.
    click(830 + 10, kSynthTop + 440 + 10);
    idleFor(1200);
    click(855 + 6, kSynthTop + 359 + 10);
    // The window's plot is black where nothing is drawn.
    ASSERT_TRUE(waitFor([&] { return pixelAt(kPlotX + 200, kPlotY + 30) == 0x000000u; })) << std::hex << pixelAt(kPlotX + 200, kPlotY + 30);

    // A free-drawn stroke at half height across most of the plot.
    moveTo(kPlotX + 50, kPlotY + 60);
    button(true);
    for (int i = 1; i <= 10; ++i)
        moveTo(kPlotX + 50 + 30 * i, kPlotY + 60);
    button(false);
    std::vector<float> drawn;
    EXPECT_TRUE(waitFor([&] {
        drawn = curve(1);
        return drawn[127] > 0.4f;
    })) << drawn[127];
    EXPECT_NEAR(drawn[127], 1.0f - 2.0f * 60.0f / 241.0f, 0.02f);
    EXPECT_EQ(drawn[0], 0.0f);
    EXPECT_EQ(drawn[254], 0.0f);
    EXPECT_EQ(curve(0), std::vector<float>(kPoints, 0.0f));
    // The echo reloads the window: the second curve's green runs along the stroke.
    EXPECT_TRUE(waitFor([&] {
        for (int dy = -2; dy <= 2; ++dy)
            if (pixelAt(kPlotX + 200, kPlotY + 60 + dy) == 0x00FF00u)
                return true;
        return false;
    }));
    saveScreenshot("curve-window-in-host.png");

    // Undo (window (40, 20)) puts the program's curve back.
    click(150 + 40 + 10, kSynthTop + 150 + 20 + 10);
    EXPECT_TRUE(waitFor([&] { return curve(1) == std::vector<float>(kPoints, 0.0f); }));
}

} // namespace
} // namespace morvox
