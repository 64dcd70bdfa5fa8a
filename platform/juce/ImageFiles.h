#pragma once
// Reading PNG and JPEG pictures that other processes or the user may have damaged: a truncated or
// corrupt file, or a header claiming an absurd size, gives an invalid image, never a crash.
//
// JUCE's own loader cannot be trusted with such files when it runs on the system's libpng: its
// error callback sets a jump point and returns, so the next libpng error jumps into a frame that
// no longer exists. These readers call libpng and libjpeg themselves, with the jump point in the
// frame that reads, and check the dimensions before anything is allocated.
#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <string>

namespace morvox {

struct ImageReadLimits {
    int maxSide = 4096;                         // pixels, either way
    size_t maxFileBytes = size_t(64) << 20;     // the encoded file
};

struct ImageReadResult {
    juce::Image image;  // invalid when the file could not be read
    std::string error;  // why, when it could not
};

// Decodes a PNG or a JPEG (told apart by their signatures) from memory. Images with alpha come
// back as ARGB, others as RGB.
ImageReadResult decodeImage(const void* data, size_t size, const ImageReadLimits& limits = {});

// Reads the file whole, once, then decodes it. A missing file is an error like any other, and so
// is anything but a regular file (never waited for: see RegularFile.h).
ImageReadResult readImageFile(const juce::File& file, const ImageReadLimits& limits = {});

} // namespace morvox
