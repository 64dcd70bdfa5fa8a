#pragma once
// Every engine allocation goes through here, so that a test can make the n-th one fail and
// check that initialisation frees everything and reports 1.
#include <cstddef>
#include <memory>

namespace morvox {

// Zeroed storage for count values of T; null when memory ran out (or a test made it fail).
void* engineAllocBytes(std::size_t bytes) noexcept;
void engineFree(void* p) noexcept;

template <class T>
T* engineAlloc(std::size_t count) noexcept
{
    return static_cast<T*>(engineAllocBytes(count * sizeof(T)));
}

template <class T>
void engineRelease(T*& p) noexcept
{
    engineFree(p);
    p = nullptr;
}

// Engine storage that frees itself: a buffer of T allocated through engineAlloc, so that the
// allocation-failure hook reaches it too, and released through engineFree.
struct EngineDeleter {
    void operator()(void* p) const noexcept { engineFree(p); }
};
template <class T>
using EngineBuffer = std::unique_ptr<T[], EngineDeleter>;

// Zeroed storage for count values of T; empty when memory ran out.
template <class T>
EngineBuffer<T> makeEngineBuffer(std::size_t count) noexcept
{
    return EngineBuffer<T>(engineAlloc<T>(count));
}

namespace testing_hooks {
// The n-th allocation from now on (1-based) and every later one fail; 0 turns failing off.
void failAllocationAt(long n) noexcept;
// Allocations made since the counter was last reset.
long allocationCount() noexcept;
void resetAllocationCount() noexcept;
} // namespace testing_hooks

} // namespace morvox
