#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/kit/WObject.h"
#include "app/kit/WURLAction.h"
#include "platform/ui/Geometry.h"

namespace ui {
class CollectionView;
class CollectionViewFlowLayout;
} // namespace ui
class WCollectionViewCell;

// One item of a kit collection: the grid twin of a table row. It names its cell class, answers
// its size (the cell class's, 70 by 110 unless the class says otherwise), and carries what
// selecting it does: a route the navigator opens, or a callback, both on the next turn of the
// main queue. Main thread only.
class WCollectionViewCellItem : public WObject {
public:
    using ActionBlock = std::function<void()>;

    // The registered name of the cell class that shows this item.
    virtual std::string cellClass() const { return "WCollectionViewCell"; }
    virtual ui::Size sizeForCollectionView(ui::CollectionView& collectionView, ui::CollectionViewFlowLayout& layout);

    std::shared_ptr<WCollectionViewCell> collectionCell() const { return m_collectionCell.lock(); }
    void setCollectionCell(const std::shared_ptr<WCollectionViewCell>& cell) { m_collectionCell = cell; }
    const std::optional<WURLAction>& action() const { return m_action; }
    const ActionBlock& actionBlock() const { return m_actionBlock; }
    // Chainable setters: the item itself comes back.
    std::shared_ptr<WCollectionViewCellItem> applyAction(std::optional<WURLAction> action);
    std::shared_ptr<WCollectionViewCellItem> applyActionBlock(ActionBlock block);

private:
    std::weak_ptr<WCollectionViewCell> m_collectionCell;
    std::optional<WURLAction> m_action;
    ActionBlock m_actionBlock;
};
