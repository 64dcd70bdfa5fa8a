// The builder's progress window and the weights dialog, on a display.
#include "CMapLookAndFeel.h"
#include "FakeSoundMapSupport.h"
#include "GuiSupport.h"
#include "MapBuilderSettings.h"
#include "PresetMapBuilder.h"
#include "PresetMapData.h"
#include "TestDataFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace morvox {
namespace {

// Runs job on the message thread and returns only when it has finished:
// callFunctionOnMessageThread blocks its caller. That is why job can be handed over by address and
// why jobs may capture the test's locals by reference.
void onMessageThread(std::function<void()> job)
{
    juce::MessageManager::getInstance()->callFunctionOnMessageThread(
        [](void* arg) -> void* {
            (*static_cast<std::function<void()>*>(arg))();
            return nullptr;
        },
        &job);
}

// Polls every 2 ms on the calling thread, so a condition should read only what is safe to read
// there, such as an atomic. The last line asks once more, so a condition that turns true just as
// the time runs out still counts.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return condition();
}

class DisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initialiseGuiSupport(makeMapLookAndFeel);
        // As the map's window does before it builds.
        juce::MessageManager::getInstance()->callFunctionOnMessageThread(
            [](void*) -> void* {
                // Run through the message manager because the desktop belongs to the message
                // thread, while SetUp runs on the test's thread.
                prepareDesktop();
                return nullptr;
            },
            nullptr);
        // The weights are shared by the whole process, so values left by an earlier test would
        // otherwise carry over into this one.
        MapWeights::restoreDefaults();
    }
    void TearDown() override { shutdownGuiSupport(); }
};

class PresetMapBuilderWindow : public DisplayTest
{
protected:
    // Runs the builder as the map view does: runThread() on the message thread, in its modal loop.
    void runBuilder()
    {
        // Cleared before the call is posted: on a second run the value left by the first would end
        // the wait at once.
        done = false;
        // Posted, not run through onMessageThread(), because runThread() stays in its modal loop
        // until the rebuild ends. The test's thread is then free to give up after the time-out
        // instead of hanging with it.
        juce::MessageManager::callAsync([this] {
            result = builder->runThread(juce::Thread::Priority::normal);
            // Set after result, so a waiter that sees done also sees the answer of this run.
            done = true;
        });
        ASSERT_TRUE(waitFor([this] { return done.load(); }));
    }

    ScopedDataFolder folder;
    FakeSoundMapSupport support;
    std::unique_ptr<PresetMapBuilder> builder;
    std::atomic<bool> done { false };
    std::atomic<bool> result { false };
};

TEST_F(PresetMapBuilderWindow, CompletesOrIsCancelledFromTheWindow)
{
    support.fillLibrary(60);
    onMessageThread([&] { builder = std::make_unique<PresetMapBuilder>(support); });
    runBuilder();
    EXPECT_TRUE(result.load());
    EXPECT_EQ(builder->outcome(), MapBuildOutcome::Completed);
    PresetMapData map;
    EXPECT_EQ(map.load(support.getPresetCachePath(), *support.folderConfig()).records, 60);

    // The user presses Cancel while the presets are gathered.
    folder.put("save/presetCache.dat", "old cache");
    folder.put("save/mapBackground.png", "old picture");
    // The first run selected 60 presets, so the count of 70 falls on the tenth preset of the
    // second run, with 50 still to gather.
    support.onSelect = [&](int) {
        if (support.selections != 70)
            return;
        // This hook runs on the builder's worker, and the window may only be touched on the
        // message thread. Ending the window's modal state is what a button press does; the
        // builder's timer then notices it and asks the worker to stop.
        juce::MessageManager::callAsync([&] {
            if (auto* window = builder->getAlertWindow())
                window->exitModalState(1);
        });
        // Holds the worker inside this preset until the stop request has arrived. Without the wait
        // the remaining presets could be gathered before the message thread handles the cancel,
        // and the run would complete.
        waitFor([&] { return builder->threadShouldExit(); });
    };
    runBuilder();
    EXPECT_FALSE(result.load());
    EXPECT_EQ(builder->outcome(), MapBuildOutcome::Cancelled);
    EXPECT_EQ(support.lockCount(), 0);
    EXPECT_EQ(folder.get("save/presetCache.dat"), "old cache");
    EXPECT_EQ(folder.get("save/mapBackground.png"), "old picture");
    // Destroyed here, on the message thread: the fixture's members outlive TearDown(), so the
    // window would otherwise go after GUI support was shut down.
    onMessageThread([&] { builder.reset(); });
}

