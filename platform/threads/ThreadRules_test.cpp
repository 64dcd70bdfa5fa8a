// The thread checks: the audio mark and its nesting, the message-thread test, and a breach
// reaching the installed handler.
#include <gtest/gtest.h>

#include "ThreadRules.h"

#include <string>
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

// A thread of ours is marked for its outermost scope, and a call into the host there is a breach;
// the host's threads, the audio one included, may call it.
TEST(ThreadRules, OnlyTheHostsThreadsMayCallIntoTheHost)
{
    CountingHandler handler;
    MORVOX_ASSERT_HOSTS_THREAD();
    {
        AudioScope audio;
        MORVOX_ASSERT_HOSTS_THREAD();
    }
    EXPECT_EQ(breaches, 0);
    std::thread([] {
        const OwnThreadScope worker;
        {
            const OwnThreadScope inner;
        }
        EXPECT_TRUE(onOwnThread());
        MORVOX_ASSERT_HOSTS_THREAD();
    }).join();
    EXPECT_EQ(breaches, 1);
    EXPECT_FALSE(onOwnThread());
}

// At the plug-ins' level a breach is written once per rule and the caller goes on; one seen on
// the audio thread waits there, unwritten, for a flush from another thread.
TEST(ThreadRules, TheLoggingLevelWritesTheFirstBreachOfEachRuleOnceAndOffTheAudioThread)
{
    setBreachLevel(BreachLevel::LogFirst);
    ::testing::internal::CaptureStderr();
    {
        AudioScope audio;
        MORVOX_ASSERT_NOT_AUDIO_THREAD();
        MORVOX_ASSERT_NOT_AUDIO_THREAD();
        flushBreachLog(); // still in the callback: nothing is written
    }
    const std::string inCallback = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    flushBreachLog();
    flushBreachLog();
    setMessageThreadTest(&never);
    MORVOX_ASSERT_MESSAGE_THREAD();
    MORVOX_ASSERT_MESSAGE_THREAD();
    setMessageThreadTest(nullptr);
    const std::string log = ::testing::internal::GetCapturedStderr();
    setBreachLevel(BreachLevel::Abort);
    EXPECT_EQ(inCallback, "");
    auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("[main thread] called on the audio thread"), 1u) << log;
    EXPECT_EQ(count("[message thread] called on another thread"), 1u) << log;
    EXPECT_EQ(count("ThreadRules_test.cpp:"), 2u) << log;
}

TEST(ThreadRulesDeathTest, TheDefaultLevelAborts)
{
    EXPECT_DEATH(
        {
            AudioScope audio;
            MORVOX_ASSERT_NOT_AUDIO_THREAD();
        },
        "thread rule broken: \\[main thread\\] called on the audio thread");
}
#endif

} // namespace
} // namespace morvox::threads
