/*
 * Declares the chat list's one-line notice item, which names LMNoticeChatCell as its cell class,
 * and that cell, which exposes its label and icon.
 */
#pragma once

#include <memory>
#include <string>

#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"

class WLabel;

// A one-line notice of the chat list ("提示:课堂禁止发言"), 50 points high, on grey.
//   messages.push_back(std::make_shared<LMNoticeChatCellItem>()->applyNotice("提示:有新的公告"));
class LMNoticeChatCellItem : public WTableViewCellItem {
public:
    std::string notice;

    // Sets the text and returns this item; the item must already be owned by a shared_ptr for
    // shared_from_this to work.
    std::shared_ptr<LMNoticeChatCellItem> applyNotice(const std::string& text);
    std::string cellClass() const override { return "LMNoticeChatCell"; }
    double heightForTableView(ui::TableView&) override { return 50; }
};

class LMNoticeChatCell : public WTableViewCell {
public:
    LMNoticeChatCell();

    const std::shared_ptr<WLabel>& label() const { return m_label; }
    const std::shared_ptr<ui::ImageView>& icon() const { return m_icon; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> m_icon;
    std::shared_ptr<WLabel> m_label;
};
