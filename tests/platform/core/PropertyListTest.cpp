/*
 * Checks that PropertyList::parse turns XML and binary property lists into Json, and that what
 * serialize writes in either format parses back. XML values map to Json by type: strings with
 * entities decoded, integers, reals, booleans, dates as seconds, data as Json binary, and nested
 * arrays and dictionaries. A round trip drops null members and null array elements. Damaged input,
 * including texts that hold a NUL, parses to an empty result rather than a value.
 */
#include <string_view>

#include <gtest/gtest.h>

#include "platform/core/Json.h"
#include "platform/core/PropertyList.h"

using namespace core;

TEST(PropertyListTest, ReadsEveryXmlTypeIntoJson)
{
    // The string holds non-ASCII characters and an &amp; entity, so the test shows the reader
    // decodes both.
    const auto parsed = PropertyList::parse(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>text</key><string>课程 &amp; more</string>
  <key>int</key><integer>-12</integer>
  <key>real</key><real>2.5</real>
  <key>yes</key><true/>
  <key>no</key><false/>
  <key>date</key><date>2001-01-02T00:00:00Z</date>
  <key>data</key><data>AAEC</data>
  <key>list</key><array><string>a</string><dict/></array>
</dict>
</plist>)");
    ASSERT_TRUE(parsed);
    const Json& p = *parsed;
    EXPECT_EQ(p["text"], "课程 & more");
    EXPECT_EQ(p["int"], -12);
    EXPECT_EQ(p["real"], 2.5);
    EXPECT_EQ(p["yes"], true);
    EXPECT_EQ(p["no"], false);
    // A date reads as seconds since the Unix epoch: 2001-01-02 is one day (86400 s) after
    // 2001-01-01, which is 978307200.
    EXPECT_EQ(p["date"], 978307200.0 + 86400);
    // The base64 body "AAEC" decodes to the three bytes 0, 1 and 2.
    EXPECT_EQ(p["data"], Json::binary({0, 1, 2}));
    EXPECT_EQ(p["list"], Json::array({"a", Json::object()}));
}

TEST(PropertyListTest, BinaryAndXmlRoundTripAndNullsAreLeftOut)
{
    // 1 << 40 does not fit in 32 bits, so both formats must keep 64-bit integers.
    const Json value = {{"name", "LM"}, {"n", -3}, {"big", int64_t(1) << 40}, {"r", 0.125}, {"on", true},
                        {"bytes", Json::binary({9, 0, 255})}, {"list", {1, nullptr, {{"deep", "x"}}}}, {"gone", nullptr}};
    Json expected = value;
    // Nulls are not written, so the expected result has no "gone" member and no null inside
    // "list".
    expected.erase("gone");
    expected["list"] = Json::array({1, {{"deep", "x"}}});
    for (auto format : {PropertyList::Format::Binary, PropertyList::Format::Xml}) {
        const auto bytes = PropertyList::serialize(value, format);
        // Only binary output starts with the "bplist00" magic; XML output must not.
        EXPECT_EQ(bytes.rfind("bplist00", 0) == 0, format == PropertyList::Format::Binary);
        const auto back = PropertyList::parse(bytes);
        ASSERT_TRUE(back);
        // Compared member by member: a plist dictionary does not keep insertion order.
        EXPECT_EQ(back->size(), expected.size());
        for (const auto& [key, member] : expected.items())
            EXPECT_EQ(back->value(key, Json()), member) << key;
    }
}

TEST(PropertyListTest, GarbageIsRefused)
{
    // The cases are: empty input, plain text, a binary magic followed by too few bytes to form a
    // list, and XML that stops before a key's value.
    for (std::string bad : {std::string(), std::string("not a plist"), std::string("bplist00\xff\xff\xff", 11),
                            std::string("<plist><dict><key>a</key>")})
        EXPECT_FALSE(PropertyList::parse(bad)) << bad;
}

// libplist aborts on reading a text or key that holds a NUL. Our writer never makes one, so a list
// holding one, binary or XML, is refused like any other damaged list.
TEST(PropertyListTest, TextsWithANulNeverAbortTheReader)
{
    const std::string binary("\x62\x70\x6c\x69\x73\x74\x30\x30\xd2\x01\x02\x03\x04\x54\x6b\x00\x65\x79\x51\x78\x53\x61\x00\x62\xa1\x05\x53\x63\x00\x64\x08\x0d\x12\x14\x18\x1a\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x06\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x1e", 68);
    EXPECT_FALSE(PropertyList::parse(binary));
    // The same list with "_" in place of each NUL reads.
    std::string clean = binary;
    using namespace std::string_view_literals;
    // Each NUL is swapped for "_" in place, so the length stays the same and every offset in the
    // binary list stays valid.
    for (const auto with : {"k\0ey"sv, "a\0b"sv, "c\0d"sv}) {
        std::string without(with);
        without[with.find('\0')] = '_';
        clean.replace(clean.find(with), with.size(), without);
    }
    EXPECT_EQ(PropertyList::parse(clean), (Json{{"k_ey", "a_b"}, {"x", {"c_d"}}}));

    const std::string xml = PropertyList::serialize(Json{{"key", "text"}}, PropertyList::Format::Xml);
    std::string withNul = xml;
    // Puts one NUL just before the value text and leaves the rest of the XML as written.
    withNul.insert(withNul.find("text"), 1, '\0');
    EXPECT_TRUE(PropertyList::parse(xml));
    EXPECT_FALSE(PropertyList::parse(withNul));
}
