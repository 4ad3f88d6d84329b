#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/ListCells.h"
#include "platform/ui/ReuseQueue.h"
#include "platform/ui/ScrollView.h"

namespace ui {

class CollectionView;

// Where a collection's items come from.
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSectionsInCollectionView(CollectionView&) { return 1; }
    virtual int numberOfItemsInSection(CollectionView&, int section) = 0;
    // A dequeued cell (dequeueReusableCellWithReuseIdentifier).
    virtual std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView&, const IndexPath&) = 0;
    // Section headers and footers, for a layout that gives them a size.
    virtual std::shared_ptr<CollectionReusableView> viewForSupplementaryElementOfKind(CollectionView&, const std::string& kind,
                                                                                       const IndexPath&)
    {
        return nullptr;
    }
};

// Selection messages, and the flow layout's questions: the defaults answer the layout's own values.
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual bool shouldHighlightItemAtIndexPath(CollectionView&, const IndexPath&) { return true; }
    virtual bool shouldSelectItemAtIndexPath(CollectionView&, const IndexPath&) { return true; }
    virtual void didSelectItemAtIndexPath(CollectionView&, const IndexPath&) {}
    virtual void didDeselectItemAtIndexPath(CollectionView&, const IndexPath&) {}

    virtual Size sizeForItemAtIndexPath(CollectionView&, CollectionViewFlowLayout& layout, const IndexPath&)
    {
        return layout.itemSize();
    }
    virtual EdgeInsets insetForSectionAtIndex(CollectionView&, CollectionViewFlowLayout& layout, int) { return layout.sectionInset(); }
    virtual double minimumLineSpacingForSectionAtIndex(CollectionView&, CollectionViewFlowLayout& layout, int)
    {
        return layout.minimumLineSpacing();
    }
    virtual double minimumInteritemSpacingForSectionAtIndex(CollectionView&, CollectionViewFlowLayout& layout, int)
    {
        return layout.minimumInteritemSpacing();
    }
    virtual Size referenceSizeForHeaderInSection(CollectionView&, CollectionViewFlowLayout& layout, int)
    {
        return layout.headerReferenceSize();
    }
    virtual Size referenceSizeForFooterInSection(CollectionView&, CollectionViewFlowLayout& layout, int)
    {
        return layout.footerReferenceSize();
    }
};

// A scroll view of items in sections, placed by a flow layout. Only the items (and section
// headers and footers) in view have views: layout takes them from the data source, which
// dequeues them by reuse identifier; those that leave the view wait in the queue. Cells and
// supplementary views are made by the makers registered for their identifiers. A tap on an
// item highlights it on touch down and selects it on touch up.
//   auto grid = std::make_shared<CollectionView>(Rect{0, 0, 375, 667}, layout);
//   grid->registerCell("Course", [](const std::string&) { return std::make_shared<CourseCell>(); });
//   grid->setDataSource(controller);  grid->setDelegate(controller);
// Main thread only. Data source and delegate are held weakly. Destroying it drops its cells.
class CollectionView : public ScrollView {
public:
    using CellFactory = ReuseQueue<CollectionReusableView>::Factory;

    CollectionView(const Rect& frame, std::shared_ptr<CollectionViewFlowLayout> layout);
    ~CollectionView() override;

    const std::shared_ptr<CollectionViewFlowLayout>& collectionViewLayout() const { return m_layout; }
    void setCollectionViewLayout(std::shared_ptr<CollectionViewFlowLayout> layout);
    void setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource);
    std::shared_ptr<CollectionViewDataSource> dataSource() const { return m_dataSource.lock(); }
    // The scroll delegate when it is a collection delegate.
    std::shared_ptr<CollectionViewDelegate> collectionDelegate() const;

    // The makers answer a CollectionViewCell (or subclass) for cells.
    void registerCell(const std::string& identifier, CellFactory make);
    bool isCellRegistered(const std::string& identifier) const { return m_reuse.hasFactory(identifier); }
    void registerSupplementaryView(const std::string& kind, const std::string& identifier, CellFactory make);
    // A queued view, else one from the registered maker; null (and logged) when none is registered.
    std::shared_ptr<CollectionViewCell> dequeueReusableCellWithReuseIdentifier(const std::string& identifier, const IndexPath&);
    std::shared_ptr<CollectionReusableView> dequeueReusableSupplementaryViewOfKind(const std::string& kind,
                                                                                   const std::string& identifier, const IndexPath&);

    void reloadData();
    int numberOfSections();
    int numberOfItemsInSection(int section);

    std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const IndexPath& indexPath);
    std::optional<IndexPath> indexPathForItemAtPoint(Point point);
    // Visible items only, after any pending layout.
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell) const { return m_cells.indexPathOf(cell); }
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(const IndexPath& indexPath);
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleItems();
    std::shared_ptr<CollectionReusableView> supplementaryViewForElementKind(const std::string& kind, const IndexPath& indexPath);

    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool on) { m_allowsSelection = on; }
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool on) { m_allowsMultipleSelection = on; }
    std::vector<IndexPath> indexPathsForSelectedItems() const { return {m_cells.selected.begin(), m_cells.selected.end()}; }
    // Selection made in code tells the delegate nothing.
    void selectItemAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated);
    void deselectItemAtIndexPath(const IndexPath& indexPath, bool animated);

    void setBounds(const Rect& bounds) override;
    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

private:
    using SupplementaryKey = std::pair<std::string, IndexPath>;

    void ensureData();
    void ensureLayout();
    void retireViews();
    void enqueue(const std::shared_ptr<CollectionReusableView>& view);
    std::shared_ptr<CollectionReusableView> dequeue(const std::string& key, const std::string& identifier);
    void selectByUser(const IndexPath& indexPath);

    std::shared_ptr<CollectionViewFlowLayout> m_layout;
    std::weak_ptr<CollectionViewDataSource> m_dataSource;
    bool m_allowsSelection = true;
    bool m_allowsMultipleSelection = false;

    bool m_needsReload = true;
    bool m_loading = false;
    std::vector<int> m_counts; // items per section, as of the last reload
    ListCells<CollectionViewCell> m_cells;
    std::map<SupplementaryKey, std::shared_ptr<CollectionReusableView>> m_supplementary;
    // Cells under their identifier, supplementary views under kind + "/" + identifier.
    ReuseQueue<CollectionReusableView> m_reuse;
};

} // namespace ui
