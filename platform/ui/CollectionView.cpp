/*
 * Keeps a flow layout, the data source's item counts and the views for on-screen elements in step.
 * reloadData caches the per-section counts and invalidates the layout. layoutSubviews then runs
 * ensureLayout, asks the layout for the elements in the visible bounds, queues the views that left
 * and fetches newcomers from the data source, which dequeues them through the registered makers.
 * Selection is a set of index paths kept apart from the views and copied onto each cell as it
 * appears. Touches go through m_cells so an item highlights on touch down and is selected on touch
 * up.
 */
#include "platform/ui/CollectionView.h"

#include <utility>

#include "platform/core/Assert.h"
#include "platform/core/Log.h"
#include "platform/ui/Touch.h"

namespace ui {

namespace {
// Gives supplementary views their own queue keys apart from cells: kind "header" with identifier
// "Title" gives "header/Title".
std::string supplementaryKey(const std::string& kind, const std::string& identifier) { return kind + "/" + identifier; }
} // namespace

CollectionView::CollectionView(const Rect& frame, std::shared_ptr<CollectionViewFlowLayout> layout)
    : ScrollView(frame)
    , m_layout(layout ? std::move(layout) : std::make_shared<CollectionViewFlowLayout>())
{
    // The layout reaches back through this raw pointer for bounds, counts and the delegate. A null
    // layout argument gets a default flow layout.
    m_layout->m_collectionView = this;
}

CollectionView::~CollectionView()
{
    // The layout may since have been attached to another collection view, so the pointer is
    // cleared only while it still points here.
    if (m_layout->m_collectionView == this)
        m_layout->m_collectionView = nullptr;
}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewFlowLayout> layout)
{
    LM_ASSERT_MAIN();
    if (!layout || layout == m_layout)
        return;
    if (m_layout->m_collectionView == this)
        m_layout->m_collectionView = nullptr;
    m_layout = std::move(layout);
    m_layout->m_collectionView = this;
    // The new layout starts invalid, so the next layout pass prepares it and resets the content
    // size.
    m_layout->invalidateLayout();
}

void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource)
{
    LM_ASSERT_MAIN();
    m_dataSource = std::move(dataSource);
    // Counts are fetched lazily, by the next count query or layout pass.
    m_needsReload = true;
    setNeedsLayout();
}

std::shared_ptr<CollectionViewDelegate> CollectionView::collectionDelegate() const
{
    LM_ASSERT_MAIN();
    // Null when no delegate is set or the delegate is only a ScrollViewDelegate.
    return std::dynamic_pointer_cast<CollectionViewDelegate>(delegate());
}

// Reuse

void CollectionView::registerCell(const std::string& identifier, CellFactory make)
{
    LM_ASSERT_MAIN();
    m_reuse.registerFactory(identifier, std::move(make));
}

void CollectionView::registerSupplementaryView(const std::string& kind, const std::string& identifier, CellFactory make)
{
    LM_ASSERT_MAIN();
    // The queue calls makers with its own key (kind/identifier), so this wrapper hands the maker
    // the bare identifier instead. A null maker yields null.
    m_reuse.registerFactory(supplementaryKey(kind, identifier), [make = std::move(make), identifier](const std::string&) {
        return make ? make(identifier) : nullptr;
    });
}

