// Through the built Morvox.so under a real X server: the mouse on the front panel moves a knob's
// and a switch's parameter, patches a cable between two jacks, and plays a note on the keyboard
// that sounds in the render.
#include "ProgramRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "TestWatchdog.h"

#include "HostWindowEditor.h" // last: Xlib's macros would break the headers above

namespace morvox {
namespace {

// Window row of keyboard-panel row 0 on the lower page (root row 823, scrolled by 551, below the
// 27-row toolbar).
constexpr int kKeyboardTop = 823 - 551 + 27;

class PanelClicks : public HostWindowEditor {
protected:
    void open(int page)
    {
        data.put("Morvox.prefs", "page:" + std::to_string(page) + "\r\n");
        openEditor();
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

// A host whose audio stopped after playing: a knob turned on and on (8,000 moves), each move a
// write, the host idling the editor meanwhile. Every idle returns, and the last value turned is
// what the host reads and what the program stores.
TEST_F(PanelClicks, KnobTurnedLongWithTheAudioStopped)
{
    open(2);
    if (display == nullptr)
        return;
    host.start(44100.0f, 256);
    std::vector<float> left, right;
    host.render({}, {}, left, right, 256 * 200);
    const TestWatchdog watch("an editor idle during the knob's turns", std::chrono::seconds(60));
    using Clock = std::chrono::steady_clock;
    Clock::duration longestIdle{};
    auto idle = [&] {
        const auto start = Clock::now();
        effect->dispatcher(effect, vst2::effEditIdle, 0, 0, nullptr, 0.0f);
        longestIdle = std::max(longestIdle, Clock::now() - start);
    };
    // The external input's knob (synth (63, 19)), dragged 30 rows up and back again and again.
    const int x = 63 + 20, y = kSynthTop + 19 + 20;
    moveTo(x, y);
    button(true);
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    float value = effect->getParameter(effect, 113);
    int moved = 0;
    for (int i = 1; i <= 8000; ++i) {
        XTestFakeMotionEvent(display, -1, rootX, rootY - (i % 2 ? 30 : 0), CurrentTime);
        XFlush(display);
        const auto end = Clock::now() + std::chrono::seconds(2);
        while (effect->getParameter(effect, 113) == value && Clock::now() < end)
            idle();
        moved += effect->getParameter(effect, 113) != value ? 1 : 0;
        value = effect->getParameter(effect, 113);
    }
    button(false);
    idle();
    EXPECT_GE(moved, 7900);
    std::printf("  %d moves, the longest idle %lld us\n", moved,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(longestIdle).count()));
    EXPECT_LT(longestIdle, std::chrono::seconds(5));
    EXPECT_EQ(stored(113), value);
    EXPECT_EQ(effect->getParameter(effect, 113), value);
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
    click(755 + 4, kSynthTop + 246 + 4);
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
