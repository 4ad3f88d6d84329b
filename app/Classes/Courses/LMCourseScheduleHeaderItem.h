#pragma once

#include <memory>

#include "app/Classes/Courses/LMCourseBaseHeaderItem.h"
#include "app/kit/WTableViewCell.h"
#include "platform/core/Observable.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

// A foldable chapter: its title with an arrow; while selected its lesson rows follow it.
class LMCourseScheduleHeaderItem : public LMCourseBaseHeaderItem {
public:
    core::Observable<bool> selected{false};

    void setSelected(bool on) { selected.set(on); }
    // Folds or unfolds the chapter where it stands in rows, shown as section of table: its
    // lesson rows leave (bottom animation) or follow it again (top animation), in place, without
    // a reload. False when rows do not hold the chapter.
    bool toggleIn(std::vector<std::shared_ptr<WTableViewCellItem>>& rows, ui::TableView& table, int section);

    std::string cellClass() const override { return "LMCourseScheduleHeaderCell"; }
    double heightForTableView(ui::TableView&) override { return 56; }

protected:
    std::shared_ptr<LMCourseBaseLessonItem> makeLessonRow(const core::Json& entry) override;
};

class LMCourseScheduleHeaderCell : public WTableViewCell {
public:
    LMCourseScheduleHeaderCell();

    const std::shared_ptr<ui::Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<ui::ImageView>& arrowView() const { return m_arrowView; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Label> m_titleLabel;
    std::shared_ptr<ui::ImageView> m_arrowView;
    std::shared_ptr<ui::View> m_bottomLine;
};
