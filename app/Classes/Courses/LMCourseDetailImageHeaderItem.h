#pragma once

#include <memory>

#include "app/Classes/Courses/LMCourseDetailItemBase.h"
#include "app/kit/WTableViewCell.h"
#include "platform/ui/ImageView.h"

// The course's cover across the top of the detail, darkened once the course has expired.
class LMCourseDetailImageHeaderItem : public LMCourseDetailItemBase {
public:
    std::string cellClass() const override { return "LMCourseDetailImageHeaderCell"; }
    // The cover's 750:458 shape at the screen's width, and a point under it.
    double heightForTableView(ui::TableView&) override;
};

class LMCourseDetailImageHeaderCell : public WTableViewCell {
public:
    LMCourseDetailImageHeaderCell();

    const std::shared_ptr<ui::ImageView>& imageView() const { return m_imageView; }
    const std::shared_ptr<ui::View>& overlay() const { return m_overlay; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void setHighlighted(bool, bool = false) override {}
    void setSelected(bool, bool = false) override {}
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> m_imageView;
    std::shared_ptr<ui::View> m_overlay;
};
