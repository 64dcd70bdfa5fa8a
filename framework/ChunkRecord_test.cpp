#include "ChunkRecord.h"

#include "TestDataFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvox {
namespace {

using namespace std::string_literals;

class Chunks : public ::testing::Test
{
protected:
    // The bytes that the writes made through a record produce.
    template <class Writes>
    std::string written(Writes writes)
    {
        auto io = createFileIO(morvoxFolderConfig());
        EXPECT_EQ(io->open("chunks.dat", "wb"), kFileOk);
        ChunkRecord chunk;
        EXPECT_EQ(chunk.attach(io.get()), kChunkOk);
        writes(chunk);
        EXPECT_EQ(io->close(), kFileOk);
        return data.get("chunks.dat");
    }

    // A record attached to a reader over the bytes.
    std::unique_ptr<CCPFileIO> reader(const std::string& bytes, ChunkRecord& chunk)
    {
        data.put("chunks.dat", bytes);
        auto io = createFileIO(morvoxFolderConfig());
        EXPECT_EQ(io->open("chunks.dat", "rb"), kFileOk);
        EXPECT_EQ(chunk.attach(io.get()), kChunkOk);
        return io;
    }

    ScopedDataFolder data;
};

TEST_F(Chunks, WrittenBytes)
{
    EXPECT_EQ(written([](ChunkRecord& c) {
                  c.setTag("NBSB");
                  c.setPayloadNumber(3);
                  c.write();
              }),
              "NBSB\x00\x02"
              "03"s);
    // Counts have two digits at least; a tag takes four characters of its text; an empty payload is
    // the header alone.
    EXPECT_EQ(written([](ChunkRecord& c) {
                  c.setTag("BANK ");
                  c.setPayloadNumber(123);
                  c.write();
                  c.setTag("PRST");
                  c.setPayload("", 0);
                  c.write();
              }),
              "BANK\x00\x03"
              "123PRST\x00\x00"s);
    // A payload too long is refused and the old one written with the new tag.
    const std::string big(513, 'x');
    const std::string bytes = written([&](ChunkRecord& c) {
        c.setTag("AAAA");
        c.setPayload("old", 3);
        c.write();
        EXPECT_EQ(c.setPayload(big.data(), big.size()), kChunkPayloadTooLong);
        // Narrowed to 16 bits this count would pass as 3 bytes.
        EXPECT_EQ(c.setPayload(big.data(), 65539), kChunkPayloadTooLong);
        c.setTag("BBBB");
        c.write();
    });
    EXPECT_EQ(bytes, "AAAA\x00\x03oldBBBB\x00\x03old"s);
    // The largest payload goes whole, and its length bytes are big-endian.
    const std::string full = written([&](ChunkRecord& c) {
        c.setTag("PARV");
        EXPECT_EQ(c.setPayload(big.data(), 512), kChunkOk);
        c.write();
    });
    EXPECT_EQ(full.substr(0, 6), "PARV\x02\x00"s);
    EXPECT_EQ(full.size(), 6u + 512u);
}

TEST_F(Chunks, ArgumentsAndFiles)
{
    ChunkRecord chunk;
    EXPECT_EQ(chunk.attach(nullptr), kChunkNoFile);
    EXPECT_EQ(chunk.write(), kChunkNoFile);
    EXPECT_EQ(chunk.read("BANK"), kChunkNoFile);
    EXPECT_EQ(chunk.setTag(nullptr), kChunkNoFile);
    EXPECT_EQ(chunk.setPayload(nullptr, 1), kChunkNoFile);
    EXPECT_EQ(chunk.payloadText(nullptr, 10), kChunkNoFile);
    EXPECT_FALSE(chunk.tagMatched());

    // A closed file is remembered all the same, and its writes fail.
    auto io = createFileIO(morvoxFolderConfig());
    EXPECT_EQ(chunk.attach(io.get()), kChunkOk);
    EXPECT_EQ(io->open("x.dat", "wb"), kFileOk);
    io->close();
    EXPECT_EQ(chunk.attach(io.get()), kChunkFileNotOpen);
    chunk.setTag("BANK");
    EXPECT_EQ(chunk.write(), kChunkWriteError);
}

TEST_F(Chunks, Reading)
{
    ChunkRecord chunk;
    auto io = reader("SBNK\x00\x04Pads" "NBPR\x01\x02"s + std::string(258, '7') + "PRST\x00\x00"s, chunk);
    ASSERT_EQ(chunk.read("NBSB"), kChunkOk); // another tag is no error
    EXPECT_FALSE(chunk.tagMatched());
    char text[600];
    chunk.payloadText(text, sizeof text);
    EXPECT_STREQ(text, "Pads");
    chunk.payloadText(text, 3); // cut to the destination
    EXPECT_STREQ(text, "Pa");
    ASSERT_EQ(chunk.read("NBPR"), kChunkOk);
    EXPECT_TRUE(chunk.tagMatched());
    EXPECT_EQ(chunk.length(), 258);
    ASSERT_EQ(chunk.read("PRST"), kChunkOk);
    chunk.payloadText(text, sizeof text);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(chunk.read("PRST"), kChunkShortRead); // the end
}

TEST_F(Chunks, BrokenStreams)
{
    const struct { std::string bytes; int result; } cases[] = {
        { "SBN", kChunkShortRead },                                   // inside the tag
        { "SBNK", kChunkShortRead },                                  // after the tag
        { "SBNK\x00"s, kChunkShortRead },                             // inside the length
        { "SBNK\x00\x05Pad"s, kChunkShortRead },                      // inside the payload
        { "SBNK\x02\x01"s + std::string(513, 'x'), kChunkShortRead }, // longer than a payload may be
        { "SBNK\xFF\xFF"s + std::string(65535, 'x'), kChunkShortRead },
        { "SBNK\x02\x00"s + std::string(512, 'x'), kChunkOk },
    };
    for (const auto& c : cases) {
        ChunkRecord chunk;
        auto io = reader(c.bytes, chunk);
        EXPECT_EQ(chunk.read("SBNK"), c.result) << c.bytes.size();
        if (c.result == kChunkOk) {
            std::vector<char> text(ChunkRecord::kMaxPayload + 1);
            chunk.payloadText(text.data(), text.size());
            EXPECT_EQ(std::string(text.data()), std::string(512, 'x'));
        }
    }
}

TEST_F(Chunks, Numbers)
{
    const struct { std::string payload; int number; } cases[] = {
        { "07", 7 }, { "123", 123 }, { " 12x", 12 }, { "-4", -4 }, { "x1", 99 }, { "", 99 },
        { "99999999999", 2147483647 },
    };
    for (const auto& c : cases) {
        ChunkRecord chunk;
        auto io = reader("NBBK\x00"s + char(c.payload.size()) + c.payload, chunk);
        ASSERT_EQ(chunk.read("NBBK"), kChunkOk);
        int number = 99;
        EXPECT_EQ(chunk.payloadInt(&number), kChunkOk);
        EXPECT_EQ(number, c.number) << c.payload;
    }
}

} // namespace
} // namespace morvox
