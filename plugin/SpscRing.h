#pragma once
// A bounded single-producer, single-consumer ring with its storage allocated once. The producer
// and the consumer each touch only their own index, so neither ever waits for the other.
#include <atomic>
#include <cstddef>
#include <memory>
#include <new>

namespace morvox {

template <class T>
class SpscRing {
public:
    explicit SpscRing(size_t capacity) : size_(capacity + 1), slots_(new T[capacity + 1]) {}

    // Producer side. False when the ring is full.
    bool push(const T& item)
    {
        if (!stage(item))
            return false;
        publish();
        return true;
    }

    // Producer side: adds an item that the consumer sees only at the next publish, so that a
    // group of items reaches it at once. False when the ring is full.
    bool stage(const T& item)
    {
        const size_t w = staged_;
        const size_t next = w + 1 == size_ ? 0 : w + 1;
        if (next == read_.load(std::memory_order_acquire))
            return false;
        slots_[w] = item;
        staged_ = next;
        return true;
    }
    void publish() { write_.store(staged_, std::memory_order_release); }

    // Consumer side. False when the ring is empty.
    bool pop(T& item)
    {
        const size_t r = read_.load(std::memory_order_relaxed);
        if (r == write_.load(std::memory_order_acquire))
            return false;
        item = slots_[r];
        read_.store(r + 1 == size_ ? 0 : r + 1, std::memory_order_release);
        return true;
    }

    // Consumer side: the oldest item, left in place until popFront; null when the ring is empty.
    const T* front() const
    {
        const size_t r = read_.load(std::memory_order_relaxed);
        if (r == write_.load(std::memory_order_acquire))
            return nullptr;
        return &slots_[r];
    }
    void popFront()
    {
        const size_t r = read_.load(std::memory_order_relaxed);
        read_.store(r + 1 == size_ ? 0 : r + 1, std::memory_order_release);
    }

    // Producer side: how many pushes would succeed now (at least; the consumer may free more).
    size_t freeSlots() const
    {
        const size_t w = staged_;
        const size_t r = read_.load(std::memory_order_acquire);
        return size_ - 1 - (w >= r ? w - r : w + size_ - r);
    }

    bool empty() const { return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire); }
    size_t capacity() const { return size_ - 1; }

private:
    const size_t size_;
    std::unique_ptr<T[]> slots_;
    alignas(64) std::atomic<size_t> write_{0};
    size_t staged_ = 0; // the producer's own write position
    alignas(64) std::atomic<size_t> read_{0};
};

} // namespace morvox
