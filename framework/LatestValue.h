#pragma once
// One value handed from a writer to a reader, the newest one winning, without either side ever
// waiting for the other or allocating: three slots, of which the writer owns one, the reader one,
// and the third waits between them. Writers take turns by a lock of their own (or are one thread),
// and so do readers.
#include <array>
#include <atomic>

namespace morvox {

template <class T>
class LatestValue {
public:
    // Writer: fill the slot, then publish it. An older value the reader has not taken is dropped.
    T& slot() { return slots_[static_cast<std::size_t>(back_)]; }
    void publish() { back_ = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel) & kIndex; }

    // Reader: the value published since the last take, or null.
    const T* take()
    {
        if ((middle_.load(std::memory_order_acquire) & kFresh) == 0)
            return nullptr;
        front_ = middle_.exchange(front_, std::memory_order_acq_rel) & kIndex;
        return &slots_[static_cast<std::size_t>(front_)];
    }

private:
    static constexpr int kIndex = 3;
    static constexpr int kFresh = 4;

    std::array<T, 3> slots_{};
    std::atomic<int> middle_{1};
    int back_ = 0;  // the writer's
    int front_ = 2; // the reader's
};

} // namespace morvox
