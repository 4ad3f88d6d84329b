#pragma once

#include <memory>
#include <string>

#include "app/kit/WLabel.h"
#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"

// An expand or collapse row for a folded list: "展开" while open, "收起" while not.
class LMOpenCloseItem : public WTableViewCellItem {
public:
    bool isOpen = false;

    std::string cellClass() const override { return "LMOpenCloseCell"; }
    double heightForTableView(ui::TableView&) override { return 36; }
};

class LMOpenCloseCell : public WTableViewCell {
public:
    LMOpenCloseCell();

    const std::shared_ptr<WLabel>& label() const { return m_label; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<WLabel> m_label;
};
