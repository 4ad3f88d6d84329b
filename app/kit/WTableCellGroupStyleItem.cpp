/*
 * Registers the grouped-list cell. Each time the cell gets an item, it replaces its background
 * with a stretched image chosen by the item's position in its group.
 */
#include "app/kit/WTableCellGroupStyleItem.h"

#include "app/kit/UIImage+Stretch.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/ImageView.h"

LM_REGISTER_CLASS(WTableViewCell, WTableGroupStyleCell);

std::shared_ptr<ui::Image> WTableGroupStyleCell::bgImageForPosition(unsigned position)
{
    // Each position is compared as one exact value. A combined value such as Top|Bottom (5)
    // matches none, gets no name and so gives a null image.
    const char* name = position == WTableCellGroupStyleItem::Top      ? "common_cell_top"
                       : position == WTableCellGroupStyleItem::Center ? "common_cell_center"
                       : position == WTableCellGroupStyleItem::Bottom ? "common_cell_bottom"
                                                                      : nullptr;
    auto image = name ? ui::Image::named(name) : nullptr;
    return image ? Stretch::stretchableImageByCenter(*image) : nullptr;
}

void WTableGroupStyleCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto group = std::dynamic_pointer_cast<WTableCellGroupStyleItem>(item);
    // An item that is not a group item is treated as position 0, which gives a background view
    // with no image.
    setBackgroundView(std::make_shared<ui::ImageView>(bgImageForPosition(group ? group->position() : 0)));
}
