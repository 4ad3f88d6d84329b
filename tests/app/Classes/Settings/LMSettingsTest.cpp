#include <fstream>

#include "app/Classes/Settings/LMSettings.h"
#include "testing/Fresh.h"

class LMSettingsTest : public lmtest::Fresh {};

TEST_F(LMSettingsTest, BundleDefaultsAreOverlaidByAFileAndUnreadableFilesChangeNothing)
{
    auto& s = LMSettings::shared();
    EXPECT_EQ(s.text("courseSiteRoot"), "http://course.example.test");

    const auto file = home() / "over.json";
    std::ofstream(file) << R"({"courseSiteRoot": "https://courses.example.org", "pushMqttPort": 7001})";
    ASSERT_TRUE(s.loadOverrides(file));
    EXPECT_EQ(s.text("courseSiteRoot"), "https://courses.example.org");
    EXPECT_EQ(s.text("pushMqttPort"), "7001");
    EXPECT_EQ(s.text("liveRoot"), "http://live.example.test");

    std::ofstream(home() / "bad.json") << "[1,";
    EXPECT_FALSE(s.loadOverrides(home() / "bad.json"));
    EXPECT_FALSE(s.loadOverrides(home() / "missing.json"));
    EXPECT_EQ(s.text("courseSiteRoot"), "https://courses.example.org");
    EXPECT_EQ(s.text("noSuchKey"), "");
}
