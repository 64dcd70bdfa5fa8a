// The browser: history, snapshots, zoom, views, tools, and following the plug-in.
#include "MapTestSupport.h"
#include "PresetBrowser.h"

#include <memory>

namespace morvox {
namespace {

// Gives each test a browser over a four-preset map. The browser is created, used and destroyed on
// the message thread, so test bodies wrap their work in onMessageThread.
class Browser : public MapViewTest
{
protected:
    void SetUp() override
    {
        // Types are 1, 2, 3 and 2. A at (100, 100) and D at (900, 900) are the pair whose distance
        // the tools test checks.
        writeMap({ mapRecord(1001001, 1, 100.0f, 100.0f, "A"), mapRecord(1001002, 2, 600.0f, 100.0f, "B"),
                   mapRecord(1001003, 3, 100.0f, 700.0f, "C"), mapRecord(1001004, 2, 900.0f, 900.0f, "D") });
        onMessageThread([&] { browser = std::make_unique<CPresetBrowser>(support); });
        deliverQueuedMessages(); // the zoom slider's first value
    }
    void TearDown() override
    {
        // Destroyed here and not by the fixture's destructor, so that the components go on the
        // message thread.
        onMessageThread([&] { browser.reset(); });
    }
    // Points into the browser's own map data, so the result can be compared by address with its
    // current preset and snapshots.
    const PresetMapRecord* record(int i) { return &browser->map().data()[std::size_t(i)]; }
    // Returns "-" for null, so a missing current preset shows up as a readable mismatch instead of
    // a crash.
    std::string name(const PresetMapRecord* r) { return r ? r->name : "-"; }

