// The root panel with its skins, the instrument's looks over the embedded artwork, and a
// screenshot of the front panel as the editor shows it.
#include "MorvoxPanel.h"

#include "AFrame.h"
#include "BitmapCache.h"
#include "EditorArtwork.h"
#include "EditorHost.h"
#include "FakeInstrumentInterface.h"
#include "LookGeometry.h"
#include "MorvoxGuiInterface.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

namespace morvox {
namespace {

// Keeps preferences in a map and counts the stores, so that a test can tell a repeated write from
// none.
class Preferences final : public EditorHost {
public:
    int32_t getPreference(std::string_view key, int32_t def) override
    {
        // Reading an unknown key enters its default into the map, so a key in values need not have
        // been written; writes counts setPreference alone.
        return values.try_emplace(std::string(key), def).first->second;
    }
    void setPreference(std::string_view key, int32_t value) override
    {
        values[std::string(key)] = value;
        ++writes;
    }
    bool hostIsFXpansion() override { return false; }
    bool hostNeedsEditorOffset() override { return false; }

    std::map<std::string, int32_t> values;
    int writes = 0;
};

// Hangs a real window, frame and root panel on a fake instrument interface. The frame belongs to
// the window and the panel to the frame, so the two raw pointers own nothing.
class RootPanel : public ::testing::Test {
protected:
    explicit RootPanel(int height = 527) : cframe(CRect(0, 0, 920, height))
    {
        registerEditorArtwork();
        BitmapCache::addUser();
        // Owner and gui know each other before the panel is made: its constructor asks the owner
        // for the connection manager and registers with the gui.
        owner.setGuiInterface(&gui);
        gui.setInstrumentInterface(&owner);
        // The frame starts 27 rows down, so a window of 527 leaves it 500.
        frame = new AFrame(CRect(0, 27, 920, height), nullptr, 0, CPoint(0, 0), &cframe, &owner, &gui);
        cframe.addView(frame);
        panel = frame->setRootPanel(std::make_unique<MorvoxPanel>(frame, &owner, &gui, prefs));
    }
    ~RootPanel() override
    {
        // Deletes the frame and with it the panel while gui and prefs, members of this fixture,
        // still exist; the panel's destructor unregisters from gui.
        cframe.removeView(frame, true);
        BitmapCache::removeUser();
    }

    void render()
    {
        frame->idle(0, 0, 0);
        cframe.idle();
    }

    void writeScreenshot(const char* name)
    {
        const juce::File folder(MORVOX_SCREENSHOT_DIR);
        folder.createDirectory();
        juce::MemoryOutputStream png;
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(cframe.backBuffer(), png));
        ASSERT_TRUE(folder.getChildFile(name).replaceWithData(png.getData(), png.getDataSize()));
    }

