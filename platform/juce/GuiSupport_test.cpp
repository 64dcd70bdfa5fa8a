/*
 * Drives GUI support through whole start and stop cycles from the test's thread, while JUCE's
 * message loop runs on another. Work meant for the loop is handed over as a timer, an asynchronous
 * call or a blocking function call, and its effect is then read back here. The tests balance each
 * effective start with a shutdown, since the state belongs to the process.
 */
#include "GuiSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace morvox {
namespace {

class CountingTimer final : public juce::Timer
{
public:
    void timerCallback() override
    {
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        // Raised after onMessageThread is stored, so a test that has seen the count may read that
        // flag.
        ++fired;
        stopTimer();
    }
    std::atomic<int> fired { 0 };
    std::atomic<bool> onMessageThread { false };
};

class TestLook final : public juce::LookAndFeel_V4
{
};

std::unique_ptr<juce::LookAndFeel> makeTestLook() { return std::make_unique<TestLook>(); }

bool waitFor(const std::function<bool()>& condition)
{
    // Gives up after 1000 sleeps of 5 ms, about five seconds.
    for (int i = 0; i < 1000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return condition();
}

TEST(GuiSupport, StartsAndStopsRepeatedlyWithoutDisplay)
{
    // The count runs for the whole process, so only the difference is compared.
    const int startsBefore = guiSupportStartCount();
    for (int round = 0; round < 3; ++round) {
        initialiseGuiSupport(makeTestLook);
        initialiseGuiSupport(); // already running: nothing more, the first look stays
        ASSERT_TRUE(isGuiSupportRunning());
        // The look is JUCE's default from the first window on.
        juce::MessageManager::getInstance()->callFunctionOnMessageThread(
            [](void*) -> void* {
                prepareDesktop();
                return nullptr;
            },
            nullptr);
        EXPECT_NE(dynamic_cast<TestLook*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
        shutdownGuiSupport();
        EXPECT_FALSE(isGuiSupportRunning());
        EXPECT_EQ(juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    }
    EXPECT_EQ(guiSupportStartCount(), startsBefore + 3);
    shutdownGuiSupport(); // not running: nothing
}

TEST(GuiSupport, RunsTimersOnItsOwnMessageThread)
{
    initialiseGuiSupport();
    {
        CountingTimer timer;
        timer.startTimer(10);
        EXPECT_TRUE(waitFor([&] { return timer.fired.load() > 0; }));
        EXPECT_TRUE(timer.onMessageThread.load());

        std::atomic<bool> called { false };
        juce::MessageManager::callAsync([&] { called = true; });
        EXPECT_TRUE(waitFor([&] { return called.load(); }));
        const juce::MessageManagerLock lock; // no callback runs while it is held
        // The count rises before the callback returns, so the wait above may end while it still
        // runs. The lock lets it finish before the timer is destroyed.
        timer.stopTimer();
    }
    shutdownGuiSupport();
}

} // namespace
} // namespace morvox
