/*
 * Hands out zeroed calloc storage behind a process-wide request counter, which can make requests
 * fail from a chosen one on.
 */
#include "EngineAlloc.h"

#include <atomic>
#include <cstdlib>

namespace morvox {
namespace {
std::atomic<long> gAllocations{0};
std::atomic<long> gFailAt{0};
} // namespace

void* engineAllocBytes(std::size_t bytes) noexcept
{
    const long n = gAllocations.fetch_add(1, std::memory_order_relaxed) + 1;
    const long failAt = gFailAt.load(std::memory_order_relaxed);
    if (failAt > 0 && n >= failAt)
        return nullptr;
    // calloc may return null for zero bytes, which would look like exhausted memory.
    return std::calloc(bytes == 0 ? 1 : bytes, 1);
}

void engineFree(void* p) noexcept { std::free(p); }

namespace testing_hooks {
void failAllocationAt(long n) noexcept
{
    gAllocations.store(0, std::memory_order_relaxed);
    gFailAt.store(n, std::memory_order_relaxed);
}
long allocationCount() noexcept { return gAllocations.load(std::memory_order_relaxed); }
// Leaves gFailAt as it is, so an armed failure is counted afresh from here.
void resetAllocationCount() noexcept { gAllocations.store(0, std::memory_order_relaxed); }
} // namespace testing_hooks

} // namespace morvox
