#include "platform/ui/Label.h"

#include <cmath>

#include "platform/core/Assert.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextLayout.h"

namespace ui {

namespace {

bool limited(double v) { return v < kUnlimited / 2; }

// Whether the text may hold right-to-left letters (Hebrew, Arabic and their neighbours, their
// presentation forms, the right-to-left scripts of the supplementary planes): a box of its own
// would align them to its right edge.
bool mayRunRightToLeft(const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if ((c >= 0xD6 && c <= 0xDF) || (c == 0xE0 && next >= 0xA0 && next <= 0xA3) || (c == 0xEF && next >= 0xAC && next <= 0xBB) ||
            (c == 0xF0 && (next == 0x90 || next == 0x9E)))
            return true;
    }
    return false;
}

} // namespace

Label::Label(const Rect& frame) : View(frame)
{
    setUserInteractionEnabled(false);
}

void Label::letGo(int slot) const
{
    // TextLayout::make lays out in it only if no one else holds it (one handed out by layout()).
    if (m_cache[slot])
        m_spare = std::move(m_cache[slot]);
}

void Label::changed()
{
    letGo(0);
    letGo(1);
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void Label::restyle()
{
    // A plain text takes the label's style as a whole; an attributed one keeps its own runs
    // and only takes what is set on the label afterwards.
    if (m_attributed)
        return;
    ParagraphStyle style;
    style.alignment = m_alignment;
    style.lineBreakMode = m_lineBreakMode;
    m_text = AttributedString(m_text.string(), {{attr::Font, m_font}, {attr::ForegroundColor, m_textColor},
                                                {attr::ParagraphStyle, style}});
}

void Label::setText(const std::string& text)
{
    LM_ASSERT_MAIN();
    // A plain text already holds the label's style in one run: only the letters change.
    if (!m_attributed && !m_text.empty() && !text.empty()) {
        m_text.replaceCharacters({0, m_text.length()}, text);
    } else {
        m_attributed = false;
        m_text = AttributedString(text);
        restyle();
    }
    changed();
}

void Label::setAttributedText(const AttributedString& text)
{
    LM_ASSERT_MAIN();
    m_attributed = true;
    m_text = text;
    // Runs without a paragraph style of their own take the label's; runs whose style leaves the
    // alignment natural (the default style text helpers attach) take the label's alignment.
    ParagraphStyle own;
    own.alignment = m_alignment;
    own.lineBreakMode = m_lineBreakMode;
    std::vector<std::pair<Range, ParagraphStyle>> restyled;
    m_text.enumerateAttributes({0, m_text.length()}, [&](const Attributes& attrs, Range range) {
        const auto it = attrs.find(attr::ParagraphStyle);
        const auto* style = it == attrs.end() ? nullptr : std::any_cast<ParagraphStyle>(&it->second);
        if (!style) {
            restyled.emplace_back(range, own);
        } else if (style->alignment == TextAlignment::Natural && m_alignment != TextAlignment::Natural) {
            ParagraphStyle aligned = *style;
            aligned.alignment = m_alignment;
            restyled.emplace_back(range, aligned);
        }
    });
    for (const auto& [range, style] : restyled)
        m_text.addAttribute(attr::ParagraphStyle, style, range);
    changed();
}

void Label::setFont(const Font& font)
{
    LM_ASSERT_MAIN();
    m_font = font;
    if (m_attributed)
        m_text.addAttribute(attr::Font, font, {0, m_text.length()});
    restyle();
    changed();
}

void Label::setTextColor(const Color& color)
{
    LM_ASSERT_MAIN();
    m_textColor = color;
    if (m_attributed)
        m_text.addAttribute(attr::ForegroundColor, color, {0, m_text.length()});
    restyle();
    changed();
}

void Label::setHighlightedTextColor(std::optional<Color> color)
{
    LM_ASSERT_MAIN();
    m_highlightedTextColor = color;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment)
{
    LM_ASSERT_MAIN();
    m_alignment = alignment;
    if (m_attributed) {
        ParagraphStyle style;
        if (auto* p = m_text.attribute<ParagraphStyle>(attr::ParagraphStyle, 0))
            style = *p;
        style.alignment = alignment;
        m_text.addAttribute(attr::ParagraphStyle, style, {0, m_text.length()});
    }
    restyle();
    changed();
}

void Label::setNumberOfLines(int lines)
{
    LM_ASSERT_MAIN();
    m_numberOfLines = std::max(0, lines);
    changed();
}

void Label::setLineBreakMode(LineBreakMode mode)
{
    LM_ASSERT_MAIN();
    m_lineBreakMode = mode;
    restyle();
    changed();
}

void Label::setPreferredMaxLayoutWidth(double width)
{
    LM_ASSERT_MAIN();
    m_preferredMaxLayoutWidth = width;
    changed();
}

void Label::setHighlighted(bool highlighted)
{
    LM_ASSERT_MAIN();
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    if (m_highlightedTextColor)
        changed();
}

void Label::setEnabled(bool enabled)
{
    LM_ASSERT_MAIN();
    m_enabled = enabled;
    changed();
}

AttributedString Label::displayedText() const
{
    if (m_highlighted && m_highlightedTextColor) {
        AttributedString t = m_text;
        t.addAttribute(attr::ForegroundColor, *m_highlightedTextColor, {0, t.length()});
        return t;
    }
    if (!m_enabled) {
        AttributedString t = m_text;
        t.addAttribute(attr::ForegroundColor, Color::gray(0.56), {0, t.length()});
        return t;
    }
    return m_text;
}

std::shared_ptr<TextLayout> Label::layoutFor(Size box) const
{
    for (int i = 0; i < 2; ++i)
        if (m_cache[i] && m_cacheBox[i] == box)
            return m_cache[i];
    // The layout measured at this width without a height limit is the same text in a box that
    // holds it whole: measuring then drawing a long text lays it out once.
    for (int i = 0; i < 2; ++i)
        if (m_cache[i] && m_cacheBox[i].width == box.width && m_cacheBox[i].height >= kUnlimited &&
            m_cache[i]->size().height <= box.height)
            return m_cache[i];
    // One line measured without a width and drawn from the left lays out the same in any box
    // that holds it whole, so the label sized by its own measure draws what it measured.
    for (int i = 0; i < 2; ++i)
        if (m_cache[i] && drawsAsMeasured(i, box))
            return m_cache[i];
    return build(box);
}

bool Label::drawsAsMeasured(int slot, Size box) const
{
    const Size s = m_cache[slot]->size();
    return m_cacheOneLineFromLeft[slot] && s.width <= box.width && s.height <= box.height;
}

bool Label::oneLineFromLeft(const TextLayout& layout) const
{
    const auto& lines = layout.lines();
    if (lines.size() != 1 || lines[0].range.location != 0 || lines[0].range.length != m_text.length())
        return false;
    // The layout takes its alignment from the first character's paragraph style.
    const auto* style = m_text.attribute<ParagraphStyle>(attr::ParagraphStyle, 0);
    const TextAlignment alignment = style ? style->alignment : TextAlignment::Natural;
    return (alignment == TextAlignment::Left || alignment == TextAlignment::Natural) && !mayRunRightToLeft(m_text.string());
}

std::shared_ptr<TextLayout> Label::build(Size box) const
{
    const LineBreakMode mode = m_lineBreakMode;
    const int slot = m_cacheNext;
    m_cacheNext = 1 - m_cacheNext;
    letGo(slot);
    m_cache[slot] = TextLayout::make(std::move(m_spare), displayedText(), box, m_numberOfLines, &mode);
    m_cacheBox[slot] = box;
    // Known once per layout: each draw asks whether its box may use the measured one.
    m_cacheOneLineFromLeft[slot] = !limited(box.width) && !limited(box.height) && oneLineFromLeft(*m_cache[slot]);
    return m_cache[slot];
}

Size Label::sizeThatFits(Size size) const
{
    LM_ASSERT_MAIN();
    if (m_text.empty())
        return {0, 0};
    // One line is as wide as its text, whatever the box; more lines wrap to the box's width.
    const double w = size.width > 0 && m_numberOfLines != 1 ? size.width : kUnlimited;
    return layoutFor({w, kUnlimited})->size();
}

Size Label::intrinsicContentSize() const
{
    LM_ASSERT_MAIN();
    return sizeThatFits({m_preferredMaxLayoutWidth > 0 ? m_preferredMaxLayoutWidth : kUnlimited, kUnlimited});
}

Size Label::intrinsicContentSizeForWidth(double width) const
{
    LM_ASSERT_MAIN();
    if (m_numberOfLines == 1 || width <= 0)
        return intrinsicContentSize();
    return sizeThatFits({width, kUnlimited});
}

Rect Label::textRectForBounds(const Rect& bounds, int) const
{
    LM_ASSERT_MAIN();
    const Size s = layoutFor({bounds.width(), bounds.height()})->size();
    const double h = std::min(s.height, bounds.height());
    return {bounds.x(), bounds.y() + (bounds.height() - h) / 2, bounds.width(), h};
}

void Label::drawTextInRect(GraphicsContext& ctx, const Rect& rect)
{
    const Rect& b = bounds();
    layoutFor({b.width(), b.height()})->draw(ctx, rect.origin);
}

void Label::drawRect(GraphicsContext& ctx, const Rect&)
{
    if (m_text.empty())
        return;
    drawTextInRect(ctx, textRectForBounds(bounds(), m_numberOfLines));
}

std::shared_ptr<TextLayout> Label::layout() const
{
    LM_ASSERT_MAIN();
    return layoutFor({bounds().width(), bounds().height()});
}

} // namespace ui
