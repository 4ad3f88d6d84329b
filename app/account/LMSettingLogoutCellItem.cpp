/*
 * Shows a wide green button in a 76-point row. A tap signs out through the auth server and then
 * the current user, and after that calls the completion callback that the cell copied from its row
 * item.
 */
#include "app/account/LMSettingLogoutCellItem.h"

#include "app/Classes/AuthServer/PZAuthServer.h"
#include "app/Classes/Session/WUser.h"
#include "app/kit/LMCellAction.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

LM_REGISTER_CLASS(WTableViewCell, LMSettingLogoutCell);

std::shared_ptr<LMSettingLogoutCellItem> LMSettingLogoutCellItem::applyComplete(std::function<void()> complete)
{
    m_complete = std::move(complete);
    return std::static_pointer_cast<LMSettingLogoutCellItem>(shared_from_this());
}

LMSettingLogoutCell::LMSettingLogoutCell()
{
    m_logoutBtn = ui::Button::make(ui::ButtonType::Custom);
    m_logoutBtn->setBackgroundColor(WColorWithHex(0x09BC64));
    // 18 points in from each side of the screen; once layout pins the 38-point button to the
    // bottom, the upper half of the row stays empty.
    m_logoutBtn->setFrame({0, 0, ui::Screen::main().bounds().width() - 36, 38});
    m_logoutBtn->setTitle("退出登录", ui::ControlState::Normal);
    m_logoutBtn->titleLabel()->setFont(WSystemFont(15));
    m_logoutBtn->setTitleColor(ui::Color::white(), ui::ControlState::Normal);
    m_logoutBtn->layer().setCornerRadius(5);
    m_logoutBtn->setClipsToBounds(true);
    m_logoutBtn->addAction(ui::ControlEvent::TouchUpInside,
                           LMCellAction::to<LMSettingLogoutCell>([](LMSettingLogoutCell& cell, ui::Control&) { cell.logout(); }));
    contentView()->addSubview(m_logoutBtn);
    auto clear = [] {
        auto v = std::make_shared<ui::View>();
        v->setBackgroundColor(ui::Color::clear());
        return v;
    };
    // Clear backgrounds for both states, so a tap on the row shows no highlight.
    setBackgroundView(clear());
    setSelectedBackgroundView(clear());
}

void LMSettingLogoutCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto row = std::dynamic_pointer_cast<LMSettingLogoutCellItem>(item);
    // A row of another type leaves no callback, so the button then only signs out.
    m_complete = row ? row->complete() : nullptr;
}

void LMSettingLogoutCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    const ui::Rect content = contentView()->bounds();
    Sizes::setBottom(*m_logoutBtn, content.height());
    Sizes::setCenterX(*m_logoutBtn, content.width() / 2);
}

void LMSettingLogoutCell::logout()
{
    // Keeps the cell alive while the callback may rebuild the table.
    auto self = selfPtr();
    PZAuthServer::sharedInstance()->logout();
    WUser::sharedInstance()->logout();
    // Copied first, so the callback stays valid even if the cell gets a new item while it runs.
    if (auto complete = m_complete)
        complete();
}
