#pragma once

#include <memory>
#include <optional>

#include "app/Classes/Courses/LMCourseDetailItemBase.h"
#include "app/kit/WLabel.h"
#include "app/kit/WTableViewCell.h"
#include "platform/ui/Layer.h"

// The sign-up line: days and hours left to sign up with the number signed up, or that sign-up
// has ended, or that the course has expired. Worked out when the course is set.
class LMCourseDetailTimeItem : public LMCourseDetailItemBase {
public:
    std::optional<ui::AttributedString> timeAttributedString;
    std::optional<ui::AttributedString> signUpCountAttributedString;

    void setDetailModel(std::shared_ptr<LMCourseDetailModel> model) override;
    std::string cellClass() const override { return "LMCourseDetailTimeCell"; }
    double heightForTableView(ui::TableView&) override { return 38; }
};

class LMCourseDetailTimeCell : public WTableViewCell {
public:
    LMCourseDetailTimeCell();

    const std::shared_ptr<WLabel>& signUpCountLabel() const { return m_signUpCountLabel; }
    const std::shared_ptr<WLabel>& timeLabel() const { return m_timeLabel; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<WLabel> m_signUpCountLabel;
    std::shared_ptr<WLabel> m_timeLabel;
    std::shared_ptr<ui::Layer> m_line;
};
