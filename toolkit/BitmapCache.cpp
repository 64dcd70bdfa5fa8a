#include "BitmapCache.h"

namespace morvox {

namespace {

// Created at library load, not at first use, so that no editor races to create it.
BitmapCache::BitmapMap bitmapCacheMap;

} // namespace

BitmapCache::BitmapMap& BitmapCache::bitmaps()
{
    return bitmapCacheMap;
}

} // namespace morvox
