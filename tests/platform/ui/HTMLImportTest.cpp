/*
 * Checks HTMLImport::attributedString on small HTML fragments: the plain text it yields, and the
 * link, colour, underline and font attributes found at given character offsets. linkAt finds where
 * a phrase first occurs in the result and reads the Link attribute there, so the attribute checks
 * rely on the plain text coming out as expected. The last test feeds head, script, style, image
 * and frame markup, then deeply nested and oversized input, and bounds what comes out.
 */
#include <gtest/gtest.h>

#include "platform/ui/HTMLImport.h"

using ui::HTMLImport;

namespace {

// Returns null both when the phrase is missing from the text and when no Link attribute covers its
// first offset.
const std::string* linkAt(const ui::AttributedString& text, const std::string& part)
{
    const size_t at = text.string().find(part);
    return at == std::string::npos ? nullptr : text.attribute<std::string>(ui::attr::Link, at);
}

} // namespace

TEST(HTMLImportTest, TextKeepsItsParagraphsBreaksAndCollapsedBlanks)
{
    struct Case {
        const char* html;
        const char* text;
    };
    // Each pair shows one rule: runs of blanks and newlines collapse to one space, and block ends
    // and br become newlines. List items get a bullet, pre keeps its spacing, entities decode,
    // unclosed tags are tolerated and empty input gives empty text.
    const Case cases[] = {
        {"<meta charset=\"UTF-8\">Hello   <b>world</b>\n again", "Hello world again"},
        {"<p>第一段</p><p> 第二段 </p>", "第一段\n第二段"},
        {"one<br>two<br/><br>three", "one\ntwo\n\nthree"},
        {"<ul><li>a</li><li>b</li></ul>", "• a\n• b"},
        {"<pre>a  b\n c</pre>", "a  b\n c"},
        {"Tom &amp; Jerry &lt;3 &#x4E2D;&#25991;", "Tom & Jerry <3 中文"},
        {"<div><p>unclosed <i>markup", "unclosed markup"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HTMLImport::attributedString(c.html).string(), c.text) << c.html;
}

TEST(HTMLImportTest, LinksFontsAndColoursBecomeAttributes)
{
    auto text = HTMLImport::attributedString(
        "<h1>Title</h1><p>See <a href=\" lm://msgCenter \">messages</a> and <a>no link</a> "
        "<font color=\"#f00\">red</font> <span style=\"font-weight:bold; color: #00FF00\">green</span> <strong>bold</strong></p>");
    // The heading ends in a newline. The checks below expect the href's outer blanks to be
    // dropped, and an a without href to add no link.
    EXPECT_EQ(text.string(), "Title\nSee messages and no link red green bold");
    ASSERT_TRUE(linkAt(text, "messages"));
    EXPECT_EQ(*linkAt(text, "messages"), "lm://msgCenter");
    EXPECT_FALSE(linkAt(text, "no link"));
    EXPECT_EQ(*text.attribute<ui::Color>(ui::attr::ForegroundColor, text.string().find("messages")), HTMLImport::linkColor());
    EXPECT_EQ(*text.attribute<int>(ui::attr::Underline, text.string().find("messages")), 1);
    // The three-digit #f00 and the style's #00FF00 both come out as full colours; text with no
    // colour of its own stays black.
    EXPECT_EQ(*text.attribute<ui::Color>(ui::attr::ForegroundColor, text.string().find("red")), ui::Color::hex(0xFF0000));
    EXPECT_EQ(*text.attribute<ui::Color>(ui::attr::ForegroundColor, text.string().find("green")), ui::Color::hex(0x00FF00));
    EXPECT_EQ(*text.attribute<ui::Color>(ui::attr::ForegroundColor, text.string().find("See")), ui::Color::black());
    EXPECT_TRUE(text.attribute<ui::Font>(ui::attr::Font, 0)->isBold());
    EXPECT_EQ(text.attribute<ui::Font>(ui::attr::Font, 0)->pointSize(), 24);
    EXPECT_TRUE(text.attribute<ui::Font>(ui::attr::Font, text.string().find("bold"))->isBold());
    EXPECT_FALSE(text.attribute<ui::Font>(ui::attr::Font, text.string().find("See"))->isBold());
}

TEST(HTMLImportTest, NothingIsFetchedOrRunAndHostileInputStaysBounded)
{
    auto text = HTMLImport::attributedString(
        "<head><title>t</title><link rel=stylesheet href=\"http://elsewhere.test/a.css\"></head>"
        "<script>alert(1)</script><style>p{}</style><img src=\"http://elsewhere.test/x.png\" alt=\"pic\">"
        "<iframe src=\"http://elsewhere.test/\">frame</iframe><p>kept</p>");
    EXPECT_EQ(text.string(), "kept");

    // Deep nesting and a huge document neither crash nor grow without bound.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<span>";
    deep += "deep";
    // 100000 unclosed spans around four characters still yield at most those four.
    EXPECT_LE(HTMLImport::attributedString(deep).length(), 4u);
    std::string huge(HTMLImport::kMaxBytes * 2, 'x');
    // Input twice kMaxBytes long comes out exactly kMaxBytes characters long, so oversized input
    // is cut rather than rejected.
    EXPECT_EQ(HTMLImport::attributedString(huge).length(), HTMLImport::kMaxBytes);
}
