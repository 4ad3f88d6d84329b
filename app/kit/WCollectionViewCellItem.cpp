/*
 * Item-side helpers. Sizing asks the size hook of the item's cell class, passing the item itself
 * wrapped as the value. The apply setters store an action or a block and return the item, so calls
 * can be chained.
 */
#include "app/kit/WCollectionViewCellItem.h"

#include "app/kit/WCollectionViewCell.h"
#include "platform/core/Assert.h"

ui::Size WCollectionViewCellItem::sizeForCollectionView(ui::CollectionView& collectionView, ui::CollectionViewFlowLayout& layout)
{
    LM_ASSERT_MAIN();
    return reuse::sizeForObject(cellClass(), core::Value(std::static_pointer_cast<WCollectionViewCellItem>(shared_from_this())), collectionView, layout);
}

std::shared_ptr<WCollectionViewCellItem> WCollectionViewCellItem::applyAction(std::optional<WURLAction> action)
{
    LM_ASSERT_MAIN();
    // An empty optional clears the stored action.
    m_action = std::move(action);
    return std::static_pointer_cast<WCollectionViewCellItem>(shared_from_this());
}

std::shared_ptr<WCollectionViewCellItem> WCollectionViewCellItem::applyActionBlock(ActionBlock block)
{
    LM_ASSERT_MAIN();
    m_actionBlock = std::move(block);
    return std::static_pointer_cast<WCollectionViewCellItem>(shared_from_this());
}
