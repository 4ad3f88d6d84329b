/*
 * Declares the section heading row. The item carries only a title and a fixed height and names
 * LMIndexCourseHeaderCell, which the registry creates by that name and fills from the item.
 */
#pragma once

#include <memory>
#include <string>

#include "app/kit/WLabel.h"
#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/ui/ImageView.h"

// The heading of a discover section: a green marker and a title on the grey list background.
class LMIndexCourseHeaderCellItem : public WTableViewCellItem {
public:
    // The title is fixed when the item is made; the cell reads it each time it is given the item.
    explicit LMIndexCourseHeaderCellItem(std::string title) : m_title(std::move(title)) {}

    const std::string& title() const { return m_title; }

    std::string cellClass() const override { return "LMIndexCourseHeaderCell"; }
    // The 36 points include the 5-point gap the cell leaves below its content.
    double heightForTableView(ui::TableView&) override { return 36; }

private:
    std::string m_title;
};

class LMIndexCourseHeaderCell : public WTableViewCell {
public:
    LMIndexCourseHeaderCell();

    const std::shared_ptr<WLabel>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<ui::ImageView>& toggleImg() const { return m_toggleImg; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<WLabel> m_titleLabel;
    std::shared_ptr<ui::ImageView> m_toggleImg;
};
