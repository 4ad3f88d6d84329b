#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "platform/core/Locked.h"

namespace ui {

class Image;

// Images in memory by key, each with a cost (its pixels); past the total cost limit the least
// recently used go first. A limit of 0 means none.
//   MemoryImageCache cache;  cache.setTotalCostLimit(15'728'640);
//   cache.setObject(image, url);  auto again = cache.objectForKey(url);
// Safe from any thread. Destroying it drops the images.
class MemoryImageCache {
public:
    virtual ~MemoryImageCache() = default;

    std::shared_ptr<Image> objectForKey(const std::string& key);
    // The cost is the image's pixel count.
    void setObject(std::shared_ptr<Image> image, const std::string& key);
    void removeObjectForKey(const std::string& key);
    void removeAllObjects();

    size_t totalCostLimit() const;
    void setTotalCostLimit(size_t limit);
    size_t totalCost() const;
    size_t count() const;

private:
    struct Entry {
        std::shared_ptr<Image> image;
        size_t cost = 0;
        std::list<std::string>::iterator use;
    };
    struct Store {
        std::map<std::string, Entry> entries;
        std::list<std::string> uses; // most recent first
        size_t total = 0;
        size_t limit = 0;

        void remove(const std::string& key);
        void evict();
    };

    core::Locked<Store> m_store;
};

// Where the web-image loader keeps what it fetched: memory first, then whatever a cache adds
// (files). All calls may come from any thread.
class WebImageCache {
public:
    virtual ~WebImageCache() = default;
    // Memory only: cheap enough for the main thread.
    virtual std::shared_ptr<Image> memoryImage(const std::string& url) = 0;
    // Memory, then slower levels.
    virtual std::shared_ptr<Image> cachedImage(const std::string& url) = 0;
    virtual void storeImage(std::shared_ptr<Image> image, const std::string& url) = 0;
};

// The loader's default: memory only.
class MemoryWebImageCache : public MemoryImageCache, public WebImageCache {
public:
    std::shared_ptr<Image> memoryImage(const std::string& url) override { return objectForKey(url); }
    std::shared_ptr<Image> cachedImage(const std::string& url) override { return objectForKey(url); }
    void storeImage(std::shared_ptr<Image> image, const std::string& url) override { setObject(std::move(image), url); }
};

} // namespace ui
