/*
 * Builds and shows the tab header row. itemWithTitle makes an item holding the title, and the
 * cell's single label takes that title, sized to fit, 16 points from the left and centred
 * vertically. An item of another type leaves the label empty.
 */
#include "app/commerce/LMRecordHeaderCellItem.h"

#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"

LM_REGISTER_CLASS(WTableViewCell, LMRecordHeaderCell);

std::shared_ptr<LMRecordHeaderCellItem> LMRecordHeaderCellItem::itemWithTitle(std::string title)
{
    auto item = std::make_shared<LMRecordHeaderCellItem>();
    item->title = std::move(title);
    return item;
}

LMRecordHeaderCell::LMRecordHeaderCell()
{
    setCellBackgroundColor(ui::Color::white());
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    m_titleLabel = std::make_shared<WLabel>();
    m_titleLabel->setFont(WSystemFont(14));
    m_titleLabel->setTextColor(WColorWithHexAlpha(0x000000, 0.54));
    contentView()->addSubview(m_titleLabel);
}

void LMRecordHeaderCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto header = std::dynamic_pointer_cast<LMRecordHeaderCellItem>(item);
    m_titleLabel->setText(header ? header->title : std::string());
    // New text changes the label's size, so layout is requested again.
    setNeedsLayout();
}

void LMRecordHeaderCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    Sizes::w_sizeToFit(*m_titleLabel);
    Sizes::setLeft(*m_titleLabel, 16);
    Sizes::setCenterY(*m_titleLabel, contentView()->bounds().height() / 2);
}
