// Through the built Morvox.so under a real X server: the mouse on the front panel moves a knob's
// and a switch's parameter, patches a cable between two jacks, and plays a note on the keyboard
// that sounds in the render.
#include "ProgramRecord.h"
#include "TestDataFolder.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "X11Support.h"

namespace morvox {
namespace {

using namespace vst2;

constexpr int kWidth = 920;
constexpr int kHeight = 527;
// Window row of synth-panel row 0 on the default page (root row 53, scrolled by 35, below the
// 27-row toolbar), and of keyboard-panel row 0 on the lower page (root row 823, scrolled by 551).
constexpr int kSynthTop = 53 - 35 + 27;
constexpr int kKeyboardTop = 823 - 551 + 27;

class PanelClicks : public ::testing::Test {
protected:
    void open(int page)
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
        data.put("Morvox.prefs", "page:" + std::to_string(page) + "\r\n");
        ASSERT_TRUE(host.load(MORVOX_INSTRUMENT_SO)) << host.error();
        effect = host.effect();
        ASSERT_EQ(effect->dispatcher(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(window), 0.0f), 1);
        // The pointer's events go to the editor's window only once the server shows it.
        ASSERT_TRUE(waitFor([&] { return editorViewable(); }));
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

    bool editorViewable()
    {
        XSync(display, False);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        bool viewable = false;
        if (XQueryTree(display, window, &root, &parent, &children, &count) && count > 0) {
            XWindowAttributes a;
            viewable = XGetWindowAttributes(display, children[0], &a) && a.map_state == IsViewable;
        }
        if (children != nullptr)
            XFree(children);
        return viewable;
    }

    // Host idles meanwhile, as a host's timer would: they pace the gestures below like a hand.
    void idleFor(int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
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
    // A drag in steps from one window point to another.
    void drag(int x1, int y1, int x2, int y2, int steps = 10)
    {
        moveTo(x1, y1);
        button(true);
        for (int i = 1; i <= steps; ++i)
            moveTo(x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps);
        button(false);
    }
    // The value the plug-in stores for id, from the program it hands the host: hosts see only the
    // automatable ids through getParameter.
    float stored(int id)
    {
        std::vector<float> left, right;
        host.render({}, {}, left, right, 256);
        const std::vector<uint8_t> chunk = host.getChunk();
        ProgramRecord record{};
        if (chunk.size() != sizeof record)
            return std::nanf("");
        std::memcpy(&record, chunk.data(), sizeof record);
        return storedValue(record, id);
    }

    ScopedDataFolder data;
    host::VstHost host;
    Display* display = nullptr;
    Window window = 0;
    AEffect* effect = nullptr;
};

TEST_F(PanelClicks, KnobDragged)
{
    open(2);
    if (display == nullptr)
        return;
    host.start(44100.0f, 256);
    // The external input's knob (synth (63, 19), 40 x 40 frames): dragged up, its level rises.
    const float level = effect->getParameter(effect, 113);
    drag(63 + 20, kSynthTop + 19 + 20, 63 + 20, kSynthTop + 19 + 20 - 60);
    EXPECT_TRUE(waitFor([&] { return effect->getParameter(effect, 113) > level; }))
        << level << " -> " << effect->getParameter(effect, 113);
    host.stop();
}

TEST_F(PanelClicks, SwitchAndCable)
{
    open(2);
    if (display == nullptr)
        return;
    host.start(44100.0f, 256);
    // A VCA mode switch (synth (755, 246)) flips with a click.
    const float mode = stored(ParamModeAm1Vca);
    moveTo(755 + 4, kSynthTop + 246 + 4);
    button(true);
    button(false);
    EXPECT_TRUE(waitFor([&] { return stored(ParamModeAm1Vca) != mode; })) << mode;

    // Oscillator 1's saw output (synth (201, 100)) dragged onto the filter's first audio input
    // (synth (450, 252)): the input's cable parameter names the saw.
    drag(201 + 8, kSynthTop + 100 + 8, 450 + 8, kSynthTop + 252 + 8, 20);
    EXPECT_TRUE(waitFor([&] { return std::lround(stored(ParamInAudio1Filter)) == 1; }))
        << stored(ParamInAudio1Filter);
    host.stop();
}

TEST_F(PanelClicks, KeyboardKeySounds)
{
    open(1);
    if (display == nullptr)
        return;
    host.start(44100.0f, 256);
    std::vector<float> left, right;
    host.render({}, {}, left, right, 4096);
    double quiet = 0;
    for (float s : left)
        quiet = std::max(quiet, double(std::fabs(s)));

    // Middle C's white key on the keyboard (keyboard panel (200, 57), the key at its (346, 120)).
    moveTo(200 + 346, kKeyboardTop + 57 + 120);
    button(true);
    // The press reaches the plug-in through its message thread: render until the note sounds.
    double loud = 0;
    bool finite = true;
    EXPECT_TRUE(waitFor([&] {
        host.render({}, {}, left, right, 1024);
        for (float s : left) {
            finite = finite && std::isfinite(s);
            loud = std::max(loud, double(std::fabs(s)));
        }
        return !finite || loud > 0.01;
    }));
    button(false);
    EXPECT_TRUE(finite);
    EXPECT_GT(loud, 0.01);
    EXPECT_GT(loud, quiet * 4 + 1e-6) << quiet;
    host.stop();
}

} // namespace
} // namespace morvox
