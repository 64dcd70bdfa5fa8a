// Through the built Morvox.so under a real X server: the tracking flap opens, a curve button opens
// the curve window, a stroke drawn in it lands in the program's curve (read back in the chunk) and
// shows in the window, and undo takes it back out, from the window's button or from a key the host
// forwards.
#include "PresetLibraryFixture.h"
#include "ToolbarLayout.h"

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

    // Opens the second curve's window: the tracking flap's hit zone (synth (830, 440)), then the
    // second curve button under it (synth (855, 359)), once the flap has opened and enabled it.
    // True once the window's plot shows (black between its grid lines where nothing is drawn).
    bool openSecondCurveWindow()
    {
        click(830 + 10, kSynthTop + 440 + 10);
        idleFor(1200);
        click(855 + 6, kSynthTop + 359 + 10);
        return waitFor([&] { return pixelAt(kPlotX + 150, kPlotY + 30) == 0x000000u; });
    }

    // A free-drawn stroke at half height across most of the plot; the curve once the program
    // holds it (or as it is after a while).
    std::vector<float> drawStroke()
    {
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
        return drawn;
    }

    // The toolbar's preset name field as the server shows it.
    juce::Image presetField()
    {
        const layout::Rect& r = layout::toolbarRect(layout::TagPresetName);
        const juce::Image strip = readBack(display, window, r.right, r.bottom);
        return strip.isValid() ? strip.getClippedImage({r.left, r.top, r.width(), r.height()}).createCopy() : strip;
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
    // The plot's grid lines run every 100 pixels across and 60 up; the middle ones are the axes.
    ASSERT_TRUE(openSecondCurveWindow()) << std::hex << pixelAt(kPlotX + 150, kPlotY + 30);
    EXPECT_NE(pixelAt(kPlotX + 200, kPlotY + 30), 0x000000u);
    EXPECT_NE(pixelAt(kPlotX + 150, kPlotY + 120), 0x000000u);

    const juce::Image unmodified = presetField();
    ASSERT_TRUE(unmodified.isValid());
    const std::vector<float> drawn = drawStroke();
    ASSERT_GT(drawn[127], 0.4f);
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
    // The toolbar marks the preset modified at its next idle: the picture shows the mark.
    EXPECT_TRUE(waitFor([&] {
        const juce::Image field = presetField();
        return field.isValid() && !samePixels(field, unmodified);
    })) << "no modified mark";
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
    ASSERT_TRUE(openSecondCurveWindow());
    const float drawn = drawStroke()[127];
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

// The small view under the tracking flap: a grid before anything plays, then, with a tracking
// generator in use (its output patched at a level above 0), that generator's curve while the
// plug-in plays: the first curve's red, along the middle of the view for a curve of zeros. Its
// playhead is parked (frequency 0), so that the picture kept of it shows one state: the whole
// curve lit.
using TrackingView = HostWindowEditor;

TEST_F(TrackingView, ShowsItsGridAndTheCurveOfAGeneratorInUse)
{
    testing::writeTree(data, {{"A", {{"S", {"a0"}}}}});
    data.put("save/P0/B0/I0/Parametres", "Nom du fichier      : x\nIN_1_TRACKING OUTPUT_SINE_LFO\n"
                                         "IN_AUDIO1_FILTER OUTPUT_1_TRACKING\nAMOUNT_AUDIO1_FILTER 5.000000e-01\n"
                                         "FREQ_1_TRACKING 0.000000e+00\n");
    openEditor();
    if (display == nullptr)
        return;
    // The pointer, left by the test before, would push the cables it is near aside.
    XTestFakeMotionEvent(display, -1, DisplayWidth(display, DefaultScreen(display)) - 1,
                         DisplayHeight(display, DefaultScreen(display)) - 1, CurrentTime);
    XFlush(display);
    // The view at synth (698, 334), 100 x 91, opens with the flap a patched tracking jack opens.
    constexpr int kViewX = 698, kViewY = kSynthTop + 334;
    EXPECT_TRUE(waitFor([&] { return pixelAt(kViewX + 50, kViewY + 20) != 0x000000u; })) << "no grid";
    auto curveShown = [&] {
        for (int y = kViewY + 40; y <= kViewY + 50; ++y)
            for (int x = kViewX + 20; x < kViewX + 80; x += 5) {
                const uint32_t p = pixelAt(x, y);
                if (((p >> 16) & 0xFF) > 120 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) < 60)
                    return true;
            }
        return false;
    };
    host.start(44100.0f, 512);
    std::vector<float> left, right;
    EXPECT_TRUE(waitFor([&] {
        host.render({}, {}, left, right, 512);
        return curveShown();
    }, 8000)) << "the tracking view stays dark";
    // The flap finishes opening (a step every 100 ms) while it plays on.
    juce::Image shot;
    Settling settling;
    EXPECT_TRUE(waitFor([&] {
        host.render({}, {}, left, right, 512);
        return settling.settled(shot = readBack(display, window, kWidth, kHeight));
    }, 10000)) << "the window keeps changing";
    ASSERT_TRUE(shot.isValid());
    savePng(shot, juce::File(MORVOX_SCREENSHOT_DIR).getChildFile("tracking-view-in-host.png"));
    host.stop();
}

} // namespace
} // namespace morvox
