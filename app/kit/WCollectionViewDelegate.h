#pragma once

#include <memory>
#include <string>

#include "platform/core/Value.h"
#include "platform/ui/IndexPath.h"

namespace ui {
class CollectionView;
}
class WCollectionViewCell;
class WCollectionViewCellItem;

// What kit collection cells and items ask of and report to the screen that shows them.
class WCollectionViewDelegate {
public:
    virtual ~WCollectionViewDelegate() = default;
    virtual std::shared_ptr<WCollectionViewCellItem> objectForCollectionView(ui::CollectionView& collectionView,
                                                                            const ui::IndexPath& indexPath) = 0;
    virtual void didSelectObject(const std::shared_ptr<WCollectionViewCellItem>& object, ui::CollectionView& collectionView,
                                 const ui::IndexPath& indexPath) = 0;
    // A control inside a cell was used: the cell, the item or another object, and a text naming the action.
    virtual void handleActionForCell(WCollectionViewCell& cell, const core::Value& object, const std::string& info) = 0;
    virtual std::shared_ptr<WCollectionViewCellItem> objectForCollectionViewSectionHeader(ui::CollectionView& collectionView,
                                                                                         int section) = 0;
};
