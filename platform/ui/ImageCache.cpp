#include "platform/ui/ImageCache.h"

#include "platform/ui/Image.h"

namespace ui {

std::shared_ptr<Image> MemoryImageCache::objectForKey(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return nullptr;
    m_uses.splice(m_uses.begin(), m_uses, it->second.use);
    return it->second.image;
}

void MemoryImageCache::setObject(std::shared_ptr<Image> image, const std::string& key)
{
    if (!image)
        return removeObjectForKey(key);
    const size_t cost = size_t(image->pixelWidth()) * size_t(image->pixelHeight());
    std::lock_guard lock(m_mutex);
    if (auto it = m_entries.find(key); it != m_entries.end()) {
        m_total -= it->second.cost;
        m_uses.erase(it->second.use);
        m_entries.erase(it);
    }
    m_uses.push_front(key);
    m_entries[key] = Entry{std::move(image), cost, m_uses.begin()};
    m_total += cost;
    evictLocked();
}

void MemoryImageCache::removeObjectForKey(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    if (auto it = m_entries.find(key); it != m_entries.end()) {
        m_total -= it->second.cost;
        m_uses.erase(it->second.use);
        m_entries.erase(it);
    }
}

void MemoryImageCache::removeAllObjects()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    m_uses.clear();
    m_total = 0;
}

size_t MemoryImageCache::totalCostLimit() const
{
    std::lock_guard lock(m_mutex);
    return m_limit;
}

void MemoryImageCache::setTotalCostLimit(size_t limit)
{
    std::lock_guard lock(m_mutex);
    m_limit = limit;
    evictLocked();
}

size_t MemoryImageCache::totalCost() const
{
    std::lock_guard lock(m_mutex);
    return m_total;
}

size_t MemoryImageCache::count() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

void MemoryImageCache::evictLocked()
{
    // The newest entry stays even when it alone is over the limit: it was just asked for.
    while (m_limit > 0 && m_total > m_limit && m_uses.size() > 1) {
        auto it = m_entries.find(m_uses.back());
        m_total -= it->second.cost;
        m_entries.erase(it);
        m_uses.pop_back();
    }
}

} // namespace ui
