/*
 * Tests text layout, attributed strings and labels. Strings are built with styled() and laid out
 * through TextLayout's constructor, make() or measure(). drawn() turns a layout into PNG bytes so
 * two layouts can be compared pixel for pixel. Several tests pass a spent layout into
 * TextLayout::make and require the result to match a layout built fresh, while any other holder's
 * copy stays unchanged. Byte ranges are in UTF-8 bytes, so each Han character spans 3.
 */
#include <atomic>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextLayout.h"
#include "testing/Fresh.h"

using namespace ui;

namespace {

// Adds nothing of its own; holdClockUntil, used by the threading test, comes from lmtest::Fresh.
class TextTest : public lmtest::Fresh {};

// Gives the whole text one system font of the given size and black. The default of 14 points is
// what the wrapping test's arithmetic assumes: seven one-em characters make 98 points.
AttributedString styled(const std::string& text, double size = 14)
{
    return AttributedString(text, {{attr::Font, Font::systemFont(size)}, {attr::ForegroundColor, Color::black()}});
}

// The layout's pixels at scale 2, with a point of margin.
std::string drawn(const TextLayout& layout)
{
    // The size is rounded up, plus two points so each side gets a point of margin. A layout 98.3
    // points wide gives 99 + 2 = 101 points, or 202 pixels at scale 2.
    ImageRenderer r({std::ceil(layout.size().width) + 2, std::ceil(layout.size().height) + 2}, false, 2);
    layout.draw(r.context(), {1, 1});
    // PNG bytes are compared as strings: equal strings mean the same picture.
    return r.image()->pngData();
}

// Returns n copies of s back to back, or an empty string when n is zero or less.
std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// How many times font files are mapped into the process: each font map opens its own.
int fontFileMappings()
{
    // Linux only. If the maps file cannot be read, the count is 0, which the threading test's
    // ASSERT_GT rejects.
    std::ifstream maps("/proc/self/maps");
    int n = 0;
    for (std::string line; std::getline(maps, line);)
        n += line.find("/fonts/") != std::string::npos;
    return n;
}

} // namespace

// Four threads (main plus three serial queues) lay out the same two texts at once. Each result
// must match what the main thread drew alone, and no new font file may be mapped.
TEST_F(TextTest, ThreadsLayingOutAtOnceShareOneSetOfFontsAndDrawTheSame)
{
    AttributedString mixed = styled("第3讲 五十音图 Lesson three, 平假名 and カタカナ", 15);
    // Bytes 0 to 3 are the single character 第, so one line mixes an 18-point bold font with the
    // 15-point one.
    mixed.addAttribute(attr::Font, Font::boldSystemFont(18), {0, 3});
    // The second text is twenty paragraphs, so it wraps into many lines at 180 points.
    const AttributedString texts[] = {mixed, styled(repeat("课程介绍 An introduction to the course.\n", 20), 13)};
    const LineBreakMode word = LineBreakMode::WordWrap;
    std::vector<std::string> expected;
    for (const auto& text : texts)
        expected.push_back(drawn(TextLayout(text, {180, kUnlimited}, 0, &word)));
    // Taken after the main thread has loaded every font the texts need, so the workers have no
    // reason to map more.
    const int mappedByMain = fontFileMappings();
    ASSERT_GT(mappedByMain, 0) << "the system font is a file of its own";

    // Each lays out, draws and lets go, handing its spent layouts on to the next text's.
    std::atomic<int> wrong = 0;
    // Twenty rounds over both texts. Each make receives the layout of the other text, so reuse
    // crosses fonts and lengths. wrong is atomic because all four threads add to it.
    auto work = [&] {
        std::shared_ptr<TextLayout> spent;
        for (int round = 0; round < 20; ++round)
            for (size_t i = 0; i < std::size(texts); ++i) {
                // Moving the only reference in lets make reuse the spent layout rather than build
                // a new one.
                spent = TextLayout::make(std::move(spent), texts[i], {180, kUnlimited}, 0, &word);
                wrong += drawn(*spent) != expected[i];
            }
    };
    std::vector<std::shared_ptr<core::DispatchQueue>> workers;
    std::atomic<int> finished = 0;
    for (const char* name : {"test.text-1", "test.text-2", "test.text-3"}) {
        workers.push_back(core::DispatchQueue::serial(name));
        // The block captures locals by reference; they stay alive because the main thread waits
        // below until all three blocks have counted themselves finished.
        workers.back()->async([&] {
            work();
            ++finished;
        });
    }
    // The main thread runs the same work while the workers do, so four layouts are made at once.
    work();
    holdClockUntil([&] { return finished == 3; });
    EXPECT_EQ(wrong, 0);
    // An unchanged count shows the workers drew with the fonts the main thread had already opened.
    EXPECT_EQ(fontFileMappings(), mappedByMain) << "the workers' text came from the fonts the main thread opened";

    // A layout made on a worker is drawn and let go on the main thread.
    std::shared_ptr<TextLayout> madeThere;
    // sync returns only after the block has run, so madeThere is set on the next line.
    workers[0]->sync([&] { madeThere = std::make_shared<TextLayout>(texts[0], Size{180, kUnlimited}, 0, &word); });
    EXPECT_EQ(drawn(*madeThere), expected[0]);
    // Dropping the last reference here releases a worker-made layout on the main thread.
    madeThere.reset();
}

