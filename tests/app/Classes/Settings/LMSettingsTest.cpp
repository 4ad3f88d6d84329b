/*
 * Tests the settings singleton. Bundled defaults can be overlaid by a JSON file, and a file is
 * either taken whole or refused whole. Host roots are parsed into a normalised URL and an
 * authority, list settings come from arrays or comma text, and length limits apply both when
 * values are read and when files are loaded. Override files are written under the test's home
 * directory.
 */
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
    // Keys in the file replace the bundled values; a number is read back as text, and keys absent
    // from the file keep their bundled values.
    ASSERT_TRUE(s.loadOverrides(file));
    EXPECT_EQ(s.text("courseSiteRoot"), "https://courses.example.org");
    EXPECT_EQ(s.text("pushMqttPort"), "7001");
    EXPECT_EQ(s.text("liveRoot"), "http://live.example.test");

    std::ofstream(home() / "bad.json") << "[1,";
    // A malformed file and a missing one both return false and leave the earlier override in
    // place.
    EXPECT_FALSE(s.loadOverrides(home() / "bad.json"));
    EXPECT_FALSE(s.loadOverrides(home() / "missing.json"));
    EXPECT_EQ(s.text("courseSiteRoot"), "https://courses.example.org");
    // An unknown key reads as empty text.
    EXPECT_EQ(s.text("noSuchKey"), "");
}

TEST_F(LMSettingsTest, HostRootsReadAsAddressesWhateverWayTheyAreWritten)
{
    struct Case {
        const char* written;
        const char* url;
        const char* authority;
    };
    // A missing scheme becomes https. Scheme and host are lowercased, and http's default port 80
    // is dropped. Trailing slashes are removed, and an IPv6 host keeps its brackets in the
    // authority. Other schemes and empty text give an empty URL and authority.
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
    // The bundled list has eleven entries.
    ASSERT_EQ(domains.size(), 11u);
    EXPECT_EQ(domains.front(), "kelvora.com");

    const auto file = home() / "over.json";
    std::ofstream(file) << R"({"mailDomains": ["a.test", "", 7], "other": "x.test,,y.test"})";
    ASSERT_TRUE(s.loadOverrides(file));
    // Empty entries are dropped and the number 7 is read as the text "7".
    EXPECT_EQ(s.texts("mailDomains"), (std::vector<std::string>{"a.test", "7"}));
    // Comma text is split, and empty pieces between two commas are dropped.
    EXPECT_EQ(s.texts("other"), (std::vector<std::string>{"x.test", "y.test"}));
    EXPECT_TRUE(s.texts("noSuchKey").empty());
}

// Values far longer than any deployment's: a host root, a host name and any text are bounded where
// they are read, and a file that holds one is refused with the key named.
TEST_F(LMSettingsTest, ValuesLongerThanAnyRealOneReadAsEmptyAndAFileWithOneIsRefused)
{
    auto& s = LMSettings::shared();
    const std::string label(63, 'h');
    // Three 63-byte labels and one of 61, joined by three dots, make 63 × 3 + 61 + 3 = 253 bytes;
    // one more byte makes 254.
    const std::string longest = label + "." + label + "." + label + "." + std::string(61, 'h'), tooLong = longest + "h";
    ASSERT_EQ(longest.size(), 253u);
    s.setText("courseSiteRoot", "http://" + longest);
    EXPECT_EQ(s.courseSiteRoot().authority, longest);
    s.setText("courseSiteRoot", "http://" + tooLong + ":8080/base");
    // A 254-byte host empties the whole root, port and path included.
    EXPECT_TRUE(s.courseSiteRoot().empty());
    s.setText("pushMqttHost", tooLong);
    EXPECT_EQ(s.hostName("pushMqttHost"), "");
    s.setText("pushMqttHost", longest);
    EXPECT_EQ(s.hostName("pushMqttHost"), longest);
    s.setText("pushWillKey", std::string(70000, 'k'));
    // A 70000-byte value reads as empty, above the 16384-byte limit named below.
    EXPECT_EQ(s.text("pushWillKey"), "");

    struct Case {
        std::string json;
        std::string error;
    } cases[] = {
        {R"({"courseSiteRoot": "http://)" + tooLong + R"("})", "courseSiteRoot: a host name over 253 bytes"},
        {R"({"pushMqttHost": ")" + tooLong + R"("})", "pushMqttHost: a host name over 253 bytes"},
        {R"({"pushWillKey": ")" + std::string(20000, 'k') + R"("})", "pushWillKey: a value over 16384 bytes"},
        {R"({"mailDomains": ["a.test", ")" + std::string(20000, 'm') + R"("]})", "mailDomains: a value over 16384 bytes"},
        {"[1,", "not a JSON object"},
        {R"({"x": ")" + std::string(2 << 20, 'x') + R"("})", "larger than 1048576 bytes"},
    };
    // A known value set before the loop shows that no part of a refused file is applied.
    s.setText("pushMqttHost", "push.example.test");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const auto file = home() / "over.json";
        // Each case truncates and rewrites the same file, so nothing from the previous case is
        // left over.
        std::ofstream(file, std::ios::trunc) << c.json;
        std::string error;
        EXPECT_FALSE(s.loadOverrides(file, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(s.text("pushMqttHost"), "push.example.test") << "nothing of a refused file is taken";
    }
}
