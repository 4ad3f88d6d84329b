/*
 * Tests the attributed-text label: drawing into its layer's bitmap either synchronously or on a
 * shared drawing queue, link hit-testing and touch handling, line spacing, fitting, attribute
 * ranges found by search, clearing added attributes, and image attachments, plus the plain twin
 * class and its own queue. The free helpers find the box of the first run that carries an
 * attribute, read the bitmap pixel under a label point, and compare colours within 8-bit rounding.
 * Drawing may finish later, so drawn and nextContents hold the test clock until the layer's
 * contents pointer differs from the one seen before, instead of relying on a fixed delay.
 */
#include <cmath>
#include <future>

#include "app/kit/WHelpers.h"
#include "app/kit/WImageAttachment.h"
#include "app/kit/WLabel.h"
#include "app/kit/WUIlabel.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"

using ui::TouchPhase;

namespace {

// The box of the first run carrying an attribute, in the label's coordinates.
ui::Rect runBox(const WLabel& label, const std::string& key)
{
    // Run positions are relative to the text rect's origin, and origin.y is the baseline. The box
    // top is therefore the baseline minus the ascent, and its height is the ascent plus the
    // descent.
    const ui::Point o = label.textRectForBounds(label.bounds(), label.numberOfLines()).origin;
    for (const auto& run : label.layout()->runs())
        if (run.attributes->count(key))
            return {o.x + run.origin.x, o.y + run.origin.y - run.ascent, run.width, run.ascent + run.descent};
    // A missing run fails the test but still returns an empty rect, so the caller carries on.
    ADD_FAILURE() << "no run carries " << key;
    return {};
}

// The pixel of a bitmap under a point of the label.
ui::Color pixelAt(const ui::Image& image, ui::Point p)
{
    // A label point is scaled by the image scale and truncated to a pixel index; for example,
    // point 10.5 at scale 2 reads pixel 21.
    return image.pixel(int(p.x * image.scale()), int(p.y * image.scale()));
}

// Within what 8-bit channels keep.
bool near(const ui::Color& a, const ui::Color& b)
{
    // 0.01 is more than one 8-bit step (1/255 is about 0.0039), so colours that went through a
    // bitmap still match.
    return std::abs(a.r - b.r) < 0.01 && std::abs(a.g - b.g) < 0.01 && std::abs(a.b - b.b) < 0.01 && std::abs(a.a - b.a) < 0.01;
}

} // namespace

class WLabelTest : public lmtest::Fresh {
protected:
    // Waits for the label's layer to show a bitmap other than before.
    std::shared_ptr<ui::Image> nextContents(const WLabel& label, const std::shared_ptr<ui::Image>& before)
    {
        holdClockUntil([&] { return label.layer().contents() != before; });
        return label.layer().contents();
    }
    std::shared_ptr<ui::Image> drawn(WLabel& label)
    {
        // The pointer is taken before display, so the wait also ends when display draws
        // synchronously and the contents have already changed.
        auto before = label.layer().contents();
        label.display();
        return nextContents(label, before);
    }
};

TEST_F(WLabelTest, ALabelBelowOneSquarePointDrawsNothingAndKeepsItsBitmap)
{
    for (bool async : {false, true}) {
        auto label = std::make_shared<WLabel>(ui::Rect{0, 0, 100, 20});
        label->setText("课程");
        auto first = drawn(*label);
        ASSERT_TRUE(first);
        label->setDrawsAsynchronously(async);
        // A zero width gives zero area, so displaying must leave the first bitmap in place.
        // Syncing the queue and running the loop to idle gives any asynchronous drawing the chance
        // to finish before the check.
        label->setFrame({0, 0, 0, 20});
        label->display();
        WLabel::drawingQueue()->sync([] {});
        loop().runUntilIdle();
        EXPECT_EQ(label->layer().contents(), first) << "async " << async;
    }
}

