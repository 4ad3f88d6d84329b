#pragma once

#include "platform/ui/TableView.h"

namespace ui {

// After the content shrank under a list at rest, takes the list back to its end: the end it will
// rest at, not one an inset animation is passing through. Shared by reloads and batch updates.
inline void keepOffsetWithinContent(TableView& table)
{
    const Point o = table.contentOffset(), max = table.maxContentOffsetAtRest();
    if (!table.isDragging() && !table.isDecelerating() && !table.isScrollAnimating() && o.y > max.y)
        table.setContentOffset({o.x, max.y});
}

} // namespace ui
