#pragma once
// The preset library's lock between processes that share a data folder: an advisory lock (flock)
// on the file "library.lock" in it, held for a whole load, edit or import. Inside the process it
// is re-entrant on the holding thread, and other threads wait for it first on a mutex, so that
// one open lock file serves the whole process. Where the lock file cannot be opened (a read-only
// folder, where nothing can be written either) only the process's own threads are kept apart.
//
// A wait for the lock is bounded: a process that holds it longer than any legitimate hold (an
// autoload import, a whole-library read) is taken as stuck, and the waiter goes on without it.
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

    // [non-audio threads] Waits for the lock of the data folder at that absolute path, at most
    // the wait bound; false, holding nothing, when the bound passed.
    [[nodiscard]] bool lock(const std::string& dataFolder);
    // As lock, without waiting for another thread or process.
    [[nodiscard]] bool tryLock(const std::string& dataFolder);
    void unlock();

    static std::chrono::milliseconds waitBound();
    // For tests: a shorter bound; zero restores the default.
    static void setWaitBound(std::chrono::milliseconds bound);

private:
    bool lockBy(const std::string& dataFolder, std::chrono::steady_clock::time_point deadline);

    std::recursive_mutex threads_;
    int depth_ = 0;
    int fd_ = -1;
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
