#include "EditorArtwork.h"

#include "Artwork.h"
#include "Drawing.h"

#include <mutex>

namespace morvox {

void registerEditorArtwork()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const auto& bitmap : artwork::embeddedBitmaps())
            BitmapResources::addPng(bitmap.id, bitmap.png, bitmap.size);
    });
}

} // namespace morvox
