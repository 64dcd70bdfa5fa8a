#pragma once
// The store's lock holders, shared by the files that make up the store.
#include "PresetBankStore.h"
#include "ThreadRules.h"

namespace morvox {

// Exclusive hold of the tree, and of the data folder's lock between processes. Re-entrant on the
// editing thread; the outermost guard releases both and then tells the listeners what the edits
// changed, in the order they changed it. The store's own writes run inside an EditScope or the
// construction's or release's guard; where the data folder's lock could not be had (past the
// wait bound), a guard still keeps the process's threads apart on the tree.
class PresetBankStore::WriteGuard
{
public:
    explicit WriteGuard(PresetBankStore& store, bool wait = true) : store_(store)
    {
        MORVOX_ASSERT_NOT_AUDIO_THREAD();
        result_ = store_.beginWrite(wait ? SharedLibrary::Purpose::Edit : SharedLibrary::Purpose::Idle);
        held_ = result_ == LibraryLock::Result::Held;
        if (!held_) {
            store_.treeLock_.lock();
            store_.writer_.store(std::this_thread::get_id(), std::memory_order_relaxed);
            ++store_.writeDepth_;
            treeOnly_ = true;
        }
    }
    ~WriteGuard()
    {
        if (!treeOnly_) {
            store_.endWrite();
            return;
        }
        if (--store_.writeDepth_ == 0) {
            store_.writer_.store(std::thread::id(), std::memory_order_relaxed);
            store_.treeLock_.unlock();
        }
    }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;
    bool held() const { return held_; }
    LibraryLock::Result result() const { return result_; }

private:
    PresetBankStore& store_;
    LibraryLock::Result result_ = LibraryLock::Result::Busy;
    bool held_ = false;
    bool treeOnly_ = false;
};

// Shared hold of the tree; nothing to take on the thread that already holds it exclusively.
class PresetBankStore::ReadGuard
{
public:
    explicit ReadGuard(const PresetBankStore& store)
    {
        if (store.writer_.load(std::memory_order_relaxed) != std::this_thread::get_id()) {
            lock_ = std::shared_lock<std::shared_mutex>(store.treeLock_);
            store.looked();
        }
    }

private:
    std::shared_lock<std::shared_mutex> lock_;
};

} // namespace morvox
