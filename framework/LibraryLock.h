#pragma once
// The preset library's lock between processes that share a data folder: an exclusive advisory
// lock on the file "library.lock" in it, held for a whole load, edit or import. It is a flock
// lock; on a file system that has no flock, an open-file-description lock (fcntl) on the same
// file. Inside the process it is re-entrant on the holding thread, and other threads wait for it
// first on a mutex, so that one open lock file serves the whole process.
//
// A lock file that cannot be opened for reading and writing (a folder or a link in its place,
// another user's read-only file, a read-only data folder) or locked at all is never taken for
// a lock held: the attempt answers Unusable, and what stands at the path is left as it is.
#include <chrono>
#include <mutex>
#include <string>

namespace morvox {

class LibraryLock
{
public:
    static constexpr const char* kFileName = "library.lock";
    // The longest wait for the lock: well above the longest legitimate holds measured (an
    // autoload import of a bank of 5,000 full presets, 2.8 s; the ready copy's read of a whole
    // library of 5,000 presets, 2.5 s; bench/library_hold_bench.cpp).
    static constexpr std::chrono::milliseconds kDefaultWaitBound { 10000 };

    enum class Result { Held, Busy, Unusable };

    // [non-audio threads] Waits for the lock of the data folder at that absolute path until the
    // deadline. Busy: another thread or process held it past the deadline; Unusable: the lock
    // file cannot serve as a lock (problem() says why). Nothing is held unless Held.
    [[nodiscard]] Result lock(const std::string& dataFolder, std::chrono::steady_clock::time_point deadline);
    // As lock with the wait bound from now.
    [[nodiscard]] bool lock(const std::string& dataFolder);
    // As lock, without waiting for another thread or process.
    [[nodiscard]] bool tryLock(const std::string& dataFolder);
    void unlock();

    // Why the last attempt of this lock answered Unusable: the path and the system's reason.
    std::string problem() const;

    static std::chrono::milliseconds waitBound();
    // For tests: a shorter bound; zero restores the default.
    static void setWaitBound(std::chrono::milliseconds bound);
    // For tests: every flock answers as on a file system without it.
    static void setFlockMissing(bool missing);

private:
    Result lockBy(const std::string& dataFolder, std::chrono::steady_clock::time_point deadline);

    std::recursive_mutex threads_;
    int depth_ = 0;
    int fd_ = -1;
    mutable std::mutex problemLock_;
    std::string problem_; // under problemLock_
};

// A marker file that says a process is alive: the process holds an advisory lock on it for as
// long as it runs, so a marker left by a process that ended (crashed or killed) is known as such
// by anyone who can take its lock.
class LiveMarker
{
public:
    LiveMarker() = default;
    ~LiveMarker() { release(); }
    LiveMarker(const LiveMarker&) = delete;
    LiveMarker& operator=(const LiveMarker&) = delete;

    // Creates the file (which must not exist) and holds it; false when it cannot.
    bool create(const std::string& path);
    // Removes the file and lets it go.
    void release();
    bool held() const { return fd_ >= 0; }

    // Whether a process holds the marker at path. A file that cannot be opened counts as held,
    // so that nothing of a process that cannot be seen is taken away.
    static bool isHeld(const std::string& path);

private:
    int fd_ = -1;
    std::string path_;
};

} // namespace morvox
