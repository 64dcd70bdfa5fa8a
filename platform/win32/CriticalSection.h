#pragma once
// Re-entrant process-wide locks and the millisecond sleep, as the Windows build has them.
#include <chrono>
#include <mutex>
#include <thread>

namespace morvox {

// A critical section: the owning thread may enter it again; the audio side only try_lock()s.
using CriticalSection = std::recursive_mutex;

inline void sleepMilliseconds(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace morvox
