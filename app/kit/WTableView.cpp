/*
 * Once a drag begins, the table cancels touch tracking in any control, so a drag that starts on a
 * button still scrolls. Other views follow the base table's rule.
 */
#include "app/kit/WTableView.h"

#include "platform/ui/Control.h"

WTableView::WTableView(const ui::Rect& frame, ui::TableViewStyle style) : ui::TableView(frame, style)
{
    setCanCancelContentTouches(true);
}

bool WTableView::touchesShouldCancelInContentView(ui::View& view)
{
    if (dynamic_cast<ui::Control*>(&view))
        return true;
    return ui::TableView::touchesShouldCancelInContentView(view);
}
