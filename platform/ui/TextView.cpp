/*
 * A scrolling text view whose edits only ever append or delete at the end of its text. Setters
 * store text or style, restyle spreads font, color and alignment over the whole string, and
 * textChanged marks the measured width stale so layoutSubviews remeasures the content height.
 * While editing, textChanged also scrolls the caret into view. Edits go through change, which asks
 * the delegate first and afterwards tells the delegate and posts a notification. Drawing and
 * caretRect each build a fresh TextLayout at the text rect's width.
 */
#include "platform/ui/TextView.h"

#include "platform/core/Assert.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Touch.h"

namespace ui {

namespace {
// Padding on each side of the text inside the inset; textRectForBounds and sizeThatFits both take
// it off, so they measure the same width.
constexpr double kLinePadding = 5;
}

TextView::TextView(const Rect& frame) : ScrollView(frame)
{
    setBackgroundColor(Color::white());
}

void TextView::setTextContainerInset(const EdgeInsets& inset)
{
    LM_ASSERT_MAIN();
    m_inset = inset;
    textChanged();
}

void TextView::textChanged()
{
    // -1 matches no real bounds width, so the next layoutSubviews measures again.
    m_measuredWidth = -1;
    setNeedsLayout();
    setNeedsDisplay();
    if (!m_editing)
        return;
    // Laying out first makes the content size cover the new text before the caret is scrolled to.
    layoutIfNeeded();
    // The caret's line with the inset under it, as far as the content reaches.
    const Rect caret = caretRect();
    scrollRectToVisible({caret.x(), caret.y(), caret.width(), caret.height() + m_inset.bottom}, false);
}

void TextView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    // Scrolling lays out on every step; the text is measured again only for a new width or text.
    const double width = bounds().width();
    if (width == m_measuredWidth)
        return;
    m_measuredWidth = width;
    // Height is measured with no height limit; the content keeps the bounds width, so the view
    // scrolls only vertically.
    setContentSize({width, sizeThatFits({width, kUnlimited}).height});
}

Rect TextView::caretRect() const
{
    const Rect r = textRectForBounds({{0, 0}, bounds().size});
    const double lineHeight = m_font.lineHeight();
    // An empty text has no layout, so the caret is placed by alignment at the font's line height;
    // with r from x 10 to 110 and Center, x is 60 minus half the caret width.
    if (m_text.empty()) {
        double x = r.minX();
        if (m_alignment == TextAlignment::Center)
            x = r.midX() - TextCaret::kWidth / 2;
        else if (m_alignment == TextAlignment::Right)
            x = r.maxX() - TextCaret::kWidth;
        return {x, r.minY(), TextCaret::kWidth, lineHeight};
    }
    TextLayout layout(m_text, {r.width(), kUnlimited});
    if (layout.lines().empty())
        return {r.minX(), r.minY(), TextCaret::kWidth, lineHeight};
    const TextLayout::Line& last = layout.lines().back();
    // The last line's top is its baseline less its ascent, moved into the text rect.
    const double top = r.minY() + last.origin.y - last.ascent, height = last.ascent + last.descent;
    // After a newline the caret starts the next, still empty, line.
    if (m_text.string().back() == '\n' && last.range.location < m_text.length())
        return {r.minX(), top + height, TextCaret::kWidth, lineHeight};
    // The caret follows the last line's end but is clamped so it stays inside the text rect.
    return {std::min(r.minX() + last.origin.x + last.width, r.maxX() - TextCaret::kWidth), top, TextCaret::kWidth, height};
}

void TextView::restyle()
{
    ParagraphStyle style;
    style.alignment = m_alignment;
    // These attributes replace, over the whole range, any that setAttributedText brought in.
    m_text.setAttributes({{attr::Font, m_font}, {attr::ForegroundColor, m_textColor}, {attr::ParagraphStyle, style}},
                         {0, m_text.length()});
    textChanged();
}

void TextView::setText(const std::string& text)
{
    LM_ASSERT_MAIN();
    m_text = AttributedString(text);
    restyle();
}

void TextView::setAttributedText(const AttributedString& text)
{
    LM_ASSERT_MAIN();
    m_text = text;
    textChanged();
}

void TextView::setFont(const Font& font)
{
    LM_ASSERT_MAIN();
    m_font = font;
    restyle();
}

void TextView::setTextColor(const Color& color)
{
    LM_ASSERT_MAIN();
    m_textColor = color;
    restyle();
}

void TextView::setTextAlignment(TextAlignment alignment)
{
    LM_ASSERT_MAIN();
    m_alignment = alignment;
    restyle();
}

