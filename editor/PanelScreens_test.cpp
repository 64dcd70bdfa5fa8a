// The whole front panel as it looks in use: both flaps open, a cable patched into the tracking
// section, keys held on the keyboard. Written as screenshots of the upper and lower page.
#include "AFrame.h"
#include "BitmapCache.h"
#include "CableConnectionManager.h"
#include "Clock.h"
#include "EditorArtwork.h"
#include "EditorHost.h"
#include "FakeInstrumentInterface.h"
#include "MorvoxGuiInterface.h"
#include "MorvoxPanel.h"
#include "SynthPanel.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

namespace morvox {
namespace {

// Answers every preference with the caller's default, so stored settings cannot change the
// pictures.
class NoPreferences final : public EditorHost {
public:
    int32_t getPreference(std::string_view, int32_t def) override { return def; }
    void setPreference(std::string_view, int32_t) override {}
    bool hostIsFXpansion() override { return false; }
    bool hostNeedsEditorOffset() override { return false; }
};

TEST(PanelScreens, OpenFlapsCablesAndHeldKeys)
{
    registerEditorArtwork();
    BitmapCache::addUser();
    ManualClock clock;
    // Time now moves only through clock.advance in the loop below.
    ScopedClock useClock(clock);
    NoPreferences prefs;
    FakeInstrumentInterface owner;
    MorvoxGuiInterface gui;
    CableConnectionManager manager(&owner, &gui);
    owner.setGuiInterface(&gui);
    owner.setConnectionManager(&manager);
    gui.setInstrumentInterface(&owner);
    // Runs before the patches below, which it would otherwise reset to -1.
    for (int32_t id = 0; id < ParamCount; ++id)
        if (isCableParam(id))
            owner.values[id] = -1.0f;
    owner.values[MorvoxSynthPanel::kEffectsFlapId] = 1.0f;
    // Only the effects flap gets a value of its own; the tracking section gets just these cables,
    // yet is expected open too.
    owner.values[ParamIn1Tracking] = float(OUTPUT_SINE_LFO);
    owner.values[ParamInAudio1Filter] = float(OUTPUT_1_TRACKING);
    owner.values[ParamInAudio1Vca] = float(OUTPUT_FILTER);

    // The extra 27 rows lie above the AFrame, which starts at y = 27.
    constexpr int kHeight = 1093 + 27;
    CFrame cframe(CRect(0, 0, 920, kHeight));
    auto* frame = new AFrame(CRect(0, 27, 920, kHeight), nullptr, 0, CPoint(0, 0), &cframe, &owner, &gui);
    cframe.addView(frame);
    // The frame takes the panel over; the returned pointer only borrows it.
    auto* panel = frame->setRootPanel(std::make_unique<MorvoxPanel>(frame, &owner, &gui, prefs));
    panel->setSkin(0);
    // Sent after the panel is built, because a keyboard made later would start with all its keys
    // dark.
    gui.showNoteOn(60);
    gui.showNoteOn(64);
    gui.showNoteOn(67);
    // 30 steps of 100 advance the clock by 3000, enough for both flaps to reach their last frame.
    for (int i = 0; i < 30; ++i) {
        clock.advance(100);
        frame->idle(0, 0, 0);
        cframe.idle();
    }
    ASSERT_NE(panel->synthPanel(), nullptr);
    EXPECT_EQ(panel->synthPanel()->effectsFrame(), MorvoxSynthPanel::kLastFrame);
    EXPECT_EQ(panel->synthPanel()->trackingFrame(), MorvoxSynthPanel::kLastFrame);

    // A folder that could not be made shows up as a failed write below.
    const juce::File folder(MORVOX_SCREENSHOT_DIR);
    folder.createDirectory();
    const juce::Image whole = cframe.backBuffer();
    // The default page shows root rows 35 on; the lower page rows 551 on.
    for (const auto& [name, top] : {std::pair{"page-upper.png", 35}, std::pair{"page-lower.png", 551}}) {
        juce::MemoryOutputStream png;
        // The offsets cancel, so top is the image row: the pages cover rows 35 to 561 and 551 to
        // 1077, sharing 11 rows.
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(whole.getClippedImage({0, 27 + top - 27, 920, 527}), png));
        ASSERT_TRUE(folder.getChildFile(name).replaceWithData(png.getData(), png.getDataSize()));
    }
    juce::MemoryOutputStream png;
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(whole, png));
    ASSERT_TRUE(folder.getChildFile("front-panel-in-use.png").replaceWithData(png.getData(), png.getDataSize()));

    // The views go while gui and owner still exist, since the keyboard's destructor calls gui.
    cframe.removeView(frame, true);
    BitmapCache::removeUser();
}

} // namespace
} // namespace morvox
