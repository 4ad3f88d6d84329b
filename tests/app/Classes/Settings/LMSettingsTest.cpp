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

TEST_F(LMSettingsTest, HostRootsReadAsAddressesWhateverWayTheyAreWritten)
{
    struct Case {
        const char* written;
        const char* url;
        const char* authority;
    };
    const Case cases[] = {
        {"http://course.example.test", "http://course.example.test", "course.example.test"},
        {"https://courses.example.org/", "https://courses.example.org", "courses.example.org"},
        {"account.example.test", "https://account.example.test", "account.example.test"},
        {"HTTP://Course.Example.Test:80", "http://course.example.test", "course.example.test"},
        {"http://127.0.0.1:8080/base//", "http://127.0.0.1:8080/base", "127.0.0.1:8080"},
        {"https://[::1]:9443", "https://[::1]:9443", "[::1]:9443"},
        {"ftp://files.example.test", "", ""},
        {"", "", ""},
    };
    auto& s = LMSettings::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        s.setText("courseSiteRoot", c.written);
        const auto root = s.courseSiteRoot();
        EXPECT_EQ(root.url(), c.url);
        EXPECT_EQ(root.authority, c.authority);
    }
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
    EXPECT_EQ(s.texts("mailDomains"), (std::vector<std::string>{"a.test", "7"}));
    EXPECT_EQ(s.texts("other"), (std::vector<std::string>{"x.test", "y.test"}));
    EXPECT_TRUE(s.texts("noSuchKey").empty());
}
