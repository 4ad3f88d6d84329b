#pragma once

#include <memory>
#include <string>

#include "app/kit/WLabel.h"
#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/core/Observable.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"

// A green title on white with a hairline under it: the heading of the started and not-started
// sections of my courses, and, with its arrow, the bar that opens the expired courses.
//   auto bar = std::make_shared<LMMyCourseListSectionHeaderItem>("已失效课程", true);
class LMMyCourseListSectionHeaderItem : public WTableViewCellItem {
public:
    LMMyCourseListSectionHeaderItem() = default;
    explicit LMMyCourseListSectionHeaderItem(std::string title, bool indicator = false) : hasIndicator(indicator), title(std::move(title)) {}

    core::Observable<bool> hasIndicator{false};
    core::Observable<std::string> title;

    std::string cellClass() const override { return "LMMyCourseListSectionHeaderCell"; }
    double heightForTableView(ui::TableView&) override { return 38; }
};

class LMMyCourseListSectionHeaderCell : public WTableViewCell {
public:
    LMMyCourseListSectionHeaderCell();

    const std::shared_ptr<WLabel>& label() const { return m_label; }
    const std::shared_ptr<ui::Layer>& line() const { return m_line; }
    const std::shared_ptr<ui::ImageView>& indicatorView() const { return m_indicatorView; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<WLabel> m_label;
    std::shared_ptr<ui::Layer> m_line;
    std::shared_ptr<ui::ImageView> m_indicatorView;
};
