#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/Dispatch.h"
#include "platform/core/Subscription.h"
#include "platform/ui/ImageCache.h"

// Images by request address in two levels: memory (emptied on a memory warning) and PNG files
// under Caches/"image_caches", named by a digest of the address. Files are written one at a
// time on a shared background queue and never replaced; a file that no longer decodes is
// deleted, so the image is fetched again.
//   auto cache = WImageCache::create();
//   cache->cacheImage(image, url);  auto again = cache->cachedImageForRequest(url);
// Memory calls are safe from any thread; the memory-warning observation ends with the cache.
class WImageCache : public ui::MemoryImageCache, public ui::WebImageCache {
public:
    // The cache, observing memory warnings.
    static std::shared_ptr<WImageCache> create();

    static std::filesystem::path pathForRequest(const std::string& url);
    static core::DispatchQueue& sharedIOQueue();

    std::shared_ptr<ui::Image> cachedImageForRequest(const std::string& url);
    void cacheImage(std::shared_ptr<ui::Image> image, const std::string& url);
    // On the input-output queue: drops files older than maxAge seconds, then the oldest until
    // the files take at most maxBytes.
    static void cleanDisk(double maxAge, uintmax_t maxBytes);

    // The web-image loader's view of it.
    std::shared_ptr<ui::Image> memoryImage(const std::string& url) override { return objectForKey(url); }
    std::shared_ptr<ui::Image> cachedImage(const std::string& url) override { return cachedImageForRequest(url); }
    void storeImage(std::shared_ptr<ui::Image> image, const std::string& url) override { cacheImage(std::move(image), url); }

private:
    core::Subscription m_memoryWarning;
};
