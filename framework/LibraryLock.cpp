#include "LibraryLock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace morvox {

namespace {

int flockRetrying(int fd, int operation)
{
    int result = 0;
    do
        result = ::flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

std::atomic<long long> waitBoundMs { 0 };

// Tries until the attempt succeeds or the deadline passes (one last try then), pausing a little
// longer each time.
template <class Attempt>
bool retryUntil(std::chrono::steady_clock::time_point deadline, Attempt attempt)
{
    auto pause = std::chrono::microseconds(100);
    for (;;) {
        if (attempt())
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::microseconds(4000));
    }
}

} // namespace

std::chrono::milliseconds LibraryLock::waitBound()
{
    const long long set = waitBoundMs.load(std::memory_order_relaxed);
    return set > 0 ? std::chrono::milliseconds(set) : kDefaultWaitBound;
}

void LibraryLock::setWaitBound(std::chrono::milliseconds bound)
{
    waitBoundMs.store(bound.count(), std::memory_order_relaxed);
}

bool LibraryLock::lock(const std::string& dataFolder)
{
    const auto deadline = std::chrono::steady_clock::now() + waitBound();
    // Polled like the lock file below (a timed mutex's wait is hidden from the race checker).
    if (!retryUntil(deadline, [this] { return threads_.try_lock(); }))
        return false;
    return lockBy(dataFolder, deadline);
}

bool LibraryLock::tryLock(const std::string& dataFolder)
{
    if (!threads_.try_lock())
        return false;
    return lockBy(dataFolder, std::chrono::steady_clock::now());
}

// With the threads' mutex held: the lock file, polled until the deadline (flock itself waits
// without a bound).
bool LibraryLock::lockBy(const std::string& dataFolder, std::chrono::steady_clock::time_point deadline)
{
    if (depth_ > 0) {
        ++depth_;
        return true;
    }
    const std::string path = dataFolder + "/" + kFileName;
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd_ >= 0) {
        bool unsupported = false; // a file system without locks: only the threads are kept apart
        const bool locked = retryUntil(deadline, [&] {
            if (flockRetrying(fd_, LOCK_EX | LOCK_NB) == 0)
                return true;
            unsupported = errno != EWOULDBLOCK;
            return unsupported;
        });
        if (!locked || unsupported) {
            ::close(fd_);
            fd_ = -1;
        }
        if (!locked) {
            threads_.unlock();
            return false;
        }
    }
    depth_ = 1;
    return true;
}

void LibraryLock::unlock()
{
    if (--depth_ == 0) {
        // Closing the file lets the lock go.
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    threads_.unlock();
}

bool LiveMarker::create(const std::string& path)
{
    release();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    if (flockRetrying(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    fd_ = fd;
    path_ = path;
    return true;
}

void LiveMarker::release()
{
    if (fd_ < 0)
        return;
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

bool LiveMarker::isHeld(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return errno != ENOENT;
    const bool held = flockRetrying(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

} // namespace morvox
