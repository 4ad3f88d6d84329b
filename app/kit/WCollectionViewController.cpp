/*
 * Builds the kit's grid screen on the scrolling base: it makes a WCollectionView with a kit flow
 * layout as the base's scroll view, registers itself as that collection's data source and
 * delegate, and answers each cell, size and selection from the items that objectForCollectionView
 * returns. Cells come from reuse by the item's cellClass and are tied back to the collection, the
 * item and this screen. Selection goes through didSelectObject, where an item's route wins over
 * its callback, and the cell is deselected with animation afterwards.
 */
#include "app/kit/WCollectionViewController.h"

#include "app/kit/WCollectionEmptyView.h"
#include "app/kit/WCollectionViewFlowLayout.h"
#include "app/kit/WNavigator.h"
#include "platform/core/Assert.h"
#include "platform/core/RunLoop.h"

std::shared_ptr<ui::CollectionView> WCollectionViewController::collectionView() const
{
    LM_ASSERT_MAIN();
    // Null when the base's scroll view is not a collection view, for example if a subclass's
    // createScrollView made some other kind.
    return std::dynamic_pointer_cast<ui::CollectionView>(scrollView());
}

std::shared_ptr<ui::CollectionView> WCollectionViewController::makeCollectionView(const ui::Rect& frame,
                                                                                  std::shared_ptr<ui::CollectionViewFlowLayout> layout)
{
    LM_ASSERT_MAIN();
    // The frame is the screen view's bounds and the layout comes from collectionViewLayout, both
    // supplied by createScrollView.
    return std::make_shared<WCollectionView>(frame, std::move(layout));
}

std::shared_ptr<ui::CollectionViewFlowLayout> WCollectionViewController::collectionViewLayout()
{
    LM_ASSERT_MAIN();
    // A new layout on each call, so grids never share one.
    return std::make_shared<WCollectionViewFlowLayout>();
}

void WCollectionViewController::createScrollView()
{
    LM_ASSERT_MAIN();
    // The collection fills the view as it is when this runs and takes the layout hook's result;
    // both hooks are asked here and nowhere else in this file.
    setScrollView(makeCollectionView(view()->bounds(), collectionViewLayout()));
}

std::shared_ptr<ui::View> WCollectionViewController::emptyView()
{
    LM_ASSERT_MAIN();
    if (m_emptyView)
        return m_emptyView;
    auto empty = std::make_shared<WCollectionEmptyView>();
    // Without a view from setEmptyView, each call makes a fresh page; only the stored one is
    // reused.
    empty->setMsg("暂无数据");
    return empty;
}

void WCollectionViewController::viewDidLoad()
{
    // The base runs first; the collection is taken from the base's scroll view afterwards.
    WScrollViewController::viewDidLoad();
    auto grid = collectionView();
    const auto self = selfAs<WCollectionViewController>();
    // The collection asks its delegate as a collection delegate, not as the table delegate the
    // scrolling base registered.
    grid->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(self));
    // The cast picks the data-source base of this multiply inherited screen, just as the delegate
    // line above picks the collection-delegate base.
    grid->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
    // Only a kit collection view can show an empty page; any other collection view is left as it
    // is.
    if (auto kit = std::dynamic_pointer_cast<WCollectionView>(grid))
        kit->setEmptyView(emptyView());
}

std::shared_ptr<ui::CollectionViewCell> WCollectionViewController::cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                                          const ui::IndexPath& indexPath)
{
    LM_ASSERT_MAIN();
    auto item = objectForCollectionView(collectionView, indexPath);
    // A missing item falls back to a default one, so every cell gets an item and dequeues by the
    // default cell class name.
    if (!item)
        item = std::make_shared<WCollectionViewCellItem>();
    auto cell = reuse::dequeueCellForCollectionView(item->cellClass(), collectionView, indexPath);
    // The cell keeps a link to the collection that showed it, taken from the reference the caller
    // passed in.
    cell->setCollectionView(std::static_pointer_cast<ui::CollectionView>(collectionView.shared_from_this()));
    // The item keeps the cell only weakly, so a cell that is reused or dropped never outlives its
    // owner through the item.
    item->setCollectionCell(cell);
    // Cell controls report to this screen through the kit delegate role, via handleActionForCell.
    cell->setDelegate(std::static_pointer_cast<WCollectionViewDelegate>(selfAs<WCollectionViewController>()));
    cell->setCollectionViewCellItem(item);
    return cell;
}

void WCollectionViewController::didSelectItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& indexPath)
{
    LM_ASSERT_MAIN();
    // Keeps the screen alive through the hook and the deselect, even if the selection drops every
    // other reference to it.
    auto keep = selfAs<WCollectionViewController>();
    didSelectObject(objectForCollectionView(collectionView, indexPath), collectionView, indexPath);
    collectionView.deselectItemAtIndexPath(indexPath, true);
}

ui::Size WCollectionViewController::sizeForItemAtIndexPath(ui::CollectionView& collectionView, ui::CollectionViewFlowLayout& layout,
                                                           const ui::IndexPath& indexPath)
{
    LM_ASSERT_MAIN();
    auto item = objectForCollectionView(collectionView, indexPath);
    // Without an item the layout's own item size is used, 70 by 110 for the kit layout.
    return item ? item->sizeForCollectionView(collectionView, layout) : layout.itemSize();
}

ui::Size WCollectionViewController::referenceSizeForHeaderInSection(ui::CollectionView& collectionView,
                                                                    ui::CollectionViewFlowLayout& layout, int section)
{
    LM_ASSERT_MAIN();
    auto header = objectForCollectionViewSectionHeader(collectionView, section);
    // No header item gives a zero size for that section's header.
    return header ? header->sizeForCollectionView(collectionView, layout) : ui::Size{};
}

void WCollectionViewController::didSelectObject(const std::shared_ptr<WCollectionViewCellItem>& object, ui::CollectionView&,
                                                const ui::IndexPath&)
{
    LM_ASSERT_MAIN();
    if (!object)
        return;
    // A route takes precedence: once one is set, the callback is never run.
    if (const auto& action = object->action()) {
        // The route opens on the next turn, not during this selection call.
        WNavigator::navigator()->openOnNextTurn(*action);
        return;
    }
    // The callback is copied out of the item and posted to the main queue, so it runs after the
    // selection has returned.
    if (auto block = object->actionBlock())
        core::RunLoop::main().post(std::move(block));
}
