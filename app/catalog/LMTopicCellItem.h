#pragma once

#include <memory>

#include "app/catalog/LMTopicItem.h"
#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/ui/Button.h"

// A row of two zone tiles; the right one is missing on an odd last row.
class LMTopicCellItem : public WTableViewCellItem {
public:
    LMTopicCellItem(std::shared_ptr<LMTopicItem> item1, std::shared_ptr<LMTopicItem> item2)
        : m_item1(std::move(item1)), m_item2(std::move(item2))
    {
    }

    const std::shared_ptr<LMTopicItem>& item1() const { return m_item1; }
    const std::shared_ptr<LMTopicItem>& item2() const { return m_item2; }

    std::string cellClass() const override { return "LMTopicCell"; }
    // The tiles keep their 356:65 shape in a 356:76 row at any screen width.
    double heightForTableView(ui::TableView&) override;

private:
    std::shared_ptr<LMTopicItem> m_item1;
    std::shared_ptr<LMTopicItem> m_item2;
};

class LMTopicCell : public WTableViewCell {
public:
    LMTopicCell();

    const std::shared_ptr<ui::Button>& leftBtn() const { return m_leftBtn; }
    const std::shared_ptr<ui::Button>& rightBtn() const { return m_rightBtn; }
    // The zone a tile shows, null for another button.
    std::shared_ptr<LMTopicItem> topicItem(const ui::Button& button) const;

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;
    // Logs the tap and opens the tile's category list or web page.
    void gotoCategory(const ui::Button& button);

private:
    std::shared_ptr<ui::Button> m_leftBtn;
    std::shared_ptr<ui::Button> m_rightBtn;
    std::shared_ptr<LMTopicItem> m_leftItem;
    std::shared_ptr<LMTopicItem> m_rightItem;
};
