/*
 * Builds a row with a title, a small grey description under it and a switch. The item holds the on
 * state and the action. The cell copies both in on each reuse, writes each switch turn back to the
 * item and passes it to the action.
 */
#include "app/account/LMSettingRemindCellItem.h"

#include "app/kit/LMCellAction.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"

LM_REGISTER_CLASS(WTableViewCell, LMSettingRemindCell);

std::shared_ptr<LMSettingRemindCellItem> LMSettingRemindCellItem::applyOn(bool on, std::string desc)
{
    m_on = on;
    m_desc = std::move(desc);
    setShowIndicator(false);
    return std::static_pointer_cast<LMSettingRemindCellItem>(shared_from_this());
}

LMSettingRemindCell::LMSettingRemindCell()
{
    m_descLabel = std::make_shared<ui::Label>();
    m_descLabel->setBackgroundColor(ui::Color::clear());
    m_descLabel->setFont(WSystemFont(10));
    m_descLabel->setTextColor(WColorWithHex(0xAAAAAA));
    contentView()->addSubview(m_descLabel);
    m_switchButton = std::make_shared<ui::Switch>();
    // Starts on; setTableViewCellItem replaces this with the item's state.
    m_switchButton->setOn(true);
    m_switchButton->sizeToFit();
    m_switchButton->addAction(ui::ControlEvent::ValueChanged,
                              LMCellAction::to<LMSettingRemindCell>([](LMSettingRemindCell& cell, ui::Control&) { cell.switchButtonAction(); }));
    contentView()->addSubview(m_switchButton);
}

void LMSettingRemindCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    LMSettingBasicCell::setTableViewCellItem(item);
    auto row = std::dynamic_pointer_cast<LMSettingRemindCellItem>(item);
    m_descLabel->setText(row ? row->desc() : std::string());
    // An item of another type shows the switch off.
    m_switchButton->setOn(row && row->isOn());
    // Kept from the item, so a switch turn can call it without going through a row tap.
    m_action = item ? item->actionBlock() : nullptr;
}

void LMSettingRemindCell::switchButtonAction()
{
    const bool on = m_switchButton->isOn();
    // The row keeps the state, so a reused cell shows it again.
    if (auto row = std::dynamic_pointer_cast<LMSettingRemindCellItem>(tableViewCellItem()))
        row->setOn(on);
    // The callback may rebuild the table and release this cell.
    auto self = selfPtr();
    if (auto action = m_action)
        action(tableView(), core::Value(on));
}

void LMSettingRemindCell::layoutSubviews()
{
    LMSettingBasicCell::layoutSubviews();
    const ui::Rect content = contentView()->bounds();
    auto& title = *titleLabel();
    Sizes::setLeft(title, 18);
    // The title sits 5 points above the middle and the description 2 points below the title; in a
    // 50-point row the title centres at 20.
    Sizes::setCenterY(title, content.height() / 2 - 5);
    Sizes::setSize(*m_descLabel, m_descLabel->sizeThatFits(bounds().size));
    Sizes::setLeft(*m_descLabel, Sizes::left(title));
    Sizes::setTop(*m_descLabel, Sizes::bottom(title) + 2);
    m_switchButton->sizeToFit();
    Sizes::setRight(*m_switchButton, content.width() - 15);
    Sizes::setCenterY(*m_switchButton, content.height() / 2);
}
