#pragma once

#include <memory>
#include <string>

#include "app/kit/WCollectionViewDelegate.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewCell.h"

class WCollectionViewCellItem;

// The base of the kit's collection cells: shows one item and reports actions inside it to its
// screen. Like the table cells, its background changes only through setCellBackgroundColor
// (new cells are clear). Subclasses register themselves:
//   LM_REGISTER_CLASS(WCollectionViewCell, LMCourseGridCell);
// Main thread only.
class WCollectionViewCell : public ui::CollectionViewCell {
public:
    WCollectionViewCell();

    const std::shared_ptr<WCollectionViewCellItem>& collectionViewCellItem() const { return m_item; }
    // Overrides call this first, then lay their views out from the item.
    virtual void setCollectionViewCellItem(const std::shared_ptr<WCollectionViewCellItem>& item) { m_item = item; }

    ui::Color cellBackgroundColor() const { return backgroundColor(); }
    void setCellBackgroundColor(const ui::Color& color) { ui::CollectionViewCell::setBackgroundColor(color); }
    // Keeps the colour set by setCellBackgroundColor whatever is asked.
    void setBackgroundColor(const ui::Color&) override { ui::CollectionViewCell::setBackgroundColor(backgroundColor()); }

    std::shared_ptr<WCollectionViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<WCollectionViewDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<ui::CollectionView> collectionView() const { return m_collectionView.lock(); }
    void setCollectionView(const std::shared_ptr<ui::CollectionView>& view) { m_collectionView = view; }

    // Class-level hook, asked before any cell of the class exists; a subclass hides it with a
    // static of its own.
    static ui::Size sizeForObject(const core::Value&, ui::CollectionView&, ui::CollectionViewFlowLayout&) { return {70, 110}; }

    struct ClassHooks {
        ui::Size (*sizeForObject)(const core::Value&, ui::CollectionView&, ui::CollectionViewFlowLayout&) = nullptr;
    };
    template <class Derived>
    static std::shared_ptr<const ClassHooks> classInfo()
    {
        return std::make_shared<const ClassHooks>(ClassHooks{&Derived::sizeForObject});
    }

protected:
    // Tells the screen about an action inside the cell.
    void handleAction(const core::Value& object, const std::string& info);

private:
    std::shared_ptr<WCollectionViewCellItem> m_item;
    std::weak_ptr<WCollectionViewDelegate> m_delegate;
    std::weak_ptr<ui::CollectionView> m_collectionView;
};

namespace reuse {

// A waiting cell of the class from the collection, else a new one. The class name is the reuse
// identifier; a class the collection does not know yet is registered with it first, and an
// unknown class name gives a plain kit cell.
std::shared_ptr<WCollectionViewCell> dequeueCellForCollectionView(const std::string& cellClass, ui::CollectionView& collectionView,
                                                                  const ui::IndexPath& indexPath);
ui::Size sizeForObject(const std::string& cellClass, const core::Value& object, ui::CollectionView& collectionView,
                       ui::CollectionViewFlowLayout& layout);

} // namespace reuse
