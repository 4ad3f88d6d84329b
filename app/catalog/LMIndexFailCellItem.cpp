/*
 * Builds the reload row. It hides the empty-state cell's label and places a green, rounded "重新加载"
 * button 20 points under the picture, centred. A tap reports the cell's own item as the action
 * object with empty info, which is how the table screen recognises the reload row.
 */
#include "app/catalog/LMIndexFailCellItem.h"

#include "app/kit/LMCellAction.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Label.h"

LM_REGISTER_CLASS(WTableViewCell, LMIndexFailCell);

LMIndexFailCell::LMIndexFailCell()
{
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    label()->setHidden(true);
    m_reloadButton = ui::Button::make(ui::ButtonType::Custom);
    m_reloadButton->setBackgroundColor(WColorWithHex(0x09BC64));
    m_reloadButton->layer().setCornerRadius(5);
    m_reloadButton->setClipsToBounds(true);
    m_reloadButton->setTitle("重新加载", ui::ControlState::Normal);
    m_reloadButton->titleLabel()->setFont(WSystemFont(15));
    m_reloadButton->setTitleColor(WColorWithGray(255), ui::ControlState::Normal);
    // The button keeps this fixed 142×38 size; layoutSubviews only moves it.
    m_reloadButton->setFrame({0, 0, 142, 38});
    m_reloadButton->addAction(ui::ControlEvent::TouchUpInside, LMCellAction::to<LMIndexFailCell>([](LMIndexFailCell& cell, ui::Control&) {
        cell.handleAction(core::Value(cell.tableViewCellItem()), "");
    }));
    contentView()->addSubview(m_reloadButton);
}

void LMIndexFailCell::layoutSubviews()
{
    LMNoMsgCell::layoutSubviews();
    Sizes::setTop(*m_reloadButton, Sizes::bottom(*noMsgImg()) + 20);
    Sizes::setCenterX(*m_reloadButton, contentView()->bounds().width() / 2);
}
