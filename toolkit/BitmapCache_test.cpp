/*
 * Checks that the cache's map starts empty and that each call answers the same object.
 */
#include "BitmapCache.h"

#include <gtest/gtest.h>

namespace morvox {
namespace {

TEST(BitmapCache, MapExistsEmptyFromLoad)
{
    EXPECT_TRUE(BitmapCache::bitmaps().empty());
    EXPECT_EQ(&BitmapCache::bitmaps(), &BitmapCache::bitmaps());
}

} // namespace
} // namespace morvox