TEST_F(TextTest, ChineseTextWrapsAtAWidthIntoTheExpectedLines)
{
    // Han characters are one em wide: seven of 14 points fit in 100.
    struct Case {
        // Number of 课 characters in the text.
        int chars;
        // Width of the layout box, in points.
        double width;
        // Most lines allowed; 0 leaves the count unlimited.
        int maxLines;
        // Lines expected. Twenty characters at 100 points give 7 + 7 + 6, so 3 lines; eight at 98
        // points give 7 + 1, so 2.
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
        // No case may report a width beyond its box, even when the box is exactly seven characters
        // wide.
        EXPECT_LE(layout.size().width, c.width);
    }
    TextLayout three(styled(repeat("课", 20)), {100, kUnlimited});
    const Font f = Font::systemFont(14);
    // The widest line is seven characters of 14 points: 98.
    EXPECT_NEAR(three.size().width, 98, 0.01);
    EXPECT_NEAR(three.size().height, 3 * f.lineHeight(), 0.5);
    EXPECT_EQ(three.lines()[1].range, (Range{21, 21})); // seven 3-byte characters per line
    EXPECT_GT(three.lines()[1].origin.y, three.lines()[0].origin.y);
    // The character under a point, and nothing past the last line.
    EXPECT_EQ(three.indexAtPoint({14 * 2 + 3, three.lines()[1].origin.y - 2}), 21u + 6);
    // A point below the last line gives npos rather than the nearest index.
    EXPECT_EQ(three.indexAtPoint({10, three.size().height + 5}), Range::npos);

    // Line spacing adds between lines.
    ParagraphStyle spaced;
    // Six points between each pair of three lines is two gaps, so the height grows by 12.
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
    // The text holds five Han characters plus "2:05", so it is wider than five em.
    EXPECT_GT(natural.width, 14 * 5);
    EXPECT_NE(natural.width, std::floor(natural.width)); // not rounded: callers round as they need
    // A 60-point frame is narrower than the natural width, so the text must be cut.
    label->setFrame({0, 0, 60, 30});
    EXPECT_EQ(label->layout()->lines().size(), 1u); // one line, truncated at the tail
    EXPECT_LE(label->layout()->size().width, 60);

    // Zero allows any number of lines, so the twenty characters wrap at 100 points.
    label->setNumberOfLines(0);
    label->setText(repeat("课", 20));
    // The label's measured height must match a bare TextLayout of the same 14-point text.
    EXPECT_NEAR(label->sizeThatFits({100, kUnlimited}).height, TextLayout::measure(styled(repeat("课", 20)), {100, kUnlimited}).height, 0.01);
    EXPECT_EQ(label->sizeThatFits({100, kUnlimited}), label->intrinsicContentSizeForWidth(100));
    label->setText("");
    // Empty text measures as zero in both directions, whatever room is offered.
    EXPECT_EQ(label->sizeThatFits({100, 100}), (Size{0, 0}));
}

