/*
 * Implements a one-line field whose keys edit only the end of its UTF-8 text. insertText,
 * deleteBackward and clear ask the delegate; then textDidChange restarts the caret, redraws, sends
 * EditingChanged and posts the notification. First-responder changes flip m_editing, start or stop
 * the caret and tell the keyboard. drawRect picks the scrolled edited line, the truncated plain
 * line or the placeholder, each inside the virtual rectangles.
 */
#include "platform/ui/TextField.h"

#include <algorithm>

#include "platform/core/Assert.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextCaret.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Touch.h"

namespace ui {

namespace {
const Color kPlaceholderColor = Color::gray(0.7);
constexpr double kClearButtonSize = 19;
} // namespace

// Walks back from the last byte over continuation bytes. For "aé" (61 C3 A9), i stops at 1 on C3
// and the answer is 2; for "a" it is 1.
size_t lastCharacterLength(const std::string& text)
{
    if (text.empty())
        return 0;
    size_t i = text.size() - 1;
    // Step back over continuation bytes (10xxxxxx) to the lead byte.
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
        --i;
    return text.size() - i;
}

TextField::TextField(const Rect& frame) : Control(frame) {}

void TextField::setText(const std::string& text)
{
    LM_ASSERT_MAIN();
    m_text = text;
    setNeedsDisplay();
}

void TextField::setPlaceholder(const std::string& placeholder)
{
    LM_ASSERT_MAIN();
    setPlainPlaceholder(placeholder);
}

void TextField::setPlainPlaceholder(const std::string& placeholder)
{
    m_customPlaceholder = false;
    m_placeholder = AttributedString(placeholder, {{attr::Font, m_font}, {attr::ForegroundColor, kPlaceholderColor}});
    setNeedsDisplay();
}

void TextField::setAttributedPlaceholder(const AttributedString& placeholder)
{
    LM_ASSERT_MAIN();
    m_customPlaceholder = true;
    m_placeholder = placeholder;
    setNeedsDisplay();
}

void TextField::setFont(const Font& font)
{
    LM_ASSERT_MAIN();
    m_font = font;
    // A plain placeholder is rebuilt from its string to take the new font; an attributed one keeps
    // its own styling.
    if (!m_customPlaceholder)
        setPlainPlaceholder(m_placeholder.string());
    setNeedsDisplay();
}

bool TextField::isClearButtonVisible() const
{
    LM_ASSERT_MAIN();
    // With no text the button hides in every mode.
    if (m_text.empty())
        return false;
    switch (m_clearButtonMode) {
    case TextFieldViewMode::Never:
        return false;
    case TextFieldViewMode::WhileEditing:
        return m_editing;
    case TextFieldViewMode::UnlessEditing:
        return !m_editing;
    case TextFieldViewMode::Always:
        return true;
    }
    return false;
}

Rect TextField::textRectForBounds(const Rect& bounds) const
{
    LM_ASSERT_MAIN();
    // Side padding is 7 for RoundedRect, 0 for None, and 2 for Line and Bezel; there is no
    // vertical inset.
    const double pad = m_borderStyle == TextBorderStyle::RoundedRect ? 7 : m_borderStyle == TextBorderStyle::None ? 0 : 2;
    Rect r = bounds.insetBy(pad, 0);
    if (isClearButtonVisible())
        r.size.width = std::max(0.0, clearButtonRectForBounds(bounds).minX() - r.minX());
    return r;
}

Rect TextField::clearOfButton(const Rect& box, const Rect& bounds) const
{
    // A subclass's own text box may reach under the button; the text and the caret stop left of it.
    if (!isClearButtonVisible())
        return box;
    Rect r = box;
    // Clamped so the box never widens past its own width nor goes negative when the button lies
    // left of it.
    r.size.width = std::clamp(clearButtonRectForBounds(bounds).minX() - r.minX(), 0.0, r.width());
    return r;
}

Rect TextField::clearButtonRectForBounds(const Rect& bounds) const
{
    LM_ASSERT_MAIN();
    // A 19-point square 5 points in from the right edge and centred vertically, whatever the mode.
    return {bounds.maxX() - kClearButtonSize - 5, bounds.midY() - kClearButtonSize / 2, kClearButtonSize, kClearButtonSize};
}

bool TextField::change(Range range, const std::string& replacement)
{
    // Holds a reference so the field outlives the delegate and actions below even if they drop it.
    auto keep = selfPtr();
    if (auto d = delegate(); d && !d->textFieldShouldChangeCharacters(*this, range, replacement))
        return false;
    m_text.replace(range.location, range.length, replacement);
    textDidChange();
    return true;
}

void TextField::textDidChange()
{
    // Restarting the caret shows it at once after each edit instead of mid-blink.
    if (m_editing)
        m_caret.start(*this);
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEvent::EditingChanged);
    core::NotificationCenter::defaultCenter().post(TextFieldTextDidChangeNotification, this);
}

