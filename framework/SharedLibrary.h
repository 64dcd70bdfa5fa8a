#pragma once
// How the processes that share one data folder share its preset library: the rules that keep an
// edit of one process from acting on the presets of another, in one place. The store keeps the
// tree; every load, edit and read of its files goes through these rules.
//
// - The lock: the data folder's lock (LibraryLock) is held for every load, edit and import, and
//   for reads of the library's files where it can be had. A lock file that cannot serve as one
//   refuses every edit, said in a box and the log; reads and playing go on without it.
// - One wait: after one wait for the lock has run out, the lock counts as stuck until it is had
//   again. Meanwhile an edit waits only briefly and a read not at all, so that one host call (a
//   start, a selection, a Save) pays the whole bound at most once.
// - The change stamp: a small file that every edit rewrites, under the lock and before its first
//   file operation in the tree, marked as unfinished until the edit ends. A process whose library
//   was read under another stamp reads it again before its next edit; one that takes the lock and
//   finds the mark unfinished knows that its writer is gone (the lock was free) and repairs the
//   tree first.
// - Names: a new entry's name is chosen, and a renamed entry's name checked, under the lock after
//   the library was read again, among the siblings the disk holds.
#include "FileIO.h"
#include "LibraryLock.h"
#include "PresetFolderConfig.h"

#include <mutex>
#include <string>

namespace morvox {

class SharedLibrary
{
public:
    // What a hold of the lock is for: how long it may wait.
    enum class Purpose { Edit, Read, Idle };

    SharedLibrary(const PresetFolderConfig& config, std::string dataFolder);

    // [non-audio threads] The data folder's lock for one hold, re-entrant on the holding thread.
    // Inside a refused hold of this thread (between refused and accepted), Busy at once.
    LibraryLock::Result take(Purpose purpose) const;
    void release() const;
    // Whether this thread holds the lock (any hold, of any store).
    static bool heldByThisThread();
    // A hold of this thread was refused, and the holds inside it are refused too until it ends.
    static void refused();
    static void refusalEnded();
    static bool insideRefusal();
    // Says a refused edit: the log, and with tellUser the box.
    void sayRefused(LibraryLock::Result result, bool tellUser) const;
    // The log line for a library opened or closed without the lock; why it could not be had.
    std::string whyNotHeld(LibraryLock::Result result) const;
    // What refused this thread's latest edit when it was not another program: a lock file that
    // cannot serve as one (the edit answers busy), or a change stamp that could not be written
    // (the edit answers the file layer's code). Set by each edit's hold; the text tells the user
    // what to do.
    enum class Refusal { None, LockUnusable, StampUnwritten };
    static Refusal lastRefusal();
    static std::string lastRefusalReason();

    // --- The change stamp [under the lock] -----------------------------------------------------
    // The library in memory is the one the disk holds now.
    void adopt();
    // Whether the library changed since it was adopted (no lock needed to ask: one small file).
    bool changedElsewhere() const;
    // Whether an edit of another process began and never ended. Asked by the holder: its writer
    // is gone.
    bool interrupted() const;
    // Before an edit's first file operation in the tree; once per hold. False when the stamp
    // could not be written: the edit must then change nothing.
    bool beginChange();
    // At the end of a hold that began a change.
    void endChange();

    // The folder whose changes the stamp announces (absolute).
    std::string treeFolder() const;

    // The requested name, or with a counter appended while exists says a sibling has it;
    // "Default<n>" for none.
    template <class Exists>
    static std::string uniqueName(const std::string& requested, Exists exists)
    {
        const std::string stem = requested.empty() ? "Default" : requested;
        if (!requested.empty() && !exists(requested))
            return requested;
        for (unsigned counter = 0;; ++counter) {
            std::string candidate = stem + std::to_string(counter);
            if (!exists(candidate))
                return candidate;
        }
    }
    // Whether renaming an entry now called current to name would give it a sibling's name:
    // exists says whether a sibling has it.
    template <class Exists>
    static bool nameTaken(const std::string& current, const std::string& name, Exists exists)
    {
        return name != current && exists(name);
    }

    // Beside the lock file in the data folder.
    static constexpr const char* kStampFile = "library.change";

private:
    struct Stamp
    {
        std::string token;
        bool unfinished = false;
    };
    Stamp readStamp() const;
    int writeStamp(const Stamp& stamp);

    PresetFolderConfig config_;
    std::string dataFolder_;
    std::string stampPath_; // relative to the data folder
    mutable std::mutex adoptedLock_; // the idle check asks without the data folder's lock
    std::string adopted_;            // under adoptedLock_
    std::string ownToken_; // the last stamp this process wrote; under the data folder's lock
    bool changing_ = false;
    bool stampWritten_ = false;
};

} // namespace morvox
