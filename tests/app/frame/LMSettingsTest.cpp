/*
 * Checks the shared settings: bundle defaults, overrides loaded from a JSON file, and how list
 * settings are read. A file's keys replace the matching defaults and leave the rest alone. A file
 * that cannot be read or parsed returns false and changes nothing. Unknown keys read as an empty
 * text or an empty list.
 */
#include <fstream>

#include "app/frame/LMSettings.h"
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
    // A number in the override file reads back as its text.
    EXPECT_EQ(s.text("pushMqttPort"), "7001");
    // A key the file does not name keeps its bundle default.
    EXPECT_EQ(s.text("liveRoot"), "http://live.example.test");

    std::ofstream(home() / "bad.json") << "[1,";
    EXPECT_FALSE(s.loadOverrides(home() / "bad.json"));
    EXPECT_FALSE(s.loadOverrides(home() / "missing.json"));
    EXPECT_EQ(s.text("courseSiteRoot"), "https://courses.example.org");
    EXPECT_EQ(s.text("noSuchKey"), "");
}

TEST_F(LMSettingsTest, ListSettingsTakeAnArrayOrCommaSeparatedText)
{
    auto& s = LMSettings::shared();
    const auto domains = s.texts("mailDomains");
    ASSERT_EQ(domains.size(), 11u);
    EXPECT_EQ(domains.front(), "kelvora.com");

    const auto file = home() / "over.json";
    std::ofstream(file) << R"({"mailDomains": ["a.test", "", 7], "other": "x.test,,y.test"})";
    ASSERT_TRUE(s.loadOverrides(file));
    // Array entries become texts, a number included, and empty entries are dropped.
    // Comma-separated text is split the same way, and empty pieces are dropped too.
    EXPECT_EQ(s.texts("mailDomains"), (std::vector<std::string>{"a.test", "7"}));
    EXPECT_EQ(s.texts("other"), (std::vector<std::string>{"x.test", "y.test"}));
    EXPECT_TRUE(s.texts("noSuchKey").empty());
}
