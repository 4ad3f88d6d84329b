#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/core/Log.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/Touch.h"

namespace ui {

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
    m_dataSource = std::move(dataSource);
    m_needsReload = true;
    setNeedsLayout();
}

std::shared_ptr<TableViewDelegate> TableView::tableDelegate() const
{
    LM_ASSERT_MAIN();
    return std::dynamic_pointer_cast<TableViewDelegate>(delegate());
}

// Settings that change heights keep the cells and selection; only the geometry is redone.
void TableView::setRowHeight(double height)
{
    LM_ASSERT_MAIN();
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
    if (m_tableHeaderView)
        m_tableHeaderView->removeFromSuperview();
    m_tableHeaderView = std::move(view);
    if (m_tableHeaderView)
        addSubview(m_tableHeaderView);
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
    m_allowsSelection = on;
    if (!on)
        selectRowAtIndexPath(std::nullopt, false, TableViewScrollPosition::None);
}

void TableView::setEditing(bool editing, bool animated)
{
    LM_ASSERT_MAIN();
    m_editing = editing;
    hideDeleteConfirmation();
    for (auto& [ip, cell] : m_cells.visible)
        cell->setEditing(editing, animated);
}

// Data

void TableView::ensureData()
{
    if (m_needsReload && !m_loading)
        reloadData();
}

namespace {
void keepOffsetWithinContent(TableView& table)
{
    // Content that shrank under a resting list takes the list back to its end: the end it will
    // rest at, not one an inset animation is passing through.
    const Point o = table.contentOffset(), max = table.maxContentOffsetAtRest();
    if (!table.isDragging() && !table.isDecelerating() && !table.isScrollAnimating() && o.y > max.y)
        table.setContentOffset({o.x, max.y});
}
} // namespace

void TableView::reloadData()
{
    LM_ASSERT_MAIN();
    auto keep = selfPtr();
    m_needsReload = false;
    hideDeleteConfirmation();
    retireAll();
    m_cells.selected.clear();
    computeGeometry();
    setNeedsLayout();
    keepOffsetWithinContent(*this);
}

double TableView::automaticHeight(int section, bool header)
{
    auto ds = dataSource();
    const std::string title =
        !ds ? std::string() : header ? ds->titleForHeaderInSection(*this, section) : ds->titleForFooterInSection(*this, section);
    if (m_style == TableViewStyle::Grouped || !title.empty())
        return header ? m_sectionHeaderHeight : m_sectionFooterHeight;
    return 0;
}

void TableView::computeGeometry()
{
    auto keep = selfPtr();
    m_loading = true;
    auto ds = dataSource();
    auto d = tableDelegate();
    const int count = ds ? std::max(0, ds->numberOfSectionsInTableView(*this)) : 0;
    std::vector<Section> sections(size_t(count), Section{});
    m_sectionsTop = m_tableHeaderView ? m_tableHeaderView->frame().height() : 0;
    double y = m_sectionsTop;
    for (int s = 0; s < count; ++s) {
        Section& sec = sections[size_t(s)];
        sec.top = y;
        auto pick = [](double h, double fallback) { return h < 0 ? fallback : h; };
        sec.headerHeight = pick(d ? d->heightForHeaderInSection(*this, s) : -1, automaticHeight(s, true));
        const int rows = std::max(0, ds->numberOfRowsInSection(*this, s));
        sec.rowTops.resize(size_t(rows) + 1);
        double acc = 0;
        for (int r = 0; r < rows; ++r) {
            sec.rowTops[size_t(r)] = acc;
            acc += std::max(0.0, pick(d ? d->heightForRowAtIndexPath(*this, {s, r}) : -1, m_rowHeight));
        }
        sec.rowTops[size_t(rows)] = acc;
        sec.footerHeight = pick(d ? d->heightForFooterInSection(*this, s) : -1, automaticHeight(s, false));
        y += sec.height();
    }
    m_sections = std::move(sections);
    m_loading = false;
    placeTableViews();
    setNeedsLayout();
}

void TableView::placeTableViews()
{
    const double width = bounds().width();
    double end = m_sections.empty() ? m_sectionsTop : m_sections.back().top + m_sections.back().height();
    if (m_tableHeaderView)
        m_tableHeaderView->setFrame({0, 0, width, m_tableHeaderView->frame().height()});
    if (m_tableFooterView) {
        m_tableFooterView->setFrame({0, end, width, m_tableFooterView->frame().height()});
        end += m_tableFooterView->frame().height();
    }
    if (!(contentSize() == Size{width, end}))
        setContentSize({width, end});
}

