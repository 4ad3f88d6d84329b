/*
 * Computes and caches row heights for an item. The default height sizes the item's current cell by
 * layout at the table's width, and the table reads the cached copy. The apply setters store the
 * action or callback and return the item for chaining.
 */
#include "app/kit/WTableViewCellItem.h"

#include "app/kit/WTableViewCell.h"
#include "platform/core/Assert.h"
#include "platform/ui/TableView.h"

double WTableViewCellItem::heightForTableView(ui::TableView& tableView)
{
    LM_ASSERT_MAIN();
    auto cell = tableViewCell();
    if (!cell)
        return 0;
    // The cell is set up with this item before it is measured, so the measured size reflects this
    // item's content.
    cell->setTableViewCellItem(std::static_pointer_cast<WTableViewCellItem>(shared_from_this()));
    return cell->contentView()->systemLayoutSizeFitting({tableView.bounds().width(), 0}).height;
}

double WTableViewCellItem::_heightForTableView(ui::TableView& tableView)
{
    LM_ASSERT_MAIN();
    // Example: a row that measures 0, such as one with no cell yet, stores 0. Because 0 < 0.001,
    // it is measured again on every call.
    if (m_cachedHeight < 0.001)
        m_cachedHeight = heightForTableView(tableView);
    return m_cachedHeight;
}

std::shared_ptr<WTableViewCellItem> WTableViewCellItem::applyAction(std::optional<WURLAction> action)
{
    LM_ASSERT_MAIN();
    m_action = std::move(action);
    return std::static_pointer_cast<WTableViewCellItem>(shared_from_this());
}

std::shared_ptr<WTableViewCellItem> WTableViewCellItem::applyActionBlock(ActionBlock block)
{
    LM_ASSERT_MAIN();
    m_actionBlock = std::move(block);
    return std::static_pointer_cast<WTableViewCellItem>(shared_from_this());
}

std::shared_ptr<WTableViewCell> WTableViewCellItem::dequeueCellForTableView(ui::TableView& tableView,
                                                                           const ui::IndexPath& indexPath)
{
    LM_ASSERT_MAIN();
    return reuse::dequeueCellForTableView(cellClass(), tableView, indexPath);
}
