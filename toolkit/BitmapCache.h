#pragma once
// The process-wide cache of the plug-in's bitmaps, shared by all open editors.
#include <juce_graphics/juce_graphics.h>

#include <map>

namespace morvox {

class BitmapCache
{
public:
    // Bitmap resource id -> loaded bitmap.
    using BitmapMap = std::map<int, juce::Image>;

    // The cache's map: a load-time global, empty from library load until a bitmap is requested,
    // its nodes freed at unload. The bitmaps themselves are released when the last editor closes.
    static BitmapMap& bitmaps();
};

} // namespace morvox
