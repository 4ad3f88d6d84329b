/*
 * Serves as the table's data source. Subclasses answer objectForTableView and the section header
 * and footer methods with items, and this code turns those items into cells, heights, section
 * views and selection. Each row's item and cell are linked both ways, and both get the screen as
 * delegate. Section views are built from items too and cached by item, so a reload gets the same
 * view back. A tap on a section view selects its item the way a row selection does.
 */
#include "app/kit/WTableViewController.h"

#include "app/kit/WNavigator.h"
#include "app/kit/WTableEmptyView.h"
#include "app/kit/WTableView.h"
#include "platform/core/Assert.h"
#include "platform/core/Guard.h"

std::shared_ptr<ui::TableView> WTableViewController::tableView() const
{
    LM_ASSERT_MAIN();
    // Null if the scroll view is not a table.
    return std::dynamic_pointer_cast<ui::TableView>(scrollView());
}

std::shared_ptr<ui::TableView> WTableViewController::makeTableView(const ui::Rect& frame, ui::TableViewStyle style)
{
    LM_ASSERT_MAIN();
    return std::make_shared<WTableView>(frame, style);
}

// Replaces the base's plain scroll view with a table in the screen's style.
void WTableViewController::createScrollView() { setScrollView(makeTableView(view()->bounds(), tableViewStyle())); }

std::shared_ptr<ui::View> WTableViewController::emptyView()
{
    LM_ASSERT_MAIN();
    // A stored m_emptyView wins. Otherwise each call makes a new empty view with the default
    // message.
    if (m_emptyView)
        return m_emptyView;
    auto empty = std::make_shared<WTableEmptyView>();
    empty->setMsg("暂无数据");
    return empty;
}

void WTableViewController::viewDidLoad()
{
    WScrollViewController::viewDidLoad();
    auto table = tableView();
    // The base viewDidLoad has already made this screen the table's delegate; here it also becomes
    // the data source.
    table->setDataSource(selfAs<WTableViewController>());
    // An empty footer: no separator lines under the last row.
    table->setTableFooterView(std::make_shared<ui::View>());
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
}

std::shared_ptr<ui::TableViewCell> WTableViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                              const ui::IndexPath& indexPath)
{
    LM_ASSERT_MAIN();
    auto item = objectForTableView(tableView, indexPath);
    // A null item is replaced by a plain item, so that a cell is always returned.
    if (!item)
        item = std::make_shared<WTableViewCellItem>();
    auto cell = item->dequeueCellForTableView(tableView, indexPath);
    // For an unknown cell class, reuse gives null, and a base cell is made instead so the table
    // never gets null.
    if (!cell)
        cell = reuse::makeCell("WTableViewCell", "WTableViewCell");
    cell->setTableView(std::static_pointer_cast<ui::TableView>(tableView.shared_from_this()));
    item->setTableViewCell(cell);
    const auto self = selfAs<WTableViewController>();
    item->setDelegate(self);
    cell->setDelegate(self);
    // The item is handed over last, after the cell knows its table and delegate and the item knows
    // its cell, so overrides of setTableViewCellItem can rely on all of them.
    cell->setTableViewCellItem(item);
    return cell;
}

double WTableViewController::heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    LM_ASSERT_MAIN();
    auto item = objectForTableView(tableView, indexPath);
    // A null item gives a row of height 0.
    return item ? item->_heightForTableView(tableView) : 0;
}

void WTableViewController::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    LM_ASSERT_MAIN();
    // Keeps the screen alive through the selection handler, which may navigate away and release
    // it.
    auto keep = selfAs<WTableViewController>();
    didSelectObject(objectForTableView(tableView, indexPath), tableView, indexPath);
    tableView.deselectRowAtIndexPath(indexPath, true);
}

std::shared_ptr<WTableViewCellItem> WTableViewController::objectForTableView(ui::TableView&, const ui::IndexPath&)
{
    LM_ASSERT_MAIN();
    // The base answers with a new plain item on each call; subclasses return their rows.
    return std::make_shared<WTableViewCellItem>();
}

void WTableViewController::didSelectObject(const std::shared_ptr<WTableViewCellItem>& object, ui::TableView& tableView,
                                           const std::optional<ui::IndexPath>&)
{
    LM_ASSERT_MAIN();
    if (!object)
        return;
    // Asked once per selection: rows that build their action log the selection there.
    if (auto action = object->action()) {
        // A route wins over a callback: when an action is present, the block is not run.
        WNavigator::navigator()->openOnNextTurn(std::move(*action));
        return;
    }
    if (const auto& block = object->actionBlock())
        block(std::static_pointer_cast<ui::TableView>(tableView.shared_from_this()), core::Value());
}

