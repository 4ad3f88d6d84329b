#include "app/Classes/Courses/LMCourseDetailTeachersItem.h"

#include "app/kit/UITableViewCell+Background.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/TableView.h"

LM_REGISTER_CLASS(WTableViewCell, LMCourseDetailTeachersCell);

void LMCourseDetailTeachersItem::setDetailModel(std::shared_ptr<LMCourseDetailModel> model)
{
    std::string info;
    if (model)
        info = "课程总时长:" + std::to_string(model->coursePeriod) + "小时\n上课时间:" + model->courseTime + "\n有效期:" + model->expireDate;
    attributedInfo = WAttributedString(info, WSystemFont(12), WColorWithGray(34), WParagraphStyleWithLineSpacing(5));
    LMCourseDetailItemBase::setDetailModel(std::move(model));
}

double LMCourseDetailTeachersItem::heightForTableView(ui::TableView& tableView)
{
    const auto model = detailModel.get();
    const size_t teachers = model ? model->teacherList.size() : 0;
    return double((teachers + 2) / 3) * 50 + WLabelHeightOfAttributedString(attributedInfo, tableView.bounds().width() - 36) + 41;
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
    auto row = std::dynamic_pointer_cast<LMCourseDetailTeachersItem>(item);
    if (!row)
        return;
    m_infoLabel->setAttributedText(row->attributedInfo);
    observeItem(row->detailModel, [this](const std::shared_ptr<LMCourseDetailModel>& model) {
        showTeachers(model ? model->teacherList : std::vector<std::shared_ptr<LMTeacher>>{});
    });
}

void LMCourseDetailTeachersCell::showTeachers(const std::vector<std::shared_ptr<LMTeacher>>& teachers)
{
    while (m_teacherButtons.size() > teachers.size()) {
        m_teacherButtons.back()->removeFromSuperview();
        m_teacherButtons.pop_back();
    }
    while (m_teacherButtons.size() < teachers.size()) {
        auto button = std::make_shared<LMCourseDetailTeacherButton>();
        contentView()->addSubview(button);
        m_teacherButtons.push_back(std::move(button));
    }
    for (size_t i = 0; i < teachers.size(); ++i)
        m_teacherButtons[i]->setTeacher(teachers[i]);
    setNeedsLayout();
}

void LMCourseDetailTeachersCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    // The table's grey shows in a 5-point gap under the row.
    const ui::Rect b = bounds();
    contentView()->setFrame({b.x(), b.y(), b.width(), b.height() - 5});
    Background::layoutBackgroundViews(*this);
    const ui::Rect c = contentView()->bounds();
    const double w = (c.width() - 36) / 3;
    for (size_t i = 0; i < m_teacherButtons.size(); ++i)
        m_teacherButtons[i]->setFrame({18 + double(i % 3) * w, 20 + double(i / 3) * 50, w, 30});
    Sizes::sizeToFitSize(*m_infoLabel, {c.width() - 36, ui::kUnlimited});
    Sizes::setLeft(*m_infoLabel, 18);
    Sizes::setBottom(*m_infoLabel, c.height() - 16);
}
