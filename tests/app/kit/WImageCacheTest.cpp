/*
 * Exercises the image cache at three levels: the file path each address maps to, the in-memory
 * store with its pixel-cost limit, and the files under the caches folder, including cleaning them
 * and their use by the web image loader. File writes go through a shared IO queue. drainWrites
 * runs an empty task synchronously on that queue, so every write queued before it has finished
 * when it returns, and tests call it before looking at disk. memoryWarning posts the application's
 * memory-warning notification, which empties the memory store and sends the next read back to the
 * file.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include "app/kit/WImageCache.h"
#include "demo/LoopbackServer.h"
#include "platform/core/File.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/WebImage.h"
#include "testing/Fresh.h"

namespace {

class WImageCacheTest : public lmtest::Fresh {
protected:
    // A square's pixel cost at scale 2: side 4 gives 8 by 8 = 64 pixels, which the cost-limit test
    // relies on.
    static std::shared_ptr<ui::Image> square(ui::Color color, double side = 4) { return ui::Image::filled(color, {side, side}, 2); }
    // Waits for the file writes queued so far.
    static void drainWrites() { WImageCache::sharedIOQueue().sync([] {}); }
    static void memoryWarning() { core::NotificationCenter::defaultCenter().post(ui::ApplicationDidReceiveMemoryWarningNotification); }
};

} // namespace

TEST_F(WImageCacheTest, EveryAddressHasAFileOfItsOwnUnderCaches)
{
    const std::string longAddress = "http://img.kelvora.com/" + std::string(5000, 'a') + ".png";
    const std::vector<std::string> addresses = {"http://a/b_c", "http://a_b/c", "http://a/b/c", "http:/a//b/c", longAddress};
    std::set<std::filesystem::path> files;
    for (const auto& address : addresses) {
        const auto path = WImageCache::pathForRequest(address);
        EXPECT_EQ(path.parent_path(), core::Paths::caches() / "image_caches") << address;
        EXPECT_LE(path.filename().string().size(), 64u) << "a name any file system takes";
        EXPECT_EQ(WImageCache::pathForRequest(address), path) << "the same address, the same file";
        files.insert(path);
    }
    // All five addresses give five different files.
    EXPECT_EQ(files.size(), addresses.size());
}

TEST_F(WImageCacheTest, AFileOutlivesTheCacheAndIsNeverReplaced)
{
    const std::string url = "http://img.kelvora.com/cover.png";
    {
        // The cache is destroyed right after its write drains, so the file is shown to persist
        // without it.
        auto cache = WImageCache::create();
        cache->cacheImage(square(ui::Color::red()), url);
        drainWrites();
    }
    ASSERT_TRUE(std::filesystem::exists(WImageCache::pathForRequest(url)));

    // A later run of the program finds the picture on disk and keeps it in memory.
    auto cache = WImageCache::create();
    // A new cache starts with an empty memory store. The first read loads from the file and keeps
    // the image in memory.
    EXPECT_FALSE(cache->memoryImage(url));
    auto restored = cache->cachedImageForRequest(url);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->pixel(1, 1), ui::Color::red());
    EXPECT_EQ(cache->memoryImage(url), restored);

    // A new picture for the same address: memory answers it, the file keeps the first one
    // until a memory warning sends the next read back to the file.
    auto blue = square(ui::Color::blue());
    // cacheImage replaces the memory entry but leaves the existing file as it was, so after the
    // warning the file's red comes back rather than blue.
    cache->cacheImage(blue, url);
    drainWrites();
    EXPECT_EQ(cache->cachedImageForRequest(url), blue);
    memoryWarning();
    EXPECT_FALSE(cache->memoryImage(url));
    auto again = cache->cachedImageForRequest(url);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pixel(1, 1), ui::Color::red());
    EXPECT_TRUE(cache->memoryImage(url)) << "the memory entry is back";

    // An address never cached gives null, because it is neither in memory nor on disk.
    EXPECT_FALSE(cache->cachedImageForRequest("http://img.kelvora.com/never.png"));
}

TEST_F(WImageCacheTest, MemoryKeepsTheMostRecentlyUsedWithinItsPixelLimit)
{
    auto cache = WImageCache::create();
    // Cost is counted in pixels. Each 4-point square at scale 2 costs 64, so the limit holds
    // exactly three.
    cache->setTotalCostLimit(3 * 64); // three 8-by-8-pixel images
    for (const char* key : {"a", "b", "c"})
        cache->setObject(square(ui::Color::red()), key);
    EXPECT_EQ(cache->totalCost(), 192u);
    // Reading a refreshes it and leaves b as the least recently used. Adding d therefore evicts b,
    // and the total stays at 3 * 64.
    ASSERT_TRUE(cache->objectForKey("a")); // "b" is now the oldest use
    cache->setObject(square(ui::Color::blue()), "d");
    EXPECT_FALSE(cache->objectForKey("b"));
    for (const char* key : {"a", "c", "d"})
        EXPECT_TRUE(cache->objectForKey(key)) << key;
    EXPECT_EQ(cache->totalCost(), 192u);
}

TEST_F(WImageCacheTest, CleaningDropsOldFilesThenTheOldestUntilTheFilesFit)
{
    const auto folder = core::Paths::caches() / "image_caches";
    const auto now = std::filesystem::file_time_type::clock::now();
    struct File {
        const char* name;
        std::chrono::hours age;
        bool kept;
    };
    // Each file is 60 bytes. The 31-day file is past the 30-day age limit and goes first. The 120
    // bytes left still exceed the 100-byte limit, so the oldest remaining file, at 48 hours, is
    // removed as well, leaving 60 bytes.
    const File files[] = {{"expired", std::chrono::hours(24 * 31), false},
                          {"older", std::chrono::hours(48), false},
                          {"newer", std::chrono::hours(1), true}};
    for (const auto& f : files) {
        ASSERT_TRUE(core::File::writeAtomically(folder / f.name, std::string(60, 'x')));
        std::filesystem::last_write_time(folder / f.name, now - f.age);
    }
    WImageCache::cleanDisk(30 * 24 * 3600.0, 100);
    // The check waits on the IO queue, the same way it does after writes.
    drainWrites();
    for (const auto& f : files)
        EXPECT_EQ(std::filesystem::exists(folder / f.name), f.kept) << f.name;
}

TEST_F(WImageCacheTest, TheWebImageLoaderUsesItsFilesAndFetchesAgainWhenOneIsDamaged)
{
    lmdemo::LoopbackServer server;
    server.start();
    const auto red = square(ui::Color::red());
    server.reply("GET", "course", "/red.png", lmdemo::Reply::text(red->pngData(), "image/png"));
    const std::string url = server.url("course", "/red.png");
    auto cache = WImageCache::create();
    // With the cache registered, WebImage reads from it and writes to it.
    ui::WebImage::setCache(cache);

    // load holds the test clock until the callback has run, then drains the queued file write so
    // the path can be checked.
    auto load = [&] {
        std::shared_ptr<ui::Image> got;
        bool done = false;
        ui::WebImage::load(url, [&](std::shared_ptr<ui::Image> image) {
            got = image;
            done = true;
        });
        holdClockUntil([&] { return done; });
        drainWrites();
        return got;
    };
    ASSERT_TRUE(load());
    const auto path = WImageCache::pathForRequest(url);
    ASSERT_TRUE(std::filesystem::exists(path));

    memoryWarning();
    // After the memory store is emptied, the load is served from the file, and the server still
    // counts one request.
    ASSERT_TRUE(load()) << "from the file";
    EXPECT_EQ(server.requests("course", "/red.png").size(), 1u);

    memoryWarning();
    // A file that fails to decode makes the loader fetch again, which gives a second request, and
    // the fetched picture replaces the bad file.
    ASSERT_TRUE(core::File::writeAtomically(path, "not a picture"));
    auto fetched = load();
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->pixel(1, 1), ui::Color::red());
    EXPECT_EQ(server.requests("course", "/red.png").size(), 2u) << "a damaged file is fetched again";
    auto bytes = core::File::read(path);
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(ui::Image::fromData(*bytes)) << "and written again";
}
