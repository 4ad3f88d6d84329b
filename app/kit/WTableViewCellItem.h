#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/kit/PZTableViewDelegate.h"
#include "app/kit/WObject.h"
#include "app/kit/WURLAction.h"
#include "platform/ui/IndexPath.h"

namespace ui {
class TableView;
}
class WTableViewCell;

// One row of a table: the model behind a cell. It names its cell class, computes and caches
// its height, and carries what selecting it does: a route the navigator opens, or a callback.
//   auto row = std::make_shared<LMTablePlaceHolderItem>(10);
//   row->applyActionBlock([](auto& table, auto&) { ... });
// Main thread only.
class WTableViewCellItem : public WObject {
public:
    // Run on selection when there is no action: the table view and an information object.
    using ActionBlock = std::function<void(const std::shared_ptr<ui::TableView>& tableView, const core::Value& info)>;

    // The registered name of the cell class that shows this item.
    virtual std::string cellClass() const { return "WTableViewCell"; }
    // The height to compute; the default fits the cell showing the item, 0 without one.
    virtual double heightForTableView(ui::TableView& tableView);
    // The height the table uses: computed once, then cached until setNeedsRecaculateHeight.
    // A height below 0.001 counts as not computed, so it is asked again every time.
    double _heightForTableView(ui::TableView& tableView);
    void setNeedsRecaculateHeight() { m_cachedHeight = 0; }

    // The action opened on selection; rows may build it only when asked.
    virtual std::optional<WURLAction> action() { return m_action; }
    void setAction(std::optional<WURLAction> action) { m_action = std::move(action); }
    const ActionBlock& actionBlock() const { return m_actionBlock; }
    void setActionBlock(ActionBlock block) { m_actionBlock = std::move(block); }
    // Chainable setters: the item itself comes back.
    std::shared_ptr<WTableViewCellItem> applyAction(std::optional<WURLAction> action);
    std::shared_ptr<WTableViewCellItem> applyActionBlock(ActionBlock block);

    // The cell showing the item now (set as a cell is configured for it, cleared on reuse).
    std::shared_ptr<WTableViewCell> tableViewCell() const { return m_tableViewCell.lock(); }
    void setTableViewCell(const std::shared_ptr<WTableViewCell>& cell) { m_tableViewCell = cell; }
    std::shared_ptr<PZTableViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<PZTableViewDelegate> delegate) { m_delegate = std::move(delegate); }

    // A cell of cellClass for the table: reused when one waits, else new.
    std::shared_ptr<WTableViewCell> dequeueCellForTableView(ui::TableView& tableView, const ui::IndexPath& indexPath);

    double cachedHeight() const { return m_cachedHeight; }

private:
    double m_cachedHeight = 0;
    std::optional<WURLAction> m_action;
    ActionBlock m_actionBlock;
    std::weak_ptr<WTableViewCell> m_tableViewCell;
    std::weak_ptr<PZTableViewDelegate> m_delegate;
};