TEST_F(DisplayTest, WeightsDialogLayoutAndValues)
{
    onMessageThread([] {
        MapBuilderSettings settings;
        EXPECT_EQ(settings.getWidth(), 500);
        EXPECT_EQ(settings.getHeight(), 220);
        const char* labels[] = { "Instrument Weight:", "Attributes Weight:", "Parameters Weight:", "Matrix Weight:" };
        const char* names[] = { "slider inst", "slider attribs", "slider params", "slider matrix" };
        for (int i = 0; i < MapBuilderSettings::kRows; ++i) {
            EXPECT_EQ(settings.label(i).getText(), labels[i]);
            // Rows are 24 high and start at 8, so the fourth one begins at 8 + 24 * 3 = 80.
            EXPECT_EQ(settings.label(i).getBounds(), juce::Rectangle<int>(8, 8 + 24 * i, 150, 24));
            EXPECT_EQ(settings.slider(i).getName(), names[i]);
            EXPECT_EQ(settings.slider(i).getBounds(), juce::Rectangle<int>(184, 8 + 24 * i, 280, 24));
            EXPECT_EQ(settings.slider(i).getMinimum(), 0.0);
            EXPECT_EQ(settings.slider(i).getMaximum(), 10.0);
        }
        EXPECT_EQ(settings.okButton().getButtonText(), "OK");
        EXPECT_EQ(settings.okButton().getBounds(), juce::Rectangle<int>(209, 144, 150, 24));

        const MapWeightSet defaults = MapWeights::current();
        settings.setWeight("Inst", defaults.instrument);
        settings.setWeight("Att", defaults.attributes);
        settings.setWeight("Par", defaults.parameters);
        settings.setWeight("Matx", defaults.matrix);
        EXPECT_EQ(settings.getWeight("Inst"), 1.0f);
        EXPECT_EQ(settings.getWeight("Att"), 10.0f);
        EXPECT_EQ(settings.getWeight("Par"), 7.0f);
        EXPECT_EQ(settings.getWeight("Matx"), 2.0f);
        settings.setWeight("Par", 3.25f); // continuous
        EXPECT_EQ(settings.getWeight("Par"), 3.25f);
        // Above the slider's maximum of 10, so it is held to 10.
        settings.setWeight("Matx", 12.0f);
        EXPECT_EQ(settings.getWeight("Matx"), 10.0f);
        // A name that belongs to no slider is ignored when set and reads as 0.
        settings.setWeight("Other", 4.0f);
        EXPECT_EQ(settings.getWeight("Other"), 0.0f);

        const juce::Image picture = settings.createComponentSnapshot(settings.getLocalBounds());
        // Left of the labels, which start at x = 8, and below the OK button, which ends at y =
        // 168: only the dialog's own background shows here.
        EXPECT_EQ(picture.getPixelAt(2, 210), juce::Colour(0xff292b2a));
    });
}

TEST_F(DisplayTest, OkEndsTheDialogWith1234)
{
    std::atomic<int> code { 0 };
    std::unique_ptr<juce::DialogWindow> dialog;
    // A plain pointer, because setContentOwned() passes the component to the dialog, which deletes
    // it along with itself.
    MapBuilderSettings* settings = nullptr;
    onMessageThread([&] {
        dialog = std::make_unique<juce::DialogWindow>("Generation settings", juce::Colours::black, true, false);
        settings = new MapBuilderSettings();
        dialog->setContentOwned(settings, true);
        dialog->enterModalState(false, juce::ModalCallbackFunction::create([&](int result) { code = result; }));
        // triggerClick() is asynchronous: the click is handled after this job has returned, so the
        // result is awaited outside it.
        settings->okButton().triggerClick();
    });
    EXPECT_TRUE(waitFor([&] { return code.load() != 0; }));
    EXPECT_EQ(code.load(), MapBuilderSettings::kOkResult);
    onMessageThread([&] { dialog.reset(); });
}

} // namespace
} // namespace morvox