TEST_F(TextTest, AttributedStringEditsKeepRunsAndCustomAttributes)
{
    AttributedString s = styled("hello world");
    // A custom attribute name works like the built-in keys; bytes 6 to 11 are "world".
    s.addAttribute("WBackgroundColorAttributeName", Color::red(), {6, 5});
    s.addAttribute(attr::Link, std::string("lm://teacher"), {0, 5});
    Range eff;
    EXPECT_TRUE(s.attribute<Color>("WBackgroundColorAttributeName", 7, &eff));
    EXPECT_EQ(eff, (Range{6, 5}));
    EXPECT_EQ(*s.attribute<std::string>(attr::Link, 2), "lm://teacher");
    // The link covers bytes 0 to 4; the end of a range is exclusive.
    EXPECT_FALSE(s.hasAttribute(attr::Link, 5));

    // "hello" (5 bytes) becomes "你好" (6 bytes), so every later run moves one byte: "world" now
    // starts at 7.
    s.replaceCharacters({0, 5}, "你好"); // the new text takes the attributes before it... or after at the start
    EXPECT_EQ(s.string(), "你好 world");
    EXPECT_TRUE(s.attribute<Color>("WBackgroundColorAttributeName", 7 + 1, &eff));
    EXPECT_EQ(eff, (Range{7, 5}));
    s.append(AttributedString("!"));
    // The appended "!" carries no attributes, so its byte has no font.
    EXPECT_FALSE(s.attribute<Font>(attr::Font, s.length() - 1));
    s.removeAttribute("WBackgroundColorAttributeName", {0, s.length()});
    int runs = 0;
    // Ranges without the attribute reach the callback with a null value. After the removal, every
    // run reported is null.
    s.enumerateAttribute("WBackgroundColorAttributeName", {0, s.length()}, [&](const std::any* v, Range) {
        EXPECT_EQ(v, nullptr);
        ++runs;
    });
    EXPECT_GE(runs, 1);
    // Bytes 7 to 11 are "world" after the one-byte shift.
    EXPECT_EQ(s.substring({7, 5}).string(), "world");
}

