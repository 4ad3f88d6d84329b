/*
 * Checks that WebSource::parse keeps what a page shows and drops what would run, and that its
 * output stays within WebSourceLimits. Each test parses a literal string and checks title, text,
 * stylesheets, html() or the body parts, mostly by counting substrings with count.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/WebSource.h"

using ui::WebSource;
using ui::WebSourceLimits;

namespace {

// Counts matches that do not overlap, since each search resumes after the previous match: in
// "aaa", "aa" counts once.
size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

} // namespace

TEST(WebSourceTest, KeepsWhatIsShownAndDropsWhatWouldRun)
{
    const auto source = WebSource::parse(
        "<html><head><title> 关于 &amp;\n帮助 </title><link rel=\"Stylesheet\" href=\"/a.css\"><link rel=\"icon\" href=\"/i.png\">"
        "<style>p > b { color: red }</style><script>alert(1)</script></head>"
        "<body onload=\"x()\"><p class=\"x\" onclick=\"y()\">一 &lt;二&gt;</p><iframe src=\"/f\"></iframe>"
        "<object data=\"/o\">物</object><p>三<br>四</p></body></html>");
    // Entities are decoded, the newline becomes a space and the outer spaces are trimmed.
    EXPECT_EQ(source.title, "关于 & 帮助");
    // Each block, br and object content starts a new line; script text never reaches text.
    EXPECT_EQ(source.text, "一 <二>\n物\n三\n四");
    // "Stylesheet" matches despite its case, while the icon link is not a stylesheet.
    EXPECT_EQ(source.stylesheets, (std::vector<std::string>{"/a.css"}));
    EXPECT_NE(source.html().find("<style>p > b { color: red }</style>"), std::string::npos) << "CSS is not escaped";
    EXPECT_NE(source.html().find("<p class=\"x\">一 &lt;二&gt;</p>"), std::string::npos) << source.html();
    for (const char* gone : {"script", "alert", "onclick", "onload", "iframe", "object", "icon"})
        EXPECT_EQ(source.html().find(gone), std::string::npos) << gone;
    EXPECT_FALSE(source.truncated);
}

TEST(WebSourceTest, BoundsWhatIsLaidOut)
{
    WebSourceLimits limits;
    limits.maxDepth = 5;
    limits.maxElements = 100;
    limits.maxImages = 2;
    limits.maxStylesheets = 1;
    limits.maxTextBytes = 1000;

    // Each case names itself for SCOPED_TRACE, gives its input and checks the parse made with the
    // shared limits.
    struct Case {
        const char* what;
        std::string html;
        std::function<void(const WebSource&)> check;
    };
    std::string deep, many, images, text;
    for (int i = 0; i < 50; ++i)
        deep += "<div>";
    for (int i = 0; i < 1000; ++i)
        many += "<p>" + std::to_string(i) + "</p>";
    for (int i = 0; i < 5; ++i)
        images += "<img src=\"/" + std::to_string(i) + ".png\">";
    for (int i = 0; i < 1000; ++i)
        text += "字";
    const Case cases[] = {
        {"nesting", deep + "底", [](const WebSource& s) {
             // Fifty nested divs under maxDepth 5 leave five opened and five closed, and the
             // innermost text still appears.
             EXPECT_EQ(count(s.html(), "<div>"), 5u);
             EXPECT_EQ(count(s.html(), "</div>"), 5u);
             EXPECT_NE(s.html().find("底"), std::string::npos) << "deeper content stays";
         }},
        {"elements", many, [](const WebSource& s) {
             // Only the first 100 of 1000 paragraphs are laid out, which sets truncated, yet text
             // holds all 1000.
             EXPECT_EQ(count(s.html(), "<p>"), 100u);
             EXPECT_EQ(count(s.html(), "</p>"), 100u);
             EXPECT_TRUE(s.truncated);
             EXPECT_TRUE(s.text.ends_with("999")) << "the text is the whole page's";
         }},
        {"images", images, [](const WebSource& s) {
             // Every img tag stays, but only the first maxImages 2 keep their src.
             EXPECT_EQ(count(s.html(), "<img"), 5u);
             EXPECT_EQ(count(s.html(), "src="), 2u);
         }},
        {"stylesheets", "<link rel=stylesheet href=a.css><link rel=stylesheet href=b.css>", [](const WebSource& s) {
             EXPECT_EQ(s.stylesheets, (std::vector<std::string>{"a.css"}));
         }},
        {"text", "<p>" + text + "</p><p>后</p>", [](const WebSource& s) {
             // Each 字 is 3 bytes of UTF-8, so maxTextBytes 1000 fits 333 whole characters (999
             // bytes) and never half of one.
             EXPECT_EQ(count(s.html(), "字"), 333u) << "cut between characters";
             EXPECT_TRUE(s.html().ends_with("</p>"));
             EXPECT_EQ(s.html().find("后"), std::string::npos);
         }},
        {"attributes", "<p title=\"" + std::string(5000, 'x') + "\" id=\"k\">v</p>", [](const WebSource& s) {
             // The 5000-byte title attribute is dropped on its own; the short id beside it is
             // kept.
             EXPECT_EQ(s.html(), "<p id=\"k\">v</p>");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.check(WebSource::parse(c.html, limits));
    }

    // The bytes parsed are bounded first, between characters.
    limits.maxBytes = 10;
    // "<p>" is 3 bytes and 一二 adds 6, giving 9; adding 三 would reach 12, past maxBytes 10, so the
    // cut falls before it.
    const auto cut = WebSource::parse("<p>一二三四五</p>", limits);
    EXPECT_EQ(cut.text, "一二");
    EXPECT_TRUE(cut.truncated);
}

TEST(WebSourceTest, ALongBodyComesInPartsCutBetweenBlocks)
{
    WebSourceLimits limits;
    // A part holds about four elements, so the ten paragraphs and the list must spread over
    // several parts.
    limits.chunkElements = 4;
    std::string html = "<style>p { color: red }</style><div class=\"page\"><section>";
    for (int i = 0; i < 10; ++i)
        html += "<p>" + std::to_string(i) + "</p>";
    html += "<ul><li>a</li><li>b</li><li>c</li><li>d</li><li>e</li></ul></section></div>";
    const auto source = WebSource::parse(html, limits);
    EXPECT_EQ(source.head, "<style>p { color: red }</style>");
    ASSERT_GE(source.body.size(), 3u);
    std::string all;
    for (const std::string& part : source.body) {
        SCOPED_TRACE(part);
        // Each part reopens the div and section that enclose its blocks, so it can be laid out
        // alone.
        EXPECT_TRUE(part.starts_with("<div class=\"page\"><section>")) << "the elements around it open again";
        EXPECT_TRUE(part.ends_with("</section></div>"));
        EXPECT_EQ(count(part, "<ul>"), count(part, "</ul>")) << "a list stays whole";
        all += part;
    }
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(count(all, "<p>" + std::to_string(i) + "</p>"), 1u) << "every block once";
}

TEST(WebSourceTest, DeepNestingIsCutBeforeParsing)
{
    // Parsing time grows with the square of the nesting: a hundred thousand open elements once
    // held a page for minutes.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<div><span><b>";
    // The '</div>' and "a<b" inside the script are script text and must not be read as tags.
    const auto source = WebSource::parse("<script>if (a<b) x('</div>')</script>" + deep + "底");
    EXPECT_EQ(source.text, "底");
    EXPECT_EQ(count(source.html(), "<div>"), 14u) << "the laid-out copy nests no deeper than its bound";

    // Tags that close themselves and those a page may leave open are not counted.
    std::string list = "<ul>";
    for (int i = 0; i < 1000; ++i)
        list += "<li><p>项" + std::to_string(i);
    const auto items = WebSource::parse(list + "</ul>");
    EXPECT_EQ(count(items.html(), "<li>"), 1000u);
}
