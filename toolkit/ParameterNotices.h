#pragma once
// The hand-over of parameter and highlight notices from the plug-in's threads to the GUI thread.
//
// The plug-in reports a change on whatever thread made it (the host's GUI, automation or audio
// thread). post() only stores the latest value of the id and marks it pending: wait-free, no
// allocation, no lock, so the audio thread never waits for the GUI. The GUI thread drains the
// table at idle and hands each pending id's latest value to the widgets. Several changes of one
// id between two drains arrive as the last of them; the last value posted is never lost, and a
// value posted while a drain reads it may be delivered twice.
#include "ThreadRules.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace morvox {

class NoticeTable
{
public:
    explicit NoticeTable(int32_t capacity);

    int32_t capacity() const { return capacity_; }

    // [any thread] False for an id outside 0..capacity - 1 (counted, dropped).
    bool post(int32_t id, float value) noexcept
    {
        if (id < 0 || id >= capacity_) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        values_[size_t(id)].store(value, std::memory_order_relaxed);
        // Release: whoever sees the mark sees the value stored before it (or a later one).
        pending_[size_t(id) >> 6].fetch_or(uint64_t(1) << (id & 63), std::memory_order_release);
        return true;
    }

    // [message thread] Calls deliver(id, value) for each id posted since the last drain, in id
    // order. Answers how many were delivered.
    template <typename Deliver>
    int32_t drain(Deliver&& deliver)
    {
        MORVOX_ASSERT_MESSAGE_THREAD();
        int32_t delivered = 0;
        for (int32_t w = 0; w < words_; ++w) {
            uint64_t bits = pending_[size_t(w)].exchange(0, std::memory_order_acquire);
            while (bits != 0) {
                const int bit = __builtin_ctzll(bits);
                bits &= bits - 1;
                const int32_t id = w * 64 + bit;
                deliver(id, values_[size_t(id)].load(std::memory_order_relaxed));
                ++delivered;
            }
        }
        return delivered;
    }

    bool hasPending() const;
    int64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    int32_t capacity_;
    int32_t words_;
    std::unique_ptr<std::atomic<float>[]> values_;
    std::unique_ptr<std::atomic<uint64_t>[]> pending_;
    std::atomic<int64_t> dropped_{0};
};

static_assert(std::atomic<float>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free);

// What an editor takes in from the plug-in: parameter values and highlight requests by id. It
// lives as long as the editor object (the plug-in's whole life), so a notice never meets a
// window that is being torn down.
struct ParameterNotices
{
    // Covers the plug-in's parameter ids and the editor's own (loop-back and learn) ids.
    static constexpr int32_t kCapacity = 512;

    NoticeTable values{kCapacity};
    NoticeTable highlights{kCapacity};
};

} // namespace morvox
