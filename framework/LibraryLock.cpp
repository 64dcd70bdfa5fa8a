#include "LibraryLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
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

} // namespace

void LibraryLock::lock(const std::string& dataFolder)
{
    threads_.lock();
    if (depth_++ > 0)
        return;
    const std::string path = dataFolder + "/" + kFileName;
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd_ >= 0 && flockRetrying(fd_, LOCK_EX) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void LibraryLock::unlock()
{
    if (--depth_ == 0 && fd_ >= 0) {
        // Closing the file lets the lock go.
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