bool TextField::insertText(const std::string& text)
{
    LM_ASSERT_MAIN();
    if (!m_editing || text.empty())
        return false;
    // Appends at the end; empty input, or a field not editing, is refused before the delegate
    // hears of it.
    return change({m_text.size(), 0}, text);
}

bool TextField::deleteBackward()
{
    LM_ASSERT_MAIN();
    // Removes one whole UTF-8 character, not one byte; an empty text gives n of 0 and returns
    // false.
    const size_t n = lastCharacterLength(m_text);
    if (!m_editing || n == 0)
        return false;
    return change({m_text.size() - n, n}, "");
}

bool TextField::pressReturn()
{
    LM_ASSERT_MAIN();
    if (!m_editing)
        return false;
    auto keep = selfPtr();
    if (auto d = delegate(); d && !d->textFieldShouldReturn(*this))
        return false;
    // Accepting return only sends the action; the field stays first responder unless a target
    // resigns it.
    sendActionsForControlEvents(ControlEvent::EditingDidEndOnExit);
    return true;
}

bool TextField::clear()
{
    LM_ASSERT_MAIN();
    auto keep = selfPtr();
    if (auto d = delegate(); d && !d->textFieldShouldClear(*this))
        return false;
    // The delegate is asked even for empty text, which then answers true without notifying.
    if (m_text.empty())
        return true;
    m_text.clear();
    textDidChange();
    return true;
}

bool TextField::becomeFirstResponder()
{
    LM_ASSERT_MAIN();
    // Already first responder: true without asking the delegate again.
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this))
        return false;
    return Control::becomeFirstResponder();
}

bool TextField::resignFirstResponder()
{
    LM_ASSERT_MAIN();
    if (!isFirstResponder())
        return true;
    if (auto d = delegate(); d && !d->textFieldShouldEndEditing(*this))
        return false;
    return Control::resignFirstResponder();
}

void TextField::didBecomeFirstResponder()
{
    auto keep = selfPtr();
    // Set before the caret starts and the delegate hears, so both see isEditing() as true.
    m_editing = true;
    m_caret.start(*this);
    Keyboard::shared().inputBegan();
    if (auto d = delegate())
        d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEvent::EditingDidBegin);
}

void TextField::didResignFirstResponder()
{
    auto keep = selfPtr();
    m_editing = false;
    m_caret.stop();
    setNeedsDisplay();
    Keyboard::shared().inputEnded();
    if (auto d = delegate())
        d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEvent::EditingDidEnd);
}

void TextField::touchesEnded(const TouchSet& touches, const Event& event)
{
    LM_ASSERT_MAIN();
    auto keep = selfPtr();
    // Both tests use the first touch only and are taken before Control handles the end.
    const bool clearing = !touches.empty() && isClearButtonVisible() &&
                          clearButtonRectForBounds(bounds()).contains(touches.front()->locationInView(this));
    const bool inside = !touches.empty() && pointInside(touches.front()->locationInView(this), &event);
    Control::touchesEnded(touches, event);
    // Clearing is the start of typing something else: the keyboard comes for it.
    if (clearing)
        clear();
    // A clear-button tap on a field that is not editing also starts editing.
    if ((clearing || inside) && !m_editing)
        becomeFirstResponder();
}

AttributedString TextField::styledText() const
{
    std::string shown = m_text;
    // For example, "aé" (3 bytes) shows as two bullets.
    if (m_secure) {
        shown.clear();
        // One bullet per character: every byte that is not a UTF-8 continuation starts one.
        for (unsigned char ch : m_text)
            if ((ch & 0xC0) != 0x80)
                shown += "\u2022";
    }
    ParagraphStyle style;
    style.alignment = m_alignment;
    return AttributedString(shown, {{attr::Font, m_font}, {attr::ForegroundColor, m_textColor}, {attr::ParagraphStyle, style}});
}

double TextField::lineTop(const Rect& rect, double height) const
{
    if (contentVerticalAlignment() == ContentVerticalAlignment::Top)
        return rect.minY();
    if (contentVerticalAlignment() == ContentVerticalAlignment::Bottom)
        return rect.maxY() - height;
    return rect.midY() - height / 2;
}

