#pragma once
// A copy of a plain record that one writer at a time publishes and any thread reads, neither ever
// holding anything the other needs: the words are atomics and a sequence number tells a reader
// whether the copy it took was whole.
//
// Threads (ThreadRules.h): publish: [any thread], one writer at a time (the holder of a lock the
// caller names), never waiting; read: [main thread], retries while a publish is under way.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>

namespace morvox {

template <class T>
class PublishedCopy {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % sizeof(uint32_t) == 0);
    static constexpr size_t kWords = sizeof(T) / sizeof(uint32_t);

public:
    void publish(const T& value) noexcept
    {
        std::array<uint32_t, kWords> words;
        std::memcpy(words.data(), &value, sizeof(T));
        const uint32_t s = sequence_.load(std::memory_order_relaxed);
        sequence_.store(s + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (size_t i = 0; i < kWords; ++i)
            words_[i].store(words[i], std::memory_order_relaxed);
        sequence_.store(s + 2, std::memory_order_release);
    }

    T read() const noexcept
    {
        std::array<uint32_t, kWords> words;
        for (int attempt = 0;; ++attempt) {
            const uint32_t before = sequence_.load(std::memory_order_acquire);
            if ((before & 1) == 0) {
                for (size_t i = 0; i < kWords; ++i)
                    words[i] = words_[i].load(std::memory_order_relaxed);
                std::atomic_thread_fence(std::memory_order_acquire);
                if (sequence_.load(std::memory_order_relaxed) == before)
                    break;
            }
            if (attempt > 16)
                std::this_thread::yield();
        }
        T value;
        std::memcpy(&value, words.data(), sizeof(T));
        return value;
    }

private:
    std::atomic<uint32_t> sequence_{0};
    std::array<std::atomic<uint32_t>, kWords> words_{};
};

} // namespace morvox
