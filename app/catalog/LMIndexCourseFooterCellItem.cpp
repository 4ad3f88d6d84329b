/*
 * Builds the "查看全部" footer row, a clear button with green text centred in a light grey cell. Its
 * tap goes through LMCellAction to gotoTotal, which logs an event and opens the category route
 * with category 1.
 */
#include "app/catalog/LMIndexCourseFooterCellItem.h"

#include "app/kit/LMCellAction.h"
#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/UITableViewCell+Background.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigator.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Label.h"

LM_REGISTER_CLASS(WTableViewCell, LMIndexCourseFooterCell);

LMIndexCourseFooterCell::LMIndexCourseFooterCell()
{
    // 0xF0F0F0 equals grey 240, the list background used by the other screens, so the footer reads
    // as part of the gap under the cards.
    Background::setBackgroundViewsWithColor(*this, WColorWithHex(0xF0F0F0));
    m_moreBtn = ui::Button::make(ui::ButtonType::Custom);
    m_moreBtn->setBackgroundColor(ui::Color::clear());
    m_moreBtn->setTitle("查看全部", ui::ControlState::Normal);
    m_moreBtn->titleLabel()->setFont(WSystemFont(14));
    m_moreBtn->setTitleColor(WColorWithHex(0x209C61), ui::ControlState::Normal);
    // The lambda captures nothing: LMCellAction passes it the cell as a typed reference.
    m_moreBtn->addAction(ui::ControlEvent::TouchUpInside,
                         LMCellAction::to<LMIndexCourseFooterCell>([](LMIndexCourseFooterCell& cell, ui::Control&) { cell.gotoTotal(); }));
    contentView()->addSubview(m_moreBtn);
}

void LMIndexCourseFooterCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    Background::layoutBackgroundViews(*this);
    // The button is sized to its title before it is centred, so a longer title still sits in the
    // middle.
    Sizes::w_sizeToFit(*m_moreBtn);
    const ui::Rect c = contentView()->bounds();
    Sizes::setCenterX(*m_moreBtn, c.width() / 2);
    Sizes::setCenterY(*m_moreBtn, c.height() / 2);
}

void LMIndexCourseFooterCell::gotoTotal()
{
    PZLogEvent("CourseRecmdViewAll");
    URLAction::openWithQuery("lm://category", {{"category", 1}}, true);
}
