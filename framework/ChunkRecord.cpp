/*
 * Moves tagged chunks between memory and an open file, one per call. To write, a file is attached,
 * tag and payload are set, and write() sends them; read() fills the same payload buffer, which
 * payloadText and payloadInt then interpret. Since both directions share that buffer, a chunk just
 * read is also the payload of the next write, while the tag to write stays as setTag left it.
 */
#include "ChunkRecord.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace morvox {

int ChunkRecord::attach(CCPFileIO* file)
{
    if (file == nullptr)
        return kChunkNoFile;
    file_ = file;
    return file->state() == kFileStateOpen ? kChunkOk : kChunkFileNotOpen;
}

int ChunkRecord::setTag(const char* text)
{
    if (text == nullptr)
        return kChunkNoFile;
    // A shorter text gives a tag padded with zero bytes.
    tag_.fill('\0');
    for (std::size_t i = 0; i < tag_.size() && text[i] != '\0'; ++i)
        tag_[i] = text[i];
    return kChunkOk;
}

int ChunkRecord::setPayload(const void* bytes, std::size_t count)
{
    if (bytes == nullptr)
        return kChunkNoFile;
    // The whole count is checked: narrowed to 16 bits first, 65539 bytes would pass as 3.
    if (count > kMaxPayload)
        return kChunkPayloadTooLong;
    std::memcpy(payload_.data(), bytes, count);
    length_ = std::uint16_t(count);
    return kChunkOk;
}

int ChunkRecord::setPayloadNumber(int number)
{
    char text[16];
    // The precision counts digits without the sign, so 7 gives "07" and -5 gives "-05"; the
    // longest int takes 11 characters and fits.
    const int n = std::snprintf(text, sizeof text, "%.2d", number);
    return setPayload(text, std::size_t(n));
}

int ChunkRecord::write()
{
    if (file_ == nullptr)
        return kChunkNoFile;
    std::memcpy(header_.data(), tag_.data(), 4);
    // High byte first: a length of 300 is stored as 1, 44.
    header_[4] = std::uint8_t(length_ >> 8);
    header_[5] = std::uint8_t(length_ & 0xFF);
    if (file_->write(header_.data(), 1, 4) != kFileOk || file_->write(header_.data() + 4, 1, 2) != kFileOk)
        return kChunkWriteError;
    if (length_ > 0 && file_->write(payload_.data(), 1, length_) != kFileOk)
        return kChunkWriteError;
    return kChunkOk;
}

int ChunkRecord::read(const char* expectedTag)
{
    if (file_ == nullptr)
        return kChunkNoFile;
    if (file_->read(header_.data(), 1, 4) != 4)
        return kChunkShortRead;
    // The length test keeps memcmp from reading past a short expected tag. A mismatch is only
    // recorded, and the chunk is still read to its end, so the file stands at the next one.
    tagMatched_ = expectedTag != nullptr && std::strlen(expectedTag) >= 4
               && std::memcmp(header_.data(), expectedTag, 4) == 0;
    if (file_->read(header_.data() + 4, 1, 2) != 2)
        return kChunkShortRead;
    const std::size_t length = std::size_t(header_[4]) * 256 + header_[5];
    if (length > kMaxPayload)
        return kChunkShortRead;
    if (length > 0 && file_->read(payload_.data(), 1, length) != int(length))
        return kChunkShortRead;
    // Set only after the whole payload has arrived; after a failed read, length and bytes may not
    // belong together.
    length_ = std::uint16_t(length);
    return kChunkOk;
}

int ChunkRecord::payloadText(char* destination, std::size_t capacity) const
{
    if (destination == nullptr || capacity == 0)
        return kChunkNoFile;
    const std::size_t n = std::min<std::size_t>(length_, capacity - 1);
    std::memcpy(destination, payload_.data(), n);
    destination[n] = '\0';
    return kChunkOk;
}

int ChunkRecord::payloadInt(int* number) const
{
    if (number == nullptr)
        return kChunkNoFile;
    // "%d": blanks, a sign, digits; a number beyond the int range is taken as its nearest end.
    std::size_t i = 0;
    while (i < length_ && (payload_[i] == ' ' || (payload_[i] >= '\t' && payload_[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < length_ && (payload_[i] == '+' || payload_[i] == '-'))
        negative = payload_[i++] == '-';
    // Without a digit the caller's number is untouched and the result is still kChunkOk, so the
    // caller must preset it to a value it can recognise.
    if (i >= length_ || payload_[i] < '0' || payload_[i] > '9')
        return kChunkOk;
    long long value = 0;
    // Capping at 2147483648, one above INT_MAX, prevents overflow on long digit runs yet lets
    // "-2147483648" come out exactly; "99999999999" ends as 2147483647.
    for (; i < length_ && payload_[i] >= '0' && payload_[i] <= '9'; ++i)
        value = std::min<long long>(value * 10 + (payload_[i] - '0'), 1LL + INT_MAX);
    value = negative ? -value : value;
    *number = int(std::clamp<long long>(value, INT_MIN, INT_MAX));
    return kChunkOk;
}

void ChunkRecord::flush()
{
    if (file_ != nullptr)
        file_->flush();
}

} // namespace morvox
