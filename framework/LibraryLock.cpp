#include "LibraryLock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
std::atomic<bool> flockMissing { false };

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

void LibraryLock::setFlockMissing(bool missing)
{
    flockMissing.store(missing, std::memory_order_relaxed);
}

bool LibraryLock::lock(const std::string& dataFolder)
{
    return lock(dataFolder, std::chrono::steady_clock::now() + waitBound()) == Result::Held;
}

LibraryLock::Result LibraryLock::lock(const std::string& dataFolder, std::chrono::steady_clock::time_point deadline)
{
    // Polled like the lock file below (a timed mutex's wait is hidden from the race checker).
    if (!retryUntil(deadline, [this] { return threads_.try_lock(); }))
        return Result::Busy;
    return lockBy(dataFolder, deadline);
}

bool LibraryLock::tryLock(const std::string& dataFolder)
{
    if (!threads_.try_lock())
        return false;
    return lockBy(dataFolder, std::chrono::steady_clock::now()) == Result::Held;
}

std::string LibraryLock::problem() const
{
    const std::lock_guard<std::mutex> lock(problemLock_);
    return problem_;
}

namespace {

enum class Attempt { Held, Busy, Unsupported };

Attempt flockOnce(int fd)
{
    if (flockMissing.load(std::memory_order_relaxed)) {
        errno = ENOLCK;
        return Attempt::Unsupported;
    }
    if (flockRetrying(fd, LOCK_EX | LOCK_NB) == 0)
        return Attempt::Held;
    return errno == EWOULDBLOCK ? Attempt::Busy : Attempt::Unsupported;
}

// Where flock is missing: a lock of the open file description, which also ends with the file's
// close and does not belong to the process's other descriptors.
Attempt descriptionLockOnce(int fd)
{
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    int result = 0;
    do
        result = ::fcntl(fd, F_OFD_SETLK, &whole);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return Attempt::Held;
    return errno == EAGAIN || errno == EACCES ? Attempt::Busy : Attempt::Unsupported;
}

// The lock file, never through a link nor anything but a regular file; created when missing.
// A file this process may only read still serves: flock needs no write access.
int openLockFile(const std::string& path, std::string& problem)
{
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    int refused = errno;
    if (fd < 0 && (refused == EACCES || refused == EROFS || refused == EPERM)) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        // A file that is not there could not be created: that is the reason to give.
        refused = fd < 0 && errno == ENOENT ? refused : errno;
    }
    if (fd < 0) {
        problem = refused == ELOOP ? "it is a symbolic link, which is never followed" : std::strerror(refused);
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        problem = "it is not a regular file";
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// With the threads' mutex held: the lock file, polled until the deadline (flock itself waits
// without a bound).
LibraryLock::Result LibraryLock::lockBy(const std::string& dataFolder, std::chrono::steady_clock::time_point deadline)
{
    if (depth_ > 0) {
        ++depth_;
        return Result::Held;
    }
    const std::string path = dataFolder + "/" + kFileName;
    std::string problem;
    fd_ = openLockFile(path, problem);
    Attempt attempt = fd_ < 0 ? Attempt::Unsupported : Attempt::Busy;
    if (fd_ >= 0) {
        bool byDescription = false;
        int refused = 0;
        retryUntil(deadline, [&] {
            attempt = byDescription ? descriptionLockOnce(fd_) : flockOnce(fd_);
            if (attempt == Attempt::Unsupported && !byDescription) {
                byDescription = true;
                attempt = descriptionLockOnce(fd_);
            }
            refused = errno;
            return attempt != Attempt::Busy;
        });
        if (attempt == Attempt::Unsupported)
            problem = std::string("the file system cannot lock it (") + std::strerror(refused) + ")";
        if (attempt != Attempt::Held) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    if (attempt != Attempt::Held) {
        if (attempt == Attempt::Unsupported) {
            const std::lock_guard<std::mutex> lock(problemLock_);
            problem_ = "\"" + path + "\": " + problem;
        }
        threads_.unlock();
        return attempt == Attempt::Busy ? Result::Busy : Result::Unusable;
    }
    depth_ = 1;
    return Result::Held;
}

void LibraryLock::unlock()
{
    if (--depth_ == 0) {
        // Closing the file lets the lock go, of either kind.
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
