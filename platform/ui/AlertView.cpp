/*
 * Builds an alert on top of the dialog base class and lays it out. The constructor and
 * initWithTitle fill in the title, message, delegate and buttons, while the setters only store
 * state and ask for layout. layoutPanel creates the labels on first use and stacks the title, the
 * message and an optional text field down a fixed-width panel. It then places the buttons below
 * them and centres the panel in the given bounds. The presentation, click and dismissal hooks
 * forward to the delegate, which is locked afresh for each call and skipped once it is gone.
 */
#include "platform/ui/AlertView.h"

#include "platform/core/Assert.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

namespace ui {

namespace {
// Panel width; content is inset by kPadding on each side, which leaves 270 - 32 = 238 points for
// text.
constexpr double kWidth = 270;
constexpr double kPadding = 16;
constexpr double kButtonHeight = 44;
// Thickness of the gap left above and between buttons.
constexpr double kLine = 0.5;
} // namespace

AlertView::AlertView(const std::string& title, const std::string& message, std::weak_ptr<AlertViewDelegate> delegate,
                     const std::string& cancelButtonTitle, const std::vector<std::string>& otherButtonTitles)
{
    initWithTitle(title, message, std::move(delegate), cancelButtonTitle, otherButtonTitles);
}

void AlertView::initWithTitle(const std::string& title, const std::string& message, std::weak_ptr<AlertViewDelegate> delegate,
                              const std::string& cancelButtonTitle, const std::vector<std::string>& otherButtonTitles)
{
    LM_ASSERT_MAIN();
    setTitle(title);
    setMessage(message);
    m_delegate = std::move(delegate);
    // The cancel button is added before the other titles and keeps the index addButtonWithTitle
    // returned for it; an empty cancel title adds no cancel button at all.
    if (!cancelButtonTitle.empty())
        setCancelButtonIndex(addButtonWithTitle(cancelButtonTitle));
    for (auto& t : otherButtonTitles)
        addButtonWithTitle(t);
}

void AlertView::setMessage(const std::string& message)
{
    LM_ASSERT_MAIN();
    m_message = message;
    setNeedsLayout();
}

void AlertView::setAlertViewStyle(AlertViewStyle style)
{
    LM_ASSERT_MAIN();
    m_style = style;
    if (style == AlertViewStyle::Default) {
        // Going back to Default takes the field out of the panel and drops it, so textFieldAtIndex
        // then returns null.
        if (m_field)
            m_field->removeFromSuperview();
        m_field.reset();
    } else {
        // The field is made only once: switching between plain and secure input reuses it and just
        // flips secure entry.
        if (!m_field) {
            m_field = std::make_shared<TextField>();
            m_field->setBorderStyle(TextBorderStyle::Line);
            m_field->setFont(Font::systemFont(13));
            m_field->setBackgroundColor(Color::white());
            panel()->addSubview(m_field);
        }
        m_field->setSecureTextEntry(style == AlertViewStyle::SecureTextInput);
    }
    setNeedsLayout();
}

std::shared_ptr<TextField> AlertView::textFieldAtIndex(int index) const
{
    LM_ASSERT_MAIN();
    // Only index 0 can name a field; any other index, or the Default style, gives null.
    return index == 0 ? m_field : nullptr;
}

void AlertView::show()
{
    LM_ASSERT_MAIN();
    present(nullptr);
}

void AlertView::ensureLabels()
{
    // Both labels are created together, so the title label alone tells whether this already ran.
    if (m_titleLabel)
        return;
    m_titleLabel = std::make_shared<Label>();
    m_titleLabel->setFont(Font::boldSystemFont(17));
    m_messageLabel = std::make_shared<Label>();
    m_messageLabel->setFont(Font::systemFont(13));
    for (auto& l : {m_titleLabel, m_messageLabel}) {
        l->setNumberOfLines(0);
        l->setTextAlignment(TextAlignment::Center);
        panel()->addSubview(l);
    }
}

void AlertView::styleButton(Button& button, int index)
{
    // The titles keep the system button's colour: the tint of the alert, or else of the window.
    button.titleLabel()->setFont(index == cancelButtonIndex() ? Font::boldSystemFont(17) : Font::systemFont(17));
}

void AlertView::layoutPanel(const Rect& bounds)
{
    ensureLabels();
    stylePanel();
    auto p = panel();
    const double inner = kWidth - 2 * kPadding;
    double y = kPadding + 4;
    for (const auto& [label, text] : {std::pair{m_titleLabel, title()}, std::pair{m_messageLabel, m_message}}) {
        if (label->text() != text)
            label->setText(text);
        // An empty text hides its label and adds no height, so an alert with only a title leaves
        // no gap where the message would be.
        label->setHidden(text.empty());
        if (text.empty())
            continue;
        // Example: a title 21 high is placed at y 20 and moves y on to 45 for the message.
        const Size s = label->sizeThatFits({inner, kUnlimited});
        label->setFrame({kPadding, y, inner, s.height});
        y += s.height + 4;
    }
    if (m_field) {
        m_field->setFrame({kPadding, y + 8, inner, 28});
        y += 8 + 28;
    }
    y += kPadding;
    // The text part is white; the grey panel shows between the buttons as hairlines.
    const auto& bs = buttons();
    const bool sideBySide = bs.size() == 2;
    // Height of everything above the buttons; the white background is sized to exactly this.
    const double textHeight = y;
    if (sideBySide) {
        // Two buttons share one row: each is 134.75 wide, and the second starts at 135.25, leaving
        // the 0.5 line between them.
        const double w = (kWidth - kLine) / 2;
        bs[0]->setFrame({0, y + kLine, w, kButtonHeight});
        bs[1]->setFrame({w + kLine, y + kLine, w, kButtonHeight});
        y += kLine + kButtonHeight;
    } else {
        // Stacked, the cancel button goes last.
        auto column = otherButtons();
        if (cancelButtonIndex() >= 0)
            column.push_back(bs[size_t(cancelButtonIndex())]);
        // y takes the value stackButtons returns, and that value becomes the panel height below.
        y = stackButtons(column, y, kWidth, kButtonHeight);
    }
    // Centred in the bounds: with a bounds width of 320 the panel's x is 25.
    p->setFrame({(bounds.width() - kWidth) / 2, (bounds.height() - y) / 2, kWidth, y});
    if (!m_textBackground) {
        m_textBackground = std::make_shared<View>();
        m_textBackground->setBackgroundColor(Color::white());
        m_textBackground->setUserInteractionEnabled(false);
        // Inserted at index 0 so it sits behind the labels, the field and the buttons.
        p->insertSubview(m_textBackground, 0);
    }
    m_textBackground->setFrame({0, 0, kWidth, textHeight});
}

void AlertView::willPresent()
{
    if (auto d = delegate())
        d->willPresentAlertView(*this);
}

void AlertView::didPresent()
{
    if (auto d = delegate())
        d->didPresentAlertView(*this);
}

void AlertView::clickedButton(int index)
{
    if (auto d = delegate())
        d->alertView_clickedButtonAtIndex(*this, index);
    if (m_handler) {
        // The handler is copied before the call so it stays alive even if it calls setClickHandler
        // and replaces m_handler while running.
        auto handler = m_handler;
        handler(*this, index);
    }
}

void AlertView::willDismiss(int index)
{
    if (auto d = delegate())
        d->alertView_willDismissWithButtonIndex(*this, index);
}

void AlertView::didDismiss(int index)
{
    if (auto d = delegate())
        d->alertView_didDismissWithButtonIndex(*this, index);
}

} // namespace ui
