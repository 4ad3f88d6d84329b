#pragma once

#include <memory>
#include <string>

#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

// The settings-style row: a title and an optional disclosure indicator, 47 points high. Forms
// subclass it and place their own views beside the title.
//   auto row = std::make_shared<LMSettingBasicCellItem>()->applyTitle("关于Morvane")->applyShowIndicator(true);
class LMSettingBasicCellItem : public WTableViewCellItem {
public:
    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    bool showIndicator() const { return m_showIndicator; }
    void setShowIndicator(bool show) { m_showIndicator = show; }

    std::shared_ptr<LMSettingBasicCellItem> applyTitle(std::string title);
    std::shared_ptr<LMSettingBasicCellItem> applyShowIndicator(bool show);

    std::string cellClass() const override { return "LMSettingBasicCell"; }
    double heightForTableView(ui::TableView&) override { return 47; }

private:
    std::string m_title;
    bool m_showIndicator = false;
};

// White in both states, so a selected row shows no highlight.
class LMSettingBasicCell : public WTableViewCell {
public:
    LMSettingBasicCell();

    const std::shared_ptr<ui::Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<ui::ImageView>& indicatorView() const { return m_indicatorView; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Label> m_titleLabel;
    std::shared_ptr<ui::ImageView> m_indicatorView;
};
