#pragma once

#include "platform/ui/TableView.h"

// The kit's table: a drag that starts on a control in a row still scrolls the table, so a
// button in a row never blocks scrolling.
class WTableView : public ui::TableView {
public:
    explicit WTableView(const ui::Rect& frame = {}, ui::TableViewStyle style = ui::TableViewStyle::Plain);

    bool touchesShouldCancelInContentView(ui::View& view) override;
};
