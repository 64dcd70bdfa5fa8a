#pragma once
// The plug-in's bitmaps, drawn by our artwork generator at build time and embedded as PNG data.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "ArtworkCatalogue.h"

namespace morvox::artwork {

struct EmbeddedBitmap {
    int32_t id;
    const unsigned char* png;
    size_t size;
};

extern const std::array<EmbeddedBitmap, kBitmaps.size()> kEmbeddedBitmaps;

inline std::span<const EmbeddedBitmap> embeddedBitmaps() { return kEmbeddedBitmaps; }

// The PNG data of a resource id, or null when the library has no such bitmap.
const EmbeddedBitmap* findEmbedded(int32_t id);

} // namespace morvox::artwork