TEST_F(WLabelTest, ATouchThatEndsOnTheLinkItBeganOnCallsTheHandlerOnceAndGreysTheLinkMeanwhile)
{
    enum class End { Stays, MovesOff, Cancelled };
    struct Case {
        const char* name;
        End end;
        std::vector<std::string> calls;
    };
    // Only a touch that ends on the link it began on calls the handler. Moving off or cancelling
    // calls nothing, and in all three cases the hit attribute clears and the grey goes.
    for (const Case& c : {Case{"stays", End::Stays, {"lm://course?id=7"}}, Case{"moves off", End::MovesOff, {}},
                          Case{"cancelled", End::Cancelled, {}}}) {
        advance(1); // each case a touch of its own, not a double tap's second
        auto window = std::make_shared<ui::Window>();
        auto label = std::make_shared<WLabel>(ui::Rect{0, 100, 300, 40});
        window->addSubview(label);
        label->setText("请点击 这里 查看详情");
        const size_t at = label->text().find("这里");
        // Ranges are in bytes of the UTF-8 text, so the link length is the byte size of the two
        // characters, not 2.
        label->addLink("lm://course?id=7", {at, std::string("这里").size()});
        std::vector<std::string> calls;
        label->setLinkHandler([&](WLabel&, const std::string& link) { calls.push_back(link); });
        auto idle = drawn(*label);

        const ui::Rect link = runBox(*label, ui::attr::Link);
        const ui::Point inLabel{link.midX(), link.midY()};
        // Touches are sent in window coordinates, so the link centre in label coordinates is
        // converted with a null target.
        const ui::Point onLink = label->convertPoint(inLabel, nullptr);
        window->sendTouch(TouchPhase::Began, onLink);
        EXPECT_EQ(label->hitAttribute(), "lm://course?id=7") << c.name;
        auto touched = nextContents(*label, idle);
        // While the touch is down, the pixel just inside the link's corner is light grey and the
        // pixel at x 1 on the same row stays transparent.
        EXPECT_TRUE(near(pixelAt(*touched, {link.x() + 0.5, link.y() + 0.5}), ui::Color::lightGray())) << c.name;
        EXPECT_EQ(pixelAt(*touched, {1, link.y() + 0.5}).a, 0) << "only the link is grey: " << c.name;

        // Moving off goes to x 1 on the link's row, which is outside the link box but still inside
        // the label.
        const ui::Point end = c.end == End::MovesOff ? label->convertPoint({1, inLabel.y}, nullptr) : onLink;
        window->sendTouch(TouchPhase::Moved, end);
        window->sendTouch(c.end == End::Cancelled ? TouchPhase::Cancelled : TouchPhase::Ended, end);
        EXPECT_EQ(calls, c.calls) << c.name;
        EXPECT_FALSE(label->hitAttribute()) << c.name;
        auto after = nextContents(*label, touched);
        EXPECT_EQ(pixelAt(*after, {link.x() + 0.5, link.y() + 0.5}).a, 0) << c.name;
    }
}

TEST_F(WLabelTest, LineSpacingOpensTheTextAlreadySetAndNotTextSetLater)
{
    auto label = std::make_shared<WLabel>();
    label->setNumberOfLines(0);
    // The spacing is set before any text exists, so it is only stored; setting it again once the
    // text is there opens the existing lines.
    label->setLineSpacing(12);
    label->setText("第一行\n第二行\n第三行");
    const double plain = label->sizeThatFits({300, 1000}).height;
    EXPECT_EQ(label->lineSpacing(), 12) << "kept, though there was no text to apply it to";

    label->setLineSpacing(12);
    const double spaced = label->sizeThatFits({300, 1000}).height;
    // Three lines have two gaps, so the height grows by at least 2 * 12.
    EXPECT_GE(spaced, plain + 2 * 12) << "two gaps between three lines";

    // Setting the same text again brings back the unspaced height, so the stored spacing does not
    // apply to text set later.
    label->setText("第一行\n第二行\n第三行");
    EXPECT_EQ(label->sizeThatFits({300, 1000}).height, plain);
}

TEST_F(WLabelTest, APointUpToThreePointsAboveALineStillHitsIt)
{
    // Fitted, the slack reaches outside the bounds; taller, the text sits in the middle.
    for (double height : {0.0, 60.0}) {
        auto label = std::make_shared<WLabel>();
        label->setText("Hello 课程");
        label->sizeToFit();
        if (height > 0)
            label->setFrame({0, 0, label->frame().width(), height});
        const auto& line = label->layout()->lines().front();
        const double top = label->textRectForBounds(label->bounds(), 1).y() + line.origin.y - line.ascent;
        // Two points above the line's top still maps to index 0, while four points above gives
        // npos.
        EXPECT_EQ(label->indexOfPoint({2, top - 2}), 0u) << height;
        EXPECT_EQ(label->indexOfPoint({2, top - 4}), ui::Range::npos) << height;
        // Near the right edge the index is the byte offset where the last character starts, which
        // rfind gives.
        EXPECT_EQ(label->indexOfPoint({label->frame().width() - 1, top + 2}), label->text().rfind("程")) << height;
    }
}

