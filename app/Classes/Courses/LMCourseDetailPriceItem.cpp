/*
 * The price row keeps the course title as styled text and rebuilds it whenever it is given a
 * course. Its cell sets that title once per row. It follows the row's course for the sale price
 * and the original price, and draws a line through the original.
 */
#include "app/Classes/Courses/LMCourseDetailPriceItem.h"

#include "app/kit/UITableViewCell+Background.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"

LM_REGISTER_CLASS(WTableViewCell, LMCourseDetailPriceCell);

void LMCourseDetailPriceItem::setDetailModel(std::shared_ptr<LMCourseDetailModel> model)
{
    // With no course, the title is empty.
    attributedName = WAttributedString(model ? model->courseTitle : std::string(), WBoldSystemFont(15), WColorWithGray(34),
                                       WParagraphStyleWithLineSpacing(5));
    // The title is built before the base stores the course and notifies observers, so anything
    // reacting to the change already sees the new title.
    LMCourseDetailItemBase::setDetailModel(std::move(model));
}

double LMCourseDetailPriceItem::heightForTableView(ui::TableView& tableView)
{
    // The title is measured at the label's width. The 57 points cover its 18-point top inset, the
    // 9-point gap and the price line under it.
    return WLabelHeightOfAttributedString(attributedName, tableView.bounds().width() - 80) + 57;
}

LMCourseDetailPriceCell::LMCourseDetailPriceCell()
{
    Background::setBackgroundViewsWithColor(*this, ui::Color::white());
    m_titleLabel = std::make_shared<WLabel>();
    m_titleLabel->setNumberOfLines(0);
    m_titleLabel->setLineBreakMode(ui::LineBreakMode::WordWrap);
    m_priceLabel = std::make_shared<WLabel>();
    m_priceLabel->setFont(WBoldSystemFont(15));
    m_priceLabel->setTextColor(WColorWithGray(34));
    m_originalPriceLabel = std::make_shared<WLabel>();
    m_originalPriceLabel->setFont(WSystemFont(12));
    m_originalPriceLabel->setTextColor(WColorWithGray(204));
    m_strikeLine = ui::Layer::make();
    m_strikeLine->setBackgroundColor(WColorWithGray(204));
    // The strike line is a layer inside the original-price label, so it moves with that label.
    m_originalPriceLabel->layer().addSublayer(m_strikeLine);
    m_bottomLine = ui::Layer::make();
    m_bottomLine->setBackgroundColor(WColorWithGray(230));
    contentView()->addSubview(m_titleLabel);
    contentView()->addSubview(m_priceLabel);
    contentView()->addSubview(m_originalPriceLabel);
    contentView()->layer().addSublayer(m_bottomLine);
}

void LMCourseDetailPriceCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto row = std::dynamic_pointer_cast<LMCourseDetailPriceItem>(item);
    if (!row)
        return;
    m_titleLabel->setAttributedText(row->attributedName);
    observeItem(row->detailModel, [this](const std::shared_ptr<LMCourseDetailModel>& model) {
        // An empty price gives an empty label, so it sizes to nothing, and the strike line then
        // has no width.
        m_priceLabel->setText(LMCoursePriceText("￥", model ? model->courseSalePrice : std::string()));
        m_originalPriceLabel->setText(LMCoursePriceText("￥", model ? model->courseOriginalPrice : std::string()));
        setNeedsLayout();
    });
}

void LMCourseDetailPriceCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    Background::layoutBackgroundViews(*this);
    const ui::Rect b = contentView()->bounds();
    Sizes::sizeToFitSize(*m_titleLabel, {b.width() - 80, ui::kUnlimited});
    Sizes::setLeft(*m_titleLabel, 18);
    Sizes::setTop(*m_titleLabel, 18);
    Sizes::w_sizeToFit(*m_priceLabel);
    Sizes::setLeft(*m_priceLabel, 18);
    Sizes::setTop(*m_priceLabel, Sizes::bottom(*m_titleLabel) + 9);
    Sizes::w_sizeToFit(*m_originalPriceLabel);
    Sizes::setLeft(*m_originalPriceLabel, Sizes::right(*m_priceLabel) + 18);
    // The smaller original price sits 2 points above the bottom of the sale price.
    Sizes::setBottom(*m_originalPriceLabel, Sizes::bottom(*m_priceLabel) - 2);
    const double thickness = 1 / ui::Screen::main().scale();
    const ui::Rect label = m_originalPriceLabel->bounds();
    // The line is rebuilt on every layout because the label's width follows its text. It sits one
    // thickness above the label's middle.
    m_strikeLine->setFrame({0, label.height() / 2 - thickness, label.width(), thickness});
    // The bottom line is inset 18 points on each side and is one point tall, not one pixel.
    m_bottomLine->setFrame({18, b.height() - 1, b.width() - 36, 1});
}