void TextView::setEditable(bool editable)
{
    LM_ASSERT_MAIN();
    m_editable = editable;
    if (!editable)
        resignFirstResponder();
}

bool TextView::change(Range range, const std::string& replacement)
{
    // Holds the view alive while delegate callbacks and the notification run.
    auto keep = selfPtr();
    if (auto d = delegate(); d && !d->textViewShouldChangeText(*this, range, replacement))
        return false;
    const bool wasEmpty = m_text.empty();
    m_text.replaceCharacters(range, replacement);
    // Text typed into an empty view takes the view's font, color and alignment.
    if (wasEmpty)
        restyle();
    m_caret.start(*this);
    textChanged();
    if (auto d = delegate())
        d->textViewDidChange(*this);
    core::NotificationCenter::defaultCenter().post(TextViewTextDidChangeNotification, this);
    return true;
}

bool TextView::insertText(const std::string& text)
{
    LM_ASSERT_MAIN();
    if (!m_editing || text.empty())
        return false;
    // Text is always inserted at the end.
    return change({m_text.length(), 0}, text);
}

bool TextView::deleteBackward()
{
    LM_ASSERT_MAIN();
    const size_t n = lastCharacterLength(m_text.string());
    if (!m_editing || n == 0)
        return false;
    // Removes the final character, n units long, as lastCharacterLength measures it.
    return change({m_text.length() - n, n}, "");
}

Rect TextView::textRectForBounds(const Rect& bounds) const
{
    LM_ASSERT_MAIN();
    return bounds.inset(m_inset).insetBy(kLinePadding, 0);
}

Size TextView::sizeThatFits(Size size) const
{
    LM_ASSERT_MAIN();
    // A width of zero or less, or one near kUnlimited, falls back to the current bounds width.
    const double width = size.width > 0 && size.width < kUnlimited / 2 ? size.width : bounds().width();
    // Clamped at zero so insets wider than the view give no negative width.
    const double textWidth = std::max(0.0, width - m_inset.left - m_inset.right - 2 * kLinePadding);
    // An empty text still takes one line, leaving room for the caret.
    double h = m_text.empty() ? m_font.lineHeight() : TextLayout::measure(m_text, {textWidth, kUnlimited}).height;
    return {width, h + m_inset.top + m_inset.bottom};
}

void TextView::drawRect(GraphicsContext& ctx, const Rect& rect)
{
    // rect is the visible part of the content; the text lies from the content's top.
    const Rect r = textRectForBounds({{0, 0}, bounds().size});
    ctx.save();
    // Only the visible part is drawn.
    ctx.clipToRect(rect);
    if (!m_text.empty()) {
        TextLayout layout(m_text, {r.width(), kUnlimited});
        layout.draw(ctx, r.origin);
    }
    if (m_caret.isVisible())
        m_caret.draw(ctx, caretRect(), tintColor());
    ctx.restore();
}

bool TextView::becomeFirstResponder()
{
    LM_ASSERT_MAIN();
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    if (auto d = delegate(); d && !d->textViewShouldBeginEditing(*this))
        return false;
    return ScrollView::becomeFirstResponder();
}

bool TextView::resignFirstResponder()
{
    LM_ASSERT_MAIN();
    if (!isFirstResponder())
        return true;
    if (auto d = delegate(); d && !d->textViewShouldEndEditing(*this))
        return false;
    return ScrollView::resignFirstResponder();
}

void TextView::didBecomeFirstResponder()
{
    auto keep = selfPtr();
    // Set before textChanged so that call scrolls the caret into view.
    m_editing = true;
    m_caret.start(*this);
    textChanged();
    Keyboard::shared().inputBegan();
    if (auto d = delegate())
        d->textViewDidBeginEditing(*this);
}

void TextView::didResignFirstResponder()
{
    auto keep = selfPtr();
    m_editing = false;
    m_caret.stop();
    setNeedsDisplay();
    Keyboard::shared().inputEnded();
    if (auto d = delegate())
        d->textViewDidEndEditing(*this);
}

bool TextView::gestureRecognizerShouldBegin(GestureRecognizer& recognizer)
{
    LM_ASSERT_MAIN();
    // While editable, tap recognizers attached to other views are refused, so the tap reaches
    // touchesEnded.
    return !(m_editable && dynamic_cast<TapGestureRecognizer*>(&recognizer) && recognizer.view().get() != this);
}

void TextView::touchesEnded(const TouchSet& touches, const Event& event)
{
    LM_ASSERT_MAIN();
    // Only the first touch is checked; a tap inside starts editing if not already editing.
    if (!touches.empty() && pointInside(touches.front()->locationInView(this), &event) && !m_editing)
        becomeFirstResponder();
}

} // namespace ui
