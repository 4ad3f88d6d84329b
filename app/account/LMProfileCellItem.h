#pragma once

#include <memory>
#include <string>

#include "app/Classes/Rows/LMSettingBasicCellItem.h"
#include "app/kit/WLabel.h"
#include "platform/ui/ImageView.h"

// A profile row: the title, then at the right either a text or a round picture (the picture
// shows exactly when there is no text).
class LMProfileCellItem : public LMSettingBasicCellItem {
public:
    const std::string& icon() const { return m_icon; }
    const std::string& desc() const { return m_desc; }
    std::shared_ptr<LMProfileCellItem> applyIcon(std::string icon, std::string desc);

    std::string cellClass() const override { return "LMProfileCell"; }

private:
    std::string m_icon;
    std::string m_desc;
};

class LMProfileCell : public LMSettingBasicCell {
public:
    LMProfileCell();

    const std::shared_ptr<WLabel>& descLabel() const { return m_descLabel; }
    const std::shared_ptr<ui::ImageView>& iconImg() const { return m_iconImg; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<WLabel> m_descLabel;
    std::shared_ptr<ui::ImageView> m_iconImg;
};
