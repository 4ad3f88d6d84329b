/*
 * Builds the recharge screen's balance row and registers it by name, so the table can make it from
 * the item's cellClass string. The label's text comes from the account manager's coin signal, not
 * from the item. Each value rebuilds the attributed string and asks for layout. layoutSubviews
 * sizes the label to its text, puts it at the left inset, centres it vertically, and lays a
 * one-pixel line along the bottom.
 */
#include "app/commerce/LMAccountCellItem.h"

#include <string>

#include "app/commerce/LMAccountManager.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Screen.h"

LM_REGISTER_CLASS(WTableViewCell, LMAccountCell);

LMAccountCell::LMAccountCell()
{
    setCellBackgroundColor(ui::Color::white());
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    m_balanceLabel = std::make_shared<WLabel>();
    contentView()->addSubview(m_balanceLabel);
    m_line = std::make_shared<ui::View>();
    m_line->setBackgroundColor(WColorWithHex(0xCCCCCC));
    contentView()->addSubview(m_line);

    // The balance is the account's, whatever item the cell shows.
    std::weak_ptr<WLabel> label = m_balanceLabel;
    // m_lifetime holds the subscription, and it is guarded by the label, so it ends with the cell.
    m_lifetime += LMAccountManager::sharedInstance()->observeCoin().subscribe(core::guarded(label, [this](const int& coin) {
        ui::AttributedString text = WAttributedString("账户余额", WSystemFont(14), ui::Color::black());
        text.append(WAttributedString(std::to_string(coin), WSystemFont(14), WColorWithHex(0x09BC64)));
        text.append(WAttributedString("学习币", WSystemFont(14), ui::Color::black()));
        m_balanceLabel->setAttributedText(text);
        setNeedsLayout();
    }));
}

void LMAccountCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    const ui::Rect content = contentView()->bounds();
    Sizes::w_sizeToFit(*m_balanceLabel);
    Sizes::setLeft(*m_balanceLabel, 16);
    Sizes::setCenterY(*m_balanceLabel, content.height() / 2);
    // One physical pixel, for example 0.5 points on a 2x screen.
    const double pixel = 1 / ui::Screen::main().scale();
    m_line->setFrame({16, content.height() - pixel, content.width() - 32, pixel});
}
