/*
 * Each single change call goes through batch, which opens an update when none is open, records the
 * change in m_updates and closes it again. Calls made between beginUpdates and endUpdates
 * therefore pile up into one TableBatch, applied when the outermost endUpdates runs. applyUpdates
 * checks the old row counts against the data source's new ones through reconcileTableBatch. On a
 * match, visible cells and selected paths move to their new index paths and the rest are retired;
 * a mismatch falls back to a full reload.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "platform/core/Assert.h"
#include "platform/core/Log.h"
#include "platform/ui/TableViewOffset.h"

// Batch updates: changes announced between beginUpdates and endUpdates, checked against the
// data source's new counts and carried over to the visible cells and the selection.

namespace ui {

void TableView::reloadSections(const std::vector<int>& sections, TableViewRowAnimation)
{
    LM_ASSERT_MAIN();
    batch([&](TableBatch& u) { u.reloadedSections.insert(sections.begin(), sections.end()); });
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation)
{
    LM_ASSERT_MAIN();
    batch([&](TableBatch& u) { u.reloadedRows.insert(indexPaths.begin(), indexPaths.end()); });
}

void TableView::insertSections(const std::vector<int>& sections, TableViewRowAnimation)
{
    LM_ASSERT_MAIN();
    batch([&](TableBatch& u) { u.insertedSections.insert(sections.begin(), sections.end()); });
}

void TableView::deleteSections(const std::vector<int>& sections, TableViewRowAnimation)
{
    LM_ASSERT_MAIN();
    batch([&](TableBatch& u) { u.deletedSections.insert(sections.begin(), sections.end()); });
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation)
{
    LM_ASSERT_MAIN();
    batch([&](TableBatch& u) { u.insertedRows.insert(indexPaths.begin(), indexPaths.end()); });
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation)
{
    LM_ASSERT_MAIN();
    batch([&](TableBatch& u) { u.deletedRows.insert(indexPaths.begin(), indexPaths.end()); });
}

template <class Change>
void TableView::batch(Change change)
{
    // Inside an open update the change is only recorded; it is applied by the outer endUpdates.
    const bool alone = m_updateDepth == 0;
    if (alone)
        beginUpdates();
    change(m_updates);
    if (alone)
        endUpdates();
}

void TableView::beginUpdates()
{
    LM_ASSERT_MAIN();
    // Only the outermost beginUpdates empties the batch; nested calls just deepen the count.
    if (m_updateDepth++ == 0)
        m_updates = {};
}

void TableView::endUpdates()
{
    LM_ASSERT_MAIN();
    // An endUpdates with no open update is ignored, and inner ones only lower the count. m_updates
    // is emptied before applying, so a batch opened from a callback starts fresh.
    if (m_updateDepth == 0 || --m_updateDepth > 0)
        return;
    applyUpdates(std::exchange(m_updates, {}));
}

void TableView::applyUpdates(const TableBatch& u)
{
    auto keep = selfPtr();
    auto ds = dataSource();
    // Never loaded: nothing on screen to carry over, the data source already has the new state.
    if (m_needsReload || !ds) {
        reloadData();
        return;
    }
    // The counts before come from the stored geometry and the counts after from the data source,
    // with negative counts taken as 0.
    std::vector<int> rowsBefore, rowsAfter;
    for (const auto& section : m_sections)
        rowsBefore.push_back(section.rows());
    const int newCount = std::max(0, ds->numberOfSectionsInTableView(*this));
    for (int s = 0; s < newCount; ++s)
        rowsAfter.push_back(std::max(0, ds->numberOfRowsInSection(*this, s)));
    const TableBatchMapping map = reconcileTableBatch(u, rowsBefore, rowsAfter);
    if (!map.error.empty()) {
        // The caller changed its data otherwise than it announced: a debug build stops here with
        // the reason, a release build shows the data source as it is now.
        core::log(core::LogLevel::Error, "TableView: batch update does not match the data source (" + map.error + "); reloading");
        LM_VERIFY(map.error.empty());
        reloadData();
        return;
    }
    hideDeleteConfirmation();
    std::map<IndexPath, std::shared_ptr<TableViewCell>> kept;
    std::vector<std::pair<IndexPath, std::shared_ptr<TableViewCell>>> gone;
    // A cell whose path carries over is filed under its new path; a cell whose path does not is
    // retired.
    for (auto& [ip, cell] : m_cells.visible) {
        if (auto to = map.carry(ip))
            kept[*to] = cell;
        else
            gone.emplace_back(ip, cell);
    }
    // The new map is in place before any cell is retired, so the delegate calls see the updated
    // cells.
    m_cells.visible = std::move(kept);
    std::set<IndexPath> selected;
    for (auto& ip : m_cells.selected)
        if (auto to = map.carry(ip))
            selected.insert(*to);
    m_cells.selected = std::move(selected);
    for (auto& [ip, cell] : gone)
        retireCell(ip, cell);
    // Section numbers may have shifted, so every header and footer is dropped and made again at
    // the next layout.
    for (auto* views : {&m_headers, &m_footers}) {
        for (auto& [s, v] : *views)
            v->removeFromSuperview();
        views->clear();
    }
    // computeGeometry marks the table for layout, so the next pass moves kept cells to their new
    // rects and asks for new rows.
    computeGeometry();
    keepOffsetWithinContent(*this);
}

} // namespace ui
