#pragma once
// The resource ids of the bitmaps the MIDI-learn window and menu draw. The plug-in's artwork
// catalogue lists them under these same ids.
#include "BitmapCache.h"

#include <cstdint>

namespace morvox {

enum class LearnBitmap : int32_t {
    RangeHandle = 99000,
    RangeTrack = 99001,
    LearnButton = 99002,
    NrpnButton = 99003,
    Close = 99004,
    Window = 99005,
    List = 99006,
    MenuArrow = 99100,
    MenuArrowPressed = 99101,
    Switch = 99102,
};

inline CBitmap* learnBitmap(LearnBitmap id) { return BitmapCache::getBitmap(static_cast<int32_t>(id)); }

} // namespace morvox
