#pragma once

#include <memory>
#include <string>

#include "app/Classes/Rows/LMSettingBasicCellItem.h"
#include "platform/ui/Switch.h"

// A settings row with a small description under the title and an on/off switch. Turning the
// switch calls the row's action callback with the table view and the new state as a bool; a
// tap on the row body calls it with no state, which callers ignore.
class LMSettingRemindCellItem : public LMSettingBasicCellItem {
public:
    bool isOn() const { return m_on; }
    void setOn(bool on) { m_on = on; }
    const std::string& desc() const { return m_desc; }

    // Sets both and hides the indicator.
    std::shared_ptr<LMSettingRemindCellItem> applyOn(bool on, std::string desc);

    std::string cellClass() const override { return "LMSettingRemindCell"; }

private:
    bool m_on = false;
    std::string m_desc;
};

class LMSettingRemindCell : public LMSettingBasicCell {
public:
    LMSettingRemindCell();

    const std::shared_ptr<ui::Label>& descLabel() const { return m_descLabel; }
    const std::shared_ptr<ui::Switch>& switchButton() const { return m_switchButton; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;
    void switchButtonAction();

private:
    std::shared_ptr<ui::Label> m_descLabel;
    std::shared_ptr<ui::Switch> m_switchButton;
    WTableViewCellItem::ActionBlock m_action;
};
