#pragma once
// The store's lock holders, shared by the files that make up the store.
#include "PresetBankStore.h"
#include "ThreadRules.h"

namespace morvox {

// Exclusive hold of the tree, and of the data folder's lock between processes. Re-entrant on the
// editing thread; the outermost guard releases both and then tells the listeners what the edits
// changed, in the order they changed it.
class PresetBankStore::WriteGuard
{
public:
    explicit WriteGuard(PresetBankStore& store) : store_(store)
    {
        MORVOX_ASSERT_NOT_AUDIO_THREAD();
        store_.beginWrite();
    }
    ~WriteGuard() { store_.endWrite(); }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;

private:
    PresetBankStore& store_;
};

// Shared hold of the tree; nothing to take on the thread that already holds it exclusively.
class PresetBankStore::ReadGuard
{
public:
    explicit ReadGuard(const PresetBankStore& store)
    {
        if (store.writer_.load(std::memory_order_relaxed) != std::this_thread::get_id())
            lock_ = std::shared_lock<std::shared_mutex>(store.treeLock_);
    }

private:
    std::shared_lock<std::shared_mutex> lock_;
};

} // namespace morvox