TEST_F(TextTest, InlineAttachmentsTakeTheirOwnMetricsAndRunsCarryAttributes)
{
    auto att = std::make_shared<TextAttachment>();
    att->image = Image::filled(Color::red(), {20, 20});
    // An ascent of 30 is well above a 14-point font's, so the line must grow to hold the
    // attachment.
    att->ascent = 30;
    att->descent = 4;
    att->width = 20;
    AttributedString s = styled("ab");
    AttributedString mark = styled("x");
    mark.addAttribute(attr::Attachment, att, {0, 1});
    mark.addAttribute("WCustomDrawingAttributedName", 42, {0, 1});
    // Inserting at byte 1 places the attachment's character at {1, 1}, between "a" and "b".
    s.insert(mark, 1);
    TextLayout layout(s, {kUnlimited, kUnlimited});
    ASSERT_EQ(layout.lines().size(), 1u);
    EXPECT_NEAR(layout.lines()[0].ascent, 30, 0.5); // the line grows to the attachment
    bool found = false;
    for (const auto& run : layout.runs()) {
        if (run.range == Range{1, 1}) {
            found = true;
            EXPECT_NEAR(run.width, 20, 0.01);
            // A custom attribute on the attachment's character travels with it into the laid-out
            // run.
            EXPECT_EQ(*attributeValue<int>(*run.attributes, "WCustomDrawingAttributedName"), 42);
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(TextTest, TextsOfAnyLengthLayOutWholeAndInsideTheIntegerRange)
{
    // Every line in order, lines tiling the text but for the separators, and the whole height
    // there: far past what Pango's int extents (1/1024 point) could hold in one layout.
    struct Case {
        const char* name;
        std::string text;
        double fontSize;
        double width;
        // Lines expected; 0 means the count is not checked, but the test still requires more than
        // one line.
        size_t lines;
    };
    std::string manyLines;
    // Twenty thousand newline-ended lines plus "end" make 20001 lines.
    for (int i = 0; i < 20000; ++i)
        manyLines += "第" + std::to_string(i) + "行\n";
    manyLines += "end";
    const Case cases[] = {
        {"twenty thousand lines of 120 points", manyLines, 120, kUnlimited, 20001},
        {"blank lines and other separators", repeat("a\r\nb\rc\u2029\n", 3000), 14, kUnlimited, 12001},
        {"one paragraph of a megabyte, no width", repeat("wide ", 200000), 14, kUnlimited, 0},
        {"one word longer than many blocks, wrapped", repeat("x", 64 * 1024), 14, 300, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TextLayout layout(styled(c.text, c.fontSize), {c.width, kUnlimited});
        const auto& lines = layout.lines();
        if (c.lines) {
            EXPECT_EQ(lines.size(), c.lines);
        }
        ASSERT_GT(lines.size(), 1u);
        size_t next = 0;
        double y = 0;
        for (const auto& line : lines) {
            ASSERT_GE(line.range.location, next);
            // The longest separator between lines is U+2029, 3 bytes in UTF-8.
            ASSERT_LE(line.range.location - next, 3u); // at most a separator between
            ASSERT_GT(line.origin.y, y);
            ASSERT_LT(line.width, 1 << 20);
            next = line.range.end();
            y = line.origin.y;
        }
        EXPECT_EQ(next, c.text.size());
        const double lineHeight = TextLayout(styled("x", c.fontSize), {kUnlimited, kUnlimited}).size().height;
        // Blank lines must take a full line's height too. The tolerance is 2% of the total.
        EXPECT_NEAR(layout.size().height, lineHeight * double(lines.size()), lineHeight * double(lines.size()) / 50);
        // The last line is found where it is drawn.
        const auto& last = lines.back();
        EXPECT_GE(layout.indexAtPoint({last.origin.x + 1, last.origin.y}), last.range.location);
    }
}

TEST_F(TextTest, LimitedLabelsLayOutOnlyWhatTheyShow)
{
    // Each repeat is 16 bytes, so the text is 16 MiB.
    const std::string huge = repeat("很长的文字 ", 1 << 20);
    const TextLayout oneLine(styled(huge), {200, kUnlimited}, 1, nullptr);
    ASSERT_EQ(oneLine.lines().size(), 1u);
    EXPECT_LE(oneLine.size().width, 200);
    // Less than a thousandth of the text is kept on the single line.
    EXPECT_LT(oneLine.lines()[0].range.length, huge.size() / 1000); // truncated at the tail
    const TextLayout boxed(styled(huge), {200, 100});
    // The half point allows for rounding; no line may start below the box.
    EXPECT_LE(boxed.size().height, 100.5);

    // Centred text lines up across blocks as in one layout.
    std::string centred;
    // Lines alternate between long and short, so their centring is visible.
    for (int i = 0; i < 40; ++i)
        centred += (i % 2 ? "短\n" : "很长很长很长的一行\n");
    AttributedString text = styled(centred);
    ParagraphStyle style;
    style.alignment = TextAlignment::Center;
    text.addAttribute(attr::ParagraphStyle, style, {0, text.length()});
    const TextLayout layout(text, {kUnlimited, kUnlimited});
    for (const auto& line : layout.lines()) {
        // The empty line after the final newline has no width and no centre to check.
        if (line.width > 0) {
            EXPECT_NEAR(line.origin.x + line.width / 2, layout.size().width / 2, 0.5);
        }
    }
}

// A label fitted again after its text grows: one line takes the whole text's width whatever its
// frame was; more lines wrap to the frame's width.
TEST_F(TextTest, SizeToFitGrowsOneLineLabelsAndWrapsOthersToTheirWidth)
{
    struct Case {
        const char* name;
        int lines;
        bool wraps;
    } cases[] = {{"one line", 1, false}, {"any lines", 0, true}, {"two lines", 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = std::make_shared<Label>();
        label->setFont(Font::systemFont(14));
        label->setNumberOfLines(c.lines);
        label->setText("正确");
        label->sizeToFit();
        // The width "正确" alone needs: the frame that wrapping labels keep.
        const double first = label->frame().width();
        label->setText("正确率 87% · 共 1234 人作答");
        label->sizeToFit();
        const Size whole = TextLayout::measure(styled("正确率 87% · 共 1234 人作答"), {kUnlimited, kUnlimited});
        if (c.wraps) {
            // Wrapping labels keep their first width and grow downward instead, to more than one
            // and a half lines.
            EXPECT_LE(label->frame().width(), first + 0.01);
            EXPECT_GT(label->frame().height(), whole.height * 1.5);
        } else {
            EXPECT_NEAR(label->frame().width(), whole.width, 0.01);
            EXPECT_NEAR(label->frame().height(), whole.height, 0.01);
            EXPECT_EQ(label->layout()->lines().size(), 1u);
            EXPECT_EQ(label->layout()->lines()[0].range.length, label->text().size()) << "nothing cut";
        }
    }
}

// Runs that carry no paragraph style of their own take the label's alignment, set before or
// after the text; runs with their own keep it.
TEST_F(TextTest, AttributedTextWithoutAParagraphStyleTakesTheLabelsAlignment)
{
    auto centred = [](const Label& label) {
        const auto layout = label.layout();
        // at(0) rather than [0], so a layout with no lines fails the test instead of reading past
        // the end.
        const auto& line = layout->lines().at(0);
        // Within one point of the label's centre.
        return std::abs(line.origin.x + line.width / 2 - label.bounds().width() / 2) < 1;
    };
    auto label = std::make_shared<Label>(Rect{0, 0, 200, 20});
    label->setTextAlignment(TextAlignment::Center);
    AttributedString time = styled("0:01");
    // The appended part has its own font and grey colour but no paragraph style, so the label's
    // alignment must reach it too.
    time.append(AttributedString("/0:40", {{attr::Font, Font::systemFont(14)}, {attr::ForegroundColor, Color::gray(0.6)}}));
    label->setAttributedText(time);
    EXPECT_TRUE(centred(*label));

    AttributedString left = styled("0:01/0:40");
    ParagraphStyle own;
    own.alignment = TextAlignment::Left;
    left.addAttribute(attr::ParagraphStyle, own, {0, left.length()});
    label->setAttributedText(left);
    EXPECT_FALSE(centred(*label));
    // Setting the alignment after the text centres even text that carried its own left alignment.
    label->setTextAlignment(TextAlignment::Center);
    EXPECT_TRUE(centred(*label));
}

// A word too long for its line breaks between characters and nothing is added: no line ends in
// ink past its own characters (Pango would draw a hyphen there). Both wrapping paths: a word
// short enough for word wrapping, and one long enough to wrap by character.
TEST_F(TextTest, ALongWordWrapsWithoutAddedHyphens)
{
    // 100 letters is short enough for word wrapping; 300 is long enough to wrap by character.
    for (const int letters : {100, 300}) {
        SCOPED_TRACE(letters);
        std::string word;
        for (int i = 0; i < letters; ++i)
            word += char('a' + i % 26);
        auto label = std::make_shared<Label>(Rect{0, 0, 200, 20});
        label->setFont(Font::systemFont(14));
        label->setTextColor(Color::black());
        label->setNumberOfLines(0);
        label->setText(word);
        label->sizeToFit();
        const auto layout = label->layout();
        ASSERT_GT(layout->lines().size(), 3u);
        EXPECT_NEAR(layout->size().height, label->bounds().height(), 1) << "the text fills the label from its top";
        const double scale = 2;
        const auto shot = label->snapshot(scale);
        size_t shown = 0;
        for (const auto& line : layout->lines()) {
            shown += line.range.length;
            const std::string part = word.substr(line.range.location, line.range.length);
            // The width of this line's letters alone, as if nothing were added after them.
            const double own = TextLayout::measure(styled(part), {kUnlimited, kUnlimited}).width;
            int right = -1;
            // Scans this line's rows, from its ascent to its descent in pixels at scale 2, for the
            // rightmost pixel more than half opaque.
            for (int y = int((line.origin.y - line.ascent) * scale); y < int((line.origin.y + line.descent) * scale); ++y)
                for (int x = 0; x < shot->pixelWidth(); ++x)
                    if (shot->pixel(x, y).a > 0.5)
                        right = std::max(right, x);
            // Ink may end at most half a point past the line's own letters.
            EXPECT_LE(right / scale, line.origin.x + own + 0.5) << "ink after \"" << part << "\"";
        }
        // The line ranges together must cover the word exactly.
        EXPECT_EQ(shown, word.size()) << "every letter drawn, none added";
    }
}

TEST_F(TextTest, CopiesOfAnAttributedStringStayApartWhateverChangesEither)
{
    AttributedString a = styled("hello world");
    a.addAttribute(attr::Link, std::string("lm://a"), {0, 5}); // splits: both runs keep the style
    const AttributedString b = a;
    // c is "lo wor", bytes 3 to 8 of a.
    AttributedString c = a.substring({3, 6});
    a.addAttribute(attr::ForegroundColor, Color::red(), {0, a.length()});
    a.removeAttribute(attr::Link, {0, a.length()});
    a.replaceCharacters({0, 5}, "你好");
    // Clears every attribute from c's first two bytes, "lo".
    c.setAttributes({}, {0, 2});
    EXPECT_EQ(*b.attribute<Color>(attr::ForegroundColor, 8), Color::black());
    EXPECT_EQ(*b.attribute<std::string>(attr::Link, 2), "lm://a");
    EXPECT_EQ(b.string(), "hello world");
    EXPECT_EQ(*a.attribute<Color>(attr::ForegroundColor, 0), Color::red());
    EXPECT_FALSE(a.hasAttribute(attr::Link, 0));
    EXPECT_TRUE(a.hasAttribute(attr::Font, 0)) << "the new text takes the attributes it replaced";
    EXPECT_EQ(c.string(), "lo wor");
    // Only c lost its font; b's font checks below are still intact.
    EXPECT_FALSE(c.hasAttribute(attr::Font, 0));
    EXPECT_FALSE(c.hasAttribute(attr::Link, 2));
    Range eff;
    EXPECT_TRUE(c.attribute<Font>(attr::Font, 2, &eff));
    // c's font run covers " wor": it starts after the cleared bytes and runs to c's end.
    EXPECT_EQ(eff, (Range{2, 4}));
    EXPECT_TRUE(b.attribute<Font>(attr::Font, 0, &eff));
    // In b the link split the font run at byte 5, so the run at 0 ends there.
    EXPECT_EQ(eff, (Range{0, 5}));
}

TEST_F(TextTest, ALayoutMadeInASpentOnesPangoLayoutsIsTheOneMadeAfresh)
{
    const AttributedString small = styled("9M / 120M", 12);
    // The same attributes as small (a label's text changed), or others.
    auto sameStyle = [&](const std::string& text) {
        AttributedString t = small;
        t.replaceCharacters({0, t.length()}, text);
        return t;
    };
    AttributedString red = styled("10M / 120M", 20);
    red.addAttribute(attr::ForegroundColor, Color::red(), {0, 3});
    const std::string paragraphs = repeat("第一段课程介绍 An introduction.\n", 40);
    const LineBreakMode tail = LineBreakMode::TruncateTail, word = LineBreakMode::WordWrap;
    struct Side {
        AttributedString text;
        Size box;
        int maxLines;
        LineBreakMode mode;
    };
    const struct Case {
        const char* name;
        Side from, to;
    } cases[] = {
        {"longer, same style", {small, {kUnlimited, kUnlimited}, 1, tail}, {sameStyle("10M / 120M"), {kUnlimited, kUnlimited}, 1, tail}},
        {"shorter, same style", {sameStyle("100M / 120M"), {kUnlimited, kUnlimited}, 1, tail}, {sameStyle("1M"), {kUnlimited, kUnlimited}, 1, tail}},
        {"other style", {small, {kUnlimited, kUnlimited}, 1, tail}, {red, {kUnlimited, kUnlimited}, 1, tail}},
        {"wrapped, then free", {sameStyle(repeat("课程 ", 30)), {60, kUnlimited}, 0, word}, {sameStyle(repeat("课程 ", 31)), {kUnlimited, kUnlimited}, 0, word}},
        {"truncated, then whole", {sameStyle(repeat("课程 ", 30)), {50, 20}, 1, tail}, {sameStyle(repeat("课程 ", 29)), {400, kUnlimited}, 0, tail}},
        {"ending in a new line", {sameStyle("abc\n"), {kUnlimited, kUnlimited}, 0, word}, {sameStyle("abcd\n"), {kUnlimited, kUnlimited}, 0, word}},
        {"many blocks, then one", {sameStyle(paragraphs), {200, kUnlimited}, 0, word}, {sameStyle("一行"), {200, kUnlimited}, 0, word}},
        {"one block, then many", {small, {200, kUnlimited}, 0, word}, {sameStyle(paragraphs + "end"), {200, kUnlimited}, 0, word}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With nothing to reuse, make builds a new layout.
        auto spent = TextLayout::make(nullptr, c.from.text, c.from.box, c.from.maxLines, &c.from.mode);
        // Drawing the spent layout first means reuse must cope with whatever drawing left behind.
        ASSERT_FALSE(drawn(*spent).empty());
        const auto made = TextLayout::make(std::move(spent), c.to.text, c.to.box, c.to.maxLines, &c.to.mode);
        const TextLayout fresh(c.to.text, c.to.box, c.to.maxLines, &c.to.mode);
        // Exact equality, not a tolerance: reuse must give the same numbers as a fresh build.
        EXPECT_EQ(made->size(), fresh.size());
        ASSERT_EQ(made->lines().size(), fresh.lines().size());
        for (size_t i = 0; i < fresh.lines().size(); ++i) {
            EXPECT_EQ(made->lines()[i].range, fresh.lines()[i].range) << "line " << i;
            EXPECT_EQ(made->lines()[i].origin, fresh.lines()[i].origin) << "line " << i;
            EXPECT_EQ(made->lines()[i].width, fresh.lines()[i].width) << "line " << i;
        }
        EXPECT_EQ(made->indexAtPoint({5, 5}), fresh.indexAtPoint({5, 5}));
        EXPECT_TRUE(drawn(*made) == drawn(fresh)) << "the same pixels";
    }
}

TEST_F(TextTest, ASpentLayoutSomeoneStillHoldsIsLeftAsItWas)
{
    const LineBreakMode word = LineBreakMode::WordWrap;
    const AttributedString first = styled(repeat("第一课 Lesson one ", 12));
    auto spent = TextLayout::make(nullptr, first, {120, kUnlimited}, 0, &word);
    // A second holder: make must leave this layout unchanged rather than rebuild it in place.
    const auto held = spent;
    const std::string before = drawn(*held);
    const size_t lines = held->lines().size();
    const auto made = TextLayout::make(std::move(spent), styled("第二课"), {120, kUnlimited}, 0, &word);
    // The made layout still shows the new text, so it was built as a separate layout.
    EXPECT_EQ(made->text().string(), "第二课");
    EXPECT_EQ(held->text().string(), first.string());
    EXPECT_EQ(held->lines().size(), lines);
    EXPECT_TRUE(drawn(*held) == before) << "drawn as it was";
}

TEST_F(TextTest, ALabelsLayoutHandedOutSurvivesItsTextChanging)
{
    auto label = std::make_shared<Label>(Rect{0, 0, 200, 20});
    label->setText("第一课");
    // The label hands out its current layout; the test keeps it across two text changes.
    const auto held = label->layout();
    const std::string before = drawn(*held);
    for (const char* text : {"第二课 Lesson two", "3"}) {
        label->setText(text);
        label->sizeToFit();
        // Drawing the label makes it use its current layout after the text and frame change.
        label->snapshot(2);
        EXPECT_EQ(label->layout()->text().string(), text);
    }
    EXPECT_EQ(held->text().string(), "第一课");
    EXPECT_EQ(held->lines().size(), 1u);
    // The held layout still holds one whole line of its own text.
    EXPECT_EQ(held->lines()[0].range, (Range{0, held->text().length()}));
    EXPECT_TRUE(drawn(*held) == before) << "drawn as it was";
}
