#include "BitmapCache.h"

#include <map>
#include <mutex>

namespace morvox {

namespace {

// Made at library load, not at first use, so that no editor races to create it. Editor objects
// are made and deleted on the host's threads, hence the lock; bitmaps are used on the GUI thread.
struct Cache
{
    std::mutex mutex;
    std::map<int32_t, CBitmap*> bitmaps;
    int32_t users = 0;

    void clearLocked()
    {
        for (auto& [id, bitmap] : bitmaps)
            bitmap->forget();
        bitmaps.clear();
    }
    ~Cache() { clearLocked(); }
};

Cache cache;

CBitmap* get(int32_t resourceId, bool keyed)
{
    const std::lock_guard<std::mutex> lock(cache.mutex);
    auto it = cache.bitmaps.find(resourceId);
    if (it != cache.bitmaps.end())
        return it->second;
    auto* bitmap = new CBitmap(resourceId);
    if (keyed)
        bitmap->setTransparentColor(kTransparentKeyCColor);
    cache.bitmaps.emplace(resourceId, bitmap);
    return bitmap;
}

} // namespace

CBitmap* BitmapCache::getBitmap(int32_t resourceId) { return get(resourceId, false); }

CBitmap* BitmapCache::getKeyedBitmap(int32_t resourceId) { return get(resourceId, true); }

void BitmapCache::addUser()
{
    const std::lock_guard<std::mutex> lock(cache.mutex);
    ++cache.users;
}

void BitmapCache::removeUser()
{
    const std::lock_guard<std::mutex> lock(cache.mutex);
    if (cache.users > 0 && --cache.users == 0)
        cache.clearLocked();
}

void BitmapCache::clear()
{
    const std::lock_guard<std::mutex> lock(cache.mutex);
    cache.clearLocked();
}

int32_t BitmapCache::userCount()
{
    const std::lock_guard<std::mutex> lock(cache.mutex);
    return cache.users;
}

size_t BitmapCache::size()
{
    const std::lock_guard<std::mutex> lock(cache.mutex);
    return cache.bitmaps.size();
}

} // namespace morvox
