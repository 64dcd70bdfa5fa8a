#pragma once
// Hands the embedded artwork to the VSTGUI layer's resource table, once per process, and gives
// the editor its bitmaps by name.
#include "BitmapIds.h"

class CBitmap;

namespace morvox {

void registerEditorArtwork();

// The shared, cached bitmap (see BitmapCache); keyed: pure green is transparent in it.
CBitmap* editorBitmap(BitmapId id);
CBitmap* keyedEditorBitmap(BitmapId id);

} // namespace morvox
