/*
 * Builds the live chat input bar: a styled text field inset in a bar that draws its own grey
 * background and top hairline. forbidChat and allowChat switch the field's enabled state and its
 * placeholder together.
 */
#include "app/live/LMChatBottomBar.h"

#include "app/kit/WHelpers.h"
#include "platform/core/Assert.h"
#include "platform/ui/ContentMode.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"

namespace {

void showPlaceholder(ui::TextField& field, const std::string& text)
{
    field.setAttributedPlaceholder(WAttributedString(text, WSystemFont(14), WColorWithGray(192)));
}

} // namespace

_LMChatTextField::_LMChatTextField(const ui::Rect& frame) : ui::TextField(frame)
{
    setContentVerticalAlignment(ui::ContentVerticalAlignment::Center);
    setTextColor(WColorWithHex(0x222222));
    setFont(WSystemFont(14));
    showPlaceholder(*this, "参与互动");
    setBackgroundColor(ui::Color::white());
    layer().setBorderColor(WColorWithGray(204));
    // 1/scale points is one pixel: 0.5 points on a 2x screen.
    layer().setBorderWidth(1.0 / ui::Screen::main().scale());
    layer().setCornerRadius(3);
    layer().setMasksToBounds(true);
    setReturnKeyType(ui::ReturnKeyType::Send);
}

ui::Rect _LMChatTextField::textRectForBounds(const ui::Rect& bounds) const
{
    // Text, editing and placeholder share this rect, 7 points in from each side, so a 200-wide
    // field gives text 186 wide starting at x 7.
    return {bounds.origin.x + 7, bounds.origin.y, bounds.width() - 14, bounds.height()};
}

LMChatBottomBar::LMChatBottomBar(const ui::Rect& frame) : ui::View(frame)
{
    // Redraw makes drawRect run again on resize, so the fill and the hairline follow the new
    // width.
    setContentMode(ui::ContentMode::Redraw);
    m_textField = std::make_shared<_LMChatTextField>();
    addSubview(m_textField);
}

void LMChatBottomBar::forbidChat()
{
    LM_ASSERT_MAIN();
    m_textField->setEnabled(false);
    showPlaceholder(*m_textField, "您已被禁言");
}

void LMChatBottomBar::allowChat()
{
    LM_ASSERT_MAIN();
    m_textField->setEnabled(true);
    showPlaceholder(*m_textField, "参与互动");
}

void LMChatBottomBar::layoutSubviews()
{
    ui::View::layoutSubviews();
    const auto& b = bounds();
    // The field is inset 11 points left and right and 7 top and bottom: a 320×50 bar gives
    // 11,7,298,36.
    m_textField->setFrame({b.origin.x + 11, b.origin.y + 7, b.width() - 22, b.height() - 14});
}

void LMChatBottomBar::drawRect(ui::GraphicsContext& ctx, const ui::Rect& rect)
{
    ctx.setFillColor(ui::Color::rgb(234 / 255.0, 235 / 255.0, 236 / 255.0));
    ctx.fillRect(bounds());
    ctx.setFillColor(WColorWithGray(204));
    ctx.fillRect({0, 0, bounds().width(), 1.0 / ui::Screen::main().scale()});
}
