/*
 * Gives table cells fresh plain-coloured background and selected-background views and keeps both
 * sized to the content view's frame. The colour setters replace any earlier view, and
 * layoutBackgroundViews has to run on each layout for the views to follow size changes.
 */
#include "app/kit/UITableViewCell+Background.h"

namespace Background {

namespace {
// Each call makes a new view, so the normal and selected backgrounds never share one instance.
std::shared_ptr<ui::View> plainView(const ui::Color& color)
{
    auto view = std::make_shared<ui::View>();
    view->setBackgroundColor(color);
    return view;
}
} // namespace

void setBackgroundViewWithColor(ui::TableViewCell& cell, const ui::Color& color)
{
    cell.setBackgroundView(plainView(color));
}

void setSelectedBackgroundViewWithColor(ui::TableViewCell& cell, const ui::Color& color)
{
    cell.setSelectedBackgroundView(plainView(color));
}

void setBackgroundViewsWithColor(ui::TableViewCell& cell, const ui::Color& color)
{
    setBackgroundViewWithColor(cell, color);
    setSelectedBackgroundViewWithColor(cell, color);
}

void layoutBackgroundViews(ui::TableViewCell& cell)
{
    const ui::Rect frame = cell.contentView()->frame();
    if (cell.backgroundView())
        cell.backgroundView()->setFrame(frame);
    if (auto selected = cell.selectedBackgroundView())
        selected->setFrame(frame);
}

} // namespace Background
