/*
 * Draws a discover section heading: the "cursor" image at the left with the item's title beside
 * it. Both are centred vertically in a content view that stops 5 points short of the cell's
 * bottom, so the grey background shows as a gap under the heading.
 */
#include "app/catalog/LMIndexCourseHeaderCellItem.h"

#include "app/kit/UITableViewCell+Background.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Image.h"

LM_REGISTER_CLASS(WTableViewCell, LMIndexCourseHeaderCell);

LMIndexCourseHeaderCell::LMIndexCourseHeaderCell()
{
    Background::setBackgroundViewsWithColor(*this, WColorWithGray(240));
    m_titleLabel = std::make_shared<WLabel>();
    m_titleLabel->setFont(WSystemFont(14));
    m_titleLabel->setTextColor(WColorWithHex(0x444444));
    m_toggleImg = std::make_shared<ui::ImageView>(ui::Image::named("cursor"));
    contentView()->addSubview(m_toggleImg);
    contentView()->addSubview(m_titleLabel);
}

void LMIndexCourseHeaderCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto header = std::dynamic_pointer_cast<LMIndexCourseHeaderCellItem>(item);
    // An item of another type clears the title, so a reused cell never keeps a stale heading.
    m_titleLabel->setText(header ? header->title() : std::string());
    setNeedsLayout();
}

void LMIndexCourseHeaderCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    const ui::Rect b = bounds();
    // The content view is 5 points shorter than the cell: with the item's 36-point height it is 31
    // high, and the marker is centred at 15.5.
    contentView()->setFrame({b.x(), b.y(), b.width(), b.height() - 5});
    Background::layoutBackgroundViews(*this);

    const double ch = contentView()->bounds().height();
    Sizes::w_sizeToFit(*m_toggleImg);
    Sizes::setLeft(*m_toggleImg, 7);
    Sizes::setCenterY(*m_toggleImg, ch / 2);
    Sizes::w_sizeToFit(*m_titleLabel);
    // The title starts 4 points right of the marker and is centred on the marker rather than on
    // the cell, which keeps the two on one line.
    Sizes::setLeft(*m_titleLabel, Sizes::right(*m_toggleImg) + 4);
    Sizes::setCenterY(*m_titleLabel, Sizes::centerY(*m_toggleImg));
}
