/*
 * Implements WLabel's styling, measuring and link touches on top of WLabelBase's bitmap drawing.
 * Styling setters edit a copy of the attributed text through changeText and pass it to the base
 * setter. setText and setAttributedText also record the source that clearWAttributes restores. The
 * custom attributes are drawn by drawWAttributes, reached through an underlay closure that
 * captures the current hit and screen scale, so it can run on the shared drawing queue. Touches
 * map a point to a byte index with indexOfPoint, grow it to a whole link in linkUnder, and keep it
 * in m_hit from began to ended, redrawing on each change.
 */
#include "app/kit/WLabel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/core/Assert.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Touch.h"

namespace {

// Slack above and below a line for a finger aiming at small text.
constexpr double kLineSlack = 3;

// Lower-cases only A to Z; any other byte comes back unchanged, so matching ignores case for ASCII
// letters alone.
char foldCase(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

WLabel::WLabel(const ui::Rect& frame) : WLabelBase(frame)
{
    // With an unlimited preferred width, intrinsicContentSize measures the text unwrapped.
    // Interaction is enabled so the touch methods below receive the finger.
    setPreferredMaxLayoutWidth(ui::kUnlimited);
    setUserInteractionEnabled(true);
}

std::shared_ptr<core::DispatchQueue> WLabel::drawingQueue()
{
    // A function-local static: one serial queue, created on first use and shared by every WLabel,
    // so their drawings run one at a time.
    static const auto queue = core::DispatchQueue::serial("WLabel.AsyncDrawingQueue");
    return queue;
}

// The custom attributes of each run, beneath the glyphs. While a link is touched only its runs
// get a background (light grey), so the touched link stands out alone.
void WLabel::drawWAttributes(ui::GraphicsContext& ctx, const ui::TextLayout& layout, ui::Point origin,
                             const std::optional<Hit>& hit, double scale)
{
    // Each run is checked on its own. A run with no underline, background or drawable custom value
    // is skipped before any context state is saved.
    for (const ui::TextLayout::Run& run : layout.runs()) {
        const ui::Attributes& attrs = *run.attributes;
        const bool underline = attrs.count(WUnderLineAttibuteName) > 0;
        std::optional<ui::Color> background;
        if (hit) {
            const std::string* link = ui::attributeValue<std::string>(attrs, ui::attr::Link);
            // A run counts as touched only when it carries the same link value and lies wholly
            // inside the hit's range, so an equal link elsewhere stays unmarked. While a hit
            // exists, WBackgroundColorAttributeName colours are not drawn at all.
            if (link && *link == hit->link && run.range.location >= hit->range.location && run.range.end() <= hit->range.end())
                background = ui::Color::lightGray();
        } else if (const ui::Color* c = ui::attributeValue<ui::Color>(attrs, WBackgroundColorAttributeName)) {
            background = *c;
        }
        const WCustomDrawing* custom = ui::attributeValue<WCustomDrawing>(attrs, WCustomDrawingAttributedName);
        // An empty WCustomDrawing is treated as absent, so it neither forces a save nor gets
        // called.
        if (custom && !*custom)
            custom = nullptr;
        if (!underline && !background && !custom)
            continue;
        // The run's full height: its ascent above the baseline and its descent below.
        const ui::Rect box{origin.x + run.origin.x, origin.y + run.origin.y - run.ascent, run.width, run.ascent + run.descent};
        // Saving and restoring keeps the fill colours set here out of the glyph drawing that
        // follows in the base's drawBitmap.
        ctx.save();
        if (background) {
            ctx.setFillColor(*background);
            ctx.fillRect(box);
        }
        if (custom)
            (*custom)(ctx, box.x(), box.y(), box.width(), box.height());
        if (underline) {
            ctx.setFillColor(ui::Color::red());
            // The line is 1/scale points high at the box's bottom. On a scale-2 screen that is 0.5
            // points, one device pixel.
            ctx.fillRect({box.x(), box.maxY() - 1 / scale, box.width(), 1 / scale});
        }
        ctx.restore();
    }
}

std::shared_ptr<core::DispatchQueue> WLabel::displayQueue() const
{
    // Null when asynchronous drawing is off, which makes WLabelBase::display draw on the main
    // thread.
    return m_drawsAsynchronously ? drawingQueue() : nullptr;
}

WLabelBase::Underlay WLabel::underlay() const
{
    // The hit and the scale are captured by value now, on the main thread, so the closure reads no
    // label state when it runs on the drawing queue.
    return [hit = m_hit, scale = ui::Screen::main().scale()](ui::GraphicsContext& ctx, const ui::TextLayout& layout, ui::Point origin) {
        drawWAttributes(ctx, layout, origin, hit, scale);
    };
}

void WLabel::setText(const std::string& text)
{
    LM_ASSERT_MAIN();
    // Recording the source before the base setter lets clearWAttributes return to exactly this
    // text.
    m_source = text;
    WLabelBase::setText(text);
}

void WLabel::setAttributedText(const ui::AttributedString& text)
{
    LM_ASSERT_MAIN();
    m_source = text;
    WLabelBase::setAttributedText(text);
}

void WLabel::changeText(const std::function<void(ui::AttributedString&)>& change)
{
    // Works on a copy of the current attributed text, so earlier styling stays and each call adds
    // to it.
    ui::AttributedString text = attributedText();
    change(text);
    // The base's setter, so the text as set stays what clearWAttributes returns to.
    WLabelBase::setAttributedText(text);
}

void WLabel::setBackgroundColor(const ui::Color& color, ui::Range range)
{
    LM_ASSERT_MAIN();
    changeText([&](ui::AttributedString& t) { t.addAttribute(WBackgroundColorAttributeName, color, range); });
}

void WLabel::setUnderlinedRange(ui::Range range)
{
    LM_ASSERT_MAIN();
    changeText([&](ui::AttributedString& t) { t.addAttribute(WUnderLineAttibuteName, 1, range); });
}

void WLabel::setTextColor(const ui::Color& color, ui::Range range)
{
    LM_ASSERT_MAIN();
    changeText([&](ui::AttributedString& t) { t.addAttribute(ui::attr::ForegroundColor, color, range); });
}

void WLabel::addLink(const std::string& link, ui::Range range)
{
    LM_ASSERT_MAIN();
    // Hits compare this link value, so adjacent ranges added with the same string act as one link
    // in linkUnder.
    changeText([&](ui::AttributedString& t) { t.addAttribute(ui::attr::Link, link, range); });
}

std::optional<ui::Range> WLabel::rangeNear(const std::string& needle, size_t index) const
{
    const std::string& haystack = text();
    // Signed throughout: a small index or a short text must give an empty window, not a wrapped one.
    const int64_t n = int64_t(needle.size()), total = int64_t(haystack.size());
    // Clamping keeps a huge index from overflowing the sums below. Any index from total + n upward
    // already gives an empty window.
    const int64_t k = int64_t(std::min<uint64_t>(index, uint64_t(total + n + 1)));
    // For "hello world" (11 bytes), needle "world" (5) and index 8: k = 8, start = 3, length =
    // min(8, 13) = 8. The window is bytes 3 to 11, and the match at 6 gives {6, 5}.
    const int64_t start = n < k ? k - n : 0;
    const int64_t length = std::min(total - start, k + n);
    if (n == 0 || length <= 0 || start + length > total)
        return std::nullopt;
    const auto first = haystack.begin() + start, last = first + length;
    // Folding ASCII only is safe on UTF-8: bytes of multi-byte characters are never letters.
    const auto found = std::search(first, last, needle.begin(), needle.end(),
                                   [](char a, char b) { return foldCase(a) == foldCase(b); });
    if (found == last)
        return std::nullopt;
    // The location is counted from the start of the whole text, not of the window.
    return ui::Range{size_t(found - haystack.begin()), needle.size()};
}

void WLabel::setBackgroundColor(const ui::Color& color, const std::string& text, size_t index)
{
    LM_ASSERT_MAIN();
    // rangeNear gives nullopt for an empty needle, an empty window or no match, and then nothing
    // changes.
    if (auto range = rangeNear(text, index))
        setBackgroundColor(color, *range);
}

void WLabel::setTextColor(const ui::Color& color, const std::string& text, size_t index)
{
    LM_ASSERT_MAIN();
    if (auto range = rangeNear(text, index))
        setTextColor(color, *range);
}

void WLabel::clearWAttributes()
{
    LM_ASSERT_MAIN();
    // std::visit picks the base setter that matches the kind of source last recorded. Calling the
    // base setters leaves m_source as it is.
    std::visit([this](const auto& source) {
        if constexpr (std::is_same_v<std::decay_t<decltype(source)>, std::string>)
            WLabelBase::setText(source);
        else
            WLabelBase::setAttributedText(source);
    }, m_source);
}

void WLabel::setLineSpacing(double points)
{
    LM_ASSERT_MAIN();
    m_lineSpacing = points;
    // With no text there is nothing to style, and only the stored value changes.
    if (text().empty())
        return;
    ui::ParagraphStyle style;
    style.lineSpacing = points;
    // The style covers bytes 0 to the length, so any paragraph style already on the text is
    // replaced everywhere by one holding only this spacing.
    changeText([&](ui::AttributedString& t) { t.addAttribute(ui::attr::ParagraphStyle, style, {0, t.length()}); });
}

std::optional<std::string> WLabel::hitAttribute() const
{
    LM_ASSERT_MAIN();
    return m_hit ? std::optional(m_hit->link) : std::nullopt;
}

size_t WLabel::indexOfPoint(ui::Point p) const
{
    LM_ASSERT_MAIN();
    const ui::Rect& b = bounds();
    // Horizontally the point must lie inside the bounds. Vertically, kLineSlack points above and
    // below are allowed too, matching the per-line boxes below.
    if (p.x < b.minX() || p.x > b.maxX() || p.y < b.minY() - kLineSlack || p.y > b.maxY() + kLineSlack)
        return ui::Range::npos;
    const auto layout = this->layout();
    // Line origins are relative to the text rect's origin, so both the box and the point passed to
    // indexAtPoint are shifted by it.
    const ui::Point origin = textRectForBounds(b, numberOfLines()).origin;
    for (const ui::TextLayout::Line& line : layout->lines()) {
        const ui::Rect box{origin.x + line.origin.x, origin.y + line.origin.y - line.ascent - kLineSlack, line.width,
                           line.ascent + line.descent + 2 * kLineSlack};
        if (box.contains(p))
            return layout->indexAtPoint({p.x - origin.x, line.origin.y});
    }
    return ui::Range::npos;
}

ui::Size WLabel::sizeThatFits(ui::Size size) const
{
    LM_ASSERT_MAIN();
    if (text().empty())
        return {0, 0};
    const ui::LineBreakMode mode = lineBreakMode();
    // One line is as wide as its text, whatever the box; more lines wrap to the box's width.
    const double width = size.width > 0 && numberOfLines() != 1 ? size.width : ui::kUnlimited;
    // A non-positive height means unbounded. The label's line break mode is passed so truncation
    // matches the drawing. A layout of 100.2 by 17.4 answers 101 by 18.
    const ui::TextLayout layout(attributedText(), {width, size.height > 0 ? size.height : ui::kUnlimited}, numberOfLines(), &mode);
    return {std::ceil(layout.size().width), std::ceil(layout.size().height)};
}

ui::Size WLabel::intrinsicContentSize() const
{
    LM_ASSERT_MAIN();
    // Uses the preferred width, unlimited unless changed, with no height bound.
    return sizeThatFits({preferredMaxLayoutWidth(), ui::kUnlimited});
}

std::optional<WLabel::Hit> WLabel::linkUnder(const ui::TouchSet& touches) const
{
    if (touches.empty())
        return std::nullopt;
    // Only the first touch counts. An npos index fails the length check below and yields no link.
    const size_t index = indexOfPoint(touches.front()->locationInView(this));
    const ui::AttributedString& t = attributedText();
    const std::string* link = index < t.length() ? t.attribute<std::string>(ui::attr::Link, index) : nullptr;
    if (!link)
        return std::nullopt;
    // The whole stretch of that link, across runs split by other attributes.
    auto sameLink = [&](size_t i, ui::Range* run) {
        const std::string* v = t.attribute<std::string>(ui::attr::Link, i, run);
        return v && *v == *link;
    };
    // The range grows outward one neighbouring run at a time, first before it, then after it,
    // while the neighbouring byte has the same link value. Example: a link over bytes 4 to 10,
    // split at 7 by a colour and touched at 8, starts as {7, 3} and grows to {4, 6}.
    ui::Range range, run;
    sameLink(index, &range);
    while (range.location > 0 && sameLink(range.location - 1, &run))
        range = {run.location, range.end() - run.location};
    while (range.end() < t.length() && sameLink(range.end(), &run))
        range.length = run.end() - range.location;
    return Hit{*link, range};
}

void WLabel::setHit(std::optional<Hit> hit)
{
    // Every hit change redraws, since the underlay captures m_hit for the next drawing.
    m_hit = std::move(hit);
    setNeedsDisplay();
}

void WLabel::touchesBegan(const ui::TouchSet& touches, const ui::Event& event)
{
    LM_ASSERT_MAIN();
    // A touch that starts off any link leaves m_hit empty, and the base handles it normally.
    if (auto hit = linkUnder(touches))
        setHit(std::move(hit));
    WLabelBase::touchesBegan(touches, event);
}

void WLabel::touchesMoved(const ui::TouchSet& touches, const ui::Event& event)
{
    LM_ASSERT_MAIN();
    // Without a hit, the move goes to the base; with one, it is handled here.
    if (!m_hit) {
        WLabelBase::touchesMoved(touches, event);
        return;
    }
    // Moving off the link, or onto another one, ends the hit for the rest of the touch. Later
    // moves go to the base, and nothing sets the hit again.
    if (linkUnder(touches) != m_hit)
        setHit(std::nullopt);
}

void WLabel::touchesEnded(const ui::TouchSet& touches, const ui::Event& event)
{
    LM_ASSERT_MAIN();
    if (m_hit) {
        // The link is copied before the handler runs, so the handler can change the label without
        // affecting the value it is given.
        const std::string link = m_hit->link;
        // The handler may drop the last outside reference to this label.
        const auto keep = shared_from_this();
        if (m_linkHandler)
            m_linkHandler(*this, link);
        // Cleared after the handler returns and before the base sees the end of the touch.
        setHit(std::nullopt);
    }
    WLabelBase::touchesEnded(touches, event);
}

void WLabel::touchesCancelled(const ui::TouchSet& touches, const ui::Event& event)
{
    LM_ASSERT_MAIN();
    // A cancelled touch never calls the link handler.
    if (m_hit)
        setHit(std::nullopt);
    WLabelBase::touchesCancelled(touches, event);
}

double WLabelHeightOfAttributedString(const ui::AttributedString& text, double width)
{
    if (text.length() == 0)
        return 0;
    // Empty text measures 0. A non-positive width is treated as unlimited, so the text is measured
    // unwrapped.
    return std::ceil(ui::TextLayout::measure(text, {width > 0 ? width : ui::kUnlimited, ui::kUnlimited}).height);
}
