#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/kit/WTableSection.h"
#include "app/kit/WTableViewController.h"

// A table screen whose rows are an array of sections of items, with the section header and
// footer items attached to each section.
//   setOneDItems(std::vector<std::shared_ptr<WTableViewCellItem>>{std::make_shared<LMNoMsgCellItem>()});
// Main thread only.
class WListTableViewController : public WTableViewController {
public:
    using Items = std::vector<std::shared_ptr<WTableViewCellItem>>;

    const std::vector<std::shared_ptr<WTableSection>>& items() const { return m_items; }
    // Stores the sections and reloads the table at once.
    void setItems(std::vector<std::shared_ptr<WTableSection>> sections);
    // The first section, or null without sections.
    std::shared_ptr<WTableSection> oneDItems() const { return m_items.empty() ? nullptr : m_items.front(); }
    // One section holding the rows; nullopt clears all sections.
    void setOneDItems(std::optional<Items> items);

    int numberOfSectionsInTableView(ui::TableView&) override { return int(m_items.size()); }
    int numberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<WTableViewCellItem> objectForTableView(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::shared_ptr<WTableViewCellItem> objectForTableviewSectionHeader(ui::TableView& tableView, int section) override;
    std::shared_ptr<WTableViewCellItem> objectForTableviewSectionFooter(ui::TableView& tableView, int section) override;

protected:
    // The page counter of paging screens: plain storage, never changed here.
    int curPage() const { return m_curPage; }
    void setCurPage(int page) { m_curPage = page; }

private:
    const WTableSection* section(int index) const;

    std::vector<std::shared_ptr<WTableSection>> m_items;
    int m_curPage = 0;
};
