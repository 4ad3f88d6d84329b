/*
 * Checks UserDefaults, which keeps values in a property list file under the home's
 * Library/Preferences. Every kind of value survives a reread from that file, and the file is
 * readable only by its owner. Removals and nulls are written through, while writes that change
 * nothing leave the file alone. After a process-state reset the standard store follows a new home,
 * a damaged file reads as empty, and concurrent writers lose no keys.
 */
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/File.h"
#include "platform/core/Json.h"
#include "platform/core/Paths.h"
#include "platform/core/ProcessState.h"
#include "platform/core/UserDefaults.h"
#include "testing/Fresh.h"

using namespace core;

class UserDefaultsTest : public lmtest::Fresh {};

TEST_F(UserDefaultsTest, EveryKindOfValueSurvivesAReloadFromTheFile)
{
    auto& defaults = UserDefaults::standard();
    const std::string bytes("\x00\x01\xff cookie", 10);
    // The file's mode must not depend on the umask.
    const mode_t oldMask = ::umask(0);
    defaults.setObject("abc123", "PUSH_SETTING_TOKEN");
    defaults.setBool(true, "HasShowGuid");
    defaults.setInteger(-42, "count");
    defaults.setDouble(2.5, "ratio");
    defaults.setData(bytes, "cookies_key");
    defaults.setDate(1'700'000'000.25, "shown");
    defaults.setObject(Json{{"list", {1, "two", false}}, {"nested", {{"k", 1.5}}}}, "tree");
    ::umask(oldMask);

    EXPECT_EQ(defaults.path(), home() / "Library/Preferences/com.lmcourse.iphone.plist");
    // Only the owner may read and write the file.
    struct stat st {};
    ASSERT_EQ(::stat(defaults.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A second instance on the same path reads the file, so these checks see what was written to
    // disk.
    UserDefaults reread(defaults.path());
    EXPECT_EQ(reread.stringForKey("PUSH_SETTING_TOKEN"), "abc123");
    EXPECT_TRUE(reread.boolForKey("HasShowGuid"));
    EXPECT_EQ(reread.integerForKey("count"), -42);
    EXPECT_EQ(reread.doubleForKey("ratio"), 2.5);
    EXPECT_EQ(reread.dataForKey("cookies_key"), bytes);
    ASSERT_TRUE(reread.dateForKey("shown"));
    EXPECT_NEAR(*reread.dateForKey("shown"), 1'700'000'000.25, 1e-6);
    EXPECT_EQ(reread.objectForKey("tree"), (Json{{"list", {1, "two", false}}, {"nested", {{"k", 1.5}}}}));
    // Lenient reads across types, and empty answers for missing keys.
    EXPECT_EQ(reread.stringForKey("count"), "-42");
    EXPECT_EQ(reread.dataForKey("PUSH_SETTING_TOKEN"), "");
    EXPECT_FALSE(reread.dateForKey("count"));
    EXPECT_TRUE(reread.objectForKey("missing").is_null());
    EXPECT_EQ(reread.stringForKey("missing"), "");
}

TEST_F(UserDefaultsTest, RemovingAKeyIsWrittenThrough)
{
    auto& defaults = UserDefaults::standard();
    defaults.setObject("7", "userid");
    defaults.setObject("Li", "username");
    defaults.removeObjectForKey("userid");
    // Setting null removes the key just as removeObjectForKey does, so the store ends up empty.
    defaults.setObject(nullptr, "username");
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(defaults.path()).dictionaryRepresentation(), Json::object());
}

TEST_F(UserDefaultsTest, OnlyWritesThatChangeSomethingRewriteTheFile)
{
    auto& defaults = UserDefaults::standard();
    defaults.setObject("7", "userid");
    const auto file = defaults.path();
    struct Step {
        const char* what;
        std::function<void()> write;
        bool rewrites;
    };
    // Each step starts with the file deleted, so whether the file exists afterwards shows whether
    // that write rewrote it. Storing the integer 7 where the text "7" was counts as a change
    // because the type differs.
    const Step steps[] = {
        {"the same text", [&] { defaults.setObject("7", "userid"); }, false},
        {"removing a missing key", [&] { defaults.removeObjectForKey("username"); }, false},
        {"the same value as a number", [&] { defaults.setInteger(7, "userid"); }, true},
        {"several unchanged values at once", [&] { defaults.setObjects({{"userid", 7}, {"username", nullptr}}); }, false},
        {"several values at once", [&] { defaults.setObjects({{"userid", 7}, {"username", "Li"}}); }, true},
        {"removing a stored key", [&] { defaults.removeObjectForKey("userid"); }, true},
    };
    for (const auto& step : steps) {
        std::filesystem::remove(file);
        step.write();
        EXPECT_EQ(std::filesystem::exists(file), step.rewrites) << step.what;
    }
    EXPECT_TRUE(UserDefaults(file).objectForKey("userid").is_null());
    // After the last step "userid" is gone, and "username" still holds the "Li" written in the
    // fifth step.
    EXPECT_EQ(UserDefaults(file).objectForKey("username"), "Li");
}

TEST_F(UserDefaultsTest, AResetPointsTheStandardDefaultsAtTheNewHome)
{
    UserDefaults::standard().setObject("Li", "username");
    const auto other = home() / "other";
    // After resetAll and a new home, standard() answers from a file under that home, which is
    // empty. Moving back to the first home finds "Li" again on disk.
    ProcessState::resetAll();
    Paths::setHome(other);
    EXPECT_TRUE(UserDefaults::standard().objectForKey("username").is_null());
    EXPECT_EQ(UserDefaults::standard().path().parent_path(), other / "Library/Preferences");

    ProcessState::resetAll();
    Paths::setHome(home());
    EXPECT_EQ(UserDefaults::standard().stringForKey("username"), "Li");
}

TEST_F(UserDefaultsTest, ADamagedFileStartsEmptyAndIsReplacedOnTheNextWrite)
{
    const auto file = Paths::preferences() / "damaged.plist";
    // The file starts with the binary magic but its body is damaged.
    ASSERT_TRUE(File::writeAtomically(file, "bplist00\x01\x02 not really"));
    UserDefaults defaults(file);
    EXPECT_EQ(defaults.dictionaryRepresentation(), Json::object());
    defaults.setBool(true, "ok");
    EXPECT_TRUE(UserDefaults(file).boolForKey("ok"));
}

TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing)
{
    auto& defaults = UserDefaults::standard();
    std::vector<std::thread> threads;
    // Four threads each write 25 distinct keys to the shared instance, and all 100 must reach the
    // file.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&defaults, t] {
            for (int i = 0; i < 25; ++i)
                defaults.setInteger(i, "k" + std::to_string(t) + "-" + std::to_string(i));
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(UserDefaults(defaults.path()).dictionaryRepresentation().size(), 100u);
}
