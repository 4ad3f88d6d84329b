#pragma once

#include <memory>
#include <string>

#include "app/kit/PZTableViewDelegate.h"
#include "platform/core/Guard.h"
#include "platform/core/Lifetime.h"
#include "platform/core/Signal.h"
#include "platform/ui/TableViewCell.h"

namespace ui {
class TableView;
}
class WTableViewCellItem;

// The base of the kit's cells: shows one item, and reports what the user does inside it to
// its table screen through handleActionForCell. Its background changes only through
// setCellBackgroundColor (new cells are clear), so the table never repaints a kit cell.
// Cells are made by class name; each subclass registers itself:
//   LM_REGISTER_CLASS(WTableViewCell, LMNoMsgCell);
// and answers its class name as reuse identifier. Main thread only.
class WTableViewCell : public ui::TableViewCell {
public:
    WTableViewCell();

    const std::shared_ptr<WTableViewCellItem>& tableViewCellItem() const { return m_item; }
    // Overrides call this first, then lay their views out from the item.
    virtual void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item);

    ui::Color cellBackgroundColor() const { return backgroundColor(); }
    void setCellBackgroundColor(const ui::Color& color);
    // Keeps the colour set by setCellBackgroundColor whatever is asked.
    void setBackgroundColor(const ui::Color& color) override;

    std::shared_ptr<PZTableViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<PZTableViewDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<ui::TableView> tableView() const { return m_tableView.lock(); }
    void setTableView(const std::shared_ptr<ui::TableView>& tableView) { m_tableView = tableView; }

    void prepareForReuse() override;

    // Class-level hooks, asked before any cell of the class exists. A cell class hides them with
    // statics of its own; the registration keeps them with the class name.
    // Whether cells come from the table's dequeue with an index path (a maker registered there).
    static bool dequeueUseIndexPath() { return false; }
    static double heightForObject(const core::Value& object, ui::TableView& tableView) { return 44; }

    struct ClassHooks {
        bool dequeueUseIndexPath = false;
        double (*heightForObject)(const core::Value&, ui::TableView&) = nullptr;
    };
    template <class Derived>
    static std::shared_ptr<const ClassHooks> classInfo()
    {
        return std::make_shared<const ClassHooks>(ClassHooks{Derived::dequeueUseIndexPath(), &Derived::heightForObject});
    }

protected:
    // Tells the table screen about an action inside the cell.
    void handleAction(const core::Value& object, const std::string& info);
    // Follows a value of the item shown: fn gets the current value at once and every later one,
    // until the cell is given another item or goes.
    template <class T, class F>
    void observeItem(const core::Signal<T>& signal, F fn)
    {
        m_itemObservations += signal.subscribe(core::guarded(weak_from_this(), std::move(fn)));
    }

private:
    std::shared_ptr<WTableViewCellItem> m_item;
    std::weak_ptr<PZTableViewDelegate> m_delegate;
    std::weak_ptr<ui::TableView> m_tableView;
    core::Lifetime m_itemObservations;
};

// Cells of any registered kit cell class, by name.
namespace reuse {

// A waiting cell of the class from the table (through its index-path dequeue when the class asks
// for it), else a new one; the class name is the reuse identifier, so items naming the same cell
// class share cells. Null for an unknown class.
std::shared_ptr<WTableViewCell> dequeueCellForTableView(const std::string& cellClass, ui::TableView& tableView,
                                                        const ui::IndexPath& indexPath);
// A new cell of the class with that reuse identifier (empty: never reused); null for an
// unknown class.
std::shared_ptr<WTableViewCell> makeCell(const std::string& cellClass, const std::string& reuseIdentifier);
// The class hooks of a registered cell class (the base's for an unknown one).
bool dequeueUseIndexPath(const std::string& cellClass);
double heightForObject(const std::string& cellClass, const core::Value& object, ui::TableView& tableView);

} // namespace reuse
