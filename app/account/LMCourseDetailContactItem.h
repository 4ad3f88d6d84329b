/*
 * Declares the contact row model and its cell. The table asks the item for a fixed height and a
 * cell class name. The cell copies the item's icon and text into its views whenever it is given an
 * item.
 */
#pragma once

#include <memory>
#include <string>

#include "app/kit/WLabel.h"
#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/ImageView.h"

// A contact row, 80 points high: a bundle picture and an attributed text over a bottom rule.
// Changing either field updates the cell showing the row.
class LMCourseDetailContactItem : public WTableViewCellItem {
public:
    LMCourseDetailContactItem(std::string iconImageName, ui::AttributedString attributedContent);

    const std::string& iconImageName() const { return m_iconImageName; }
    void setIconImageName(std::string name);
    const ui::AttributedString& attributedContent() const { return m_attributedContent; }
    void setAttributedContent(ui::AttributedString content);

    std::string cellClass() const override { return "LMCourseDetailContactCell"; }
    // The height is the same 80 points whatever the text. The cell centers its label vertically
    // within it.
    double heightForTableView(ui::TableView&) override { return 80; }

private:
    // Pushes the current fields into the cell only if that cell is still showing this item.
    void refreshCell();

    std::string m_iconImageName;
    ui::AttributedString m_attributedContent;
};

class LMCourseDetailContactCell : public WTableViewCell {
public:
    LMCourseDetailContactCell();

    // Setting an item overwrites the image and the text in these views.
    const std::shared_ptr<ui::ImageView>& iconView() const { return m_iconView; }
    const std::shared_ptr<WLabel>& contentLabel() const { return m_contentLabel; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> m_iconView;
    std::shared_ptr<WLabel> m_contentLabel;
    std::shared_ptr<ui::View> m_line;
};