bool TableView::isValid(const IndexPath& ip) const
{
    return ip.section >= 0 && ip.section < int(m_sections.size()) && ip.row >= 0 && ip.row < m_sections[size_t(ip.section)].rows();
}

int TableView::numberOfSections()
{
    LM_ASSERT_MAIN();
    ensureData();
    return int(m_sections.size());
}

int TableView::numberOfRowsInSection(int section)
{
    LM_ASSERT_MAIN();
    ensureData();
    return section >= 0 && section < int(m_sections.size()) ? m_sections[size_t(section)].rows() : 0;
}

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
    if (m_updateDepth++ == 0)
        m_updates = {};
}

void TableView::endUpdates()
{
    LM_ASSERT_MAIN();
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
    for (auto& [ip, cell] : m_cells.visible) {
        if (auto to = map.carry(ip))
            kept[*to] = cell;
        else
            gone.emplace_back(ip, cell);
    }
    m_cells.visible = std::move(kept);
    std::set<IndexPath> selected;
    for (auto& ip : m_cells.selected)
        if (auto to = map.carry(ip))
            selected.insert(*to);
    m_cells.selected = std::move(selected);
    for (auto& [ip, cell] : gone)
        retireCell(ip, cell);
    for (auto* views : {&m_headers, &m_footers}) {
        for (auto& [s, v] : *views)
            v->removeFromSuperview();
        views->clear();
    }
    computeGeometry();
    keepOffsetWithinContent(*this);
}

// Reuse

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier)
{
    LM_ASSERT_MAIN();
    return m_reuse.dequeue(identifier, false);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier, const IndexPath&)
{
    LM_ASSERT_MAIN();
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
    m_cells.forgetTouch(*cell);
    cell->removeFromSuperview();
    m_reuse.enqueue(cell->reuseIdentifier(), cell);
    if (auto d = tableDelegate())
        d->didEndDisplayingCell(*this, *cell, indexPath);
}

void TableView::retireAll()
{
    auto visible = std::exchange(m_cells.visible, {});
    for (auto& [ip, cell] : visible)
        retireCell(ip, cell);
    for (auto* views : {&m_headers, &m_footers}) {
        for (auto& [s, v] : *views)
            v->removeFromSuperview();
        views->clear();
    }
}

// Geometry

Rect TableView::rectForSection(int section)
{
    LM_ASSERT_MAIN();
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
        if (rowsTop >= maxY)
            break;
        if (rowsTop + s.rowTops.back() <= minY)
            continue;
        // The first row ending below the top, then on while rows start above the bottom.
        auto it = std::upper_bound(s.rowTops.begin() + 1, s.rowTops.end(), minY - rowsTop);
        for (int r = int(it - s.rowTops.begin()) - 1; r < s.rows() && rowsTop + s.rowTops[size_t(r)] < maxY; ++r)
            out.push_back({si, r});
    }
    return out;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point)
{
    LM_ASSERT_MAIN();
    if (point.x < 0 || point.x >= bounds().width())
        return std::nullopt;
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
    ensureData();
    if (!isValid(indexPath))
        return;
    const Rect r = rectForRowAtIndexPath(indexPath);
    if (position == TableViewScrollPosition::None) {
        scrollRectToVisible(r, animated);
        return;
    }
    const EdgeInsets& in = contentInset();
    const double visible = bounds().height() - in.top - in.bottom;
    double y = r.minY() - in.top;
    if (position == TableViewScrollPosition::Middle)
        y = r.midY() - in.top - visible / 2;
    else if (position == TableViewScrollPosition::Bottom)
        y = r.maxY() - in.top - visible;
    y = std::clamp(y, minContentOffset().y, maxContentOffset().y);
    setContentOffset({contentOffset().x, y}, animated);
}

// Selection

std::optional<IndexPath> TableView::indexPathForSelectedRow() const
{
    LM_ASSERT_MAIN();
    return m_cells.selected.empty() ? std::nullopt : std::optional(*m_cells.selected.begin());
}