TEST_F(WLabelTest, ClearingDropsWhatWasAddedAndKeepsTheTextAsSet)
{
    auto label = std::make_shared<WLabel>();
    label->setText("Hello world");
    label->setBackgroundColor(ui::Color::red(), ui::Range{0, 5});
    label->setUnderlinedRange({6, 5});
    label->addLink("lm://root", {6, 5});
    ASSERT_TRUE(label->attributedText().hasAttribute(WBackgroundColorAttributeName, 0));
    label->clearWAttributes();
    // Background, underline and link are all gone at both of the ranges they covered.
    for (const auto* key : {&WBackgroundColorAttributeName, &WUnderLineAttibuteName, &ui::attr::Link})
        EXPECT_FALSE(label->attributedText().hasAttribute(*key, 0) || label->attributedText().hasAttribute(*key, 6)) << *key;
    EXPECT_EQ(label->text(), "Hello world");

    // An attributed text comes back with its own attributes.
    label->setAttributedText(WAttributedString("Hi", WSystemFont(20)));
    label->setTextColor(ui::Color::red(), ui::Range{0, 2});
    label->clearWAttributes();
    // The colour added after setAttributedText is dropped, going back to the black of the string
    // as it was set, and its 20-point font stays.
    EXPECT_EQ(*label->attributedText().attribute<ui::Color>(ui::attr::ForegroundColor, 0), ui::Color::black());
    EXPECT_EQ(label->attributedText().attribute<ui::Font>(ui::attr::Font, 0)->pointSize(), 20);
}

TEST_F(WLabelTest, TextNearAnIndexIsFoundCaseInsensitivelyInAWindowThatNeverWraps)
{
    struct Case {
        std::string text;
        size_t index;
        std::optional<size_t> found;
    };
    // "Hello world, hello" is 18 bytes long.
    for (const Case& c : {Case{"hello", 0, 0}, Case{"WORLD", 8, 6}, Case{"hello", 18, 13}, Case{"world", 20, {}},
                          Case{"world", 1000, {}}, Case{"world", size_t(-1), {}}, Case{"", 5, {}}, Case{"moon", 5, {}}}) {
        auto label = std::make_shared<WLabel>();
        label->setText("Hello world, hello");
        label->setBackgroundColor(ui::Color::red(), c.text, c.index);
        std::optional<size_t> found;
        // The first byte that carries the background attribute is where the match starts.
        for (size_t i = 0; i < label->text().size() && !found; ++i)
            if (label->attributedText().hasAttribute(WBackgroundColorAttributeName, i))
                found = i;
        EXPECT_EQ(found, c.found) << c.text << " near " << c.index;
    }
}

TEST_F(WLabelTest, AnImageAttachmentSitsOnTheDescenderLine)
{
    // A size whose descender is -3 points.
    const ui::Font font = ui::Font::systemFont(12 * 3 / -ui::Font::systemFont(12).descender());
    ASSERT_NEAR(font.descender(), -3, 1e-6);
    auto image = ui::Image::filled(ui::Color::blue(), {20, 20});
    const ui::AttributedString plain = WImageAttachmentString(image, font);
    const auto& box = **plain.attribute<std::shared_ptr<ui::TextAttachment>>(ui::attr::Attachment, 0);
    // For a 20-point image: the ascent is 20 - 3 = 17, the descent is 3 and the width is 20.
    EXPECT_NEAR(box.ascent, 17, 1e-6);
    EXPECT_NEAR(box.descent, 3, 1e-6) << "below the baseline in the layout's convention";
    EXPECT_NEAR(box.width, 20, 1e-6);

    const _WImageAttachmentWrapper wrapper{image, font, {20, 20}, {1, 2, 1, 3}};
    EXPECT_NEAR(wrapper.ascent(), 16, 1e-6);
    EXPECT_NEAR(wrapper.descent(), -2, 1e-6);
    EXPECT_NEAR(wrapper.width(), 25, 1e-6);

    // Laid out between text, the run has the attachment's own metrics.
    ui::AttributedString text = WAttributedString("图", font);
    text.append(plain);
    text.append(WAttributedString("文", font));
    const ui::TextLayout layout(text, {ui::kUnlimited, ui::kUnlimited});
    bool seen = false;
    // Placed between two characters, the attachment's run keeps 20 wide, 17 ascent and 3 descent,
    // unchanged by the text around it.
    for (const auto& run : layout.runs()) {
        if (!run.attributes->count(ui::attr::Attachment))
            continue;
        seen = true;
        EXPECT_NEAR(run.width, 20, 0.01);
        EXPECT_NEAR(run.ascent, 17, 0.01);
        EXPECT_NEAR(run.descent, 3, 0.01);
    }
    EXPECT_TRUE(seen);
}

