#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/ui/IndexPath.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

namespace ui {

// The cells a list view (table or collection) shows by index path, the selected index paths,
// the cell a finger is down on, and the selection a tap makes. Shared by both list views;
// Cell has setHighlighted(bool). Main thread only.
template <class Cell>
class ListCells {
public:
    std::map<IndexPath, std::shared_ptr<Cell>> visible;
    std::set<IndexPath> selected;

    std::optional<IndexPath> indexPathOf(const Cell& cell) const
    {
        for (auto& [ip, c] : visible)
            if (c.get() == &cell)
                return ip;
        return std::nullopt;
    }
    std::shared_ptr<Cell> at(const IndexPath& indexPath) const
    {
        auto it = visible.find(indexPath);
        return it == visible.end() ? nullptr : it->second;
    }
    std::vector<std::shared_ptr<Cell>> cells() const
    {
        std::vector<std::shared_ptr<Cell>> out;
        for (auto& [ip, cell] : visible)
            out.push_back(cell);
        return out;
    }
    std::vector<IndexPath> indexPaths() const
    {
        std::vector<IndexPath> out;
        for (auto& [ip, cell] : visible)
            out.push_back(ip);
        return out;
    }

    // The shown cell that a touch landed in: the list's subview holding the touched view.
    std::shared_ptr<Cell> cellForTouch(const TouchSet& touches, const View& list) const
    {
        auto view = touches.empty() ? nullptr : touches.front()->view();
        while (view && view->superview().get() != &list)
            view = view->superview();
        auto cell = std::dynamic_pointer_cast<Cell>(view);
        return cell && indexPathOf(*cell) ? cell : nullptr;
    }
    // A finger went down on a cell: it lights up when allowed and is remembered until the
    // finger lifts (touchUp answers its row, if it is still shown) or the touch is cancelled.
    void touchDown(const std::shared_ptr<Cell>& cell, bool highlight)
    {
        m_touched = cell;
        if (highlight)
            cell->setHighlighted(true);
    }
    std::optional<IndexPath> touchUp()
    {
        auto cell = std::exchange(m_touched, {}).lock();
        if (!cell)
            return std::nullopt;
        cell->setHighlighted(false);
        return indexPathOf(*cell);
    }
    void touchCancelled() { touchUp(); }
    // A cell that leaves the screen ends the touch on it.
    void forgetTouch(const Cell& cell)
    {
        if (m_touched.lock().get() == &cell)
            m_touched.reset();
    }

    struct TapHooks {
        // The row to select instead, or none.
        std::function<std::optional<IndexPath>(const IndexPath&)> willSelect;
        // Changes a row's selection as code would; then tells the delegate.
        std::function<void(const IndexPath&, bool selected)> mark;
        std::function<void(const IndexPath&, bool selected)> notify;
    };
    // A tap's selection: with multiple selection a selected row is deselected; otherwise the
    // old selection is replaced, each row deselected (and told) before the new one is selected.
    void tap(const IndexPath& indexPath, bool multiple, const TapHooks& hooks)
    {
        if (multiple && selected.count(indexPath)) {
            hooks.mark(indexPath, false);
            hooks.notify(indexPath, false);
            return;
        }
        const std::optional<IndexPath> target = hooks.willSelect(indexPath);
        if (!target)
            return;
        if (!multiple) {
            for (auto ip : std::vector<IndexPath>(selected.begin(), selected.end())) {
                if (ip == *target)
                    continue;
                hooks.mark(ip, false);
                hooks.notify(ip, false);
            }
        }
        hooks.mark(*target, true);
        hooks.notify(*target, true);
    }

private:
    std::weak_ptr<Cell> m_touched;
};

} // namespace ui
