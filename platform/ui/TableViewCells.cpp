/*
 * The table keeps a map from index path to cell for the rows in its bounds, plus maps from section
 * to header and footer view. layoutSubviews first loads data if a reload is pending, then places
 * the table header and footer views, then the cells, headers and footers, in that order. Cells
 * that leave the bounds are retired before new rows ask the data source, so those rows can dequeue
 * them. Section views are never queued: the ones out of view are removed, and they are made again
 * from the delegate or a title.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Assert.h"
#include "platform/core/Log.h"
#include "platform/ui/Label.h"

// Cell reuse and layout: the visible rows' cells, section headers and footers, placed for the
// current scroll position; cells that scroll out go back to their reuse queue.

namespace ui {

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier)
{
    LM_ASSERT_MAIN();
    // Unlike the index-path form, a null result is not logged here: the caller is expected to make
    // its own cell.
    return m_reuse.dequeue(identifier, false);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier, const IndexPath&)
{
    LM_ASSERT_MAIN();
    // A null result is logged as a missing registration and still returned.
    auto cell = m_reuse.dequeue(identifier, true);
    if (!cell)
        core::log(core::LogLevel::Error, "TableView: no cell registered for \"" + identifier + "\"");
    return cell;
}

void TableView::registerCell(const std::string& identifier, ReuseQueue<TableViewCell>::Factory make)
{
    LM_ASSERT_MAIN();
    m_reuse.registerFactory(identifier, std::move(make));
}

void TableView::retireCell(const IndexPath& indexPath, const std::shared_ptr<TableViewCell>& cell)
{
    // The table drops its touch record for the cell before the cell leaves the view tree and waits
    // in the queue.
    m_cells.forgetTouch(*cell);
    cell->removeFromSuperview();
    m_reuse.enqueue(cell->reuseIdentifier(), cell);
    // The delegate is told only after the cell is out of the table and queued under its own
    // identifier.
    if (auto d = tableDelegate())
        d->didEndDisplayingCell(*this, *cell, indexPath);
}

void TableView::retireAll()
{
    // The map is emptied before any cell is retired, so the delegate calls in retireCell never run
    // while this map is being walked.
    auto visible = std::exchange(m_cells.visible, {});
    for (auto& [ip, cell] : visible)
        retireCell(ip, cell);
    // Headers and footers are removed and forgotten; layoutSectionViews makes new ones when they
    // are needed.
    for (auto* views : {&m_headers, &m_footers}) {
        for (auto& [s, v] : *views)
            v->removeFromSuperview();
        views->clear();
    }
}

void TableView::layoutSubviews()
{
    // Holds a reference to the table for the whole pass, since the delegate and data source calls
    // below may release the others.
    auto keep = selfPtr();
    // The data is loaded first, so the section geometry used by everything below matches the data
    // source.
    ensureData();
    ScrollView::layoutSubviews();
    placeTableViews();
    layoutCells();
    layoutSectionViews(m_headers, true);
    layoutSectionViews(m_footers, false);
}

void TableView::layoutCells()
{
    const auto wanted = indexPathsForRowsInRect(bounds());
    const std::set<IndexPath> wantedSet(wanted.begin(), wanted.end());
    // Leaving cells are erased while walking and retired afterwards, so the delegate call in
    // retireCell never runs during this loop.
    std::vector<std::pair<IndexPath, std::shared_ptr<TableViewCell>>> leaving;
    for (auto it = m_cells.visible.begin(); it != m_cells.visible.end();) {
        if (wantedSet.count(it->first)) {
            ++it;
            continue;
        }
        leaving.emplace_back(*it);
        it = m_cells.visible.erase(it);
    }
    // Cells that left go to the queue first, so the rows coming in can take them.
    for (auto& [ip, cell] : leaving)
        retireCell(ip, cell);

    auto ds = dataSource();
    std::vector<std::pair<IndexPath, std::shared_ptr<TableViewCell>>> arriving;
    for (auto& ip : wanted) {
        // Paths that fall outside the current sections are skipped.
        if (!isValid(ip))
            continue;
        auto it = m_cells.visible.find(ip);
        if (it == m_cells.visible.end()) {
            auto cell = ds ? ds->cellForRowAtIndexPath(*this, ip) : nullptr;
            // The path is checked again because the data source call can change the sections; a
            // cell for a path that is no longer valid is not shown.
            if (!cell || !isValid(ip)) {
                if (!cell)
                    core::log(core::LogLevel::Error, "TableView: no cell for row " + ip.toString());
                continue;
            }
            // Selection and editing come from the table, not the cell, since a dequeued cell may
            // still hold another row's state.
            cell->setSelected(m_cells.selected.count(ip) > 0);
            cell->setEditing(m_editing);
            // Inserting at index 0 keeps cells behind the section views, which addSubview puts on
            // top.
            if (cell->superview().get() != this)
                insertSubview(cell, 0);
            it = m_cells.visible.emplace(ip, cell).first;
            arriving.emplace_back(ip, cell);
        }
        // Every wanted cell, old or new, gets its frame and separator again. For example, in a
        // section of 3 rows, row 2 is the last.
        configureCell(*it->second, ip, ip.row + 1 == m_sections[size_t(ip.section)].rows());
    }
    // willDisplayCell is sent only for newly placed cells, and only after all of them are in
    // place.
    for (auto& [ip, cell] : arriving)
        if (auto d = tableDelegate())
            d->willDisplayCell(*this, *cell, ip);
}

void TableView::configureCell(TableViewCell& cell, const IndexPath& ip, bool isLastInSection)
{
    cell.setFrame(rectForRowAtIndexPath(ip));
    // In grouped style the last row's separator runs the full width (inset 0); every other row
    // uses the table's left separator inset.
    const bool fullWidth = m_style == TableViewStyle::Grouped && isLastInSection;
    cell.setSeparator(m_separatorStyle == TableViewCellSeparatorStyle::SingleLine, m_separatorColor,
                      fullWidth ? 0 : m_separatorInset.left);
}

void TableView::layoutSectionViews(std::map<int, std::shared_ptr<View>>& views, bool header)
{
    const Rect visible = bounds();
    std::set<int> shown;
    for (int s = 0; s < int(m_sections.size()); ++s) {
        Rect r = header ? rectForHeaderInSection(s) : rectForFooterInSection(s);
        // A zero-height header or footer is skipped, and its old view is removed below because it
        // is not in shown.
        if (r.height() <= 0)
            continue;
        if (header && m_style == TableViewStyle::Plain) {
            // Plain headers stay at the top while their section's rows pass under them.
            const Section& sec = m_sections[size_t(s)];
            // The pin is the top of the visible area, capped where the header's bottom meets the
            // end of the section's rows. Example: top 100, header 28, rows 200 give a cap of 300.
            // At offset plus inset 350 the header sits at 300; at 50 the max below keeps it at
            // 100.
            const double pinned = std::min(contentOffset().y + presentedContentInset().top, sec.top + sec.headerHeight + sec.rowTops.back() - r.height());
            r.origin.y = std::max(r.y(), pinned);
        }
        if (!r.intersects(visible))
            continue;
        auto it = views.find(s);
        if (it == views.end()) {
            auto view = makeSectionView(s, header, r);
            // The callbacks can change the sections, so s is checked again; null means there is no
            // custom view and no title.
            if (!view || s >= int(m_sections.size()))
                continue;
            addSubview(view);
            it = views.emplace(s, view).first;
        }
        // Views already shown are moved every pass, which is how a pinned header follows the
        // scroll.
        it->second->setFrame(r);
        shown.insert(s);
    }
    for (auto it = views.begin(); it != views.end();) {
        if (shown.count(it->first)) {
            ++it;
            continue;
        }
        it->second->removeFromSuperview();
        it = views.erase(it);
    }
}

std::shared_ptr<View> TableView::makeSectionView(int section, bool header, const Rect& rect)
{
    if (auto d = tableDelegate()) {
        if (auto view = header ? d->viewForHeaderInSection(*this, section) : d->viewForFooterInSection(*this, section))
            return view;
    }
    auto ds = dataSource();
    const std::string title =
        !ds ? std::string() : header ? ds->titleForHeaderInSection(*this, section) : ds->titleForFooterInSection(*this, section);
    if (title.empty())
        return nullptr;
    auto view = std::make_shared<View>(rect);
    // The label is inset 15 points on each side, so a 320-wide view gives a 290-wide label; its
    // width never goes below 0.
    auto label = std::make_shared<Label>(Rect{15, 0, std::max(0.0, rect.width() - 30), rect.height()});
    label->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    if (m_style == TableViewStyle::Plain) {
        view->setBackgroundColor(Color::hex(0xF7F7F7));
        label->setFont(Font::boldSystemFont(14));
        label->setTextColor(Color::hex(0x333333));
    } else {
        label->setFont(Font::systemFont(13));
        label->setTextColor(Color::hex(0x6D6D72));
    }
    label->setText(title);
    view->addSubview(label);
    return view;
}

} // namespace ui
