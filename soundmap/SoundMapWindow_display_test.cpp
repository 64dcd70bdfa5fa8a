// The "Sound MAP" window on a display, opened and closed as the toolbar does.
#include "MapTestSupport.h"
#include "PresetMapBuilder.h"
#include "SoundMapWindow.h"

#include <memory>

namespace morvox {
namespace {

struct RecordingButton final : MapButtonControl
{
    void setValue(float v) override { values.push_back(v); }
    float last() const { return values.empty() ? -1.0f : values.back(); }
    std::vector<float> values;
};

class SoundMapWindowTest : public MapViewTest
{
protected:
    void TearDown() override
    {
        onMessageThread([&] { toolbar.reset(); });
        deliverQueuedMessages();
    }
    std::unique_ptr<SMToolbarSupport> toolbar = std::make_unique<SMToolbarSupport>();
    RecordingButton button;
};

TEST_F(SoundMapWindowTest, ToggleHideCloseAndThePendingPreset)
{
    writeMap({ mapRecord(1001001, 1, 100.0f, 100.0f, "A"), mapRecord(1001002, 2, 600.0f, 100.0f, "B") });
    onMessageThread([&] {
        toolbar->setMapButton(&button);
        toolbar->syncBrowser(); // no window: nothing
        toolbar->closeWindow();
        EXPECT_TRUE(button.values.empty());

        toolbar->toggleWindow(support);
        CPresetBrowserWindow* window = toolbar->window();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isOnDesktop());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->getName(), "Sound MAP");
        EXPECT_EQ(window->getBounds().getTopLeft(), juce::Point<int>(20, 50));
        EXPECT_EQ(window->getContentComponent()->getBounds().getWidth(), 641);
        EXPECT_EQ(window->getContentComponent()->getBounds().getHeight(), 542);
        EXPECT_EQ(button.last(), 1.0f);

        toolbar->toggleWindow(support);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(button.last(), 0.0f);

        // The preset chosen in the toolbar while hidden is followed once shown.
        toolbar->setPendingPreset(1001002);
        toolbar->syncBrowser();
        EXPECT_EQ(window->browser().current(), nullptr);
        toolbar->toggleWindow(support);
        EXPECT_EQ(toolbar->window(), window);
        EXPECT_EQ(button.last(), 1.0f);
        toolbar->syncBrowser();
        ASSERT_NE(window->browser().current(), nullptr);
        EXPECT_EQ(window->browser().current()->presetId, 1001002);
        EXPECT_EQ(support.selections, 0);

        // Its own close button only hides it: history and snapshots stay.
        window->closeButtonPressed();
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(button.last(), 0.0f);
        toolbar->toggleWindow(support);
        EXPECT_EQ(window->browser().current()->presetId, 1001002);
    });
}

// The browser's name field says what the toolbar says: at opening, after the map follows the
// toolbar to a preset, and once the sound is edited or morphed (marked, as in the toolbar).
TEST_F(SoundMapWindowTest, TheNameFieldShowsTheToolbarsName)
{
    writeMap({ mapRecord(1001001, 1, 100.0f, 100.0f, "A"), mapRecord(1001002, 2, 600.0f, 100.0f, "B") });
    onMessageThread([&] {
        toolbar->setPresetName("A");
        toolbar->toggleWindow(support);
        CPresetBrowserWindow* window = toolbar->window();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->browser().bar().presetName(), "A");
        toolbar->setPendingPreset(1001002);
        toolbar->setPresetName("B");
        toolbar->syncBrowser();
        EXPECT_EQ(window->browser().current()->presetId, 1001002);
        EXPECT_EQ(window->browser().bar().presetName(), "B");
        toolbar->setPresetName("* B");
        EXPECT_EQ(window->browser().bar().presetName(), "* B");
    });
}

TEST_F(SoundMapWindowTest, ABrowserAskingToCloseIsDeletedAfterItsCallReturns)
{
    writeMap({ mapRecord(1001001, 1, 100.0f, 100.0f, "A"), mapRecord(1001002, 2, 600.0f, 100.0f, "B"),
               mapRecord(1001003, 3, 300.0f, 800.0f, "C") });
    support.onCloseMapWindow = [&] {
        if (toolbar) // the editor, and its toolbar, may be gone
            toolbar->closeWindow();
    };
    juce::Component::SafePointer<CPresetBrowserWindow> first, second;
    onMessageThread([&] {
        toolbar->setMapButton(&button);
        toolbar->toggleWindow(support);
        first = toolbar->window();
        // The placement tool closes the browser from inside its own action.
        services.menuAnswers = { 5 };
        services.weightsAnswer = true;
        first->browser().actionListenerCallback("T");
        EXPECT_EQ(toolbar->window(), nullptr);
        EXPECT_EQ(button.last(), 0.0f);
        EXPECT_NE(first.getComponent(), nullptr);
        EXPECT_FALSE(first->isVisible());
        MapWeights::restoreDefaults();
    });
    deliverQueuedMessages();
    EXPECT_EQ(first.getComponent(), nullptr);

    // The editor closes while a rebuild runs from the map's menu: the map is still on the stack.
    onMessageThread([&] {
        toolbar->toggleWindow(support);
        second = toolbar->window();
        services.menuAnswers = { 1 };
        dialogs.confirmAnswers = { true };
        services.duringBuild = [&] { toolbar.reset(); };
        second->browser().map().offerRebuild();
        EXPECT_EQ(dialogs.requests.back().title, "Rebuild complete");
        EXPECT_NE(second.getComponent(), nullptr);
    });
    deliverQueuedMessages();
    EXPECT_EQ(second.getComponent(), nullptr);
    EXPECT_EQ(button.last(), 0.0f);
}

