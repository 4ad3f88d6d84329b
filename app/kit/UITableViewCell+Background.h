#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/TableViewCell.h"

// Plain-colour backgrounds of a cell, laid over its content view's frame.
namespace Background {
void setBackgroundViewWithColor(ui::TableViewCell& cell, const ui::Color& color);
void setSelectedBackgroundViewWithColor(ui::TableViewCell& cell, const ui::Color& color);
void setBackgroundViewsWithColor(ui::TableViewCell& cell, const ui::Color& color);
// Rows call this from their layout.
void layoutBackgroundViews(ui::TableViewCell& cell);
} // namespace Background
