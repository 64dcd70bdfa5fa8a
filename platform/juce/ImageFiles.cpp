/*
 * Turns PNG or JPEG bytes into a juce::Image, or into an empty image with a reason. A file is
 * opened, measured and read whole, then its signature picks the libpng or libjpeg decoder, which
 * fills a Pixels buffer that is finally copied into the image. Both libraries report fatal errors
 * through a callback that stores the text in Pixels and jumps back into the decoder's own frame,
 * where the library's structs are destroyed. Dimensions are checked before the pixel buffer is
 * allocated.
 */
#include "ImageFiles.h"

#include "RegularFile.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace morvox {
namespace {

// What a decoder hands back: tightly packed rows of 3 (RGB) or 4 (RGBA, straight alpha) bytes.
// It lives in the caller's frame, so that a jump out of the decoder leaves it whole.
struct Pixels {
    // One block for the picture. The row pointers lead into it, so it must not be resized once
    // allocate has set them, and a copied Pixels would still point at the source's block.
    std::vector<unsigned char> bytes;
    std::vector<unsigned char*> rows;
    int width = 0;
    int height = 0;
    int channels = 0;
    char error[256] = {};
};

// The text goes through "%s" because a library's message may itself hold percent signs; anything
// beyond 255 characters is cut.
void setError(Pixels& out, const char* text) { std::snprintf(out.error, sizeof out.error, "%s", text); }

bool sizeAllowed(Pixels& out, unsigned long width, unsigned long height, const ImageReadLimits& limits)
{
    // With the default limit of 4096 a side, the largest RGBA buffer is 4096 x 4096 x 4 bytes, or
    // 64 MiB. A picture of 5000 x 1 is refused although it is small, since each side counts alone.
    if (width == 0 || height == 0 || width > unsigned(limits.maxSide) || height > unsigned(limits.maxSide)) {
        std::snprintf(out.error, sizeof out.error, "picture of %lu x %lu pixels (at most %d a side)", width, height,
                      limits.maxSide);
        return false;
    }
    return true;
}

// Rows for the decoders to write into; false when the memory is not there.
bool allocate(Pixels& out, int width, int height, int channels)
{
    // Caught here so that the decoders get a plain false and can still destroy their library
    // structs.
    try {
        out.bytes.assign(size_t(width) * size_t(height) * size_t(channels), 0);
        out.rows.resize(size_t(height));
    } catch (const std::bad_alloc&) {
        setError(out, "out of memory");
        return false;
    }
    // Rows follow each other without padding: at 24 pixels of 3 bytes, row 1 starts at byte 72.
    for (int y = 0; y < height; ++y)
        out.rows[size_t(y)] = out.bytes.data() + size_t(y) * size_t(width) * size_t(channels);
    out.width = width;
    out.height = height;
    out.channels = channels;
    return true;
}

// --- PNG -------------------------------------------------------------------------------------------

struct PngSource {
    const unsigned char* data;
    size_t size;
    size_t at;
    Pixels* out;
};

// libpng requires its error callback not to return. The message is copied first, into memory that
// outlives the jump.
[[noreturn]] void pngError(png_structp png, png_const_charp message)
{
    auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
    setError(*source->out, message);
    png_longjmp(png, 1);
}

// Warnings alone do not refuse a PNG, whereas decodeJpeg does refuse a file that raised one.
void pngWarning(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep into, size_t length)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // "at" never passes size, so the subtraction cannot wrap, as a sum of at and length could.
    // png_error does not return, so the copy below runs only when the bytes are there.
    if (length > source->size - source->at)
        png_error(png, "the file ends inside the picture");
    std::memcpy(into, source->data + source->at, length);
    source->at += length;
}

