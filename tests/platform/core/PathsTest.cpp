/*
 * Checks that Paths keeps every folder under the test home and creates them only when asked, with
 * owner-only access, and that inside() keeps a relative name under its base, refusing empty,
 * absolute or escaping names.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/core/Paths.h"
#include "testing/Fresh.h"

using namespace core;

class PathsTest : public lmtest::Fresh {};

TEST_F(PathsTest, FoldersLiveUnderTheTestHomeAndAreCreatedPrivate)
{
    EXPECT_EQ(Paths::home(), home());
    // Nothing is created until a folder is first asked for.
    EXPECT_FALSE(std::filesystem::exists(home() / "Library"));
    const auto support = Paths::applicationSupport();
    EXPECT_EQ(support, home() / "Library/Application Support");
    for (const auto& folder : {support, Paths::library(), Paths::documents(), Paths::caches(), Paths::tmp()}) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
}

TEST_F(PathsTest, NamesFromOutsideStayInsideTheirFolder)
{
    const std::filesystem::path base = "/base";
    EXPECT_EQ(Paths::inside(base, "Mp4Files/temps/12_3.mp4"), base / "Mp4Files/temps/12_3.mp4");
    EXPECT_EQ(Paths::inside(base, "a/../b"), base / "b");
    // "a/.." resolves to the base itself, which is refused just like ".".
    for (const char* bad : {"", ".", "..", "../x", "a/../../x", "/etc/passwd", "a/.."})
        EXPECT_FALSE(Paths::inside(base, bad)) << bad;
}