void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated, TableViewScrollPosition position)
{
    LM_ASSERT_MAIN();
    if (indexPath)
        ensureData();
    if (indexPath && !isValid(*indexPath))
        return;
    if (!indexPath || !m_allowsMultipleSelection) {
        for (auto ip : std::vector<IndexPath>(m_cells.selected.begin(), m_cells.selected.end()))
            if (ip != indexPath)
                deselectRowAtIndexPath(ip, animated);
    }
    if (!indexPath)
        return;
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
    auto keep = selfPtr();
    m_cells.tap(indexPath, m_allowsMultipleSelection,
                {[&](const IndexPath& ip) {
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
    if (m_confirmingDelete) {
        hideDeleteConfirmation();
        return;
    }
    auto cell = m_cells.cellForTouch(touches, *this);
    if (!cell || !(m_editing ? m_allowsSelectionDuringEditing : m_allowsSelection))
        return;
    auto d = tableDelegate();
    m_cells.touchDown(cell, !d || d->shouldHighlightRowAtIndexPath(*this, *m_cells.indexPathOf(*cell)));
}

void TableView::touchesEnded(const TouchSet&, const Event&)
{
    LM_ASSERT_MAIN();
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
    auto keep = selfPtr();
    if (pan.state() == GestureState::Began && !m_swiping) {
        const Point t = pan.translationInView(this);
        auto ds = dataSource();
        auto d = tableDelegate();
        const auto ip = std::abs(t.x) > std::abs(t.y) && !m_editing && ds ? indexPathForRowAtPoint(pan.locationInView(this) - t)
                                                                           : std::nullopt;
        const auto it = ip ? m_cells.visible.find(*ip) : m_cells.visible.end();
        if (it != m_cells.visible.end() && ds->canEditRowAtIndexPath(*this, *ip) &&
            (!d || d->editingStyleForRowAtIndexPath(*this, *ip) == TableViewCellEditingStyle::Delete)) {
            if (m_confirmingDelete != ip)
                hideDeleteConfirmation();
            const std::string title = d ? d->titleForDeleteConfirmationButtonForRowAtIndexPath(*this, *ip) : "删除";
            std::weak_ptr<TableViewCell> weakCell = it->second;
            m_deleteWidth = it->second->prepareDeleteButton(title, core::guarded(std::weak_ptr<View>(keep), [this, weakCell] {
                auto cell = weakCell.lock();
                auto path = cell ? indexPathForCell(*cell) : std::nullopt;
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
    if (pan.state() == GestureState::Began)
        hideDeleteConfirmation();
    ScrollView::handlePan(pan);
}

void TableView::handleSwipe(PanGestureRecognizer& pan)
{
    auto it = m_cells.visible.find(*m_swiping);
    if (it == m_cells.visible.end()) {
        m_swiping.reset();
        return;
    }
    TableViewCell& cell = *it->second;
    const double start = m_confirmingDelete == m_swiping ? -m_deleteWidth : 0;
    switch (pan.state()) {
    case GestureState::Began:
    case GestureState::Changed:
        cell.setSwipeOffset(std::clamp(start + pan.translationInView(this).x, -1.5 * m_deleteWidth, 0.0));
        break;
    case GestureState::Ended:
    case GestureState::Cancelled: {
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
    if (auto it = m_cells.visible.find(*std::exchange(m_confirmingDelete, std::nullopt)); it != m_cells.visible.end())
        it->second->setSwipeOffset(0);
}

// Layout

void TableView::layoutSubviews()
{
    auto keep = selfPtr();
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
        if (!isValid(ip))
            continue;
        auto it = m_cells.visible.find(ip);
        if (it == m_cells.visible.end()) {
            auto cell = ds ? ds->cellForRowAtIndexPath(*this, ip) : nullptr;
            if (!cell || !isValid(ip)) {
                if (!cell)
                    core::log(core::LogLevel::Error, "TableView: no cell for row " + ip.toString());
                continue;
            }
            cell->setSelected(m_cells.selected.count(ip) > 0);
            cell->setEditing(m_editing);
            if (cell->superview().get() != this)
                insertSubview(cell, 0);
            it = m_cells.visible.emplace(ip, cell).first;
            arriving.emplace_back(ip, cell);
        }
        configureCell(*it->second, ip, ip.row + 1 == m_sections[size_t(ip.section)].rows());
    }
    for (auto& [ip, cell] : arriving)
        if (auto d = tableDelegate())
            d->willDisplayCell(*this, *cell, ip);
}

void TableView::configureCell(TableViewCell& cell, const IndexPath& ip, bool isLastInSection)
{
    cell.setFrame(rectForRowAtIndexPath(ip));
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
        if (r.height() <= 0)
            continue;
        if (header && m_style == TableViewStyle::Plain) {
            // Plain headers stay at the top while their section's rows pass under them.
            const Section& sec = m_sections[size_t(s)];
            const double pinned = std::min(contentOffset().y + contentInset().top, sec.top + sec.headerHeight + sec.rowTops.back() - r.height());
            r.origin.y = std::max(r.y(), pinned);
        }
        if (!r.intersects(visible))
            continue;
        auto it = views.find(s);
        if (it == views.end()) {
            auto view = makeSectionView(s, header, r);
            if (!view || s >= int(m_sections.size()))
                continue;
            addSubview(view);
            it = views.emplace(s, view).first;
        }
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
