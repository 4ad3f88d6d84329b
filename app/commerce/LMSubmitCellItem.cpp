/*
 * Fills and lays out the course row. mapFields reads the picture address, the title and the price,
 * priceText formats the price, and the cell shows the picture, a one-line title and the "￥" price,
 * with a light line along its bottom edge. An item of another type clears all three.
 */
#include "app/commerce/LMSubmitCellItem.h"

#include "app/kit/UITableViewCell+Background.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/WebImage.h"

LM_REGISTER_CLASS(WTableViewCell, LMSubmitCell);

void LMSubmitCellItem::mapFields(WMapper& m)
{
    WTableViewCellItem::mapFields(m);
    m("courseImgUrl", courseImgUrl)("courseTitle", courseTitle)("courseSalePrice", courseSalePrice);
}

std::string LMSubmitCellItem::priceText() const { return core::numberText(courseSalePrice); }

LMSubmitCell::LMSubmitCell()
{
    Background::setBackgroundViewsWithColor(*this, ui::Color::white());
    m_imgView = std::make_shared<ui::ImageView>();
    m_titleLabel = std::make_shared<WLabel>();
    m_titleLabel->setFont(WBoldSystemFont(16));
    m_titleLabel->setTextColor(WColorWithHex(0x222222));
    m_titleLabel->setTextAlignment(ui::TextAlignment::Left);
    m_titleLabel->setNumberOfLines(1);
    m_titleLabel->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    m_feeLabel = std::make_shared<WLabel>();
    m_feeLabel->setFont(WBoldSystemFont(16));
    m_feeLabel->setTextColor(WColorWithHex(0x209C61));
    m_feeLabel->setTextAlignment(ui::TextAlignment::Left);
    contentView()->addSubview(m_imgView);
    contentView()->addSubview(m_titleLabel);
    contentView()->addSubview(m_feeLabel);
    m_line = std::make_shared<ui::Layer>();
    m_line->setBackgroundColor(WColorWithHex(0xF0F0F0));
    // The line sits on the cell's own layer, outside contentView, and spans the cell's full width.
    layer().addSublayer(m_line);
}

void LMSubmitCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto course = std::dynamic_pointer_cast<LMSubmitCellItem>(item);
    ui::WebImage::setImage(m_imgView, course ? course->courseImgUrl : std::string());
    m_titleLabel->setText(course ? course->courseTitle : std::string());
    m_feeLabel->setText(course ? "￥" + course->priceText() : std::string());
    setNeedsLayout();
}

void LMSubmitCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    Background::layoutBackgroundViews(*this);
    const ui::Rect b = bounds();
    // The picture's bottom is 19 points above the cell's bottom; at the 135-point height the
    // picture spans y 16 to 116.
    m_imgView->setFrame({18, b.height() - 19 - 100, 93, 100});
    const double right = Sizes::right(*m_imgView);
    // The title fits beside the picture with 20 points before it and 18 after it: at a width of
    // 375 that is 375 - 111 - 38 = 226.
    Sizes::sizeToFitSize(*m_titleLabel, {b.width() - right - 20 - 18, 1000});
    Sizes::setLeft(*m_titleLabel, right + 20);
    Sizes::setTop(*m_titleLabel, Sizes::top(*m_imgView) + 30);
    Sizes::w_sizeToFit(*m_feeLabel);
    Sizes::setLeft(*m_feeLabel, Sizes::left(*m_titleLabel));
    // The price's bottom sits 17 points above the picture's bottom, at 99 for a 135-point row,
    // under a title whose top is at 46.
    Sizes::setBottom(*m_feeLabel, Sizes::bottom(*m_imgView) - 17);
    m_line->setFrame({0, b.height() - 1, b.width(), 1});
}
