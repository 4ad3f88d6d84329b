/*
 * Builds the signed-out invitation cell: a grey prompt with a green rounded button under it, both
 * centred. The button's action opens the sign-in route and logs the tap.
 */
#include "app/catalog/LMCourseLoginCellItem.h"

#include "app/kit/LMCellAction.h"
#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/UIImage+Stretch.h"
#include "app/kit/UILabel+Helper.h"
#include "app/kit/UITableViewCell+Background.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigator.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Screen.h"

LM_REGISTER_CLASS(WTableViewCell, LMCourseLoginCell);

LMCourseLoginCell::LMCourseLoginCell()
{
    Background::setBackgroundViewsWithColor(*this, ui::Color::clear());
    m_titleLabel = LabelHelper::labelWithFont<WLabel>(WSystemFont(14), WColorWithGray(102));
    m_titleLabel->setText("您需要登录才能查看“我的课程”");
    Sizes::w_sizeToFit(*m_titleLabel);

    m_loginButton = ui::Button::make(ui::ButtonType::Custom);
    m_loginButton->setTitle("点击登录", ui::ControlState::Normal);
    m_loginButton->setBackgroundImage(Stretch::imageWithColor(WColorWithHex(0x09BC64)), ui::ControlState::Normal);
    m_loginButton->layer().setCornerRadius(5);
    m_loginButton->setClipsToBounds(true);
    m_loginButton->setFrame({0, 0, 200, 40});
    // The closure is handed the cell as a parameter and does not capture it.
    m_loginButton->addAction(ui::ControlEvent::TouchUpInside,
                             LMCellAction::to<LMCourseLoginCell>([](LMCourseLoginCell& cell, ui::Control&) { cell.login(); }));
    contentView()->addSubview(m_titleLabel);
    contentView()->addSubview(m_loginButton);
}

void LMCourseLoginCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    const double cw = contentView()->bounds().width();
    // Screens 480 points tall or less put the prompt at 170 instead of 210.
    Sizes::setTop(*m_titleLabel, ui::Screen::main().size().height <= 480 ? 170 : 210);
    Sizes::setCenterX(*m_titleLabel, cw / 2);
    Sizes::setCenterX(*m_loginButton, cw / 2);
    // The button's top follows the prompt's bottom, so the prompt has to be placed first.
    Sizes::setTop(*m_loginButton, Sizes::bottom(*m_titleLabel) + 10);
}

void LMCourseLoginCell::login()
{
    // The sign-in screen is opened first and the event logged after, once per tap.
    URLAction::open("lm://login");
    PZLogEvent("UserCourseEntryBtn");
}
