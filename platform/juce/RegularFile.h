#pragma once
// Reading files of the data folder, which another process or the user may have replaced by
// anything: only a regular file is read, opened without blocking, so that a FIFO (which would
// wait for a writer for good) or a device (which never ends) where a file should be is refused at
// once. The length is taken at the open: the end of the input is the end of the file opened,
// whatever another process renames over the path meanwhile (JUCE's file stream asks the path for
// its length at every check).
#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace morvox {

class RegularFileStream : public juce::InputStream
{
public:
    // The file, or nothing when it cannot be opened or is not a regular file.
    static std::unique_ptr<RegularFileStream> open(const std::string& path);
    ~RegularFileStream() override;
    RegularFileStream(const RegularFileStream&) = delete;
    RegularFileStream& operator=(const RegularFileStream&) = delete;

    juce::int64 getTotalLength() override { return length_; }
    bool isExhausted() override { return position_ >= length_; }
    juce::int64 getPosition() override { return position_; }
    bool setPosition(juce::int64 position) override;
    int read(void* buffer, int bytes) override;

protected:
    // A descriptor of a regular file (close-on-exec) and its length, or -1.
    static int openDescriptor(const std::string& path, std::int64_t& length);
    RegularFileStream(int fd, std::int64_t length) : fd_(fd), length_(length) {}

private:
    int fd_;
    juce::int64 length_;
    juce::int64 position_ = 0;
};

// The bytes of a regular file, at most limit of them; nothing when it cannot be opened, is not a
// regular file or holds more.
std::optional<std::string> readRegularFile(const std::string& path, std::size_t limit);

} // namespace morvox
