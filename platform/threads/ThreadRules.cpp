/*
 * Keeps per-thread marks for audio callbacks and for the program's own threads, and passes rule
 * breaches to a replaceable handler. The default handler either aborts or records the breach in a
 * fixed table, which flushBreachLog prints outside audio scopes. Slots are claimed without locks
 * and never freed, so a rule is logged at most once per process.
 */
#include "ThreadRules.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace morvox::threads {
namespace {

thread_local bool insideAudio = false;
thread_local bool ownThread = false;
std::atomic<MessageThreadTest> messageThreadTest{nullptr};
std::atomic<BreachLevel> level{BreachLevel::Abort};

// The first breach of each rule, kept until written. A slot is claimed once, by its rule's
// pointer; the rules are the check macros' literals, a handful in all.
struct Recorded {
    std::atomic<const char*> rule{nullptr};
    std::atomic<const char*> file{nullptr};
    std::atomic<int> line{0};
    std::atomic<int> state{0}; // 0 being filled, 1 recorded, 2 written
};
std::array<Recorded, 16> recorded;

void record(const char* rule, const char* file, int line)
{
    // Every caller scans from the front, so two threads reporting one rule contend for the same
    // slot. With all 16 taken, a further rule is dropped.
    for (Recorded& r : recorded) {
        const char* expected = nullptr;
        if (r.rule.compare_exchange_strong(expected, rule, std::memory_order_acq_rel)) {
            r.file.store(file, std::memory_order_relaxed);
            r.line.store(line, std::memory_order_relaxed);
            // Stored last, with release: a flush that acquires state 1 also sees the file and
            // line.
            r.state.store(1, std::memory_order_release);
            return;
        }
        // The failed exchange left the slot's rule in expected. The text is compared too, because
        // equal literals may have different addresses.
        if (expected == rule || std::strcmp(expected, rule) == 0)
            return; // this rule's first breach is recorded already
    }
}

void defaultHandler(const char* rule, const char* file, int line)
{
    if (level.load(std::memory_order_acquire) == BreachLevel::Abort) {
        std::fprintf(stderr, "thread rule broken: %s (%s:%d)\n", rule, file, line);
        std::abort();
    }
    record(rule, file, line);
    flushBreachLog();
}

std::atomic<BreachHandler> breachHandler{&defaultHandler};

} // namespace

// Nested scopes (processEvents inside a host's process call) leave the mark to the outermost.
AudioScope::AudioScope() noexcept : outer_(!insideAudio) { insideAudio = true; }

AudioScope::~AudioScope()
{
    // An inner scope found the mark set, so its outer_ is false and the mark survives it.
    if (outer_)
        insideAudio = false;
}

bool onAudioThread() noexcept { return insideAudio; }

OwnThreadScope::OwnThreadScope() noexcept : outer_(!ownThread) { ownThread = true; }

OwnThreadScope::~OwnThreadScope()
{
    if (outer_)
        ownThread = false;
}

bool onOwnThread() noexcept { return ownThread; }

void setMessageThreadTest(MessageThreadTest test) noexcept { messageThreadTest.store(test, std::memory_order_release); }

bool onMessageThread() noexcept
{
    // Loaded once, so the pointer tested for null is the one called.
    const MessageThreadTest test = messageThreadTest.load(std::memory_order_acquire);
    return test == nullptr || test();
}

BreachHandler setBreachHandler(BreachHandler handler) noexcept
{
    // Null becomes the default handler, so reportBreach can call without a check.
    return breachHandler.exchange(handler ? handler : &defaultHandler, std::memory_order_acq_rel);
}

void reportBreach(const char* rule, const char* file, int line)
{
    breachHandler.load(std::memory_order_acquire)(rule, file, line);
}

void setBreachLevel(BreachLevel l) noexcept { level.store(l, std::memory_order_release); }

BreachLevel breachLevel() noexcept { return level.load(std::memory_order_acquire); }

void flushBreachLog() noexcept
{
    if (insideAudio)
        return;
    for (Recorded& r : recorded) {
        int expected = 1;
        // Only the thread that moves 1 to 2 prints; a slot still at 0 waits for a later flush.
        if (r.state.compare_exchange_strong(expected, 2, std::memory_order_acq_rel))
            std::fprintf(stderr, "Morvox: thread rule broken, going on: %s (%s:%d)\n",
                         r.rule.load(std::memory_order_relaxed), r.file.load(std::memory_order_relaxed),
                         r.line.load(std::memory_order_relaxed));
    }
}

} // namespace morvox::threads
