/*
 * Pairs a note item that holds only a title with the cell named by its cellClass; the cell reads
 * the title back from whatever item it is given.
 */
#pragma once

#include <memory>
#include <string>

#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/ui/Label.h"

// A grey note between settings rows, 103 points high whatever its length.
class LMSettingHeaderCellItem : public WTableViewCellItem {
public:
    const std::string& title() const { return m_title; }
    // Returns the item itself, so a row can be built in one chained expression.
    std::shared_ptr<LMSettingHeaderCellItem> applyTitle(std::string title);

    std::string cellClass() const override { return "LMSettingHeaderCell"; }
    double heightForTableView(ui::TableView&) override { return 103; }

private:
    std::string m_title;
};

class LMSettingHeaderCell : public WTableViewCell {
public:
    LMSettingHeaderCell();

    const std::shared_ptr<ui::Label>& titleLabel() const { return m_titleLabel; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Label> m_titleLabel;
};