    std::unique_ptr<CPresetBrowser> browser;
};

TEST_F(Browser, LayoutAndFirstState)
{
    onMessageThread([&] {
        EXPECT_EQ(browser->getBounds(), juce::Rectangle<int>(0, 0, 641, 542));
        EXPECT_EQ(browser->bar().getBounds(), juce::Rectangle<int>(0, 0, 640, 30));
        EXPECT_EQ(browser->viewport().getBounds(), juce::Rectangle<int>(0, 30, 512, 512));
        EXPECT_EQ(browser->navigator().getBounds(), juce::Rectangle<int>(512, 30, 128, 128));
        EXPECT_EQ(browser->zoomSlider().getBounds(), juce::Rectangle<int>(512, 158, 128, 24));
        // The last button sits at 512 + 3 * 32 = 608.
        EXPECT_EQ(browser->zoomButton(3).getBounds(), juce::Rectangle<int>(608, 182, 34, 23));
        EXPECT_EQ(browser->typeFilter().getBounds(), juce::Rectangle<int>(512, 205, 128, 336));
        EXPECT_TRUE(browser->viewport().isVisible());
        EXPECT_FALSE(browser->list().isVisible());
        EXPECT_FALSE(browser->morpher().isVisible());
        EXPECT_EQ(browser->zoomSlider().getValue(), 1.0);
        EXPECT_EQ(browser->zoomSlider().getTextFromValue(1.0), "1.00");
        EXPECT_EQ(browser->zoomSlider().getTooltip(), "Map Zoom Factor");
        // The list has its rows from the start, even though it is still hidden.
        EXPECT_EQ(browser->list().getNumRows(), 4);
        EXPECT_FALSE(browser->bar().button("<")->isEnabled());
        EXPECT_FALSE(browser->bar().button(">")->isEnabled());
    });
}

TEST_F(Browser, HistoryScenario)
{
    onMessageThread([&] {
        // Leaves A and B in the back list with C current.
        for (int i : { 0, 1, 2 })
            browser->selectPreset(record(i));
        EXPECT_EQ(support.selections, 3);
        EXPECT_EQ(support.currentPresetId(), 1001003);
        browser->actionListenerCallback("<");
        EXPECT_EQ(name(browser->current()), "B");
        EXPECT_TRUE(browser->bar().button(">")->isEnabled());
        // The second step back empties the back list; C and then B now wait in the forward list.
        browser->actionListenerCallback("<");
        EXPECT_EQ(name(browser->current()), "A");
        EXPECT_FALSE(browser->bar().button("<")->isEnabled());
        browser->actionListenerCallback("<"); // empty: nothing
        EXPECT_EQ(name(browser->current()), "A");
        // B was pushed last, so it comes back first. A returns to the back list and C stays ahead.
        browser->actionListenerCallback(">");
        EXPECT_EQ(name(browser->current()), "B");
        EXPECT_EQ(support.currentPresetId(), 1001002);
        // A new choice while C is still ahead drops the forward list. B joins A in the back list,
        // which gives the two entries checked below.
        browser->selectPreset(record(3));
        EXPECT_TRUE(browser->forwardHistory().empty());
        EXPECT_FALSE(browser->bar().button(">")->isEnabled());
        EXPECT_EQ(browser->backHistory().size(), 2u);
        browser->selectPreset(record(3)); // the current one again: nothing
        EXPECT_EQ(browser->backHistory().size(), 2u);

        // Every part shows the current preset.
        EXPECT_EQ(browser->bar().nameField().getText(), "D");
        EXPECT_TRUE(browser->map().marker(3).getToggleState());
        EXPECT_FALSE(browser->map().marker(1).getToggleState());
        EXPECT_TRUE(browser->navigator().marker().isVisible());
        // Seven preset changes have gone through by now: four selections, two steps back and one
        // forward. The check asks for a lower bound, not the exact number.
        EXPECT_GE(support.editorRefreshes, 6);
    });
}

TEST_F(Browser, FollowsThePluginWithoutLoadingAgain)
{
    onMessageThread([&] {
        // Starts with no current preset, so this change adds nothing to the back list.
        browser->syncToPresetId(1001003);
        EXPECT_EQ(name(browser->current()), "C");
        EXPECT_EQ(support.selections, 0);
        browser->syncToPresetId(777); // not on the map
        EXPECT_EQ(name(browser->current()), "C");
        browser->syncToPresetId(1001001);
        // The one entry is C. The unknown id before it added none.
        EXPECT_EQ(browser->backHistory().size(), 1u);
        EXPECT_EQ(support.selections, 0);
        // A filtered-out current preset is still shown on the map.
        browser->typeFilter().buttonClicked(&browser->typeFilter().unselectAllButton());
        // Calling the listener by hand applies the new mask inside this block, without waiting for
        // a queued change message.
        browser->changeListenerCallback(&browser->typeFilter());
        EXPECT_EQ(browser->list().getNumRows(), 0);
        EXPECT_FALSE(browser->map().marker(1).isVisible());
        browser->syncToPresetId(1001002);
        // B has a type the filter excludes, yet its marker has to appear once it is current.
        EXPECT_TRUE(browser->map().marker(1).isVisible());
    });
}

TEST_F(Browser, SnapshotsStoreRecallAndTheMorphView)
{
    onMessageThread([&] {
        // The empty slot turns the recall into a store, which then finds no current preset to
        // keep.
        browser->actionListenerCallback("FN"); // no current preset: nothing
        EXPECT_EQ(browser->filledSnapshots(), 0);
        browser->actionListenerCallback("SMo");
        ASSERT_EQ(dialogs.requests.size(), 1u);
        EXPECT_EQ(dialogs.requests[0].title, "Not Enough Snapshots");
        EXPECT_EQ(dialogs.requests[0].detail,
                  "You have to take at least two snapshots before entering the morphing view");
        EXPECT_FALSE(browser->morpher().isVisible());

        browser->selectPreset(record(0));
        browser->actionListenerCallback("FN"); // empty slot: stores
        // Address equality shows that the slot refers to the map's own record.
        EXPECT_EQ(browser->snapshots()[0], record(0));
        EXPECT_TRUE(browser->bar().button("FN", true)->isVisible());
        EXPECT_EQ(browser->morpher().records[0], record(0));
        // The one load is the selection of A; storing a snapshot asks for none.
        EXPECT_EQ(support.selections, 1);

        browser->selectPreset(record(1));
        browser->actionListenerCallback("fs"); // store into S
        // "fs" is the third action in the table, hence slot 2; slot 1 stays empty.
        EXPECT_EQ(browser->snapshots()[2], record(1));
        EXPECT_EQ(browser->morpher().label(2).getText(), "B");
        const std::size_t history = browser->backHistory().size();
        browser->actionListenerCallback("FN"); // filled: loads it, history untouched
        EXPECT_EQ(name(browser->current()), "A");
        // Loads so far are A, B and A again through the recall.
        EXPECT_EQ(support.selections, 3);
        EXPECT_EQ(browser->backHistory().size(), history);

        browser->actionListenerCallback("SL");
        EXPECT_TRUE(browser->list().isVisible());
        EXPECT_FALSE(browser->viewport().isVisible());
        // Slots 0 and 2 are filled, which meets the minimum of two, so the view opens this time.
        browser->actionListenerCallback("SMo");
        EXPECT_TRUE(browser->morpher().isVisible());
        EXPECT_FALSE(browser->list().isVisible());
        browser->actionListenerCallback("SM");
        EXPECT_TRUE(browser->viewport().isVisible());
        EXPECT_FALSE(browser->morpher().isVisible());
    });
}

TEST_F(Browser, ZoomSteps)
{
    struct Step
    {
        const char* action;
        double value;
    };
    // Covers the lower limit as well: "ZO" at 0.5 asks for -0.5 and stays at 0.5. Each step starts
    // from the value the previous one left.
    const Step steps[] = { { "ZI", 2.0 }, { "ZI", 3.0 }, { "ZO", 2.0 }, { "ZF", 0.5 }, { "ZO", 0.5 }, { "ZA", 1.0 } };
    for (const Step& step : steps) {
        onMessageThread([&] { browser->actionListenerCallback(step.action); });
        // The slider notifies through the message queue, so the map's zoom matches only after
        // delivery.
        deliverQueuedMessages();
        onMessageThread([&] {
            EXPECT_EQ(browser->zoomSlider().getValue(), step.value) << step.action;
            EXPECT_FLOAT_EQ(browser->map().zoom(), float(step.value)) << step.action;
        });
    }
    // Sets an uneven start without informing the map. The step then asks for 5.5 and has to stop
    // at the upper limit of 5.0.
    onMessageThread([&] { browser->zoomSlider().setValue(4.5, juce::dontSendNotification); });
    onMessageThread([&] { browser->actionListenerCallback("ZI"); });
    deliverQueuedMessages();
    onMessageThread([&] { EXPECT_EQ(browser->zoomSlider().getValue(), 5.0); });
}

TEST_F(Browser, ZoomKeepsTheViewCentre)
{
    onMessageThread([&] {
        auto& viewport = browser->viewport();
        auto& slider = browser->zoomSlider();
        // Synchronous notification makes the map resize and scroll before the next line runs.
        slider.setValue(2.0, juce::sendNotificationSync);
        const juce::Rectangle<int> view = viewport.getViewArea();
        viewport.setViewPosition(700, 300);
        // At zoom 2 the map's side is 2048, so this is the centre as a fraction of the map.
        const juce::Point<double> centre((700 + view.getWidth() * 0.5) / 2048.0, (300 + view.getHeight() * 0.5) / 2048.0);
        slider.setValue(4.0, juce::sendNotificationSync);
        EXPECT_EQ(browser->map().getWidth(), 4096);
        const juce::Point<int> at = viewport.getViewPosition();
        // Repeats the integer halving and truncation of the browser's own calculation, so the
        // results match exactly. For a view 512 high, y goes from 300 to 1112 - 256 = 856.
        EXPECT_EQ(at.x, int(4096 * centre.x - view.getWidth() / 2));
        EXPECT_EQ(at.y, int(4096 * centre.y - view.getHeight() / 2));
        // Near the far edge the view stops at the map's edge.
        viewport.setViewPosition(4096, 4096);
        slider.setValue(5.0, juce::sendNotificationSync);
        // At zoom 5 the side is 5120, so a 512 view can start no further than 4608.
        EXPECT_LE(viewport.getViewPosition().x, 5120 - 512);
        slider.setValue(0.5, juce::sendNotificationSync);
        // At zoom 0.5 the side is 512, the same as the viewport, which leaves no room to scroll.
        EXPECT_EQ(viewport.getViewPosition(), juce::Point<int>(0, 0));
        // The thumbnail keeps showing the whole map.
        browser->navigator().updateThumbnail();
        EXPECT_EQ(browser->navigator().thumbnail().getWidth(), 128);
    });
}

TEST_F(Browser, ToolsMenu)
{
    onMessageThread([&] {
        // Zero stands for a menu closed without a choice; the menu is still recorded, so its
        // entries can be checked.
        services.menuAnswers = { 0 };
        browser->actionListenerCallback("T");
        ASSERT_EQ(services.menus.size(), 1u);
        EXPECT_EQ(services.menus[0].joinIntoString("|"),
                  "Compare presets|Build preset data for MDS|Insert coordinates and save|Build background image|MDS|"
                  "Show infos");

        services.menuAnswers = { 1 };
        // No snapshot exists yet, so the compare tool shows the refusal with its own ending.
        browser->actionListenerCallback("T");
        EXPECT_EQ(dialogs.requests.back().detail, "You have to take at least two snapshots before comparing presets");
        browser->selectPreset(record(0));
        browser->actionListenerCallback("fn");
        browser->selectPreset(record(3));
        browser->actionListenerCallback("fs");
        services.menuAnswers = { 1 };
        browser->actionListenerCallback("T");
        // The distance is that from A to D: 800 in both directions, and the root of 2 * 800 * 800
        // is 1131.37.
        EXPECT_EQ(services.clipboard, "\n\n\nCouple, Dist. carte\nNorth-South, 1131.37\n");

        // The background tool draws the picture of the cache.
        EXPECT_FALSE(juce::File(juce::String(support.getMapBackgroundPath(true))).existsAsFile());
        services.menuAnswers = { 4 };
        browser->actionListenerCallback("T");
        EXPECT_TRUE(juce::File(juce::String(support.getMapBackgroundPath(true))).existsAsFile());

        // The placement tool: nothing unless the weights are confirmed; then a new cache, and
        // the browser asks to be closed.
        services.menuAnswers = { 5 };
        browser->actionListenerCallback("T");
        // The weights dialog was not confirmed, so the tool returned before placing anything or
        // closing the window.
        EXPECT_EQ(support.mapWindowCloses, 0);
        services.menuAnswers = { 5 };
        services.weightsAnswer = true;
        browser->actionListenerCallback("T");
        EXPECT_EQ(support.mapWindowCloses, 1);
        EXPECT_EQ(MapWeights::get("Par"), 4.0f);
        // The weights are shared beyond this browser, so the confirmed change must be undone or it
        // would carry over into later tests.
        MapWeights::restoreDefaults();
        PresetMapData placed;
        // Reading the file back through a fresh object proves that the four records were saved,
        // not just held in memory.
        EXPECT_EQ(placed.load(support.getPresetCachePath(), *support.folderConfig()).records, 4);
        EXPECT_EQ(support.lockCount(), 0);
    });
}

TEST_F(Browser, NewCurrentPresetClearsTheMorphArrow)
{
    onMessageThread([&] {
        auto& map = browser->map();
        ASSERT_TRUE(map.pickAndMorph({ 400.0f, 120.0f }));
        map.endMorphNow();
        // The arrow outlasts the morph itself, so the check after the selection shows that
        // changing the preset is what removes it.
        EXPECT_TRUE(map.isOverlayShown());
        browser->selectPreset(record(2));
        EXPECT_FALSE(map.isOverlayShown());
        // The browser just passes the request to the support object, which counts it here.
        browser->closeBrowser();
        EXPECT_EQ(support.mapWindowCloses, 1);
    });
}

} // namespace
} // namespace morvox
