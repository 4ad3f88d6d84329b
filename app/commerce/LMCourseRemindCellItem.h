#pragma once

#include <memory>

#include "app/Classes/Rows/LMSettingBasicCellItem.h"
#include "app/kit/WLabel.h"

// The sign-up forms' row for the phone that class reminders go to; selecting it opens the
// phone binding.
//   auto row = std::make_shared<LMCourseRemindCellItem>()->applyTitle("开课提醒")->applyShowIndicator(true);
class LMCourseRemindCellItem : public LMSettingBasicCellItem {
public:
    LMCourseRemindCellItem();

    std::string cellClass() const override { return "LMCourseRemindCell"; }
    double heightForTableView(ui::TableView&) override { return 40; }
};

// Shows the bound phone masked, or "未绑定手机", and follows it while shown.
class LMCourseRemindCell : public LMSettingBasicCell {
public:
    LMCourseRemindCell();

    // The number as the row shows it; a number too short to mask shows as it is.
    static std::string bindText(const std::string& cellphone);

    const std::shared_ptr<WLabel>& bindLabel() const { return m_bindLabel; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<WLabel> m_bindLabel;
};
