/*
 * Fills and lays out the grey notice row of the chat list: the item holds one line of text, and
 * the cell shows it beside an alert icon, with the pair centered across the row. applyNotice
 * returns the item itself, so a notice can be made and filled in one expression.
 */
#include "app/live/LMNoticeChatCellItem.h"

#include "app/kit/UIImage+Stretch.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WLabel.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

LM_REGISTER_CLASS(WTableViewCell, LMNoticeChatCell);

std::shared_ptr<LMNoticeChatCellItem> LMNoticeChatCellItem::applyNotice(const std::string& text)
{
    notice = text;
    return std::static_pointer_cast<LMNoticeChatCellItem>(shared_from_this());
}

LMNoticeChatCell::LMNoticeChatCell()
{
    auto grey = Stretch::imageWithColor(WColorWithGray(242));
    setBackgroundView(std::make_shared<ui::ImageView>(grey));
    setSelectedBackgroundView(std::make_shared<ui::ImageView>(grey));
    m_icon = std::make_shared<ui::ImageView>(ui::Image::named("icon_alertMark"));
    m_icon->setFrame({0, 0, 18, 18});
    m_label = std::make_shared<WLabel>();
    m_label->setTextColor(WColorWithHex(0xADADAD));
    m_label->setFont(WSystemFont(13));
    contentView()->addSubview(m_icon);
    contentView()->addSubview(m_label);
}

void LMNoticeChatCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto notice = std::dynamic_pointer_cast<LMNoticeChatCellItem>(item);
    // An item of any other type clears the label, so a reused cell never keeps its old text.
    m_label->setText(notice ? notice->notice : std::string());
    setNeedsLayout();
}

void LMNoticeChatCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    const auto& bounds = contentView()->bounds();
    m_label->sizeToFit();
    Sizes::setBottom(*m_label, bounds.height() - 12);
    // The label's center sits 11 points right of the middle, half of the 18-point icon plus its
    // 4-point gap, which centers icon and text together.
    Sizes::setCenterX(*m_label, bounds.width() / 2 + 11);
    Sizes::setCenterY(*m_icon, Sizes::centerY(*m_label));
    Sizes::setRight(*m_icon, Sizes::left(*m_label) - 4);
}
