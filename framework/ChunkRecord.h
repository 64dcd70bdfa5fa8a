#pragma once
// One tagged chunk of a flat chunk stream: a 4-byte tag, a 16-bit big-endian payload length and
// the payload bytes. The tag cache and the bank files are such streams; they give the chunks their
// meaning by position, this record only reads and writes one at a time over an open file.
//
// One reader or writer at a time; reading and writing allocate nothing.
#include "FileIO.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morvox {

enum ChunkStatus : int {
    kChunkOk = 0,
    kChunkNoFile = -1,        // no file attached, or a required argument is missing
    kChunkShortRead = -2,     // also a stored length longer than a payload may be
    kChunkWriteError = -3,
    kChunkPayloadTooLong = -6,
    kChunkFileNotOpen = -8,
};

class ChunkRecord
{
public:
    static constexpr std::size_t kMaxPayload = 512;

    ChunkRecord() = default;
    ChunkRecord(const ChunkRecord&) = delete;
    ChunkRecord& operator=(const ChunkRecord&) = delete;

    // Remembers the file (not owned). -8 when it is not open, though it is still remembered.
    int attach(CCPFileIO* file);
    // The first four characters of text become the tag of the next write.
    int setTag(const char* text);
    // Copies count bytes. -6 for more than 512 bytes: the previous payload then stays.
    int setPayload(const void* bytes, std::size_t count);
    // A number as the stream writes counts: at least two digits ("07", "123").
    int setPayloadNumber(int number);
    int write();
    // Reads one chunk; a tag other than the expected one is not an error (see tagMatched).
    // A stored length above 512 is refused with -2 before any payload byte is read.
    int read(const char* expectedTag);
    bool tagMatched() const { return tagMatched_; }
    // The payload and a terminating zero, cut to capacity - 1 bytes.
    int payloadText(char* destination, std::size_t capacity) const;
    // The payload's leading decimal integer; number stays as it was when the payload has none.
    int payloadInt(int* number) const;
    std::string_view payload() const { return { payload_.data(), length_ }; }
    std::uint16_t length() const { return length_; }
    void flush();

private:
    std::array<char, 4> tag_ {};
    std::uint16_t length_ = 0;
    std::array<unsigned char, 6> header_ {};
    CCPFileIO* file_ = nullptr;
    bool tagMatched_ = false;
    // One byte more than a payload holds, for the terminator of the text and number readers.
    std::array<char, kMaxPayload + 1> payload_ {};
};

} // namespace morvox
