#pragma once

#include <memory>

#include "app/kit/WLabel.h"
#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"

// The recharge screen's balance row, 56 points high.
class LMAccountCellItem : public WTableViewCellItem {
public:
    std::string cellClass() const override { return "LMAccountCell"; }
    double heightForTableView(ui::TableView&) override { return 56; }
};

// "账户余额" and the live balance in study coins, over a hairline inset 16 points at each side.
class LMAccountCell : public WTableViewCell {
public:
    LMAccountCell();

    const std::shared_ptr<WLabel>& balanceLabel() const { return m_balanceLabel; }
    void layoutSubviews() override;

private:
    std::shared_ptr<WLabel> m_balanceLabel;
    std::shared_ptr<ui::View> m_line;
    core::Lifetime m_lifetime;
};
