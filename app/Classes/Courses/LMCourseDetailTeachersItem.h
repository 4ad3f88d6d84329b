#pragma once

#include <memory>
#include <vector>

#include "app/Classes/Courses/LMCourseDetailItemBase.h"
#include "app/Classes/Courses/LMCourseDetailTeacherButton.h"
#include "app/kit/WLabel.h"
#include "app/kit/WTableViewCell.h"

// The teachers, three to a line, over the course's hours, class time and validity.
class LMCourseDetailTeachersItem : public LMCourseDetailItemBase {
public:
    ui::AttributedString attributedInfo;

    void setDetailModel(std::shared_ptr<LMCourseDetailModel> model) override;
    std::string cellClass() const override { return "LMCourseDetailTeachersCell"; }
    // 50 points per line of teachers, the info's height at the table width less 36, and 41.
    double heightForTableView(ui::TableView& tableView) override;
};

class LMCourseDetailTeachersCell : public WTableViewCell {
public:
    LMCourseDetailTeachersCell();

    const std::shared_ptr<WLabel>& infoLabel() const { return m_infoLabel; }
    const std::vector<std::shared_ptr<LMCourseDetailTeacherButton>>& teacherButtons() const { return m_teacherButtons; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

private:
    void showTeachers(const std::vector<std::shared_ptr<LMTeacher>>& teachers);

    std::shared_ptr<WLabel> m_infoLabel;
    std::vector<std::shared_ptr<LMCourseDetailTeacherButton>> m_teacherButtons;
};
