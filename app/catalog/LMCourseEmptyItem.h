/*
 * Declares the item and cell for the empty course list. The item names its cell by the same string
 * that the cell's source file registers, so a rename has to change both.
 */
#pragma once

#include <memory>
#include <string>

#include "app/kit/WLabel.h"
#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/ui/TableView.h"

// My courses signed in without any course: one text, filling the table.
class LMCourseEmptyItem : public WTableViewCellItem {
public:
    std::string cellClass() const override { return "LMCourseEmptyCell"; }
    double heightForTableView(ui::TableView& tableView) override { return tableView.bounds().height(); }
};

class LMCourseEmptyCell : public WTableViewCell {
public:
    LMCourseEmptyCell();

    const std::shared_ptr<WLabel>& titleLabel() const { return m_titleLabel; }

    void layoutSubviews() override;
    // Selection and highlight are ignored, so tapping the row changes nothing on screen.
    void setSelected(bool, bool = false) override {}
    void setHighlighted(bool, bool = false) override {}

private:
    std::shared_ptr<WLabel> m_titleLabel;
};
