#pragma once

#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"

// A blank spacer row of a given height.
class LMTablePlaceHolderItem : public WTableViewCellItem {
public:
    explicit LMTablePlaceHolderItem(double height = 0) : m_height(height) {}

    double height() const { return m_height; }
    void setHeight(double height) { m_height = height; }

    std::string cellClass() const override { return "LMTablePlaceHolderCell"; }
    double heightForTableView(ui::TableView&) override { return m_height; }

private:
    double m_height;
};

// Shows nothing, and selecting or touching it changes nothing visibly.
class LMTablePlaceHolderCell : public WTableViewCell {
public:
    void setSelected(bool, bool = false) override {}
    void setHighlighted(bool, bool = false) override {}
};
