// Damaged pictures give an invalid image and a reason; whole ones read back pixel for pixel.
#include "ImageFiles.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

namespace morvox {
namespace {

using Bytes = std::vector<unsigned char>;

// Red follows x, green follows y and blue falls with x, so swapped axes or channels show up. No
// value leaves the byte range: at x = 23 red is 230 and blue 140, at y = 9 green is 225 and alpha
// 75.
juce::Image testPicture(juce::Image::PixelFormat format)
{
    juce::Image image(format, 24, 10, true);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt(x, y, juce::Colour(juce::uint8(x * 10), juce::uint8(y * 25), juce::uint8(255 - x * 5),
                                                juce::uint8(format == juce::Image::ARGB ? 255 - y * 20 : 255)));
    return image;
}

Bytes encode(juce::ImageFileFormat& format, const juce::Image& image)
{
    juce::MemoryOutputStream out;
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(format.writeImageToStream(image, out));
    const auto* p = static_cast<const unsigned char*>(out.getData());
    return Bytes(p, p + out.getDataSize());
}

Bytes png(juce::Image::PixelFormat format = juce::Image::RGB)
{
    juce::PNGImageFormat writer;
    return encode(writer, testPicture(format));
}

// PNG stores its lengths, sizes and checksums with the highest byte first, whatever the machine's
// own order.
uint32_t be32(const Bytes& b, size_t at) { return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3]; }
void putBe32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// Where a chunk's type lies (its length is the 4 bytes before).
size_t chunkAt(const Bytes& b, const char* type)
{
    // The first chunk follows the 8-byte signature. Each one takes 12 bytes besides its data:
    // length, type and checksum of 4 each. A header chunk of 13 data bytes at 8 thus puts the next
    // one at 33. The bound keeps the reads of length and type inside the buffer.
    for (size_t at = 8; at + 8 <= b.size(); at += 12 + be32(b, at))
        if (std::memcmp(&b[at + 4], type, 4) == 0)
            return at + 4;
    ADD_FAILURE() << "no chunk " << type;
    return 0;
}

// A PNG whose header claims another size, with the header's checksum made right again.
Bytes claimingSize(uint32_t width, uint32_t height)
{
    Bytes b = png();
    // Points at the type, so the width lies 4 bytes on and the height 8.
    const size_t ihdr = chunkAt(b, "IHDR");
    putBe32(b, ihdr + 4, width);
    putBe32(b, ihdr + 8, height);
    // The checksum covers type and data, 4 + 13 bytes, and is stored right after them. Left stale,
    // it would get the file refused for the checksum and the size check would go untested.
    putBe32(b, ihdr + 4 + 13, uint32_t(crc32(0, &b[ihdr], 4 + 13)));
    return b;
}

void expectSame(const juce::Image& read, const juce::Image& expected)
{
    // A failed ASSERT leaves only this helper, not the test that called it. It also stops the
    // pixel loop at the first difference instead of reporting up to 240 of them.
    ASSERT_TRUE(read.isValid());
    ASSERT_EQ(read.getWidth(), expected.getWidth());
    ASSERT_EQ(read.getHeight(), expected.getHeight());
    EXPECT_EQ(read.hasAlphaChannel(), expected.hasAlphaChannel());
    for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth(); ++x)
            ASSERT_EQ(read.getPixelAt(x, y).getARGB(), expected.getPixelAt(x, y).getARGB()) << x << ", " << y;
}

TEST(ImageFiles, WholePicturesReadBackPixelForPixel)
{
    // Encodes the same picture twice, so the size of one result fits the data of the other; both
    // temporaries live until the call has returned.
    expectSame(decodeImage(png().data(), png().size()).image, testPicture(juce::Image::RGB));
    // With alpha, as JUCE's own loader reads the whole file (premultiplied, so not the exact source).
    const Bytes withAlpha = png(juce::Image::ARGB);
    expectSame(decodeImage(withAlpha.data(), withAlpha.size()).image,
               juce::ImageFileFormat::loadFrom(withAlpha.data(), withAlpha.size()));
    // JPEG is lossy: the size and roughly the colours.
    juce::JPEGImageFormat jpegWriter;
    jpegWriter.setQuality(1.0f);
    const Bytes jpeg = encode(jpegWriter, testPicture(juce::Image::RGB));
    const ImageReadResult read = decodeImage(jpeg.data(), jpeg.size());
    ASSERT_TRUE(read.image.isValid()) << read.error;
    EXPECT_EQ(read.image.getWidth(), 24);
    EXPECT_EQ(read.image.getHeight(), 10);
    // The source has red 20 x 10 = 200 at this pixel; 12 is the room given to compression loss.
    EXPECT_NEAR(read.image.getPixelAt(20, 8).getRed(), 200, 12);
}

