/*
 * Holds one process-wide pointer to the clock behind currentTimeMs(), at first a steady one. A
 * ScopedClock swaps in another and later restores the one it found, so nested scopes must end in
 * reverse order.
 */
#include "Clock.h"

#include <atomic>
#include <chrono>

namespace morvox {

namespace {

class SteadyClock final : public ToolkitClock
{
public:
    int64_t nowMs() override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};

SteadyClock steadyClock;
std::atomic<ToolkitClock*> installed{&steadyClock};

} // namespace

int64_t currentTimeMs() { return installed.load(std::memory_order_acquire)->nowMs(); }

ScopedClock::ScopedClock(ToolkitClock& clock) : previous_(installed.exchange(&clock, std::memory_order_acq_rel)) {}

ScopedClock::~ScopedClock() { installed.store(previous_, std::memory_order_release); }

} // namespace morvox
