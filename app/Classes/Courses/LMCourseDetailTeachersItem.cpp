/*
 * Implements the teachers rows of a course header. lines() makes one line row per three teachers.
 * Each line cell takes its slice of teacherList from the line index, reuses, adds or removes
 * buttons to match, and places them in thirds of the width. The info row turns the course's hours,
 * class time and validity into attributed text when the model is set, and that same text both
 * sizes the row and fills its cell's label.
 */
#include "app/Classes/Courses/LMCourseDetailTeachersItem.h"

#include <algorithm>

#include "app/kit/UITableViewCell+Background.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/TableView.h"

LM_REGISTER_CLASS(WTableViewCell, LMCourseDetailTeacherLineCell);
LM_REGISTER_CLASS(WTableViewCell, LMCourseDetailTeachersCell);

std::vector<std::shared_ptr<LMCourseDetailTeacherLineItem>> LMCourseDetailTeacherLineItem::lines(const std::shared_ptr<LMCourseDetailModel>& model)
{
    // A null model gives no lines.
    const size_t teachers = model ? model->teacherList.size() : 0;
    // Ceiling division: 7 teachers give (7 + 2) / 3 = 3 lines; 0 teachers give 0.
    std::vector<std::shared_ptr<LMCourseDetailTeacherLineItem>> rows((teachers + kPerLine - 1) / kPerLine);
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i] = std::make_shared<LMCourseDetailTeacherLineItem>();
        rows[i]->line = i;
        rows[i]->setDetailModel(model);
    }
    return rows;
}

LMCourseDetailTeacherLineCell::LMCourseDetailTeacherLineCell() { Background::setBackgroundViewsWithColor(*this, ui::Color::white()); }

void LMCourseDetailTeacherLineCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto row = std::dynamic_pointer_cast<LMCourseDetailTeacherLineItem>(item);
    if (!row) {
        // An item of another type clears the buttons: with no model the count is 0.
        showTeachers(nullptr, 0);
        return;
    }
    // The line index is copied into the closure, so each model value is sliced for this row's
    // line.
    observeItem(row->detailModel, [this, line = row->line](const std::shared_ptr<LMCourseDetailModel>& model) { showTeachers(model, line); });
}

void LMCourseDetailTeacherLineCell::showTeachers(const std::shared_ptr<LMCourseDetailModel>& model, size_t line)
{
    const size_t total = model ? model->teacherList.size() : 0;
    const size_t first = std::min(total, line * LMCourseDetailTeacherLineItem::kPerLine);
    const size_t count = std::min(total - first, LMCourseDetailTeacherLineItem::kPerLine);
    // Buttons are reused, and only the excess is removed or the shortfall added, so a reused cell
    // keeps its buttons.
    while (m_teacherButtons.size() > count) {
        m_teacherButtons.back()->removeFromSuperview();
        m_teacherButtons.pop_back();
    }
    while (m_teacherButtons.size() < count) {
        auto button = std::make_shared<LMCourseDetailTeacherButton>();
        contentView()->addSubview(button);
        m_teacherButtons.push_back(std::move(button));
    }
    for (size_t i = 0; i < count; ++i)
        m_teacherButtons[i]->setTeacher(model->teacherList[first + i]);
    setNeedsLayout();
}

void LMCourseDetailTeacherLineCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    // The content view fills the whole cell, with no gap under this row.
    contentView()->setFrame(bounds());
    Background::layoutBackgroundViews(*this);
    const ui::Rect c = contentView()->bounds();
    // Always a third of the inset width, even on a short last line, so teachers stay in the same
    // columns. Example: width 375 gives w = 113, with buttons at 18, 131 and 244.
    const double w = (c.width() - 36) / double(LMCourseDetailTeacherLineItem::kPerLine);
    for (size_t i = 0; i < m_teacherButtons.size(); ++i)
        m_teacherButtons[i]->setFrame({18 + double(i) * w, 20, w, 30});
}

void LMCourseDetailTeachersItem::setDetailModel(std::shared_ptr<LMCourseDetailModel> model)
{
    std::string info;
    // A null model leaves the text empty.
    if (model)
        info = "课程总时长:" + std::to_string(model->coursePeriod) + "小时\n上课时间:" + model->courseTime + "\n有效期:" + model->expireDate;
    // Built once here, so the row height and the cell's label use the same text.
    attributedInfo = WAttributedString(info, WSystemFont(12), WColorWithGray(34), WParagraphStyleWithLineSpacing(5));
    LMCourseDetailItemBase::setDetailModel(std::move(model));
}

double LMCourseDetailTeachersItem::heightForTableView(ui::TableView& tableView)
{
    // The width less 36 matches the label's width in the cell, 18 points in from each side.
    return WLabelHeightOfAttributedString(attributedInfo, tableView.bounds().width() - 36) + 41;
}

LMCourseDetailTeachersCell::LMCourseDetailTeachersCell()
{
    Background::setBackgroundViewsWithColor(*this, ui::Color::white());
    m_infoLabel = std::make_shared<WLabel>();
    m_infoLabel->setNumberOfLines(0);
    m_infoLabel->setLineBreakMode(ui::LineBreakMode::WordWrap);
    contentView()->addSubview(m_infoLabel);
}

void LMCourseDetailTeachersCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    if (auto row = std::dynamic_pointer_cast<LMCourseDetailTeachersItem>(item))
        m_infoLabel->setAttributedText(row->attributedInfo);
}

void LMCourseDetailTeachersCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    // The table's grey shows in a 5-point gap under the row.
    const ui::Rect b = bounds();
    // The content view stops 5 points short of the bottom.
    contentView()->setFrame({b.x(), b.y(), b.width(), b.height() - 5});
    Background::layoutBackgroundViews(*this);
    const ui::Rect c = contentView()->bounds();
    Sizes::sizeToFitSize(*m_infoLabel, {c.width() - 36, ui::kUnlimited});
    Sizes::setLeft(*m_infoLabel, 18);
    // The label's bottom sits 16 points above the content view's bottom, and the label grows
    // upward from there.
    Sizes::setBottom(*m_infoLabel, c.height() - 16);
}
