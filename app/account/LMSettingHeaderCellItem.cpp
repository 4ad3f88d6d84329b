/*
 * Lays out a wrapping grey note in a transparent, unselectable cell; the text comes from the item
 * each time the cell is reused.
 */
#include "app/account/LMSettingHeaderCellItem.h"

#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Screen.h"

LM_REGISTER_CLASS(WTableViewCell, LMSettingHeaderCell);

std::shared_ptr<LMSettingHeaderCellItem> LMSettingHeaderCellItem::applyTitle(std::string title)
{
    m_title = std::move(title);
    return std::static_pointer_cast<LMSettingHeaderCellItem>(shared_from_this());
}

LMSettingHeaderCell::LMSettingHeaderCell()
{
    setCellBackgroundColor(ui::Color::clear());
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    m_titleLabel = std::make_shared<ui::Label>();
    m_titleLabel->setBackgroundColor(ui::Color::clear());
    m_titleLabel->setFont(WSystemFont(11));
    m_titleLabel->setNumberOfLines(0);
    m_titleLabel->setTextColor(WColorWithHex(0x9B9B9B));
    m_titleLabel->setTextAlignment(ui::TextAlignment::Left);
    addSubview(m_titleLabel);
}

void LMSettingHeaderCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto row = std::dynamic_pointer_cast<LMSettingHeaderCellItem>(item);
    // An item of another type clears the text rather than keeping a reused cell's old note.
    m_titleLabel->setText(row ? row->title() : std::string());
    // Asks for a new layout so the label is resized to the new text.
    setNeedsLayout();
}

void LMSettingHeaderCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    // 18-point margins on each side; on a 375-point screen the label wraps at 339 points, with an
    // effectively unlimited height.
    const double width = ui::Screen::main().bounds().width() - 36;
    Sizes::setSize(*m_titleLabel, m_titleLabel->sizeThatFits({width, 1e6}));
    Sizes::setLeft(*m_titleLabel, 18);
    Sizes::setTop(*m_titleLabel, Sizes::top(*contentView()) + 10);
}
