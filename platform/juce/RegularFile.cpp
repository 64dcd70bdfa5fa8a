/*
 * Opens regular files as JUCE input streams and loads whole ones up to a size limit. A stream
 * exists only around a descriptor that passed the type check, and closes it on destruction. It
 * tracks its own position, between 0 and the length, and reads with pread, so the descriptor's
 * offset plays no part.
 */
#include "RegularFile.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvox {

int RegularFileStream::openDescriptor(const std::string& path, std::int64_t& length)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat status {};
    // Checked on the descriptor, not the path, so the file tested is the file read.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    length = status.st_size;
    return fd;
}

std::unique_ptr<RegularFileStream> RegularFileStream::open(const std::string& path)
{
    std::int64_t length = 0;
    const int fd = openDescriptor(path, length);
    return fd < 0 ? nullptr : std::unique_ptr<RegularFileStream>(new RegularFileStream(fd, length));
}

RegularFileStream::~RegularFileStream()
{
    ::close(fd_);
}

bool RegularFileStream::setPosition(juce::int64 position)
{
    // With length 10, a seek to 15 lands on 10 and one to -3 on 0.
    position_ = std::clamp<juce::int64>(position, 0, length_);
    return true;
}

int RegularFileStream::read(void* buffer, int bytes)
{
    const juce::int64 wanted = std::min<juce::int64>(bytes, length_ - position_);
    if (wanted <= 0)
        return 0;
    ssize_t got = 0;
    do
        got = ::pread(fd_, buffer, std::size_t(wanted), off_t(position_));
    while (got < 0 && errno == EINTR);
    // Pulling the length back makes isExhausted true, so loops waiting for the end stop.
    if (got <= 0) {
        // A file cut short under us (or a read error) ends here.
        length_ = position_;
        return 0;
    }
    position_ += got;
    return int(got);
}

std::optional<std::string> readRegularFile(const std::string& path, std::size_t limit)
{
    const auto in = RegularFileStream::open(path);
    if (!in || std::uint64_t(in->getTotalLength()) > limit)
        return std::nullopt;
    std::string bytes(std::size_t(in->getTotalLength()), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        // Pieces of at most 1 MiB keep the count within int.
        const int n = in->read(bytes.data() + got, int(std::min<std::size_t>(bytes.size() - got, 1 << 20)));
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    bytes.resize(got);
    return bytes;
}

} // namespace morvox
