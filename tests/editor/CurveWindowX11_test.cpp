// Through the built Morvox.so under a real X server: the tracking flap opens, a curve button opens
// the curve window, a stroke drawn in it lands in the program's curve (read back in the chunk) and
// shows in the window, and undo takes it back out, from the window's button or from a key the host
// forwards.
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cstring>
#include <vector>

#include "HostWindowEditor.h" // last: Xlib's macros would break the headers above

namespace morvox {
namespace {

// The curve window opens at synth (150, 150), its plot 39, 49 further in.
constexpr int kPlotX = 150 + 39;
constexpr int kPlotY = HostWindowEditor::kSynthTop + 150 + 49;
constexpr size_t kCurvesOffset = 1076;
constexpr int kControl = 1 << 3; // the modifier bit VST 2.4 gives Ctrl
constexpr int kPoints = 255;

class CurveWindow : public HostWindowEditor {
protected:
    void SetUp() override
    {
        data.put("Morvox.prefs", "page:2\r\n");
        openEditor();
    }

    // Opens the second curve's window and draws a stroke at half height across most of its plot;
    // the value the stroke gave the middle of the curve.
    float openWindowAndDraw()
    {
        // The tracking flap's hit zone (synth (830, 440)), then the second curve button under it
        // (synth (855, 359)), once the flap has opened and enabled it.
        click(830 + 10, kSynthTop + 440 + 10);
        idleFor(1200);
        click(855 + 6, kSynthTop + 359 + 10);
        if (!waitFor([&] { return pixelAt(kPlotX + 150, kPlotY + 30) == 0x000000u; }))
            return 0.0f;
        moveTo(kPlotX + 50, kPlotY + 60);
        button(true);
        for (int i = 1; i <= 10; ++i)
            moveTo(kPlotX + 50 + 30 * i, kPlotY + 60);
        button(false);
        std::vector<float> drawn;
        waitFor([&] {
            drawn = curve(1);
            return drawn[127] > 0.4f;
        });
        return drawn[127];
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
};

TEST_F(CurveWindow, StrokeLandsInTheProgramAndUndoTakesItBack)
{
    ASSERT_EQ(curve(1), std::vector<float>(kPoints, 0.0f));
    // The tracking flap's hit zone (synth (830, 440)), then the second curve button under it
    // (synth (855, 359)), once the flap has opened and enabled it.
    click(830 + 10, kSynthTop + 440 + 10);
    idleFor(1200);
    click(855 + 6, kSynthTop + 359 + 10);
    // The window's plot is black between its grid lines (every 100 pixels across, 60 up) where
    // nothing is drawn, and the grid's middle lines are the axes.
    ASSERT_TRUE(waitFor([&] { return pixelAt(kPlotX + 150, kPlotY + 30) == 0x000000u; })) << std::hex << pixelAt(kPlotX + 150, kPlotY + 30);
    EXPECT_NE(pixelAt(kPlotX + 200, kPlotY + 30), 0x000000u);
    EXPECT_NE(pixelAt(kPlotX + 150, kPlotY + 120), 0x000000u);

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
    const juce::Image shot = readBack(display, window, kWidth, kHeight);
    ASSERT_TRUE(shot.isValid());
    savePng(shot, juce::File(MORVOX_SCREENSHOT_DIR).getChildFile("curve-window-in-host.png"));

    // Undo (window (40, 20)) puts the program's curve back.
    click(150 + 40 + 10, kSynthTop + 150 + 20 + 10);
    EXPECT_TRUE(waitFor([&] { return curve(1) == std::vector<float>(kPoints, 0.0f); }));
}

// A host that has the keyboard forwards the keys to the editor: Ctrl+Z undoes the stroke and
// Ctrl+Y redoes it, each answered as used; a key nothing takes is answered as unused.
TEST_F(CurveWindow, KeysTheHostForwardsUndoAndRedoTheStroke)
{
    const float drawn = openWindowAndDraw();
    ASSERT_GT(drawn, 0.4f);
    auto key = [&](vst2::VstInt32 opcode, char character, int modifiers) {
        return host.dispatch(opcode, character, 0, nullptr, float(modifiers));
    };
    EXPECT_EQ(key(vst2::effEditKeyDown, 'z', kControl), 1);
    EXPECT_EQ(key(vst2::effEditKeyUp, 'z', kControl), 0);
    EXPECT_TRUE(waitFor([&] { return curve(1) == std::vector<float>(kPoints, 0.0f); })) << curve(1)[127];
    EXPECT_EQ(key(vst2::effEditKeyDown, 'Y', kControl), 1);
    EXPECT_TRUE(waitFor([&] { return curve(1)[127] == drawn; })) << curve(1)[127];
    EXPECT_EQ(key(vst2::effEditKeyDown, 'q', 0), 0);
    EXPECT_EQ(curve(1)[127], drawn);
}

} // namespace
} // namespace morvox
