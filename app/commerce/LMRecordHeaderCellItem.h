/*
 * Declares the tab header row: an item that carries only its title and a fixed height, and the
 * cell class whose name cellClass returns, which is the name under which the implementation
 * registers it.
 */
#pragma once

#include <memory>
#include <string>

#include "app/kit/WLabel.h"
#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"

// The row above a tab's coin records, naming the tab ("充值" or "消费"); 40 points high.
class LMRecordHeaderCellItem : public WTableViewCellItem {
public:
    static std::shared_ptr<LMRecordHeaderCellItem> itemWithTitle(std::string title);

    std::string title;

    std::string cellClass() const override { return "LMRecordHeaderCell"; }
    double heightForTableView(ui::TableView&) override { return 40; }
};

class LMRecordHeaderCell : public WTableViewCell {
public:
    LMRecordHeaderCell();

    const std::shared_ptr<WLabel>& titleLabel() const { return m_titleLabel; }
    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<WLabel> m_titleLabel;
};