std::shared_ptr<CollectionReusableView> CollectionView::dequeue(const std::string& key, const std::string& identifier)
{
    // The identifier stamped here is what enqueue and retireViews later use to find the view's
    // queue again.
    auto view = m_reuse.dequeue(key, true);
    if (!view)
        core::log(core::LogLevel::Error, "CollectionView: nothing registered for \"" + key + "\"");
    else
        view->m_reuseIdentifier = identifier;
    return view;
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCellWithReuseIdentifier(const std::string& identifier, const IndexPath&)
{
    LM_ASSERT_MAIN();
    // Null both when nothing is registered and when the maker answered a view that is not a
    // CollectionViewCell.
    return std::dynamic_pointer_cast<CollectionViewCell>(dequeue(identifier, identifier));
}

std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryViewOfKind(const std::string& kind,
                                                                                             const std::string& identifier,
                                                                                             const IndexPath&)
{
    LM_ASSERT_MAIN();
    return dequeue(supplementaryKey(kind, identifier), identifier);
}

void CollectionView::enqueue(const std::shared_ptr<CollectionReusableView>& view)
{
    view->removeFromSuperview();
    // For cells the reuse identifier equals the key the cell was dequeued under, so it returns to
    // the same queue.
    m_reuse.enqueue(view->reuseIdentifier(), view);
}

void CollectionView::retireViews()
{
    // std::exchange empties the maps before any view is queued. Any touch tracked on a cell is
    // dropped with it.
    for (auto& [ip, cell] : std::exchange(m_cells.visible, {})) {
        m_cells.forgetTouch(*cell);
        enqueue(cell);
    }
    for (auto& [key, view] : std::exchange(m_supplementary, {})) {
        view->removeFromSuperview();
        // Rebuilds the kind/identifier queue key from the kind stored in the map key.
        m_reuse.enqueue(supplementaryKey(key.first, view->reuseIdentifier()), view);
    }
}

// Data

void CollectionView::ensureData()
{
    // m_loading keeps a data-source call made during reloadData from starting a nested reload.
    if (m_needsReload && !m_loading)
        reloadData();
}

void CollectionView::ensureLayout()
{
    ensureData();
    // A valid layout is not prepared again. prepareLayout reads counts, so ensureData has to run
    // first.
    if (m_layout->isValid())
        return;
    m_layout->prepareLayout();
    setContentSize(m_layout->collectionViewContentSize());
}

void CollectionView::reloadData()
{
    LM_ASSERT_MAIN();
    // keep holds a strong reference, so data-source calls cannot destroy this view partway
    // through.
    auto keep = selfPtr();
    m_needsReload = false;
    // All shown views are queued and all selections are dropped, because the old index paths may
    // not exist in the new data.
    retireViews();
    m_cells.selected.clear();
    m_loading = true;
    m_counts.clear();
    if (auto ds = dataSource()) {
        // Negative answers count as zero: -1 sections gives no sections, and -3 items gives an
        // empty section.
        const int sections = std::max(0, ds->numberOfSectionsInCollectionView(*this));
        for (int s = 0; s < sections; ++s)
            m_counts.push_back(std::max(0, ds->numberOfItemsInSection(*this, s)));
    }
    m_loading = false;
    // Invalidating marks the view for layout, which rebuilds the frames from the new counts.
    m_layout->invalidateLayout();
}

int CollectionView::numberOfSections()
{
    LM_ASSERT_MAIN();
    ensureData();
    return int(m_counts.size());
}

int CollectionView::numberOfItemsInSection(int section)
{
    LM_ASSERT_MAIN();
    ensureData();
    // Out-of-range sections, negative ones included, report 0 items.
    return section >= 0 && section < int(m_counts.size()) ? m_counts[size_t(section)] : 0;
}

// Geometry and visible views

std::optional<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForItemAtIndexPath(const IndexPath& indexPath)
{
    LM_ASSERT_MAIN();
    ensureLayout();
    return m_layout->layoutAttributesForItemAtIndexPath(indexPath);
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point point)
{
    LM_ASSERT_MAIN();
    // Scans in section order, then item order. The first item frame containing the point wins, and
    // headers and footers never match.
    ensureLayout();
    for (int s = 0; s < int(m_layout->m_sections.size()); ++s) {
        const auto& items = m_layout->m_sections[size_t(s)].items;
        for (int i = 0; i < int(items.size()); ++i)
            if (items[size_t(i)].contains(point))
                return IndexPath::forItem(i, s);
    }
    return std::nullopt;
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(const IndexPath& indexPath)
{
    LM_ASSERT_MAIN();
    layoutIfNeeded();
    return m_cells.at(indexPath);
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells()
{
    LM_ASSERT_MAIN();
    layoutIfNeeded();
    return m_cells.cells();
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems()
{
    LM_ASSERT_MAIN();
    layoutIfNeeded();
    return m_cells.indexPaths();
}

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryViewForElementKind(const std::string& kind, const IndexPath& indexPath)
{
    LM_ASSERT_MAIN();
    layoutIfNeeded();
    auto it = m_supplementary.find({kind, indexPath});
    return it == m_supplementary.end() ? nullptr : it->second;
}

void CollectionView::setBounds(const Rect& bounds)
{
    LM_ASSERT_MAIN();
    // This runs before the base call, so the layout compares against the old bounds. The flow
    // layout asks to be invalidated only on a width change, not on scrolling.
    if (m_layout->isValid() && m_layout->shouldInvalidateLayoutForBoundsChange(bounds))
        m_layout->invalidateLayout();
    ScrollView::setBounds(bounds);
}

void CollectionView::layoutSubviews()
{
    auto keep = selfPtr();
    // Runs before the base layout so the content size is current.
    ensureLayout();
    ScrollView::layoutSubviews();
    // Items carry an empty elementKind; headers and footers carry their kind.
    const auto attributes = m_layout->layoutAttributesForElementsInRect(bounds());
    std::set<IndexPath> cells;
    std::set<SupplementaryKey> supplementary;
    for (auto& a : attributes) {
        if (a.elementKind.empty())
            cells.insert(a.indexPath);
        else
            supplementary.insert({a.elementKind, a.indexPath});
    }
    // Views that left go to the queue first, so the ones coming in can take them.
    for (auto it = m_cells.visible.begin(); it != m_cells.visible.end();) {
        if (cells.count(it->first)) {
            ++it;
            continue;
        }
        // Any touch tracked on the departing cell is forgotten before the cell is queued.
        m_cells.forgetTouch(*it->second);
        enqueue(it->second);
        it = m_cells.visible.erase(it);
    }
    for (auto it = m_supplementary.begin(); it != m_supplementary.end();) {
        if (supplementary.count(it->first)) {
            ++it;
            continue;
        }
        it->second->removeFromSuperview();
        m_reuse.enqueue(supplementaryKey(it->first.first, it->second->reuseIdentifier()), it->second);
        it = m_supplementary.erase(it);
    }

    auto ds = dataSource();
    for (auto& a : attributes) {
        std::shared_ptr<View> view;
        if (a.elementKind.empty()) {
            auto it = m_cells.visible.find(a.indexPath);
            if (it == m_cells.visible.end()) {
                // Without a data source or a returned cell, the item is logged and left with no
                // view.
                auto cell = ds ? ds->cellForItemAtIndexPath(*this, a.indexPath) : nullptr;
                if (!cell) {
                    core::log(core::LogLevel::Error, "CollectionView: no cell for item " + a.indexPath.toString());
                    continue;
                }
                // A reused cell takes the selection state of the item it now shows.
                cell->setSelected(m_cells.selected.count(a.indexPath) > 0);
                // Index 0 puts cells behind other subviews, including headers and footers added
                // with addSubview.
                insertSubview(cell, 0);
                it = m_cells.visible.emplace(a.indexPath, cell).first;
            }
            view = it->second;
        } else {
            const SupplementaryKey key{a.elementKind, a.indexPath};
            auto it = m_supplementary.find(key);
            if (it == m_supplementary.end()) {
                auto made = ds ? ds->viewForSupplementaryElementOfKind(*this, a.elementKind, a.indexPath) : nullptr;
                // A missing supplementary view is skipped silently, because the data source's
                // default answer is null.
                if (!made)
                    continue;
                addSubview(made);
                it = m_supplementary.emplace(key, made).first;
            }
            view = it->second;
        }
        // Frames are set on kept views too, since a relayout may have moved them.
        view->setFrame(a.frame);
    }
}

// Selection

void CollectionView::selectItemAtIndexPath(const std::optional<IndexPath>& indexPath, bool)
{
    LM_ASSERT_MAIN();
    // With single selection, or when clearing with nullopt, every other selected path is
    // deselected first. The loop iterates over a copy because deselecting erases from the set.
    // Example: with (0,2) selected, selecting (0,5) deselects (0,2).
    if (!indexPath || !m_allowsMultipleSelection) {
        for (auto ip : std::vector<IndexPath>(m_cells.selected.begin(), m_cells.selected.end()))
            if (ip != indexPath)
                deselectItemAtIndexPath(ip, false);
    }
    // An out-of-range path still clears the others but selects nothing.
    if (!indexPath || indexPath->section < 0 || indexPath->item() < 0 || indexPath->item() >= numberOfItemsInSection(indexPath->section))
        return;
    m_cells.selected.insert(*indexPath);
    // An offscreen item only joins the set; its cell picks up the state when it appears.
    if (auto it = m_cells.visible.find(*indexPath); it != m_cells.visible.end())
        it->second->setSelected(true);
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& indexPath, bool)
{
    LM_ASSERT_MAIN();
    m_cells.selected.erase(indexPath);
    if (auto it = m_cells.visible.find(indexPath); it != m_cells.visible.end())
        it->second->setSelected(false);
}

void CollectionView::selectByUser(const IndexPath& indexPath)
{
    auto keep = selfPtr();
    // tap receives three callbacks: whether the item may be selected (always yes without a
    // delegate), how to apply a select or deselect, and how to tell the delegate about it.
    m_cells.tap(indexPath, m_allowsMultipleSelection,
                {[&](const IndexPath& ip) -> std::optional<IndexPath> {
                     auto d = collectionDelegate();
                     return !d || d->shouldSelectItemAtIndexPath(*this, ip) ? std::optional(ip) : std::nullopt;
                 },
                 [&](const IndexPath& ip, bool on) {
                     if (on)
                         selectItemAtIndexPath(ip, false);
                     else
                         deselectItemAtIndexPath(ip, false);
                 },
                 [&](const IndexPath& ip, bool on) {
                     if (auto d = collectionDelegate(); d && on)
                         d->didSelectItemAtIndexPath(*this, ip);
                     else if (d)
                         d->didDeselectItemAtIndexPath(*this, ip);
                 }});
}

// Touches: an item lights up on touch down and is selected on touch up, unless a pan took the
// touch first (it cancels the touch).

void CollectionView::touchesBegan(const TouchSet& touches, const Event&)
{
    LM_ASSERT_MAIN();
    // Touches are ignored when selection is off or no cell comes back for them.
    auto cell = m_allowsSelection ? m_cells.cellForTouch(touches, *this) : nullptr;
    if (!cell)
        return;
    auto d = collectionDelegate();
    // The cell is tracked either way; the flag says whether it may light up, and it is true
    // without a delegate.
    m_cells.touchDown(cell, !d || d->shouldHighlightItemAtIndexPath(*this, *m_cells.indexPathOf(*cell)));
}

void CollectionView::touchesEnded(const TouchSet&, const Event&)
{
    LM_ASSERT_MAIN();
    // Only a tracked touch down yields a path, so a cancelled touch never selects.
    if (auto ip = m_cells.touchUp())
        selectByUser(*ip);
}

void CollectionView::touchesCancelled(const TouchSet&, const Event&)
{
    LM_ASSERT_MAIN();
    m_cells.touchCancelled();
}

} // namespace ui