std::shared_ptr<ui::View> WTableViewController::viewForHeaderInSection(ui::TableView& tableView, int section)
{
    LM_ASSERT_MAIN();
    return createCommonSectionView(objectForTableviewSectionHeader(tableView, section), tableView);
}

std::shared_ptr<ui::View> WTableViewController::viewForFooterInSection(ui::TableView& tableView, int section)
{
    LM_ASSERT_MAIN();
    return createCommonSectionView(objectForTableviewSectionFooter(tableView, section), tableView);
}

double WTableViewController::heightForHeaderInSection(ui::TableView& tableView, int section)
{
    LM_ASSERT_MAIN();
    return sectionHeight(objectForTableviewSectionHeader(tableView, section), tableView);
}

double WTableViewController::heightForFooterInSection(ui::TableView& tableView, int section)
{
    LM_ASSERT_MAIN();
    return sectionHeight(objectForTableviewSectionFooter(tableView, section), tableView);
}

double WTableViewController::sectionHeight(const std::shared_ptr<WTableViewCellItem>& item, ui::TableView& tableView)
{
    return item ? item->_heightForTableView(tableView) : 0;
}

std::shared_ptr<ui::View> WTableViewController::createCommonSectionView(const std::shared_ptr<WTableViewCellItem>& item,
                                                                        ui::TableView& tableView)
{
    // Without an item the view is clear and empty, and sectionHeight gives it a height of 0.
    if (!item) {
        auto plain = std::make_shared<ui::View>();
        plain->setBackgroundColor(ui::Color::clear());
        return plain;
    }
    const ui::Rect frame{0, 0, tableView.bounds().width(), item->_heightForTableView(tableView)};
    // Entries whose item is gone are dropped before the search.
    std::erase_if(m_sectionViews, [](const auto& made) { return made.first.expired(); });
    // A reload asks again for the view it dropped: the same one, its controls the same objects in
    // the same place, so a quick second tap on them still lands.
    for (const auto& [made, view] : m_sectionViews)
        if (made.lock() == item && !view->superview() && !view->subviews().empty()) {
            // The cached view must still hold a kit cell as its first subview. If it does not, the
            // search stops and a new view is built.
            auto cell = std::dynamic_pointer_cast<WTableViewCell>(view->subviews().front());
            if (!cell)
                break;
            // The frame is set again because the table's width or the item's height may have
            // changed since the view was made.
            view->setFrame(frame);
            cell->setFrame(view->bounds());
            cell->setTableViewCellItem(item);
            item->setTableViewCell(cell);
            return view;
        }
    auto sectionView = std::make_shared<PZtableSectionView>(frame);
    // Section cells are never reused for another item.
    auto cell = reuse::makeCell(item->cellClass(), "");
    // An unknown cell class falls back to a base cell, as rows do.
    if (!cell)
        cell = reuse::makeCell("WTableViewCell", "");
    cell->setTableViewCellItem(item);
    cell->setFrame(sectionView->bounds());
    const auto self = selfAs<WTableViewController>();
    cell->setDelegate(self);
    item->setTableViewCell(cell);
    sectionView->addSubview(cell);
    // A tap anywhere on the section view selects its item, with no index path.
    sectionView->addAction(ui::ControlEvent::TouchUpInside, core::guarded(self, [this](ui::Control& control) {
        sectionViewDidClicked(static_cast<PZtableSectionView&>(control));
    }));
    sectionView->setSectionItem(item);
    cell->setTableView(std::static_pointer_cast<ui::TableView>(tableView.shared_from_this()));
    // The view holds its item: the oldest go once there are more than a screen shows.
    std::erase_if(m_sectionViews, [&](const auto& made) { return made.first.lock() == item; });
    // Example: with 16 entries, the front entry (the oldest) is removed before the new one is
    // appended, so the cache holds at most 16.
    if (m_sectionViews.size() >= 16)
        m_sectionViews.erase(m_sectionViews.begin());
    m_sectionViews.emplace_back(item, sectionView);
    return sectionView;
}

void WTableViewController::sectionViewDidClicked(PZtableSectionView& sectionView)
{
    LM_ASSERT_MAIN();
    // With no table, the tap is ignored.
    if (auto table = tableView())
        didSelectObject(sectionView.sectionItem(), *table, std::nullopt);
}
