#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/kit/WLabel.h"
#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/ui/ImageView.h"

// The empty-state row: a picture and a text filling the whole table.
class LMNoMsgCellItem : public WTableViewCellItem {
public:
    // Without a text the row reads "暂无消息".
    explicit LMNoMsgCellItem(std::optional<std::string> failText = std::nullopt) : m_failText(std::move(failText)) {}

    const std::optional<std::string>& failText() const { return m_failText; }
    void setFailText(std::optional<std::string> text) { m_failText = std::move(text); }

    std::string cellClass() const override { return "LMNoMsgCell"; }
    // As high as the table it is shown in.
    double heightForTableView(ui::TableView& tableView) override;

private:
    std::optional<std::string> m_failText;
};

class LMNoMsgCell : public WTableViewCell {
public:
    LMNoMsgCell();

    // Open to subclasses that restyle the row.
    const std::shared_ptr<ui::ImageView>& noMsgImg() const { return m_noMsgImg; }
    const std::shared_ptr<WLabel>& label() const { return m_label; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> m_noMsgImg;
    std::shared_ptr<WLabel> m_label;
};