// Between setjmp and a jump back, this frame holds only plain values: a jump skips no destructor.
bool decodePng(PngSource& source, const ImageReadLimits& limits)
{
    Pixels& out = *source.out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, pngError, pngWarning);
    if (png == nullptr) {
        setError(out, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        setError(out, "out of memory");
        return false;
    }
    // Must come before the first call that may raise an error through pngError. Both pointers are
    // set before it and left alone until they are destroyed, so they still hold their values after
    // a jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, pngRead);
    // libpng itself now refuses a larger header inside png_read_info; sizeAllowed applies the same
    // bound again before allocation.
    png_set_user_limits(png, png_uint_32(limits.maxSide), png_uint_32(limits.maxSide));
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!sizeAllowed(out, width, height, limits)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    const int colourType = png_get_color_type(png, info);
    // Transparency can also come from a tRNS chunk, without an alpha channel in the colour type;
    // png_set_expand turns it into one.
    const bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // The conversions bring palette, grey, low-depth and 16-bit pictures to 8-bit RGB or RGBA.
    // They must be requested before png_read_update_info, which makes the channel count checked
    // below describe the converted rows.
    png_set_expand(png);
    png_set_strip_16(png);
    if ((colourType & PNG_COLOR_MASK_COLOR) == 0)
        png_set_gray_to_rgb(png);
    if (!alpha)
        png_set_strip_alpha(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_channels(png, info) != (alpha ? 4 : 3) || !allocate(out, int(width), int(height), alpha ? 4 : 3)) {
        // allocate leaves its own text when memory runs out; an empty one means the channel count
        // did not match.
        if (out.error[0] == 0)
            setError(out, "unexpected pixel layout");
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_read_image(png, out.rows.data());
    // Reads on to the end chunk, so a file cut off after its last row is still refused.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// --- JPEG ------------------------------------------------------------------------------------------

struct JpegErrors {
    // Must stay the first member: libjpeg hands back a pointer to it, which jpegFail casts to the
    // whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    Pixels* out;
};

[[noreturn]] void jpegFail(j_common_ptr cinfo)
{
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    setError(*errors->out, text);
    std::longjmp(errors->jump, 1);
}

// A warning means damaged data (a file cut short is padded with grey): such a file is refused.
void jpegMessage(j_common_ptr cinfo, int level)
{
    // libjpeg passes -1 for a warning and 0 or more for trace messages, which are dropped.
    if (level < 0)
        ++cinfo->err->num_warnings;
}

bool decodeJpeg(const unsigned char* data, size_t size, Pixels& out, const ImageReadLimits& limits)
{
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    cinfo.err = jpeg_std_error(&errors.manager);
    // Replaces libjpeg's default handler, which ends the process. It is in place before
    // jpeg_create_decompress, which can already report an error.
    errors.manager.error_exit = jpegFail;
    errors.manager.emit_message = jpegMessage;
    errors.out = &out;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    if (!sizeAllowed(out, cinfo.image_width, cinfo.image_height, limits)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Set after jpeg_read_header, which chooses a default of its own, and before
    // jpeg_start_decompress, which acts on it. Greyscale pictures then also arrive with three
    // components.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 3 || !allocate(out, int(cinfo.output_width), int(cinfo.output_height), 3)) {
        if (out.error[0] == 0)
            setError(out, "unexpected pixel layout");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.rows[cinfo.output_scanline];
        // Advances output_scanline, which moves the loop to the next row and ends it.
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    // Read after jpeg_finish_decompress, which goes on to the end marker and may still add a
    // warning.
    const bool damaged = errors.manager.num_warnings != 0;
    jpeg_destroy_decompress(&cinfo);
    if (damaged)
        setError(out, "damaged JPEG data");
    return !damaged;
}

juce::Image toImage(const Pixels& pixels)
{
    const bool alpha = pixels.channels == 4;
    // The image is not cleared, since the loops below write each pixel.
    juce::Image image(alpha ? juce::Image::ARGB : juce::Image::RGB, pixels.width, pixels.height, false);
    juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < pixels.height; ++y) {
        const unsigned char* src = pixels.rows[size_t(y)];
        for (int x = 0; x < pixels.width; ++x, src += pixels.channels) {
            const juce::uint8 a = alpha ? src[3] : 255;
            // Takes straight alpha and stores it premultiplied in an ARGB image: red 200 at alpha
            // 128 is kept as about 100.
            bitmap.setPixelColour(x, y, juce::Colour(src[0], src[1], src[2], a));
        }
    }
    return image;
}

} // namespace

ImageReadResult decodeImage(const void* data, size_t size, const ImageReadLimits& limits)
{
    static constexpr unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    static constexpr unsigned char kJpeg[3] = {0xff, 0xd8, 0xff};
    const auto* bytes = static_cast<const unsigned char*>(data);
    Pixels pixels;
    bool ok = false;
    // The size is compared before the bytes, so data shorter than a signature is never read past
    // its end; empty or null data falls through to the last branch.
    if (bytes != nullptr && size >= sizeof kPng && std::memcmp(bytes, kPng, sizeof kPng) == 0) {
        PngSource source{bytes, size, 0, &pixels};
        ok = decodePng(source, limits);
    } else if (bytes != nullptr && size >= sizeof kJpeg && std::memcmp(bytes, kJpeg, sizeof kJpeg) == 0) {
        ok = decodeJpeg(bytes, size, pixels, limits);
    } else {
        setError(pixels, "neither a PNG nor a JPEG file");
    }
    // A decoder that failed midway may have filled some rows; they are dropped with the buffer.
    if (!ok)
        return {juce::Image(), pixels.error};
    return {toImage(pixels), {}};
}

ImageReadResult readImageFile(const juce::File& file, const ImageReadLimits& limits)
{
    // On the message thread: a FIFO or a device in the picture's place must not block it.
    const auto in = RegularFileStream::open(file.getFullPathName().toStdString());
    if (!in)
        return {juce::Image(), "cannot open " + file.getFullPathName().toStdString() + " as a regular file"};
    // The length was fixed when the file was opened, whatever the path names now.
    if (static_cast<std::uint64_t>(in->getTotalLength()) > limits.maxFileBytes)
        return {juce::Image(), "file larger than " + std::to_string(limits.maxFileBytes) + " bytes"};
    juce::MemoryBlock block;
    in->readIntoMemoryBlock(block, in->getTotalLength());
    // Passes on the number of bytes that arrived in the block, not the length announced by the
    // stream.
    return decodeImage(block.getData(), block.getSize(), limits);
}

} // namespace morvox