void TextField::drawLine(GraphicsContext& ctx, const AttributedString& text, const Rect& rect)
{
    const LineBreakMode mode = LineBreakMode::TruncateTail;
    // One line at the rect's width, cut with a tail ellipsis when longer and clipped so nothing
    // spills.
    TextLayout layout(text, {rect.width(), kUnlimited}, 1, &mode);
    ctx.save();
    ctx.clipToRect(rect);
    layout.draw(ctx, {rect.x(), lineTop(rect, layout.size().height)});
    ctx.restore();
}

void TextField::drawEditedLine(GraphicsContext& ctx, const AttributedString& text, const Rect& rect)
{
    // The whole line, unwrapped: the end of what is typed, where the caret stands, stays in view
    // and the start scrolls out to the left once the text is wider than the field.
    const LineBreakMode mode = LineBreakMode::Clip;
    TextLayout layout(text, {kUnlimited, kUnlimited}, 1, &mode);
    // Empty text has width 0, so the caret stands where the line would start.
    const double width = text.empty() ? 0 : layout.size().width;
    const double room = std::max(0.0, rect.width() - TextCaret::kWidth);
    double x = rect.minX();
    // The caret's width stays free at the right: a rect 100 wide and text 150 wide give room 98
    // and x = minX - 52, so the caret fills 98 to 100.
    if (width > room)
        x = rect.minX() + room - width;
    else if (m_alignment == TextAlignment::Center)
        x = rect.minX() + (room - width) / 2;
    else if (m_alignment == TextAlignment::Right)
        x = rect.minX() + room - width;
    // At least the font's line height, so the caret of an empty field is full height.
    const double height = std::max(text.empty() ? 0.0 : layout.size().height, m_font.lineHeight());
    const double top = lineTop(rect, height);
    ctx.save();
    ctx.clipToRect(rect);
    if (!text.empty())
        layout.draw(ctx, {x, top});
    // Drawn right after the text's end; it fills only while in the visible half of the blink.
    m_caret.draw(ctx, {x + width, top, TextCaret::kWidth, height}, tintColor());
    ctx.restore();
}

void TextField::drawRect(GraphicsContext& ctx, const Rect& rect)
{
    const Rect border = borderRectForBounds(rect);
    if (m_borderStyle != TextBorderStyle::None) {
        ctx.save();
        ctx.setLineWidth(1);
        ctx.setStrokeColor(m_borderStyle == TextBorderStyle::Line ? Color::black() : Color::gray(0.8));
        ctx.beginPath();
        ctx.addRoundedRect(border.insetBy(0.5, 0.5), m_borderStyle == TextBorderStyle::RoundedRect ? 5 : 0);
        ctx.strokePath();
        ctx.restore();
    }
    // Edited text scrolls, plain text truncates, and the placeholder shows only when there is no
    // text.
    if (!m_text.empty() && m_editing)
        drawEditedLine(ctx, styledText(), clearOfButton(editingRectForBounds(rect), rect));
    else if (!m_text.empty())
        drawLine(ctx, styledText(), clearOfButton(textRectForBounds(rect), rect));
    else if (!m_placeholder.empty())
        drawLine(ctx, m_placeholder, placeholderRectForBounds(rect));
    if (m_text.empty() && m_editing)
        drawEditedLine(ctx, {}, editingRectForBounds(rect));
    if (isClearButtonVisible()) {
        const Rect c = clearButtonRectForBounds(rect);
        ctx.setFillColor(Color::gray(0.7));
        ctx.beginPath();
        ctx.addEllipse(c);
        ctx.fillPath();
        ctx.setStrokeColor(Color::white());
        ctx.setLineWidth(1.5);
        const Rect x = c.insetBy(6, 6);
        ctx.beginPath();
        ctx.moveTo(x.origin);
        ctx.lineTo({x.maxX(), x.maxY()});
        ctx.moveTo({x.maxX(), x.minY()});
        ctx.lineTo({x.minX(), x.maxY()});
        ctx.strokePath();
    }
}

Size TextField::sizeThatFits(Size) const
{
    LM_ASSERT_MAIN();
    const Size t = TextLayout::measure(m_text.empty() ? m_placeholder : styledText(), {kUnlimited, kUnlimited}, 1);
    const double h = std::max(t.height, m_font.lineHeight());
    // A 1000-wide probe finds what textRectForBounds takes off. For RoundedRect without the button
    // it gives 986, so 14 is added. The proposed size is ignored.
    const Rect probe = textRectForBounds({0, 0, 1000, h});
    return {t.width + (1000 - probe.width()), h};
}

} // namespace ui
