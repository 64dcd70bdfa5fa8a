/*
 * Sets up a notice table's storage and scans its pending bits.
 */
#include "ParameterNotices.h"

namespace morvox {

// One bit per id, rounded up to whole words: 512 ids take 8 words, 65 take 2. A negative capacity
// becomes 0, so post() drops every id.
NoticeTable::NoticeTable(int32_t capacity)
    : capacity_(capacity < 0 ? 0 : capacity),
      words_((capacity_ + 63) / 64),
      values_(std::make_unique<std::atomic<float>[]>(size_t(capacity_))),
      pending_(std::make_unique<std::atomic<uint64_t>[]>(size_t(words_)))
{
    for (int32_t i = 0; i < capacity_; ++i)
        values_[size_t(i)].store(0.0f, std::memory_order_relaxed);
    for (int32_t w = 0; w < words_; ++w)
        pending_[size_t(w)].store(0, std::memory_order_relaxed);
}

bool NoticeTable::hasPending() const
{
    for (int32_t w = 0; w < words_; ++w)
        if (pending_[size_t(w)].load(std::memory_order_acquire) != 0)
            return true;
    return false;
}

} // namespace morvox
