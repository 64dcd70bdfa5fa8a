/*
 * Looks up embedded bitmaps by scanning the generated table from front to back.
 */
#include "Artwork.h"

namespace morvox::artwork {

const EmbeddedBitmap* findEmbedded(int32_t id)
{
    for (const auto& bitmap : kEmbeddedBitmaps)
        if (bitmap.id == id)
            return &bitmap;
    return nullptr;
}

} // namespace morvox::artwork
