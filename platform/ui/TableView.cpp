/*
 * Covers the table's property setters, geometry queries, selection, touch-to-select and
 * swipe-to-delete. Geometry lives in m_sections: each Section has a top, header and footer
 * heights, and rowTops, the running offsets of its rows from the end of the header. The queries
 * call ensureData before reading these. Visible cells, touch state and the selected set are kept
 * in m_cells. A touch lights a cell through touchDown, and touchUp hands a row to selectByUser,
 * which lets the delegate redirect or veto the selection and then notifies it. handlePan decides
 * when a pan begins whether it is a sideways swipe on an editable row (m_swiping) or a scroll;
 * handleSwipe slides that cell and, when the pan ends, records the row whose delete button stays
 * open in m_confirmingDelete.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Touch.h"

namespace ui {

// The default header and footer heights depend on the style; the automatic dimension falls back to
// these later.
TableView::TableView(const Rect& frame, TableViewStyle style)
    : ScrollView(frame)
    , m_style(style)
    , m_sectionHeaderHeight(style == TableViewStyle::Plain ? 22 : 28)
    , m_sectionFooterHeight(style == TableViewStyle::Plain ? 22 : 10)
{
    setAlwaysBounceVertical(true);
    setBackgroundColor(style == TableViewStyle::Plain ? Color::white() : Color::hex(0xEFEFF4));
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource)
{
    LM_ASSERT_MAIN();
    // The data source is not asked anything here: the reload waits until m_needsReload is next
    // acted on.
    m_dataSource = std::move(dataSource);
    m_needsReload = true;
    setNeedsLayout();
}

std::shared_ptr<TableViewDelegate> TableView::tableDelegate() const
{
    LM_ASSERT_MAIN();
    // The result is null when the scroll delegate is only a ScrollViewDelegate, so every caller
    // checks it.
    return std::dynamic_pointer_cast<TableViewDelegate>(delegate());
}

// Settings that change heights keep the cells and selection; only the geometry is redone.
void TableView::setRowHeight(double height)
{
    LM_ASSERT_MAIN();
    // While a reload is pending the sections are stale; the reload computes the geometry anyway,
    // so it is skipped here.
    m_rowHeight = height;
    if (!m_needsReload)
        computeGeometry();
}

void TableView::setSectionHeaderHeight(double height)
{
    LM_ASSERT_MAIN();
    m_sectionHeaderHeight = height;
    if (!m_needsReload)
        computeGeometry();
}

void TableView::setSectionFooterHeight(double height)
{
    LM_ASSERT_MAIN();
    m_sectionFooterHeight = height;
    if (!m_needsReload)
        computeGeometry();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style)
{
    LM_ASSERT_MAIN();
    m_separatorStyle = style;
    // Separators only change how cells are configured, so a layout pass is enough and the heights
    // stay as they are.
    setNeedsLayout();
}

void TableView::setSeparatorColor(const Color& color)
{
    LM_ASSERT_MAIN();
    m_separatorColor = color;
    setNeedsLayout();
}

void TableView::setSeparatorInset(const EdgeInsets& inset)
{
    LM_ASSERT_MAIN();
    m_separatorInset = inset;
    setNeedsLayout();
}

void TableView::setTableHeaderView(std::shared_ptr<View> view)
{
    LM_ASSERT_MAIN();
    // The old view leaves the hierarchy before it is replaced, so two header views are never shown
    // at once.
    if (m_tableHeaderView)
        m_tableHeaderView->removeFromSuperview();
    m_tableHeaderView = std::move(view);
    if (m_tableHeaderView)
        addSubview(m_tableHeaderView);
    // The header's height moves the top of every section, so the whole geometry is redone.
    if (!m_needsReload)
        computeGeometry();
}

void TableView::setTableFooterView(std::shared_ptr<View> view)
{
    LM_ASSERT_MAIN();
    if (m_tableFooterView)
        m_tableFooterView->removeFromSuperview();
    m_tableFooterView = std::move(view);
    if (m_tableFooterView)
        addSubview(m_tableFooterView);
    if (!m_needsReload)
        computeGeometry();
}

void TableView::setAllowsSelection(bool on)
{
    LM_ASSERT_MAIN();
    // Turning selection off clears every selected row through the nullopt path, which tells the
    // delegate nothing.
    m_allowsSelection = on;
    if (!on)
        selectRowAtIndexPath(std::nullopt, false, TableViewScrollPosition::None);
}

void TableView::setEditing(bool editing, bool animated)
{
    LM_ASSERT_MAIN();
    m_editing = editing;
    // Any open delete button closes when editing changes. Only the cells on screen are told here.
    hideDeleteConfirmation();
    for (auto& [ip, cell] : m_cells.visible)
        cell->setEditing(editing, animated);
}

// Geometry

Rect TableView::rectForSection(int section)
{
    LM_ASSERT_MAIN();
    // Pending data loads first so the range check uses current counts. An out-of-range section
    // answers an empty rect.
    ensureData();
    if (section < 0 || section >= int(m_sections.size()))
        return {};
    const Section& s = m_sections[size_t(section)];
    return {0, s.top, bounds().width(), s.height()};
}

Rect TableView::rectForHeaderInSection(int section)
{
    LM_ASSERT_MAIN();
    ensureData();
    if (section < 0 || section >= int(m_sections.size()))
        return {};
    const Section& s = m_sections[size_t(section)];
    return {0, s.top, bounds().width(), s.headerHeight};
}

Rect TableView::rectForFooterInSection(int section)
{
    LM_ASSERT_MAIN();
    ensureData();
    if (section < 0 || section >= int(m_sections.size()))
        return {};
    const Section& s = m_sections[size_t(section)];
    // rowTops.back() is the total height of the rows, so the footer starts right after the last
    // row. Example: top 100, header 28 and three rows of 44 give rowTops {0, 44, 88, 132}, so the
    // footer starts at 260.
    return {0, s.top + s.headerHeight + s.rowTops.back(), bounds().width(), s.footerHeight};
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& ip)
{
    LM_ASSERT_MAIN();
    ensureData();
    if (!isValid(ip))
        return {};
    const Section& s = m_sections[size_t(ip.section)];
    const double top = s.rowTops[size_t(ip.row)];
    // rowTops has one more entry than there are rows, so row + 1 is in range for any valid row.
    // The height is the difference between the two neighbouring entries.
    return {0, s.top + s.headerHeight + top, bounds().width(), s.rowTops[size_t(ip.row) + 1] - top};
}

std::vector<IndexPath> TableView::indexPathsForRowsInRect(const Rect& rect)
{
    LM_ASSERT_MAIN();
    ensureData();
    // A rectangle without height still finds the row under its top edge.
    const double minY = rect.minY(), maxY = rect.height() > 0 ? rect.maxY() : minY + 1e-9;
    std::vector<IndexPath> out;
    for (int si = 0; si < int(m_sections.size()); ++si) {
        const Section& s = m_sections[size_t(si)];
        const double rowsTop = s.top + s.headerHeight;
        // Sections are laid out top to bottom, so once one section's rows start at or below the
        // rect, no later section can meet it.
        if (rowsTop >= maxY)
            break;
        // A section whose rows end at or above the rect's top contributes nothing. Its header
        // alone is never reported.
        if (rowsTop + s.rowTops.back() <= minY)
            continue;
        // The first row ending below the top, then on while rows start above the bottom.
        auto it = std::upper_bound(s.rowTops.begin() + 1, s.rowTops.end(), minY - rowsTop);
        // Searching from begin + 1 keeps r at 0 or above. Example: with rowTops {0, 44, 88, 132}
        // and a rect top 50 below rowsTop, the search lands on 88 at index 2, giving r = 1, the
        // row spanning 44 to 88. A rect top 10 above rowsTop lands on index 1, giving r = 0.
        for (int r = int(it - s.rowTops.begin()) - 1; r < s.rows() && rowsTop + s.rowTops[size_t(r)] < maxY; ++r)
            out.push_back({si, r});
    }
    return out;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point)
{
    LM_ASSERT_MAIN();
    // A point left or right of the table finds no row, even at a row's height.
    if (point.x < 0 || point.x >= bounds().width())
        return std::nullopt;
    // The zero-height rect can return a row that only touches the point's y, so containment makes
    // the final choice.
    auto paths = indexPathsForRowsInRect({point.x, point.y, 0, 0});
    for (auto& ip : paths)
        if (rectForRowAtIndexPath(ip).contains(point))
            return ip;
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell)
{
    LM_ASSERT_MAIN();
    return m_cells.indexPathOf(cell);
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& indexPath)
{
    LM_ASSERT_MAIN();
    // Layout runs first so the visible cells reflect any pending reload or scroll.
    layoutIfNeeded();
    return m_cells.at(indexPath);
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells()
{
    LM_ASSERT_MAIN();
    layoutIfNeeded();
    return m_cells.cells();
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows()
{
    LM_ASSERT_MAIN();
    layoutIfNeeded();
    return m_cells.indexPaths();
}

std::shared_ptr<View> TableView::headerViewForSection(int section)
{
    LM_ASSERT_MAIN();
    layoutIfNeeded();
    auto it = m_headers.find(section);
    return it == m_headers.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::footerViewForSection(int section)
{
    LM_ASSERT_MAIN();
    layoutIfNeeded();
    auto it = m_footers.find(section);
    return it == m_footers.end() ? nullptr : it->second;
}

void TableView::scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated)
{
    LM_ASSERT_MAIN();
    // Pending data loads first so the validity check uses current counts. An invalid path scrolls
    // nothing.
    ensureData();
    if (!isValid(indexPath))
        return;
    const Rect r = rectForRowAtIndexPath(indexPath);
    if (position == TableViewScrollPosition::None) {
        scrollRectToVisible(r, animated);
        return;
    }
    const EdgeInsets& in = contentInset();
    // The visible height leaves out the insets, and an offset of y shows content from y + in.top.
    // Example: bounds 667 tall with a top inset of 64 gives 603; Middle for a row with midY 1000
    // gives y = 1000 - 64 - 301.5 = 634.5.
    const double visible = bounds().height() - in.top - in.bottom;
    double y = r.minY() - in.top;
    if (position == TableViewScrollPosition::Middle)
        y = r.midY() - in.top - visible / 2;
    else if (position == TableViewScrollPosition::Bottom)
        y = r.maxY() - in.top - visible;
    // The clamp stops rows near either end from scrolling the content past its limits.
    y = std::clamp(y, minContentOffset().y, maxContentOffset().y);
    setContentOffset({contentOffset().x, y}, animated);
}

// Selection

std::optional<IndexPath> TableView::indexPathForSelectedRow() const
{
    LM_ASSERT_MAIN();
    // With several rows selected, this answers the first in the selected set's order.
    return m_cells.selected.empty() ? std::nullopt : std::optional(*m_cells.selected.begin());
}

void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated, TableViewScrollPosition position)
{
    LM_ASSERT_MAIN();
    // Data loads only when selecting; clearing needs no counts.
    if (indexPath)
        ensureData();
    if (indexPath && !isValid(*indexPath))
        return;
    if (!indexPath || !m_allowsMultipleSelection) {
        // The set is copied because deselecting erases from it. The row about to be selected is
        // skipped, so re-selecting it does not turn its cell off and on again.
        for (auto ip : std::vector<IndexPath>(m_cells.selected.begin(), m_cells.selected.end()))
            if (ip != indexPath)
                deselectRowAtIndexPath(ip, animated);
    }
    if (!indexPath)
        return;
    // The selection is recorded even for an off-screen row; only a visible cell is told now.
    m_cells.selected.insert(*indexPath);
    if (auto it = m_cells.visible.find(*indexPath); it != m_cells.visible.end())
        it->second->setSelected(true, animated);
    if (position != TableViewScrollPosition::None)
        scrollToRowAtIndexPath(*indexPath, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& indexPath, bool animated)
{
    LM_ASSERT_MAIN();
    m_cells.selected.erase(indexPath);
    if (auto it = m_cells.visible.find(indexPath); it != m_cells.visible.end())
        it->second->setSelected(false, animated);
}

void TableView::selectByUser(const IndexPath& indexPath)
{
    // keep holds the table alive while delegate calls run, since they may re-enter or drop the
    // table.
    auto keep = selfPtr();
    m_cells.tap(indexPath, m_allowsMultipleSelection,
                {[&](const IndexPath& ip) {
                     // The delegate may redirect the selection to another row or veto it. A
                     // redirect to an invalid row selects nothing.
                     auto d = tableDelegate();
                     auto target = d ? d->willSelectRowAtIndexPath(*this, ip) : ip;
                     return target && isValid(*target) ? target : std::nullopt;
                 },
                 [&](const IndexPath& ip, bool on) {
                     if (on)
                         selectRowAtIndexPath(ip, false, TableViewScrollPosition::None);
                     else
                         deselectRowAtIndexPath(ip, false);
                 },
                 [&](const IndexPath& ip, bool on) {
                     // With no delegate nothing is sent.
                     if (auto d = tableDelegate(); d && on)
                         d->didSelectRowAtIndexPath(*this, ip);
                     else if (d)
                         d->didDeselectRowAtIndexPath(*this, ip);
                 }});
}

// Touches: a row lights up on touch down and is selected on touch up, unless a pan took the
// touch first (it cancels the touch).

void TableView::touchesBegan(const TouchSet& touches, const Event&)
{
    LM_ASSERT_MAIN();
    // A touch while a delete button is open only closes it; that touch neither highlights nor
    // selects.
    if (m_confirmingDelete) {
        hideDeleteConfirmation();
        return;
    }
    auto cell = m_cells.cellForTouch(touches, *this);
    // While editing, its own flag decides whether rows can be touched.
    if (!cell || !(m_editing ? m_allowsSelectionDuringEditing : m_allowsSelection))
        return;
    auto d = tableDelegate();
    // The cell is still tracked when the delegate refuses the highlight; the flag only decides
    // whether it lights up.
    m_cells.touchDown(cell, !d || d->shouldHighlightRowAtIndexPath(*this, *m_cells.indexPathOf(*cell)));
}

void TableView::touchesEnded(const TouchSet&, const Event&)
{
    LM_ASSERT_MAIN();
    // Only a row that touchUp hands back is selected, so a cancelled touch selects nothing.
    if (auto ip = m_cells.touchUp())
        selectByUser(*ip);
}

void TableView::touchesCancelled(const TouchSet&, const Event&)
{
    LM_ASSERT_MAIN();
    m_cells.touchCancelled();
}

// Swipe to delete

void TableView::handlePan(PanGestureRecognizer& pan)
{
    // keep also serves as the weak owner that the delete button's action is guarded by.
    auto keep = selfPtr();
    if (pan.state() == GestureState::Began && !m_swiping) {
        const Point t = pan.translationInView(this);
        auto ds = dataSource();
        auto d = tableDelegate();
        // The pan's location minus its translation is where the drag started, so the candidate is
        // the row first touched, not the row under the finger now. A swipe needs a mostly sideways
        // drag, no editing mode and a data source.
        const auto ip = std::abs(t.x) > std::abs(t.y) && !m_editing && ds ? indexPathForRowAtPoint(pan.locationInView(this) - t)
                                                                           : std::nullopt;
        const auto it = ip ? m_cells.visible.find(*ip) : m_cells.visible.end();
        // The row must have a visible cell, be editable, and, if there is a delegate, use the
        // delete editing style.
        if (it != m_cells.visible.end() && ds->canEditRowAtIndexPath(*this, *ip) &&
            (!d || d->editingStyleForRowAtIndexPath(*this, *ip) == TableViewCellEditingStyle::Delete)) {
            // Swiping a different row closes the open one. The same row stays open, so handleSwipe
            // resumes from its open offset.
            if (m_confirmingDelete != ip)
                hideDeleteConfirmation();
            const std::string title = d ? d->titleForDeleteConfirmationButtonForRowAtIndexPath(*this, *ip) : "删除";
            std::weak_ptr<TableViewCell> weakCell = it->second;
            // The action finds the cell's index path when tapped rather than using ip, because
            // rows may have moved since the button was prepared.
            m_deleteWidth = it->second->prepareDeleteButton(title, core::guarded(std::weak_ptr<View>(keep), [this, weakCell] {
                auto cell = weakCell.lock();
                auto path = cell ? indexPathForCell(*cell) : std::nullopt;
                // The button closes before the commit, which may delete the row and so its cell.
                hideDeleteConfirmation();
                if (auto source = dataSource(); source && path)
                    source->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, *path);
            }));
            m_swiping = ip;
        }
    }
    if (m_swiping) {
        handleSwipe(pan);
        return;
    }
    // An ordinary scroll closes any open delete button.
    if (pan.state() == GestureState::Began)
        hideDeleteConfirmation();
    ScrollView::handlePan(pan);
}

void TableView::handleSwipe(PanGestureRecognizer& pan)
{
    // The cell may have scrolled away or been reloaded; the swipe is then dropped and the pan does
    // nothing more.
    auto it = m_cells.visible.find(*m_swiping);
    if (it == m_cells.visible.end()) {
        m_swiping.reset();
        return;
    }
    TableViewCell& cell = *it->second;
    // If this row's button is already open, the drag starts from the open position.
    const double start = m_confirmingDelete == m_swiping ? -m_deleteWidth : 0;
    switch (pan.state()) {
    case GestureState::Began:
    case GestureState::Changed:
        // The cell never moves right of its rest position and at most 1.5 button widths left.
        // Example: width 80, start 0 and translation -150 clamp to -120.
        cell.setSwipeOffset(std::clamp(start + pan.translationInView(this).x, -1.5 * m_deleteWidth, 0.0));
        break;
    case GestureState::Ended:
    case GestureState::Cancelled: {
        // Only an Ended pan past half the width opens the button; Cancelled always closes it.
        // Example: with width 80, an offset of -45 opens and -35 closes.
        const bool open = pan.state() == GestureState::Ended && cell.swipeOffset() < -m_deleteWidth / 2;
        cell.setSwipeOffset(open ? -m_deleteWidth : 0);
        m_confirmingDelete = open ? m_swiping : std::nullopt;
        m_swiping.reset();
        break;
    }
    default:
        break;
    }
}

void TableView::hideDeleteConfirmation()
{
    if (!m_confirmingDelete)
        return;
    // The field is cleared before the cell is looked up, so it is cleared even when that row no
    // longer has a visible cell.
    if (auto it = m_cells.visible.find(*std::exchange(m_confirmingDelete, std::nullopt)); it != m_cells.visible.end())
        it->second->setSwipeOffset(0);
}

} // namespace ui