    Preferences prefs;
    FakeInstrumentInterface owner;
    MorvoxGuiInterface gui;
    CFrame cframe;
    AFrame* frame;
    MorvoxPanel* panel;
};

TEST_F(RootPanel, SkinParameterIsClampedAndStored)
{
    struct Case {
        float value;
        int32_t skin;
    };
    // Skins are 0 to 2 with the fraction dropped: 2.7 still gives 2, while 3.0 is the first value
    // past the range and falls back to 0.
    const Case cases[] = {{2.7f, 2}, {1.0f, 1}, {0.0f, 0}, {3.0f, 0}, {-0.5f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // 9 is no skin, so the check below passes only if the notice stored the preference.
        prefs.values["skin"] = 9;
        gui.notifyParameterChanged(MorvoxPanel::kSkinId, c.value);
        EXPECT_EQ(panel->skin(), c.skin);
        EXPECT_EQ(prefs.values["skin"], c.skin);
        ASSERT_NE(panel->background(), nullptr);
        EXPECT_EQ(panel->background()->getResourceId(), 1000 + 100 * c.skin);
        EXPECT_EQ(panel->background()->getWidth(), 920);
        EXPECT_EQ(panel->background()->getHeight(), 1200);
    }
    // Written also when nothing changes.
    const int before = prefs.writes;
    // The last case left skin 0: the first call changes it, the second repeats it, and both count.
    panel->setSkin(2);
    panel->setSkin(2);
    EXPECT_EQ(prefs.writes, before + 2);
}

TEST_F(RootPanel, PointerPushFollowsItsThreshold)
{
    EXPECT_TRUE(panel->pointerPush());
    // 0.51 and 0.5 lie on either side of the threshold, which itself still means on.
    gui.notifyParameterChanged(MorvoxPanel::kPointerPushId, 0.51f);
    EXPECT_FALSE(panel->pointerPush());
    gui.notifyParameterChanged(MorvoxPanel::kPointerPushId, 0.5f);
    EXPECT_TRUE(panel->pointerPush());
}

TEST_F(RootPanel, ResizeAsksTheHostOnlyForANewHeight)
{
    // 527 is the window's height already, so the panel returns before it asks the owner.
    panel->resizeWindow(527);
    EXPECT_TRUE(owner.calls.empty());
    panel->resizeWindow(807);
    EXPECT_EQ(cframe.getHeight(), 807);
    EXPECT_EQ(frame->getHeight(), 807 - 27);
}

// Every look finds its bitmaps, and each frame of them is the widget's size.
TEST_F(RootPanel, LooksLoadTheirArtwork)
{
    for (int32_t i = 0; i < int32_t(looks::kSliderLooks.size()); ++i) {
        const SliderLook* look = gui.getSliderLook(i);
        ASSERT_NE(look, nullptr);
        ASSERT_TRUE(look->handle && look->handle->isLoaded()) << i;
        EXPECT_EQ(look->handle->getWidth(), looks::kSliderLooks[size_t(i)].handleWidth);
        EXPECT_TRUE(look->glow && look->glow->isLoaded()) << i;
    }
    for (int32_t i = 0; i < int32_t(looks::kKnobLooks.size()); ++i) {
        const KnobLook* look = gui.getKnobLook(i);
        ASSERT_TRUE(look && look->strip && look->strip->isLoaded()) << i;
        EXPECT_EQ(look->strip->getHeight(), look->height * look->frames) << i;
        EXPECT_EQ(look->springBack, i == 4);
    }
    for (int32_t i = 0; i < int32_t(looks::kSwitchLooks.size()); ++i) {
        const SwitchLook* look = gui.getSwitchLook(i);
        ASSERT_TRUE(look && look->strip && look->strip->isLoaded()) << i;
        EXPECT_EQ(look->strip->getHeight(), look->height * look->positions) << i;
        EXPECT_FALSE(look->hasDisabledFrame);
        EXPECT_EQ(look->reversed, i == 0 || i == 9);
    }
    using looks::ButtonLookId;
    using looks::JackLookId;
    const JackLook* modulation = gui.getJackLook(lookIndex(JackLookId::Modulation));
    ASSERT_NE(modulation, nullptr);
    EXPECT_EQ(modulation->picture->getHeight(), 20 * 64);
    ASSERT_NE(gui.getJackLook(lookIndex(JackLookId::Normalled))->second, nullptr);
    EXPECT_TRUE(gui.getJackLook(lookIndex(JackLookId::Normalled))->second->hasTransparentColor());
    // A plain jack has a look without a picture, so a null picture does not mean a missing look.
    EXPECT_EQ(gui.getJackLook(lookIndex(JackLookId::Plain))->picture, nullptr);
    const ButtonLook* curve = gui.getButtonLook(lookIndex(ButtonLookId::Curve));
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->frameWidth, 12);
    EXPECT_EQ(curve->frameHeight, 20);
    const ButtonLook* undo = gui.getButtonLook(lookIndex(ButtonLookId::Undo));
    EXPECT_TRUE(undo->disabled && undo->disabled->isLoaded());
    // Count is no look of its own, and asking for it answers null.
    EXPECT_EQ(gui.getButtonLook(lookIndex(ButtonLookId::Count)), nullptr);
}

class Marks final : public MorvoxPresetModifListener {
public:
    void presetModified() override { ++modified; }
    void modificationCleared() override { ++cleared; }
    int modified = 0;
    int cleared = 0;
};

TEST_F(RootPanel, ProgramChangesMarkThePresetButNotThePitchBendOrTheEditorsIds)
{
    Marks marks;
    gui.setPresetModifListener(&marks);
    // 266 and 272 are the root panel's own ids and 280 ends the MIDI-learn range: they belong to
    // the editor, not to the program.
    for (int32_t id : {114, 266, 272, 280})
        gui.notifyParameterChanged(id, 0.5f);
    EXPECT_EQ(marks.modified, 0);
    for (int32_t id : {0, 115, 264})
        gui.notifyParameterChanged(id, 0.5f);
    EXPECT_EQ(marks.modified, 3);
    gui.notifyModificationCleared();
    EXPECT_EQ(marks.cleared, 1);
    // marks dies at the end of this test, before gui, which must not keep its address.
    gui.setPresetModifListener(nullptr);
}

TEST_F(RootPanel, SkinShowsUnderTheWidgets)
{
    panel->applySkinFromPreferences();
    frame->setScrollOffset(35);
    render();
    // A plain spot of the plate: the skin's own pixel (panel row r is skin row r + 27).
    const int x = 880, y = 400;
    // Window row 400 is frame row 373; scrolled by 35 it shows panel row 408, painted from skin
    // row 435.
    const auto skin = panel->background()->image().getPixelAt(x, y - 27 + 35 + 27);
    const auto shown = cframe.backBuffer().getPixelAt(x, y);
    // Alpha is forced to opaque on both sides, so only the colours are compared.
    EXPECT_EQ(shown.getARGB() | 0xFF000000u, skin.getARGB() | 0xFF000000u);
    writeScreenshot("front-panel-page0.png");
}

class FullPanel : public RootPanel {
protected:
    FullPanel() : RootPanel(1120) {}
};

TEST_F(FullPanel, ScreenshotOfEverySkin)
{
    for (int skin = 0; skin < 3; ++skin) {
        gui.notifyParameterChanged(MorvoxPanel::kSkinId, float(skin));
        render();
        // File names count skins from 1: skin 0 is written as skin1.
        writeScreenshot(("front-panel-skin" + std::to_string(skin + 1) + ".png").c_str());
    }
}

} // namespace
} // namespace morvox