// Each case builds its bytes from a whole picture or from scratch, and must come back as an
// invalid image with a text. The PNG cases that change the header or shorten the data chunk repair
// the checksum, so the decoder has to notice the wrong content itself.
TEST(ImageFiles, DamagedFilesGiveAnInvalidImageAndAReason)
{
    juce::JPEGImageFormat jpegWriter;
    const Bytes jpeg = encode(jpegWriter, testPicture(juce::Image::RGB));
    const struct {
        const char* name;
        std::function<Bytes()> make;
    } cases[] = {
        {"empty", [] { return Bytes(); }},
        {"not a picture", [] { const std::string t = "presetCache.dat is not a picture"; return Bytes(t.begin(), t.end()); }},
        {"signature only", [] { Bytes b = png(); b.resize(8); return b; }},
        {"cut inside the header", [] { Bytes b = png(); b.resize(20); return b; }},
        {"cut in half", [] { Bytes b = png(); b.resize(b.size() / 2); return b; }},
        {"cut before the end chunk", [] { Bytes b = png(); b.resize(b.size() - 12); return b; }},
        {"short image data", [] {
             // The data chunk holds fewer bytes than the rows need (its checksum made right).
             Bytes b = png();
             // Points at the chunk's type; its length sits in the 4 bytes before.
             const size_t idat = chunkAt(b, "IDAT");
             const uint32_t length = be32(b, idat - 4);
             const uint32_t shorter = length / 3;
             // Keeps everything up to the type, the type itself and a third of the data. The old
             // checksum is left behind, as it no longer fits.
             Bytes out(b.begin(), b.begin() + long(idat) + 4 + shorter);
             putBe32(out, idat - 4, shorter);
             const uint32_t crc = uint32_t(crc32(0, &out[idat], 4 + shorter));
             out.resize(out.size() + 4);
             putBe32(out, out.size() - 4, crc);
             // The last 12 bytes are the end chunk, which has no data. With it the chunk structure
             // is whole again and only the compressed stream stops early.
             out.insert(out.end(), b.end() - 12, b.end());
             return out;
         }},
        {"bad checksum in the image data", [] { Bytes b = png(); b[chunkAt(b, "IDAT") + 6] ^= 0x5a; return b; }},
        {"bad checksum in the header", [] { Bytes b = png(); b[chunkAt(b, "IHDR") + 4 + 13] ^= 1; return b; }},
        {"header of 20000 x 20000", [] { return claimingSize(20000, 20000); }},
        {"header of 200000 x 200000", [] { return claimingSize(200000, 200000); }},
        {"header of 5000 x 1", [] { return claimingSize(5000, 1); }},
        {"header of 0 x 10", [] { return claimingSize(0, 10); }},
        {"JPEG cut in half", [&] { return Bytes(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2)); }},
        {"JPEG cut after its start", [&] { return Bytes(jpeg.begin(), jpeg.begin() + 3); }},
        {"JPEG claiming 60000 x 60000", [&] {
             // The frame header (FFC0): height and width follow its length and precision.
             Bytes b = jpeg;
             // Starts after the two bytes of the start marker; the bound keeps b[i + 8] inside the
             // buffer.
             for (size_t i = 2; i + 8 < b.size(); ++i)
                 if (b[i] == 0xff && b[i + 1] == 0xc0) {
                     // The marker and the length take 2 bytes each and the precision 1, so the
                     // height starts at i + 5 and the width at i + 7. 0xea60 is 60000.
                     b[i + 5] = 0xea; b[i + 6] = 0x60; b[i + 7] = 0xea; b[i + 8] = 0x60;
                     break;
                 }
             return b;
         }},
    };
    for (const auto& c : cases) {
        // Adds the case's name to a failure, which would otherwise show only the shared lines
        // below.
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.make();
        const ImageReadResult read = decodeImage(bytes.data(), bytes.size());
        EXPECT_FALSE(read.image.isValid());
        EXPECT_FALSE(read.error.empty());
    }
    // The ceiling is the caller's: a picture over it is refused before its rows are read.
    ImageReadLimits small;
    // The picture is 24 x 10: its height would fit, its width alone is over the limit.
    small.maxSide = 16;
    EXPECT_FALSE(decodeImage(png().data(), png().size(), small).image.isValid());
}

TEST(ImageFiles, FilesAreReadOnceAndBounded)
{
    // createTempFile only picks an unused name; the folder is made by the next step.
    const juce::File folder = juce::File::createTempFile("images");
    ASSERT_TRUE(folder.createDirectory());
    const Bytes good = png();
    const juce::File picture = folder.getChildFile("mapBackground.png");
    ASSERT_TRUE(picture.replaceWithData(good.data(), good.size()));
    expectSame(readImageFile(picture).image, testPicture(juce::Image::RGB));

    ImageReadLimits tight;
    // One byte under the file's size, the nearest limit that must refuse it: a file exactly as
    // large as the limit is still read.
    tight.maxFileBytes = good.size() - 1;
    EXPECT_FALSE(readImageFile(picture, tight).image.isValid());
    // The reason is checked too, since a file that cannot be opened never reaches a decoder that
    // could supply one.
    const ImageReadResult missing = readImageFile(folder.getChildFile("none.png"));
    EXPECT_FALSE(missing.image.isValid());
    EXPECT_FALSE(missing.error.empty());
    EXPECT_FALSE(readImageFile(folder).image.isValid());  // a folder
    folder.deleteRecursively();
}

} // namespace
} // namespace morvox
