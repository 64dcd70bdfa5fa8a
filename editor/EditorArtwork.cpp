/*
 * Loads the embedded PNGs into the bitmap table and serves the editor's pictures from the cache by
 * id, with compile-time checks on the ids shared with the toolkit.
 */
#include "EditorArtwork.h"

#include "Artwork.h"
#include "BitmapCache.h"
#include "Drawing.h"
#include "LearnBitmaps.h"

#include <mutex>

namespace morvox {

namespace {

// The toolkit draws its learn window from the same library under ids of its own.
constexpr bool sameId(BitmapId editor, LearnBitmap toolkit) { return resourceOf(editor) == static_cast<int32_t>(toolkit); }
// Renumbering one of these ids in only one enum stops the build here, where the learn window would
// otherwise ask for the wrong picture.
static_assert(sameId(BitmapId::LearnRangeHandle, LearnBitmap::RangeHandle) &&
              sameId(BitmapId::LearnRangeTrack, LearnBitmap::RangeTrack) &&
              sameId(BitmapId::LearnButton, LearnBitmap::LearnButton) &&
              sameId(BitmapId::NrpnButton, LearnBitmap::NrpnButton) && sameId(BitmapId::LearnClose, LearnBitmap::Close) &&
              sameId(BitmapId::LearnWindow, LearnBitmap::Window) && sameId(BitmapId::LearnList, LearnBitmap::List) &&
              sameId(BitmapId::LearnMenuArrow, LearnBitmap::MenuArrow) &&
              sameId(BitmapId::LearnMenuArrowPressed, LearnBitmap::MenuArrowPressed) &&
              sameId(BitmapId::LearnSwitch, LearnBitmap::Switch));

} // namespace

void registerEditorArtwork()
{
    static std::once_flag once;
    // Concurrent callers wait here until the first has added every bitmap; later calls add
    // nothing. Should the loop throw, the flag stays unset and the next call starts it over.
    std::call_once(once, [] {
        for (const auto& bitmap : artwork::embeddedBitmaps())
            BitmapResources::addPng(bitmap.id, bitmap.png, bitmap.size);
    });
}

CBitmap* editorBitmap(BitmapId id) { return BitmapCache::getBitmap(resourceOf(id)); }

CBitmap* keyedEditorBitmap(BitmapId id) { return BitmapCache::getKeyedBitmap(resourceOf(id)); }

} // namespace morvox
