/*
 * Checks Regex whole-text and partial matching, capture groups, search and replace, with offsets
 * counted in UTF-8 bytes and invalid patterns matching nothing.
 */
#include <gtest/gtest.h>

#include "platform/core/Regex.h"

using namespace core;

TEST(RegexTest, CapturesGroupsWithByteOffsetsIntoUtf8Text)
{
    const Regex r("(\\d+)-(\\d+)(x)?");
    const auto m = r.firstMatch("a 12-34 b");
    ASSERT_TRUE(m);
    // Group 0 is the whole match; the optional third group did not take part and comes back as an
    // empty string.
    EXPECT_EQ(m->groups, (std::vector<std::string>{"12-34", "12", "34", ""}));
    EXPECT_EQ(m->start, 2u);
    EXPECT_EQ(m->end, 7u);

    const auto all = Regex("课(\\d)").findAll("课1 and 课2");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].groups[1], "2");
    // Each 课 takes three bytes in UTF-8, so the second match starts at byte 9 (3 + 1 + 5) and "课2"
    // ends at byte 13.
    EXPECT_EQ(all[1].start, 9u);
    EXPECT_EQ(all[1].end, 13u);
    EXPECT_TRUE(Regex("x").findAll("课程").empty());
}

TEST(RegexTest, MatchesWholeTextOrAnyPartWithOptions)
{
    const Regex phone("1[0-9]{10}");
    // matches needs the whole text to match, while contains accepts a match anywhere in it.
    EXPECT_TRUE(phone.matches("13800138000"));
    EXPECT_FALSE(phone.matches("tel 13800138000"));
    EXPECT_TRUE(phone.contains("tel 13800138000"));
    EXPECT_TRUE(Regex("^abc$", Regex::CaseInsensitive | Regex::AnchorsMatchLines).contains("x\nABC\ny"));
    EXPECT_FALSE(Regex("a.b").contains("a\nb"));
    EXPECT_TRUE(Regex("a.b", Regex::DotMatchesLineSeparators).contains("a\nb"));
}

TEST(RegexTest, ReplacesWithGroupTemplatesAndInvalidPatternsMatchNothing)
{
    EXPECT_EQ(Regex("(\\w+)@(\\w+)").replace("li@pz, wu@lm", "$2:$1"), "pz:li, lm:wu");
    EXPECT_EQ(Regex("<[^>]+>").replace("<b>课</b>程", ""), "课程");
    EXPECT_EQ(Regex("(a)").replace("abc", "$9"), "abc");

    const Regex bad("(unclosed");
    EXPECT_FALSE(bad.isValid());
    EXPECT_FALSE(bad.contains("(unclosed"));
    EXPECT_TRUE(bad.findAll("x").empty());
    EXPECT_EQ(bad.replace("text", "y"), "text");
}
