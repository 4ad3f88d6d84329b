#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "app/Classes/Courses/LMCourseDetailItemBase.h"
#include "app/Classes/Courses/LMCourseDetailTeacherButton.h"
#include "app/kit/WLabel.h"
#include "app/kit/WTableViewCell.h"

// The teachers part of a course's header: its teachers three to a line, one row per line, so a
// course with thousands of teachers has cells (and asks for avatars) only for the lines in view,
// then a row with the course's hours, class time and validity.
//   for (auto& line : LMCourseDetailTeacherLineItem::lines(model)) rows.push_back(line);
//   rows.push_back(infoRow);   // an LMCourseDetailTeachersItem
class LMCourseDetailTeacherLineItem : public LMCourseDetailItemBase {
public:
    static constexpr size_t kPerLine = 3;
    // The line's teachers are the course's kPerLine * line to kPerLine * line + kPerLine - 1.
    size_t line = 0;

    // One row per line of the course's teachers, each given the course.
    static std::vector<std::shared_ptr<LMCourseDetailTeacherLineItem>> lines(const std::shared_ptr<LMCourseDetailModel>& model);

    std::string cellClass() const override { return "LMCourseDetailTeacherLineCell"; }
    // The avatars sit 20 points below the line's top.
    double heightForTableView(ui::TableView&) override { return 50; }
};

class LMCourseDetailTeacherLineCell : public WTableViewCell {
public:
    LMCourseDetailTeacherLineCell();

    const std::vector<std::shared_ptr<LMCourseDetailTeacherButton>>& teacherButtons() const { return m_teacherButtons; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

private:
    void showTeachers(const std::shared_ptr<LMCourseDetailModel>& model, size_t line);

    std::vector<std::shared_ptr<LMCourseDetailTeacherButton>> m_teacherButtons;
};

// The row under the teachers' lines: the course's hours, class time and validity.
class LMCourseDetailTeachersItem : public LMCourseDetailItemBase {
public:
    ui::AttributedString attributedInfo;

    void setDetailModel(std::shared_ptr<LMCourseDetailModel> model) override;
    std::string cellClass() const override { return "LMCourseDetailTeachersCell"; }
    // The info's height at the table width less 36, and 41: 20 above, 16 below and the gap.
    double heightForTableView(ui::TableView& tableView) override;
};

class LMCourseDetailTeachersCell : public WTableViewCell {
public:
    LMCourseDetailTeachersCell();

    const std::shared_ptr<WLabel>& infoLabel() const { return m_infoLabel; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<WLabel> m_infoLabel;
};
