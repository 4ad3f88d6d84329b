/*
 * Serves table rows from m_items, an array of sections. Counts, row items, and header and footer
 * items are all looked up through section(), which turns any out-of-range section index into null.
 * Replacing the sections reloads the table when one exists.
 */
#include "app/kit/WListTableViewController.h"
#include "platform/core/Assert.h"

void WListTableViewController::setItems(std::vector<std::shared_ptr<WTableSection>> sections)
{
    LM_ASSERT_MAIN();
    m_items = std::move(sections);
    // Before the table view exists, the sections are only stored.
    if (auto table = tableView())
        table->reloadData();
}

void WListTableViewController::setOneDItems(std::optional<Items> items)
{
    LM_ASSERT_MAIN();
    if (!items)
        setItems({});
    else
        setItems({WTableSection::make(std::move(*items))});
}

const WTableSection* WListTableViewController::section(int index) const
{
    // Negative indices are rejected first, so the size_t cast never turns them into a large value.
    return index >= 0 && size_t(index) < m_items.size() ? m_items[size_t(index)].get() : nullptr;
}

int WListTableViewController::numberOfRowsInSection(ui::TableView&, int index)
{
    LM_ASSERT_MAIN();
    const WTableSection* s = section(index);
    return s ? int(s->items.size()) : 0;
}

std::shared_ptr<WTableViewCellItem> WListTableViewController::objectForTableView(ui::TableView& tableView,
                                                                                const ui::IndexPath& indexPath)
{
    LM_ASSERT_MAIN();
    const WTableSection* s = section(indexPath.section);
    if (!s || indexPath.row < 0 || size_t(indexPath.row) >= s->items.size())
        return WTableViewController::objectForTableView(tableView, indexPath);
    return s->items[size_t(indexPath.row)];
}

std::shared_ptr<WTableViewCellItem> WListTableViewController::objectForTableviewSectionHeader(ui::TableView&, int index)
{
    LM_ASSERT_MAIN();
    const WTableSection* s = section(index);
    // Null when the section is out of range or has no header item.
    return s ? s->sectionHeaderItem : nullptr;
}

std::shared_ptr<WTableViewCellItem> WListTableViewController::objectForTableviewSectionFooter(ui::TableView&, int index)
{
    LM_ASSERT_MAIN();
    const WTableSection* s = section(index);
    return s ? s->sectionFooterItem : nullptr;
}
