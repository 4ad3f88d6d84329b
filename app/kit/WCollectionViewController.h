#pragma once

#include <memory>

#include "app/kit/WCollectionView.h"
#include "app/kit/WCollectionViewCell.h"
#include "app/kit/WCollectionViewCellItem.h"
#include "app/kit/WCollectionViewDelegate.h"
#include "app/kit/WScrollViewController.h"

// The base grid screen: the collection twin of WTableViewController. It asks
// objectForCollectionView for the item at an index path, builds and reuses the item's cell,
// takes sizes from the items and dispatches selection: an item's route opens through the
// navigator, or its callback runs, on the next turn of the main queue.
//   class LMCourseGrid : public WCollectionViewController { ... numberOfItemsInSection, objectForCollectionView ... };
// Main thread only. The screen is its collection's data source and delegate.
class WCollectionViewController : public WScrollViewController,
                                  public ui::CollectionViewDataSource,
                                  public ui::CollectionViewDelegate,
                                  public WCollectionViewDelegate {
public:
    std::shared_ptr<ui::CollectionView> collectionView() const;
    void createScrollView() override;

    // The view set with setEmptyView, else a new one reading "暂无数据".
    virtual std::shared_ptr<ui::View> emptyView();

    void viewDidLoad() override;

    // Data source.
    int numberOfSectionsInCollectionView(ui::CollectionView&) override { return 1; }
    int numberOfItemsInSection(ui::CollectionView&, int) override { return 0; }
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   const ui::IndexPath& indexPath) override;
    // Delegate and layout questions.
    bool shouldSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath&) override { return true; }
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& indexPath) override;
    ui::Size sizeForItemAtIndexPath(ui::CollectionView& collectionView, ui::CollectionViewFlowLayout& layout,
                                    const ui::IndexPath& indexPath) override;
    ui::Size referenceSizeForHeaderInSection(ui::CollectionView& collectionView, ui::CollectionViewFlowLayout& layout,
                                             int section) override;
    // The scroll messages reach the refresh driver whichever delegate role delivers them.
    void scrollViewDidScroll(ui::ScrollView& scrollView) override { WScrollViewController::scrollViewDidScroll(scrollView); }
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override
    {
        WScrollViewController::scrollViewDidEndDragging(scrollView, willDecelerate);
    }

    // Hooks.
    std::shared_ptr<WCollectionViewCellItem> objectForCollectionView(ui::CollectionView&, const ui::IndexPath&) override
    {
        return nullptr;
    }
    void didSelectObject(const std::shared_ptr<WCollectionViewCellItem>& object, ui::CollectionView& collectionView,
                         const ui::IndexPath& indexPath) override;
    void handleActionForCell(WCollectionViewCell&, const core::Value&, const std::string&) override {}
    std::shared_ptr<WCollectionViewCellItem> objectForCollectionViewSectionHeader(ui::CollectionView&, int) override
    {
        return nullptr;
    }

protected:
    // Hooks for grids: the collection to make (a WCollectionView here) and its layout (a new kit
    // flow layout), asked once by createScrollView.
    virtual std::shared_ptr<ui::CollectionView> makeCollectionView(const ui::Rect& frame,
                                                                   std::shared_ptr<ui::CollectionViewFlowLayout> layout);
    virtual std::shared_ptr<ui::CollectionViewFlowLayout> collectionViewLayout();
    // A grid's own empty page, shown by its WCollectionView in place of the default.
    void setEmptyView(std::shared_ptr<ui::View> view) { m_emptyView = std::move(view); }

private:
    std::shared_ptr<ui::View> m_emptyView;
};
