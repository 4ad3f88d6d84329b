#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/core/Value.h"
#include "platform/ui/IndexPath.h"

namespace ui {
class TableView;
}
class WTableViewCell;
class WTableViewCellItem;

// What rows and cells ask of and report to the table screen that shows them.
class PZTableViewDelegate {
public:
    virtual ~PZTableViewDelegate() = default;
    virtual std::shared_ptr<WTableViewCellItem> objectForTableView(ui::TableView& tableView, const ui::IndexPath& indexPath)
    {
        return nullptr;
    }
    // A section header or footer tapped comes without an index path.
    virtual void didSelectObject(const std::shared_ptr<WTableViewCellItem>& object, ui::TableView& tableView,
                                 const std::optional<ui::IndexPath>& indexPath)
    {
    }
    // A control inside a cell was used: the cell, the item or another object, and a text
    // naming the action.
    virtual void handleActionForCell(WTableViewCell& cell, const core::Value& object, const std::string& info) {}
    virtual std::shared_ptr<WTableViewCellItem> objectForTableviewSectionHeader(ui::TableView& tableView, int section)
    {
        return nullptr;
    }
    virtual std::shared_ptr<WTableViewCellItem> objectForTableviewSectionFooter(ui::TableView& tableView, int section)
    {
        return nullptr;
    }
};
