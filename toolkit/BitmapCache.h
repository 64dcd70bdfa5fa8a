#pragma once
// The plug-in's bitmaps by resource id, shared by every editor of the process and freed when the
// last editor object goes (an editor object lives as long as its plug-in instance, not only while
// its window is open).
#include "Views.h"

#include <cstddef>
#include <cstdint>

namespace morvox {

class BitmapCache
{
public:
    // The cached bitmap, else one loaded from the resources and cached (the cache holds one
    // reference). An id the library lacks gives a bitmap without an image.
    static CBitmap* getBitmap(int32_t resourceId);
    // The same; a newly loaded bitmap gets pure green as its transparent colour. One already
    // cached is answered as it is.
    static CBitmap* getKeyedBitmap(int32_t resourceId);

    // The editor object's constructor and destructor; the last removeUser clears the cache.
    static void addUser();
    static void removeUser();
    // Forgets every cached bitmap.
    static void clear();

    static int32_t userCount();
    static size_t size();
};

} // namespace morvox
