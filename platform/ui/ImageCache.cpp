/*
 * Keeps images under one lock as a map from key to entry plus a list of keys, most recently used
 * first; each entry holds its own list position, so a hit moves it to the front without a search.
 * Storing and lowering the limit both end by evicting from the back of the list.
 */
#include "platform/ui/ImageCache.h"

#include "platform/ui/Image.h"

namespace ui {

std::shared_ptr<Image> MemoryImageCache::objectForKey(const std::string& key)
{
    return m_store.with([&](Store& s) -> std::shared_ptr<Image> {
        auto it = s.entries.find(key);
        if (it == s.entries.end())
            return nullptr;
        // splice relinks the node in place, so the iterator kept in the entry stays valid.
        s.uses.splice(s.uses.begin(), s.uses, it->second.use);
        return it->second.image;
    });
}

void MemoryImageCache::setObject(std::shared_ptr<Image> image, const std::string& key)
{
    // A null image removes the key instead.
    if (!image)
        return removeObjectForKey(key);
    // A 100 by 50 pixel image costs 5000.
    const size_t cost = size_t(image->pixelWidth()) * size_t(image->pixelHeight());
    m_store.with([&](Store& s) {
        // Dropping any old entry first takes its cost off the total and keeps the key once in the
        // list.
        s.remove(key);
        s.uses.push_front(key);
        s.entries[key] = Entry{std::move(image), cost, s.uses.begin()};
        s.total += cost;
        s.evict();
    });
}

void MemoryImageCache::removeObjectForKey(const std::string& key)
{
    m_store.with([&](Store& s) { s.remove(key); });
}

void MemoryImageCache::removeAllObjects()
{
    m_store.with([](Store& s) {
        s.entries.clear();
        s.uses.clear();
        s.total = 0;
    });
}

size_t MemoryImageCache::totalCostLimit() const
{
    return m_store.with([](const Store& s) { return s.limit; });
}

void MemoryImageCache::setTotalCostLimit(size_t limit)
{
    m_store.with([&](Store& s) {
        s.limit = limit;
        s.evict();
    });
}

size_t MemoryImageCache::totalCost() const
{
    return m_store.with([](const Store& s) { return s.total; });
}

size_t MemoryImageCache::count() const
{
    return m_store.with([](const Store& s) { return s.entries.size(); });
}

void MemoryImageCache::Store::remove(const std::string& key)
{
    if (auto it = entries.find(key); it != entries.end()) {
        total -= it->second.cost;
        uses.erase(it->second.use);
        entries.erase(it);
    }
}

void MemoryImageCache::Store::evict()
{
    // The newest entry stays even when it alone is over the limit: it was just asked for.
    while (limit > 0 && total > limit && uses.size() > 1) {
        // Entries and list change together, so the oldest key is always found.
        auto it = entries.find(uses.back());
        total -= it->second.cost;
        entries.erase(it);
        uses.pop_back();
    }
}

} // namespace ui
