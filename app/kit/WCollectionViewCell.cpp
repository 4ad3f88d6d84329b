/*
 * Registers the base cell with the class registry, forwards cell actions to the delegate, and lets
 * collections dequeue cells and size items by class name. An unknown name falls back to the base
 * class with an error logged. Sizing uses the named class's registered size hook, else the base
 * one of 70 by 110.
 */
#include "app/kit/WCollectionViewCell.h"

#include "app/kit/WCollectionViewCellItem.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Log.h"

LM_REGISTER_CLASS(WCollectionViewCell, WCollectionViewCell);

WCollectionViewCell::WCollectionViewCell() : ui::CollectionViewCell(ui::Rect{})
{
    setCellBackgroundColor(ui::Color::clear());
}

void WCollectionViewCell::handleAction(const core::Value& object, const std::string& info)
{
    // Holds a strong reference so the cell stays alive through the delegate call, even if the
    // delegate lets go of it.
    auto keep = shared_from_this();
    if (auto d = delegate())
        d->handleActionForCell(*this, object, info);
}

namespace reuse {

namespace {
// The registered class, or the base for a name nobody registered.
std::string knownClass(const std::string& cellClass)
{
    if (core::ClassRegistry::isRegistered(cellClass))
        return cellClass;
    core::log(core::LogLevel::Error, "no collection cell class named \"" + cellClass + "\"");
    return "WCollectionViewCell";
}
} // namespace

std::shared_ptr<WCollectionViewCell> dequeueCellForCollectionView(const std::string& cellClass, ui::CollectionView& collectionView,
                                                                  const ui::IndexPath& indexPath)
{
    const std::string name = knownClass(cellClass);
    // Registers the factory once per collection and name, so later dequeues find it.
    if (!collectionView.isCellRegistered(name))
        collectionView.registerCell(name, [name](const std::string&) { return core::ClassRegistry::create<WCollectionViewCell>(name); });
    if (auto cell = std::dynamic_pointer_cast<WCollectionViewCell>(collectionView.dequeueReusableCellWithReuseIdentifier(name, indexPath)))
        return cell;
    // When dequeue yields nothing of the kit type, the cell is built directly; the last fallback
    // is a plain base cell.
    if (auto cell = core::ClassRegistry::create<WCollectionViewCell>(name))
        return cell;
    return std::make_shared<WCollectionViewCell>();
}

ui::Size sizeForObject(const std::string& cellClass, const core::Value& object, ui::CollectionView& collectionView,
                       ui::CollectionViewFlowLayout& layout)
{
    static const auto base = WCollectionViewCell::classInfo<WCollectionViewCell>();
    auto own = core::ClassRegistry::classInfo(cellClass).object<const WCollectionViewCell::ClassHooks>();
    // A class without its own ClassHooks object is sized by the base hooks.
    return (own ? own : base)->sizeForObject(object, collectionView, layout);
}

} // namespace reuse