TEST_F(WLabelTest, FittingRoundsUpToWholePointsAndHonoursTheLineLimit)
{
    auto label = std::make_shared<WLabel>();
    // An empty label fits to zero in both directions.
    EXPECT_EQ(label->sizeThatFits({100, 100}), (ui::Size{0, 0}));
    label->setFont(WSystemFont(15));
    label->setText("在线课程平台的课程讨论区，欢迎大家积极发言，分享学习心得与体会。");
    std::vector<ui::Size> sizes;
    for (int lines : {1, 2, 0}) {
        label->setNumberOfLines(lines);
        const ui::Size s = label->sizeThatFits({100, 0});
        const ui::Size exact = ui::TextLayout(label->attributedText(), {100, ui::kUnlimited}, lines).size();
        // Height is the exact layout height for that line limit, rounded up, and width is always a
        // whole number.
        EXPECT_EQ(s.height, std::ceil(exact.height)) << lines;
        EXPECT_EQ(s.width, std::ceil(s.width)) << lines;
        // One line is measured at its whole width, as on a phone; more lines wrap to the width given.
        if (lines == 1)
            EXPECT_GT(s.width, 100);
        else
            EXPECT_LE(s.width, 100) << lines;
        sizes.push_back(s);
    }
    // Each step from 1 to 2 to unlimited lines gives a taller label.
    EXPECT_LT(sizes[0].height, sizes[1].height);
    EXPECT_LT(sizes[1].height, sizes[2].height);
    // Unbounded, one line takes the whole text.
    label->setNumberOfLines(1);
    // The intrinsic size is measured without a width limit, so the whole text on one line goes
    // past 300 points.
    EXPECT_GT(label->intrinsicContentSize().width, 300);
}

TEST_F(WLabelTest, AStaleDrawingNeverReplacesANewerOneNorReachesADeadLabel)
{
    auto label = std::make_shared<WLabel>(ui::Rect{0, 0, 100, 20});
    auto doomed = std::make_shared<WLabel>(ui::Rect{0, 0, 100, 20});
    std::promise<void> gate;
    // A task that waits on the promise blocks the drawing queue, so the asynchronous draws of
    // "old" and "gone" queue up behind it.
    WLabel::drawingQueue()->async([opened = gate.get_future().share()] { opened.wait(); });

    label->setText("old");
    label->display();   // waits behind the gate
    doomed->setText("gone");
    doomed->display();
    doomed.reset();
    // This display is synchronous, so "new" is in the layer before the gate opens. The queued
    // "old" drawing must then not replace it, and the "gone" drawing must not reach the destroyed
    // label.
    label->setDrawsAsynchronously(false);
    label->setText("new");
    label->display();
    const auto newest = label->layer().contents();
    ASSERT_TRUE(newest);

    gate.set_value();
    // Syncing runs everything queued, and running the loop to idle delivers any results before the
    // check.
    WLabel::drawingQueue()->sync([] {});
    loop().runUntilIdle();
    EXPECT_EQ(label->layer().contents(), newest);
}

TEST_F(WLabelTest, TheTwinDrawsPlainTextOnItsOwnQueue)
{
    auto label = std::make_shared<WUIlabel>(ui::Rect{0, 0, 60, 20});
    label->setBackgroundColor(ui::Color::white());
    label->setText("课程");
    label->display();
    // display returns with no contents, because the drawing happens on the queue.
    EXPECT_FALSE(label->layer().contents()) << "never drawn on the caller's thread";
    holdClockUntil([&] { return label->layer().contents() != nullptr; });
    EXPECT_EQ(WUIlabel::drawingQueue()->label(), "AsyncDraingQueue");
    // The first pixel shows the white background.
    EXPECT_EQ(label->layer().contents()->pixel(0, 0), ui::Color::white());
}

