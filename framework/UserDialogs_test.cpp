#include "UserDialogs.h"

#include "GuiSupport.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <string>
#include <vector>

namespace morvox {
namespace {

// Boxes as the dialog layer sees them: each runs a nested loop of this thread's messages until it
// is answered or ended; what happens is written down in order.
class ModalBoxes : public ::testing::Test
{
protected:
    // A box whose loop delivers messages until it is ended; whileOpen runs inside the loop.
    void box(const std::string& name, const std::function<void()>& whileOpen = {})
    {
        if (!ModalBoxScope::mayShow()) {
            events.push_back(name + " refused");
            return;
        }
        ModalBoxScope scope;
        bool ended = false;
        scope.setEnd([&ended] { ended = true; });
        if (whileOpen)
            juce::MessageManager::callAsync(whileOpen);
        for (int i = 0; i < 400 && !ended && !answered; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        events.push_back(name + (ended ? " ended" : answered ? " answered" : " still open"));
    }

    void deliverMessages()
    {
        for (int i = 0; i < 10; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    }

    juce::ScopedJuceInitialiser_GUI juce_;
    std::vector<std::string> events;
    bool answered = false; // the user answered the box open now
};

TEST_F(ModalBoxes, AWindowClosedInsideNestedBoxesGoesOnceTheyEndedAndTheirOpenersFinished)
{
    box("outer", [&] {
        box("inner", [&] {
            // The host's close, delivered inside the innermost loop.
            afterOpenBoxes([&] { events.push_back("window gone"); });
            events.push_back("close returned");
        });
        // The opener of the inner box goes on, and asks for another box: it is refused.
        box("late");
        events.push_back("outer's opener finished");
    });
    events.push_back("outer's opener finished too");
    EXPECT_EQ(openBoxCount(), 0);
    deliverMessages();
    EXPECT_EQ(events, (std::vector<std::string>{"close returned", "inner ended", "late refused",
                                                "outer's opener finished", "outer ended",
                                                "outer's opener finished too", "window gone"}));
    // Once the window is gone, boxes show again.
    EXPECT_TRUE(ModalBoxScope::mayShow());
}

TEST_F(ModalBoxes, WithNoBoxOpenTheWindowGoesAtOnceAndAWindowThatWaitsLeavesTheBoxesOpen)
{
    afterOpenBoxes([&] { events.push_back("gone at once"); });
    EXPECT_EQ(events, std::vector<std::string>{"gone at once"});
    events.clear();

    box("question", [&] {
        afterOpenBoxes([&] { events.push_back("hidden window gone"); }, false);
        events.push_back("still asking");
        EXPECT_TRUE(ModalBoxScope::mayShow());
        juce::MessageManager::callAsync([&] { answered = true; });
    });
    EXPECT_EQ(events, (std::vector<std::string>{"still asking", "question answered"}));
    deliverMessages();
    EXPECT_EQ(events.back(), "hidden window gone");
}

// Boxes of two windows, one opened inside the other's loop (as a host's call delivered there
// opens it): a window's close ends its own boxes and those inside them, never those around them.
TEST_F(ModalBoxes, AClosingWindowEndsItsOwnBoxesAndThoseInsideThemOnly)
{
    const int first = 1, second = 2;
    auto boxOf = [&](const int& owner, const std::string& name, const std::function<void()>& whileOpen) {
        const BoxOwnerScope scope(&owner);
        box(name, whileOpen);
    };
    // The second window closes: its box ends, the first window's stays open until answered.
    boxOf(first, "first's", [&] {
        boxOf(second, "second's", [&] {
            afterOpenBoxes(
                [&] {
                    events.push_back("second gone");
                    // Code inside the first window's loop may ask for boxes again.
                    juce::MessageManager::callAsync([&] {
                        events.push_back(ModalBoxScope::mayShow() ? "boxes show" : "boxes refused");
                        answered = true;
                    });
                },
                true, &second);
        });
    });
    deliverMessages();
    EXPECT_EQ(events, (std::vector<std::string>{"second's ended", "second gone", "boxes show", "first's answered"}));
    events.clear();
    answered = false;

    // The first window closes: its box ends, and the second's inside it too; a window without a
    // box of its own goes at once.
    boxOf(first, "first's", [&] {
        boxOf(second, "second's", [&] {
            afterOpenBoxes([&] { events.push_back("third gone at once"); }, true, &events);
            afterOpenBoxes([&] { events.push_back("first gone"); }, true, &first);
        });
    });
    deliverMessages();
    EXPECT_EQ(events, (std::vector<std::string>{"third gone at once", "second's ended", "first's ended", "first gone"}));
    EXPECT_EQ(openBoxCount(), 0);
}

} // namespace
} // namespace morvox
