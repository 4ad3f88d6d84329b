/*
 * Checks that WSLHTMLEntities decodes named, decimal and hex character references into UTF-8 and
 * leaves anything that is not a complete, known reference exactly as written. Every case runs
 * through both the static convertHTMLtoString and one instance reused across all cases, so nothing
 * left from an earlier input may change a later result. An empty input gives no value, not an
 * empty string.
 */
#include <gtest/gtest.h>

#include "app/kit/WSLHTMLEntities.h"

TEST(WSLHTMLEntitiesTest, DecodesReferencesAndLeavesTheRestAsItStands)
{
    // Names are case-sensitive and need the closing semicolon. A numeric reference decodes only to
    // a valid scalar value: zero, surrogates, values above 0x10FFFF and overflowing digit runs
    // stay literal, while leading zeros are accepted.
    const std::pair<const char*, const char*> cases[] = {
        {"a&amp;b", "a&b"},
        {"&lt;p&gt;", "<p>"},
        {"&#65;&#x42;&#X43;", "ABC"},
        {"&apos;&quot;", "'\""},
        {"&Alpha;&alpha;&sigmaf;&euro;&hearts;", "Αας€♥"},
        {"&nbsp;&yuml;", "\u00a0ÿ"},
        // not references
        {"&AMP;", "&AMP;"},
        {"&amp", "&amp"},
        {"&#65", "&#65"},
        {"&sup2;", "&sup2;"},
        {"&foo;", "&foo;"},
        {"& &;&#;&#x;", "& &;&#;&#x;"},
        {"a&&amp;", "a&&"},
        // code points beyond 16 bits decode whole; invalid ones stay
        {"&#x1F600;", "😀"},
        {"&#128512;", "😀"},
        {"&#xD800;", "&#xD800;"},
        {"&#x110000;", "&#x110000;"},
        {"&#0;", "&#0;"},
        {"&#99999999999999999999999999999999;", "&#99999999999999999999999999999999;"},
        {"&#x0000000000000041;", "A"},
        // plain text, non-Latin and line breaks
        {"中文\n第二行 plain", "中文\n第二行 plain"},
    };
    WSLHTMLEntities reused;
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(WSLHTMLEntities::convertHTMLtoString(in), std::optional<std::string>(out)) << in;
        EXPECT_EQ(reused.convert(in), std::optional<std::string>(out)) << in;
    }
}

TEST(WSLHTMLEntitiesTest, EmptyTextGivesNoText)
{
    EXPECT_EQ(WSLHTMLEntities::convertHTMLtoString(""), std::nullopt);
}
