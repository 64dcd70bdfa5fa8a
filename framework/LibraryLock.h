#pragma once
// The preset library's lock between processes that share a data folder: an advisory lock (flock)
// on the file "library.lock" in it, held for a whole load, edit or import. Inside the process it
// is re-entrant on the holding thread, and other threads wait for it first on a mutex, so that
// one open lock file serves the whole process. Where the lock file cannot be opened (a read-only
// folder, where nothing can be written either) only the process's own threads are kept apart.
#include <mutex>
#include <string>

namespace morvox {

class LibraryLock
{
public:
    static constexpr const char* kFileName = "library.lock";

    // [non-audio threads] Waits for the lock of the data folder at that absolute path.
    void lock(const std::string& dataFolder);
    void unlock();

private:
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
