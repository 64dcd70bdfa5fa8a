#include "ThreadRules.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace morvox::threads {
namespace {

thread_local bool insideAudio = false;
std::atomic<MessageThreadTest> messageThreadTest{nullptr};

void printAndAbort(const char* rule, const char* file, int line)
{
    std::fprintf(stderr, "thread rule broken: %s (%s:%d)\n", rule, file, line);
    std::abort();
}

std::atomic<BreachHandler> breachHandler{&printAndAbort};

} // namespace

// Nested scopes (processEvents inside a host's process call) leave the mark to the outermost.
AudioScope::AudioScope() noexcept : outer_(!insideAudio) { insideAudio = true; }

AudioScope::~AudioScope()
{
    if (outer_)
        insideAudio = false;
}

bool onAudioThread() noexcept { return insideAudio; }

void setMessageThreadTest(MessageThreadTest test) noexcept { messageThreadTest.store(test, std::memory_order_release); }

bool onMessageThread() noexcept
{
    const MessageThreadTest test = messageThreadTest.load(std::memory_order_acquire);
    return test == nullptr || test();
}

BreachHandler setBreachHandler(BreachHandler handler) noexcept
{
    return breachHandler.exchange(handler ? handler : &printAndAbort, std::memory_order_acq_rel);
}

void reportBreach(const char* rule, const char* file, int line)
{
    breachHandler.load(std::memory_order_acquire)(rule, file, line);
}

} // namespace morvox::threads
