#pragma once
// The millisecond clock of every timing in the toolkit and the editor (tooltips, lamps, springs,
// double clicks, rebuild and animation pauses). Monotonic, so that a change of the wall clock
// never runs a timing backwards; tests put a clock of their own in its place.
#include <cstdint>

namespace morvox {

class ToolkitClock
{
public:
    virtual ~ToolkitClock() = default;
    virtual int64_t nowMs() = 0;
};

// Milliseconds of the installed clock (the steady clock unless a test installed another).
// [message thread]
int64_t currentTimeMs();

// A clock a test moves by hand.
class ManualClock final : public ToolkitClock
{
public:
    explicit ManualClock(int64_t startMs = 1000) : now_(startMs) {}
    int64_t nowMs() override { return now_; }
    void advance(int64_t ms) { now_ += ms; }
    void set(int64_t ms) { now_ = ms; }

private:
    int64_t now_;
};

// Installs a clock for its lifetime; the previous one comes back afterwards.
class ScopedClock
{
public:
    explicit ScopedClock(ToolkitClock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    ToolkitClock* previous_;
};

} // namespace morvox
