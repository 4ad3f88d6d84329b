/*
 * Declares the price row and its cell. The row holds the course title as styled text, built when
 * it receives the course. The cell lays that title over the sale price and a crossed-out original
 * price, both refreshed whenever the row's course changes.
 */
#pragma once

#include <memory>

#include "app/Classes/Courses/LMCourseDetailItemBase.h"
#include "app/kit/WLabel.h"
#include "app/kit/WTableViewCell.h"
#include "platform/ui/Layer.h"

// The course title over its sale price and its struck-through original price.
class LMCourseDetailPriceItem : public LMCourseDetailItemBase {
public:
    // A bold 15-point title with 5-point line spacing. It is rebuilt by setDetailModel and used
    // both for the label and for the row's height.
    ui::AttributedString attributedName;

    void setDetailModel(std::shared_ptr<LMCourseDetailModel> model) override;
    std::string cellClass() const override { return "LMCourseDetailPriceCell"; }
    // The title's height at the table width less 80, plus 57.
    double heightForTableView(ui::TableView& tableView) override;
};

class LMCourseDetailPriceCell : public WTableViewCell {
public:
    LMCourseDetailPriceCell();

    const std::shared_ptr<WLabel>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<WLabel>& priceLabel() const { return m_priceLabel; }
    const std::shared_ptr<WLabel>& originalPriceLabel() const { return m_originalPriceLabel; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<WLabel> m_titleLabel;
    std::shared_ptr<WLabel> m_priceLabel;
    std::shared_ptr<WLabel> m_originalPriceLabel;
    // Added to the original-price label's layer rather than to the content view.
    std::shared_ptr<ui::Layer> m_strikeLine;
    std::shared_ptr<ui::Layer> m_bottomLine;
};
