/*
 * Exercises the video store kept by the file manager: its folders and tag file are made on first
 * use, only single plain names are turned into paths inside it, and URL-keyed files get names with
 * punctuation replaced. Path lookups return optionals, so a refused name gives an empty result
 * instead of a path that could leave the store.
 */
#include <filesystem>
#include <fstream>

#include "app/Classes/Courses/LMFileManager.h"
#include "platform/core/File.h"
#include "platform/core/Paths.h"
#include "testing/Fresh.h"

namespace fs = std::filesystem;

namespace {

class LMFileManagerTest : public lmtest::Fresh {};

TEST_F(LMFileManagerTest, FoldersAreMadeOnFirstUseAndTheVideoFolderIsKeptOutOfBackups)
{
    auto store = LMFileManager::sharedInstance();
    const fs::path videos = core::Paths::applicationSupport() / "Mp4Files";
    EXPECT_EQ(store->mp4FileDirectory(), videos);
    // Fetching the shared instance and its directory has already created the temps subfolder.
    EXPECT_TRUE(fs::is_directory(videos / "temps"));
    const auto tag = core::File::read(videos / "CACHEDIR.TAG");
    ASSERT_TRUE(tag);
    // The tag file must start with the fixed signature line that backup and archiving tools check
    // for.
    EXPECT_TRUE(tag->starts_with("Signature: 8a477f597d28d172789f06886806bc55"));

    // Only the missing temporary folder is made again, and the mark is set again.
    fs::remove_all(videos / "temps");
    fs::remove(videos / "CACHEDIR.TAG");
    // An existing video in the folder must survive a second initMp4Files.
    std::ofstream(videos / "kept.mp4") << "x";
    LMFileManager::initMp4Files();
    EXPECT_TRUE(fs::is_directory(videos / "temps"));
    EXPECT_TRUE(fs::exists(videos / "CACHEDIR.TAG"));
    EXPECT_TRUE(fs::exists(videos / "kept.mp4"));
}

TEST_F(LMFileManagerTest, OnlyPlainFileNamesGetAPathInsideTheStore)
{
    auto store = LMFileManager::sharedInstance();
    const fs::path videos = store->mp4FileDirectory();
    EXPECT_EQ(store->mp4FilePathForName("lesson-1.mp4"), videos / "lesson-1.mp4");
    EXPECT_EQ(store->mp4TempPathForName("lesson-1.mp4"), videos / "temps" / "lesson-1.mp4");
    // Non-ASCII text, spaces and a leading dot are accepted as long as the name is a single
    // component.
    EXPECT_EQ(store->mp4FilePathForName("第一课 .mp4"), videos / "第一课 .mp4");
    EXPECT_EQ(store->mp4FilePathForName(".hidden"), videos / ".hidden");

    // Refused: empty and dot names, anything with a separator or an embedded NUL, the two entries
    // the store reserves for itself, and a name of 256 bytes; the next check shows 255 bytes still
    // pass.
    const std::string refused[] = {"", ".", "..", "../x", "a/b", "/etc/passwd", std::string("a\0b", 3), "temps", "CACHEDIR.TAG",
                                   std::string(256, 'a')};
    for (const auto& name : refused) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(store->mp4FilePathForName(name));
        EXPECT_FALSE(store->mp4TempPathForName(name));
    }
    EXPECT_TRUE(store->mp4FilePathForName(std::string(255, 'a')));
}

TEST_F(LMFileManagerTest, UrlKeyedFilesUseTheUrlWithPunctuationMadeUnderscores)
{
    struct Case {
        const char* url;
        const char* name;
    };
    const Case cases[] = {{"a.b:c/d", "a_b_c_d"}, {"plain-name", "plain-name"}, {"http://h.test/x.mp4", "http___h_test_x_mp4"}};
    for (const auto& c : cases)
        EXPECT_EQ(LMFileManager::fileNameForURL(c.url), c.name);

    auto store = LMFileManager::sharedInstance();
    const std::string url = "http://h.test/x.mp4";
    EXPECT_FALSE(store->mp4FileExistForURL(url));
    // Removing a file that is not there reports false.
    EXPECT_FALSE(store->removeFileForURL(url));
    std::ofstream(*store->mp4FilePathForURL(url)) << "x";
    EXPECT_TRUE(store->mp4FileExistForURL(url));
    EXPECT_TRUE(store->removeFileForURL(url));
    EXPECT_FALSE(store->mp4FileExistForURL(url));
    EXPECT_FALSE(store->removeFileForURL("")) << "an empty address names the folder itself";
    // The refused empty-address removal must have left the store folder in place.
    EXPECT_TRUE(fs::is_directory(store->mp4FileDirectory()));

    EXPECT_GT(store->getTotalSpace(), 0);
    // Both figures come from the filesystem holding the store.
    EXPECT_LE(store->getFreeSpace(), store->getTotalSpace());
}

} // namespace
