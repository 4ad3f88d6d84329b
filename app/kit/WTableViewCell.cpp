/*
 * Builds kit cells by registered class name and tracks which item each cell shows. A thread-local
 * handoff passes the reuse identifier into the constructor, which takes no arguments. The reuse
 * functions look up each class's hooks and fall back to the base's. prepareForReuse unlinks the
 * item only while the item still points at this cell.
 */
#include "app/kit/WTableViewCell.h"

#include "app/kit/WTableViewCellItem.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Log.h"
#include "platform/ui/TableView.h"

LM_REGISTER_CLASS(WTableViewCell, WTableViewCell);

namespace {
// The registry builds cells without arguments; the identifier a cell is being made for waits
// here for the base constructor.
thread_local std::string t_pendingIdentifier;

std::string takePendingIdentifier() { return std::exchange(t_pendingIdentifier, {}); }
} // namespace

// The pending identifier is taken and cleared here, so a cell built without makeCell gets an empty
// identifier.
WTableViewCell::WTableViewCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, takePendingIdentifier())
{
    setCellBackgroundColor(ui::Color::clear());
}

void WTableViewCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    LM_ASSERT_MAIN();
    // The old observations are dropped first, so updates from the previous item never reach a cell
    // that now shows another item.
    m_itemObservations.clear();
    m_item = item;
}

void WTableViewCell::setCellBackgroundColor(const ui::Color& color) { ui::TableViewCell::setBackgroundColor(color); }

// Whatever colour is asked for, the current colour is set again. Only setCellBackgroundColor
// changes the colour, because it calls the base setter directly.
void WTableViewCell::setBackgroundColor(const ui::Color&) { ui::TableViewCell::setBackgroundColor(backgroundColor()); }

void WTableViewCell::prepareForReuse()
{
    LM_ASSERT_MAIN();
    ui::TableViewCell::prepareForReuse();
    // Another cell may already have taken this item. Clearing the link only when it still points
    // here keeps that newer link.
    if (m_item && m_item->tableViewCell().get() == this)
        m_item->setTableViewCell(nullptr);
}

void WTableViewCell::handleAction(const core::Value& object, const std::string& info)
{
    // Keeps the cell alive while the delegate runs, in case the handler removes it from the table.
    auto keep = selfPtr();
    if (auto d = delegate())
        d->handleActionForCell(*this, object, info);
}

namespace reuse {

std::shared_ptr<WTableViewCell> makeCell(const std::string& cellClass, const std::string& reuseIdentifier)
{
    t_pendingIdentifier = reuseIdentifier;
    auto cell = core::ClassRegistry::create<WTableViewCell>(cellClass);
    // The identifier is cleared even when creation fails, so it is not left behind for the next
    // cell built on this thread.
    t_pendingIdentifier.clear();
    if (!cell)
        core::log(core::LogLevel::Error, "no cell class named \"" + cellClass + "\"");
    return cell;
}

namespace {
std::shared_ptr<const WTableViewCell::ClassHooks> hooksOf(const std::string& cellClass)
{
    static const auto base = WTableViewCell::classInfo<WTableViewCell>();
    auto own = core::ClassRegistry::classInfo(cellClass).object<const WTableViewCell::ClassHooks>();
    // Only classes registered with their hooks get their own. Any other name gets the base hooks:
    // no index-path dequeue and a height of 44.
    return own ? own : base;
}
} // namespace

bool dequeueUseIndexPath(const std::string& cellClass) { return hooksOf(cellClass)->dequeueUseIndexPath; }

double heightForObject(const std::string& cellClass, const core::Value& object, ui::TableView& tableView)
{
    return hooksOf(cellClass)->heightForObject(object, tableView);
}

std::shared_ptr<WTableViewCell> dequeueCellForTableView(const std::string& cellClass, ui::TableView& tableView,
                                                        const ui::IndexPath& indexPath)
{
    auto waiting = dequeueUseIndexPath(cellClass) ? tableView.dequeueReusableCellWithIdentifier(cellClass, indexPath)
                                                  : tableView.dequeueReusableCellWithIdentifier(cellClass);
    if (auto cell = std::dynamic_pointer_cast<WTableViewCell>(waiting))
        return cell;
    // The class name doubles as the reuse identifier, so a new cell joins the same reuse pool.
    return makeCell(cellClass, cellClass);
}

} // namespace reuse
