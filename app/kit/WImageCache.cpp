/*
 * Caches images by address in memory and on disk: a lookup tries memory first, then a file named
 * by the address's digest, which is decoded at the main screen's scale and put back in memory.
 * Writes and cleaning run on one serial IO queue, so they never overlap. A memory warning empties
 * the memory part only, and cleanDisk removes old files first, then the oldest remaining ones
 * until the folder fits the byte limit.
 */
#include "app/kit/WImageCache.h"

#include <algorithm>
#include <vector>

#include "platform/core/Crypto.h"
#include "platform/core/File.h"
#include "platform/core/Guard.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Paths.h"
#include "platform/core/PendingWork.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

std::shared_ptr<WImageCache> WImageCache::create()
{
    auto cache = std::make_shared<WImageCache>();
    std::weak_ptr<WImageCache> weak = cache;
    cache->m_memoryWarning = core::NotificationCenter::defaultCenter().addObserver(
        ui::ApplicationDidReceiveMemoryWarningNotification, nullptr, core::guarded(weak, [](WImageCache& self, const core::Notification&) { self.removeAllObjects(); }));
    return cache;
}

std::filesystem::path WImageCache::pathForRequest(const std::string& url)
{
    // A digest, not the address with its separators replaced: two addresses never meet in one
    // file, and a long address still makes a short name.
    return core::Paths::caches() / "image_caches" / core::Crypto::sha1Hex(url);
}

core::DispatchQueue& WImageCache::sharedIOQueue()
{
    // One serial queue for every cache, so a write and a clean never run at the same time.
    static const auto queue = core::DispatchQueue::serial("WImageCache.io");
    return *queue;
}

std::shared_ptr<ui::Image> WImageCache::cachedImageForRequest(const std::string& url)
{
    if (auto image = objectForKey(url))
        return image;
    const auto path = pathForRequest(url);
    auto bytes = core::File::read(path);
    // A missing or unreadable file is a plain miss.
    if (!bytes)
        return nullptr;
    auto image = ui::Image::fromData(*bytes, ui::Screen::main().scale());
    if (!image) {
        core::log(core::LogLevel::Warning, "WImageCache: dropping an unreadable cached image");
        std::error_code ec;
        // A file that does not decode is removed, so it fails only once; an error on removal is
        // ignored.
        std::filesystem::remove(path, ec);
        return nullptr;
    }
    setObject(image, url);
    return image;
}

void WImageCache::cacheImage(std::shared_ptr<ui::Image> image, const std::string& url)
{
    if (!image)
        return;
    // Memory is filled at once; the disk copy follows later on the IO queue.
    setObject(image, url);
    sharedIOQueue().async([image, path = pathForRequest(url), pending = core::PendingWork::start("image cache write " + url)] {
        std::error_code ec;
        // An existing file is kept as it is, so caching the same address twice writes once.
        if (std::filesystem::exists(path, ec))
            return;
        const std::string png = image->pngData();
        // Writing atomically keeps a half-written file from being read as an image.
        if (png.empty() || !core::File::writeAtomically(path, png))
            core::log(core::LogLevel::Warning, "WImageCache: cannot write " + path.string());
    });
}

void WImageCache::cleanDisk(double maxAge, uintmax_t maxBytes)
{
    sharedIOQueue().async([folder = core::Paths::caches() / "image_caches", maxAge, maxBytes, pending = core::PendingWork::start("image cache clean")] {
        struct Entry {
            std::filesystem::path path;
            std::filesystem::file_time_type written;
            uintmax_t size;
        };
        std::vector<Entry> kept;
        uintmax_t total = 0;
        const auto oldest = std::filesystem::file_time_type::clock::now() -
                            std::chrono::duration_cast<std::filesystem::file_time_type::duration>(std::chrono::duration<double>(maxAge));
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            if (!entry.is_regular_file(ec))
                continue;
            const auto written = entry.last_write_time(ec);
            // Files last written before the cut-off go first, whatever the byte limit.
            if (written < oldest) {
                std::filesystem::remove(entry.path(), ec);
                continue;
            }
            kept.push_back({entry.path(), written, entry.file_size(ec)});
            total += kept.back().size;
        }
        // Oldest first, so the trimming below removes the least recently written files.
        std::sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) { return a.written < b.written; });
        for (const auto& entry : kept) {
            if (total <= maxBytes)
                break;
            // With a 100-byte limit and kept files of 60, 50 and 30 bytes from oldest to newest,
            // the 60 goes and 80 bytes stay; a removal that fails leaves the total unchanged.
            if (std::filesystem::remove(entry.path, ec))
                total -= entry.size;
        }
    });
}
