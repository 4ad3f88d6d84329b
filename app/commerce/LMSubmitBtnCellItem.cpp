/*
 * Builds the rounded green button cell. Its taps are routed through LMCellAction to the cell's
 * submit, which calls the current item's action callback.
 */
#include "app/commerce/LMSubmitBtnCellItem.h"

#include "app/kit/LMCellAction.h"
#include "app/kit/UITableViewCell+Background.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"

LM_REGISTER_CLASS(WTableViewCell, LMSubmitBtnCell);

LMSubmitBtnCell::LMSubmitBtnCell()
{
    Background::setBackgroundViewsWithColor(*this, ui::Color::clear());
    m_submitBtn = ui::Button::make(ui::ButtonType::Custom);
    m_submitBtn->setBackgroundColor(WColorWithHex(0x09BC64));
    m_submitBtn->setTitle("确认报名", ui::ControlState::Normal);
    m_submitBtn->setTitleColor(ui::Color::white(), ui::ControlState::Normal);
    m_submitBtn->layer().setCornerRadius(5);
    m_submitBtn->setClipsToBounds(true);
    m_submitBtn->addAction(ui::ControlEvent::TouchUpInside,
                           LMCellAction::to<LMSubmitBtnCell>([](LMSubmitBtnCell& cell, ui::Control&) { cell.submit(); }));
    contentView()->addSubview(m_submitBtn);
}

void LMSubmitBtnCell::submit()
{
    // The item stays while its callback runs, even if the callback replaces the rows.
    auto item = tableViewCellItem();
    if (item && item->actionBlock())
        item->actionBlock()(nullptr, core::Value());
}

void LMSubmitBtnCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    Background::layoutBackgroundViews(*this);
    const ui::Rect b = contentView()->bounds();
    // The button is inset 18 points on both sides, 38 points high and centred: a content area of
    // 375 by 38 gives {18, 0, 339, 38}.
    m_submitBtn->setFrame({18, (b.height() - 38) / 2, b.width() - 36, 38});
}
