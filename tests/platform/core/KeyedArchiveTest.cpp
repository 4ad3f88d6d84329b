/*
 * Checks KeyedArchive, which writes a Json value as an XML property list and reads it back: a
 * sample covering text, a 64-bit integer, negatives, bools, reals, binary data and nested
 * containers survives the round trip, while malformed, cut, oversized, too deep, too many-valued,
 * binary-form or date-bearing input is refused.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/core/KeyedArchive.h"
#include "platform/core/PropertyList.h"

using core::Json;
using core::KeyedArchive;

namespace {

Json sample()
{
    Json bytes = Json::binary({0, 1, 2, 255});
    return Json{{"text", "分享"}, {"n", int64_t(1) << 40}, {"neg", -2}, {"flag", true}, {"real", 0.5},
                {"data", bytes}, {"list", Json::array({"a", Json::object()})}, {"map", {{"k", "v"}}}};
}

// Builds an XML property list whose root is depth arrays nested one inside another, with nothing
// else in them.
std::string nested(int depth)
{
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < depth; ++i)
        xml += "<array>";
    for (int i = 0; i < depth; ++i)
        xml += "</array>";
    return xml + "</plist>";
}

} // namespace

TEST(KeyedArchiveTest, PlainValuesSurviveARoundTrip)
{
    const Json value = sample();
    const auto back = KeyedArchive::unarchive(KeyedArchive::archive(value));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, value);
}

TEST(KeyedArchiveTest, RefusesGarbageTruncatedOversizedAndForeignKinds)
{
    const std::string good = KeyedArchive::archive(sample());
    KeyedArchive::Limits small;
    // One byte under the sample's archived size, so the byte limit alone refuses it.
    small.maxBytes = good.size() - 1;

    struct Case {
        const char* name;
        std::string bytes;
        KeyedArchive::Limits limits = {};
    } cases[] = {
        {"empty", ""},
        {"noise", std::string("\x00\x01\x02garbage\xff", 12)},
        {"over the byte limit", good, small},
        {"binary form", core::PropertyList::serialize(sample(), core::PropertyList::Format::Binary)},
        {"deeper than allowed", nested(40)},
        {"date value", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>d</key><date>2020-01-01T00:00:00Z</date></dict></plist>"},
        {"unclosed", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>b"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(KeyedArchive::unarchive(c.bytes, c.limits)) << c.name;

    KeyedArchive::Limits few;
    // The sample holds more than three values, so the value count limit alone refuses it.
    few.maxValues = 3;
    EXPECT_FALSE(KeyedArchive::unarchive(good, few));
}

TEST(KeyedArchiveTest, EveryTruncationBeforeTheRootClosesIsRefused)
{
    const std::string good = KeyedArchive::archive(sample());
    // Every prefix shorter than the root's closing tag is tried, from the empty string up, and
    // each must be refused.
    const size_t rootEnd = good.rfind("</dict>");
    for (size_t n = 0; n < rootEnd; ++n)
        EXPECT_FALSE(KeyedArchive::unarchive(std::string_view(good).substr(0, n))) << n;
}
