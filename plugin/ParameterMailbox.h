#pragma once
// The parameter values as the host's entries see them, readable and writable from any thread
// without waiting.
//
// read() answers the published copy of each stored value; whoever holds the model publishes after
// writing. A write that finds the model busy, or the engine's queue without room, is posted: its
// value is published at once (the host reads back what it wrote) and waits in its id's slot, the
// last value winning, until a holder of the model with room takes it (the audio thread, at its
// next block, always has: it applies them straight to the engine). Nothing waits for that.
#include <array>
#include <atomic>
#include <cstdint>

#include "ParamTable.h"

namespace morvox {

class ParameterMailbox {
public:
    static constexpr int32_t kSize = ParamCount;
    static constexpr bool covers(int32_t id) { return id >= 0 && id < kSize; }

    // [any thread]
    float read(int32_t id) const { return covers(id) ? published_[at(id)].load(std::memory_order_relaxed) : 0.0f; }

    // [any thread]
    void post(int32_t id, float value)
    {
        if (!covers(id))
            return;
        published_[at(id)].store(value, std::memory_order_relaxed);
        pendingValue_[at(id)].store(value, std::memory_order_relaxed);
        pending_[at(id)].store(true, std::memory_order_release);
        any_.fetch_or(1, std::memory_order_seq_cst);
    }
    // [any thread] Whether a value of the id waits for the next holder.
    bool posted(int32_t id) const { return covers(id) && pending_[at(id)].load(std::memory_order_acquire); }
    bool anyPending() const { return any_.load(std::memory_order_seq_cst) != 0; }
    // The same as a read-modify-write: after a holder's unlock it sees every post that came
    // before a poster found the model still held, so that no post is left behind.
    bool anyPendingAfterUnlock() { return any_.fetch_or(0, std::memory_order_seq_cst) != 0; }

    // [model holder] The stored value after a write; a value still posted stays visible.
    void publish(int32_t id, float value)
    {
        if (covers(id) && !pending_[at(id)].load(std::memory_order_acquire))
            published_[at(id)].store(value, std::memory_order_relaxed);
    }

    // [model holder] Hands the posted writes to apply in id order while hasRoom() allows. True
    // when none is left. A write that throws is lost; the rest stay posted.
    template <class Apply, class HasRoom>
    bool take(Apply&& apply, HasRoom&& hasRoom)
    {
        if (any_.exchange(0, std::memory_order_seq_cst) == 0)
            return true;
        int32_t id = 0;
        try {
            for (; id < kSize; ++id) {
                if (!pending_[at(id)].load(std::memory_order_acquire))
                    continue;
                if (!hasRoom()) {
                    any_.fetch_or(1, std::memory_order_seq_cst);
                    return false;
                }
                if (pending_[at(id)].exchange(false, std::memory_order_acq_rel))
                    apply(id, pendingValue_[at(id)].load(std::memory_order_relaxed));
            }
        } catch (...) {
            for (int32_t rest = id + 1; rest < kSize; ++rest)
                if (pending_[at(rest)].load(std::memory_order_relaxed))
                    any_.fetch_or(1, std::memory_order_seq_cst);
            throw;
        }
        return true;
    }

private:
    static constexpr size_t at(int32_t id) { return static_cast<size_t>(id); }

    std::array<std::atomic<float>, kSize> published_{};
    std::array<std::atomic<float>, kSize> pendingValue_{};
    std::array<std::atomic<bool>, kSize> pending_{};
    std::atomic<int> any_{0};
};

} // namespace morvox
