#pragma once

#include <memory>

#include "app/Classes/Courses/LMCourseBaseHeaderItem.h"
#include "app/kit/WLabel.h"
#include "app/kit/WTableViewCell.h"
#include "platform/ui/Layer.h"

// A chapter of the flat timeline: its title in green between hairlines. Its lesson rows are
// the flat lesson rows, or download rows while the download picker is open.
class LMCourseDetailLessonHeaderItem : public LMCourseBaseHeaderItem {
public:
    ui::AttributedString attributedTitle;

    bool autoSetValues() const { return true; }
    std::string cellClass() const override { return "LMCourseDetailLessonHeaderCell"; }
    // The title's height at the table width less 36, plus 20.
    double heightForTableView(ui::TableView& tableView) override;
    void updateWithDictionary(const core::Json& dictionary) override;

protected:
    std::shared_ptr<LMCourseBaseLessonItem> makeLessonRow(const core::Json& entry) override;
};

class LMCourseDetailLessonHeaderCell : public WTableViewCell {
public:
    LMCourseDetailLessonHeaderCell();

    const std::shared_ptr<WLabel>& titleLabel() const { return m_titleLabel; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Layer> m_topLine;
    std::shared_ptr<ui::Layer> m_bottomLine;
    std::shared_ptr<WLabel> m_titleLabel;
};