TEST_F(SoundMapWindowTest, ClosingTheEditorRemovesTheWindowAndEachInstanceHasItsOwn)
{
    writeMap({ mapRecord(1001001, 1, 100.0f, 100.0f, "A") });
    ScopedDataFolder otherFolder; // the second instance's map is read from its own data folder
    FakeSoundMapSupport other;
    other.fillLibrary(0);
    juce::Component::SafePointer<CPresetBrowserWindow> mine, theirs;
    SMToolbarSupport otherToolbar;
    int desktopBefore = 0;
    onMessageThread([&] {
        desktopBefore = juce::Desktop::getInstance().getNumComponents();
        toolbar->setMapButton(&button);
        toolbar->toggleWindow(support);
        otherToolbar.toggleWindow(other);
        mine = toolbar->window();
        theirs = otherToolbar.window();
        ASSERT_NE(mine.getComponent(), theirs.getComponent());
        EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), desktopBefore + 2);
        EXPECT_EQ(mine->browser().map().markerCount(), 0u); // read after the second folder was set
        toolbar.reset(); // the editor closes
        EXPECT_EQ(button.last(), 0.0f);
    });
    deliverQueuedMessages();
    onMessageThread([&] {
        EXPECT_EQ(mine.getComponent(), nullptr);
        EXPECT_NE(theirs.getComponent(), nullptr);
        EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), desktopBefore + 1);
        otherToolbar.closeWindow();
    });
    deliverQueuedMessages();
}

struct NoStop final : MapBuildProgress
{
    bool stopRequested() override { return false; }
    void showStep(double, const juce::String&) override {}
};

// The boxes of the plug-in (rename refused, rebuild asked, rebuild done) show their icon whole, in
// the column left of the text, clear of the box's edges and of the text.
TEST_F(SoundMapWindowTest, AlertBoxesShowTheirIconWhole)
{
    using Icon = juce::MessageBoxIconType;
    const struct {
        Icon icon;
        const char* title;
        const char* message;
        int buttons;
        const char* file;
    } boxes[] = {
        { Icon::WarningIcon, "Unable to rename", "This name is already taken. Please choose another one.", 1, "alert-warning.png" },
        { Icon::QuestionIcon, "Rebuild Preset Map", "This will load every preset.This may take several minutes. Continue now ?", 2,
          "alert-question.png" },
        { Icon::InfoIcon, "Rebuild complete", "", 1, "alert-info.png" },
    };
    onMessageThread([&] {
        for (const auto& box : boxes) {
            SCOPED_TRACE(box.title);
            juce::AlertWindow alert(box.title, box.message, box.icon);
            alert.addButton("OK", 1);
            if (box.buttons == 2)
                alert.addButton("Cancel", 0);
            const juce::Image shot = alert.createComponentSnapshot(alert.getLocalBounds());
            const juce::File file = juce::File(MORVOX_BUILD_DIR).getChildFile("screenshots").getChildFile(box.file);
            file.getParentDirectory().createDirectory();
            file.deleteFile();
            juce::FileOutputStream out(file);
            ASSERT_TRUE(out.openedOk());
            ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(shot, out));
            // The icon's pixels: neither the box's colour nor the text's grey.
            const juce::Colour background = alert.findColour(juce::AlertWindow::backgroundColourId);
            juce::Rectangle<int> icon;
            for (int y = 1; y < shot.getHeight() - 1; ++y)
                for (int x = 1; x < shot.getWidth() - 1; ++x) {
                    const juce::Colour c = shot.getPixelAt(x, y);
                    if (c.getSaturation() > 0.4f && c.getBrightness() > 0.3f && c != background)
                        icon = icon.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : icon.getUnion({ x, y, 1, 1 });
                }
            ASSERT_FALSE(icon.isEmpty());
            EXPECT_GE(icon.getWidth(), 24);
            EXPECT_GE(icon.getX(), 10);
            EXPECT_GE(icon.getY(), 10);
            EXPECT_LE(icon.getRight(), 90); // JUCE starts the text 80 px into the 10 px margin
            EXPECT_NEAR(icon.getWidth(), icon.getHeight(), 2);
        }
    });
}

TEST_F(SoundMapWindowTest, ScreenshotOfAMapWithItsMarkers)
{
    support.fillLibrary(300);
    NoStop progress;
    ASSERT_EQ(buildPresetMap(support, progress), MapBuildOutcome::Completed);
    onMessageThread([&] {
        toolbar->toggleWindow(support);
        CPresetBrowser& browser = toolbar->window()->browser();
        ASSERT_EQ(browser.map().markerCount(), 300u);
        ASSERT_TRUE(browser.map().background().isValid());
        browser.syncToPresetId(support.presets()[150].id);
        browser.zoomSlider().setValue(0.5, juce::sendNotificationSync); // the whole map in view
        browser.navigator().updateThumbnail();
        browser.navigator().updateVisibleArea();
        const juce::Image shot = browser.createComponentSnapshot(browser.getLocalBounds());
        const juce::File file = juce::File(MORVOX_BUILD_DIR).getChildFile("soundmap-window.png");
        file.deleteFile();
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(shot, out));
        // Markers stand out of the background: some pixels of the map area are marker outlines.
        int outline = 0;
        for (int y = 30; y < 542; ++y)
            for (int x = 0; x < 512; ++x)
                outline += shot.getPixelAt(x, y) == juce::Colour(0xff4c4c4c);
        EXPECT_GT(outline, 300);
    });
}

} // namespace
} // namespace morvox
