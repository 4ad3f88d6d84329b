/*
 * Declares the status row and its cell: the item holds a colour and a text and asks for
 * LMChatStatusCell at a fixed 20 points, and the cell copies both into its label.
 */
#pragma once

#include <memory>
#include <string>

#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/ui/Color.h"

class WLabel;

// A coloured one-line status of the chat connection ("讨论区连接成功！"), 20 points high.
class LMChatStatusItem : public WTableViewCellItem {
public:
    LMChatStatusItem() = default;
    // The text is moved in rather than copied.
    LMChatStatusItem(ui::Color textColor, std::string text) : textColor(textColor), text(std::move(text)) {}

    ui::Color textColor;
    std::string text;

    std::string cellClass() const override { return "LMChatStatusCell"; }
    // The height ignores the table's width.
    double heightForTableView(ui::TableView&) override { return 20; }
};

class LMChatStatusCell : public WTableViewCell {
public:
    LMChatStatusCell();

    const std::shared_ptr<WLabel>& label() const { return m_label; }
    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    // Empty overrides, so selection and highlight change nothing on this cell.
    void setSelected(bool, bool) override {}
    void setHighlighted(bool, bool) override {}

private:
    std::shared_ptr<WLabel> m_label;
};
