// The thread checks: the audio mark and its nesting, the message-thread test, and a breach
// reaching the installed handler.
#include <gtest/gtest.h>

#include "ThreadRules.h"

#include <thread>

namespace morvox::threads {
namespace {

int breaches = 0;
void countBreach(const char*, const char*, int) { ++breaches; }

struct CountingHandler {
    CountingHandler() : previous(setBreachHandler(&countBreach)) { breaches = 0; }
    ~CountingHandler() { setBreachHandler(previous); }
    BreachHandler previous;
};

TEST(ThreadRules, TheAudioMarkLastsForItsOutermostScopeOnItsOwnThread)
{
    EXPECT_FALSE(onAudioThread());
    {
        AudioScope process;
        {
            AudioScope events; // processEvents inside a host's process call
            EXPECT_TRUE(onAudioThread());
        }
        EXPECT_TRUE(onAudioThread());
        bool elsewhere = true;
        std::thread([&] { elsewhere = onAudioThread(); }).join();
        EXPECT_FALSE(elsewhere);
    }
    EXPECT_FALSE(onAudioThread());
}

bool never() { return false; }

TEST(ThreadRules, TheMessageThreadIsWhatTheLoopSaysAndAnyThreadWithoutOne)
{
    EXPECT_TRUE(onMessageThread());
    setMessageThreadTest(&never);
    EXPECT_FALSE(onMessageThread());
    setMessageThreadTest(nullptr);
    EXPECT_TRUE(onMessageThread());
}

#if MORVOX_THREAD_CHECKS
TEST(ThreadRules, ABreachReachesTheHandler)
{
    CountingHandler handler;
    MORVOX_ASSERT_NOT_AUDIO_THREAD();
    MORVOX_ASSERT_MESSAGE_THREAD();
    EXPECT_EQ(breaches, 0);
    {
        AudioScope audio;
        MORVOX_ASSERT_NOT_AUDIO_THREAD();
    }
    setMessageThreadTest(&never);
    MORVOX_ASSERT_MESSAGE_THREAD();
    setMessageThreadTest(nullptr);
    EXPECT_EQ(breaches, 2);
}
#endif

} // namespace
} // namespace morvox::threads
