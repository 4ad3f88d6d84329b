#pragma once

#include <functional>
#include <memory>

#include "platform/ui/Control.h"

// A control action for a control inside a cell, made before the cell is shared (in its
// constructor): at the event it finds the cell among the control's superviews, so a control
// that outlives its cell does nothing.
//   button->addAction(ui::ControlEvent::TouchUpInside, LMCellAction::to<LMTopicCell>([](auto& cell, auto& c) { ... }));
namespace LMCellAction {

template <class Cell>
ui::Control::Action to(std::function<void(Cell& cell, ui::Control& control)> fn)
{
    return [fn = std::move(fn)](ui::Control& control) {
        for (auto v = control.superview(); v; v = v->superview())
            if (auto cell = std::dynamic_pointer_cast<Cell>(v)) {
                fn(*cell, control);
                return;
            }
    };
}

} // namespace LMCellAction
