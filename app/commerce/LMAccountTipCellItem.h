#pragma once

#include <memory>

#include "app/kit/WLabel.h"
#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/ui/AttributedString.h"

// The recharge screen's explanation: as tall as its text at the table's width less 32, plus 50.
class LMAccountTipCellItem : public WTableViewCellItem {
public:
    LMAccountTipCellItem() = default;
    explicit LMAccountTipCellItem(ui::AttributedString tip) : tip(std::move(tip)) {}

    ui::AttributedString tip;

    std::string cellClass() const override { return "LMAccountTipCell"; }
    double heightForTableView(ui::TableView& tableView) override;
};

// White; the text inset 16 points at the left, top and right.
class LMAccountTipCell : public WTableViewCell {
public:
    LMAccountTipCell();

    const std::shared_ptr<WLabel>& tipLabel() const { return m_tipLabel; }
    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<WLabel> m_tipLabel;
};