TEST_F(WLabelTest, DrawsChineseTextWithALinkABackgroundAnUnderlineAndAnInlineImage)
{
    const ui::Font font = WSystemFont(16);
    ui::AttributedString text = WAttributedString("课程讨论：", font, WColorWithHex(0x222222));
    text.append(WImageAttachmentString(ui::Image::filled(ui::Color::blue(), {20, 20}), font, {0, 2, 0, 2}));
    text.append(WAttributedString("请点击这里查看详情，老师提醒：重点内容要复习，下划线部分是作业。", font, WColorWithHex(0x222222)));
    auto label = std::make_shared<WLabel>(ui::Rect{0, 0, 260, 90});
    label->setBackgroundColor(ui::Color::white());
    label->setNumberOfLines(0);
    label->setAttributedText(text);
    const std::string& s = label->text();
    label->addLink("lm://detail", {s.find("这里"), std::string("这里").size()});
    // The search form, given the match's own index as its hint, colours exactly that occurrence.
    label->setTextColor(WColorWithHex(0x209C61), "这里", s.find("这里"));
    label->setBackgroundColor(WColorWithHex(0xFFE066), ui::Range{s.find("重点内容"), std::string("重点内容").size()});
    label->setUnderlinedRange({s.find("下划线部分"), std::string("下划线部分").size()});
    auto image = drawn(*label);
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->writePNG(home() / "wlabel.png"));

    const ui::Rect attachment = runBox(*label, WCustomDrawingAttributedName);
    // Each attribute is found by its run: the attachment's centre is blue, and the corner of the
    // marked run shows the highlight colour.
    EXPECT_EQ(pixelAt(*image, {attachment.midX(), attachment.midY()}), ui::Color::blue());
    const ui::Rect marked = runBox(*label, WBackgroundColorAttributeName);
    EXPECT_TRUE(near(pixelAt(*image, {marked.x() + 0.5, marked.y() + 0.5}), WColorWithHex(0xFFE066)));
    // One device pixel high, so it may straddle two pixel rows: red leads in the row it mostly covers.
    const ui::Rect underlined = runBox(*label, WUnderLineAttibuteName);
    const ui::Color line = pixelAt(*image, {underlined.midX(), underlined.maxY() - 0.25});
    EXPECT_EQ(line.r, 1);
    EXPECT_LT(line.g, 0.6);
}

TEST_F(WLabelTest, ALabelWiderThanAnyBitmapStillDrawsAndSoDoesTheScreenAroundIt)
{
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 100});
    root->setBackgroundColor(ui::Color::white());
    auto label = std::make_shared<WLabel>();
    label->setDrawsAsynchronously(false);
    std::string text;
    while (text.size() < 200 * 1024)
        text += "很长的一行文字 ";
    label->setText(text);
    label->sizeToFit();
    // Fitted to the whole text, the label is wider than 32767 pixels at scale 2.
    ASSERT_GT(label->frame().width() * 2, 32767) << "wider than cairo can hold at scale 2";
    root->addSubview(label);
    auto after = std::make_shared<ui::View>(ui::Rect{0, 50, 375, 50});
    after->setBackgroundColor(ui::Color::red());
    root->addSubview(after);

    auto shot = root->snapshot(2);
    ASSERT_TRUE(label->layer().contents());
    // The layer's bitmap stays within that limit, and the red view added after the label still
    // draws.
    EXPECT_LE(label->layer().contents()->pixelWidth(), 32767);
    EXPECT_TRUE(near(pixelAt(*shot, {100, 75}), ui::Color::red())) << "views drawn after the label still draw";
    bool inked = false;
    // The scan walks the first 60 points in half-point steps, looking for any pixel whose red is
    // below 0.5 on the white root, which marks text ink.
    for (double x = 0; x < 60 && !inked; x += 0.5)
        for (double y = 0; y < label->frame().height() && !inked; y += 0.5)
            inked = pixelAt(*shot, {x, y}).r < 0.5;
    EXPECT_TRUE(inked) << "the start of the text shows";
}
