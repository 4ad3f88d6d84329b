#include <cmath>
#include <string>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextLayout.h"
#include "testing/Fresh.h"

using namespace ui;

namespace {

class TextTest : public lmtest::Fresh {};

AttributedString styled(const std::string& text, double size = 14)
{
    return AttributedString(text, {{attr::Font, Font::systemFont(size)}, {attr::ForegroundColor, Color::black()}});
}

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

} // namespace

TEST_F(TextTest, ChineseTextWrapsAtAWidthIntoTheExpectedLines)
{
    // Han characters are one em wide: seven of 14 points fit in 100.
    struct Case {
        int chars;
        double width;
        int maxLines;
        size_t lines;
    } cases[] = {
        {20, 100, 0, 3},
        {7, 98, 0, 1},
        {8, 98, 0, 2},
        {20, 100, 2, 2},
        {20, kUnlimited, 0, 1},
    };
    for (const auto& c : cases) {
        TextLayout layout(styled(repeat("课", c.chars)), {c.width, kUnlimited}, c.maxLines);
        EXPECT_EQ(layout.lines().size(), c.lines) << c.chars << " in " << c.width;
        EXPECT_LE(layout.size().width, c.width);
    }
    TextLayout three(styled(repeat("课", 20)), {100, kUnlimited});
    const Font f = Font::systemFont(14);
    EXPECT_NEAR(three.size().width, 98, 0.01);
    EXPECT_NEAR(three.size().height, 3 * f.lineHeight(), 0.5);
    EXPECT_EQ(three.lines()[1].range, (Range{21, 21})); // seven 3-byte characters per line
    EXPECT_GT(three.lines()[1].origin.y, three.lines()[0].origin.y);
    // The character under a point, and nothing past the last line.
    EXPECT_EQ(three.indexAtPoint({14 * 2 + 3, three.lines()[1].origin.y - 2}), 21u + 6);
    EXPECT_EQ(three.indexAtPoint({10, three.size().height + 5}), Range::npos);

    // Line spacing adds between lines.
    ParagraphStyle spaced;
    spaced.lineSpacing = 6;
    AttributedString withSpacing = styled(repeat("课", 20));
    withSpacing.addAttribute(attr::ParagraphStyle, spaced, {0, withSpacing.length()});
    EXPECT_NEAR(TextLayout(withSpacing, {100, kUnlimited}).size().height, three.size().height + 12, 0.5);
}

TEST_F(TextTest, LabelFitsTruncatesAndKeepsFractionalSizes)
{
    auto label = std::make_shared<Label>();
    label->setFont(Font::systemFont(14));
    label->setText("上次观看到2:05");
    const Size natural = label->sizeThatFits({kUnlimited, kUnlimited});
    EXPECT_GT(natural.width, 14 * 5);
    EXPECT_NE(natural.width, std::floor(natural.width)); // not rounded: callers round as they need
    label->setFrame({0, 0, 60, 30});
    EXPECT_EQ(label->layout()->lines().size(), 1u); // one line, truncated at the tail
    EXPECT_LE(label->layout()->size().width, 60);

    label->setNumberOfLines(0);
    label->setText(repeat("课", 20));
    EXPECT_NEAR(label->sizeThatFits({100, kUnlimited}).height, TextLayout::measure(styled(repeat("课", 20)), {100, kUnlimited}).height, 0.01);
    EXPECT_EQ(label->sizeThatFits({100, kUnlimited}), label->intrinsicContentSizeForWidth(100));
    label->setText("");
    EXPECT_EQ(label->sizeThatFits({100, 100}), (Size{0, 0}));
}

TEST_F(TextTest, AttributedStringEditsKeepRunsAndCustomAttributes)
{
    AttributedString s = styled("hello world");
    s.addAttribute("WBackgroundColorAttributeName", Color::red(), {6, 5});
    s.addAttribute(attr::Link, std::string("lm://teacher"), {0, 5});
    Range eff;
    EXPECT_TRUE(s.attribute<Color>("WBackgroundColorAttributeName", 7, &eff));
    EXPECT_EQ(eff, (Range{6, 5}));
    EXPECT_EQ(*s.attribute<std::string>(attr::Link, 2), "lm://teacher");
    EXPECT_FALSE(s.hasAttribute(attr::Link, 5));

    s.replaceCharacters({0, 5}, "你好"); // the new text takes the attributes before it... or after at the start
    EXPECT_EQ(s.string(), "你好 world");
    EXPECT_TRUE(s.attribute<Color>("WBackgroundColorAttributeName", 7 + 1, &eff));
    EXPECT_EQ(eff, (Range{7, 5}));
    s.append(AttributedString("!"));
    EXPECT_FALSE(s.attribute<Font>(attr::Font, s.length() - 1));
    s.removeAttribute("WBackgroundColorAttributeName", {0, s.length()});
    int runs = 0;
    s.enumerateAttribute("WBackgroundColorAttributeName", {0, s.length()}, [&](const std::any* v, Range) {
        EXPECT_EQ(v, nullptr);
        ++runs;
    });
    EXPECT_GE(runs, 1);
    EXPECT_EQ(s.substring({7, 5}).string(), "world");
}

TEST_F(TextTest, InlineAttachmentsTakeTheirOwnMetricsAndRunsCarryAttributes)
{
    auto att = std::make_shared<TextAttachment>();
    att->image = Image::filled(Color::red(), {20, 20});
    att->ascent = 30;
    att->descent = 4;
    att->width = 20;
    AttributedString s = styled("ab");
    AttributedString mark = styled("x");
    mark.addAttribute(attr::Attachment, att, {0, 1});
    mark.addAttribute("WCustomDrawingAttributedName", 42, {0, 1});
    s.insert(mark, 1);
    TextLayout layout(s, {kUnlimited, kUnlimited});
    ASSERT_EQ(layout.lines().size(), 1u);
    EXPECT_NEAR(layout.lines()[0].ascent, 30, 0.5); // the line grows to the attachment
    bool found = false;
    for (const auto& run : layout.runs()) {
        if (run.range == Range{1, 1}) {
            found = true;
            EXPECT_NEAR(run.width, 20, 0.01);
            EXPECT_EQ(*attributeValue<int>(*run.attributes, "WCustomDrawingAttributedName"), 42);
        }
    }
    EXPECT_TRUE(found);
}
