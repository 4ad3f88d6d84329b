#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace ui {

class Button;
class Image;
class ImageView;
class WebImageCache;

// Images by address: taken from the cache (memory, then its slower levels, read off the main
// thread), else fetched through the HTTP client and decoded off the main thread, then kept in
// the cache; set on a view only while the view still wants that address.
//   WebImage::setImage(*cover, url, Image::named("banner0"));
// Main thread. A view that is gone when the image arrives is left alone. An empty address shows
// the placeholder and fetches nothing; an image for an address asked earlier no longer lands.
class WebImage {
public:
    using Done = std::function<void(std::shared_ptr<Image>)>;

    // Calls done on the main thread with the image, or null when it cannot be had.
    static void load(const std::string& url, Done done);
    // The memory level of the cache only.
    static std::shared_ptr<Image> cached(const std::string& url);
    // Where images are kept; null restores the memory-only default.
    static void setCache(std::shared_ptr<WebImageCache> cache);
    // How many fetches run at once (-1: no limit, the default).
    static void setMaxConcurrentDownloads(int count);

    static void setImage(const std::shared_ptr<ImageView>& view, const std::string& url, std::shared_ptr<Image> placeholder = nullptr);
    static void setBackgroundImage(const std::shared_ptr<Button>& button, const std::string& url, unsigned state,
                                   std::shared_ptr<Image> placeholder = nullptr);
    // How many views' last addresses are kept: those alive, and at most as many gone ones.
    static size_t viewsTrackedForTesting();
    // What the cache's memory level holds (nothing for a cache without one).
    struct MemoryUse {
        size_t bytes = 0, count = 0;
    };
    static MemoryUse memoryUse();
};

} // namespace ui
