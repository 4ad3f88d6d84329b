#pragma once

#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"

// A clear 5-point gap between rows.
class LMEmptyCellItem : public WTableViewCellItem {
public:
    std::string cellClass() const override { return "LMEmptyCell"; }
    double heightForTableView(ui::TableView&) override { return 5; }
};

// Clear in every state, without a selection look.
class LMEmptyCell : public WTableViewCell {
public:
    LMEmptyCell();
    void layoutSubviews() override;
};

// A clear gap of a height of its own.
class LMCustomEmptyCellItem : public LMEmptyCellItem {
public:
    explicit LMCustomEmptyCellItem(double height = 0) : m_height(height) {}

    double height() const { return m_height; }
    void setHeight(double height) { m_height = height; }

    std::string cellClass() const override { return "LMCustomEmptyCell"; }
    double heightForTableView(ui::TableView&) override { return m_height; }

private:
    double m_height;
};

class LMCustomEmptyCell : public LMEmptyCell {};
