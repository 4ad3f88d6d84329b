/*
 * Sets up the form text field: content centred vertically, a styled placeholder, and fixed insets
 * for the text and the placeholder.
 */
#include "app/Classes/Rows/LMTextField.h"

#include "app/kit/WHelpers.h"

LMTextField::LMTextField(const ui::Rect& frame) : ui::TextField(frame)
{
    setContentVerticalAlignment(ui::ContentVerticalAlignment::Center);
}

void LMTextField::setPlaceholder(const std::string& placeholder)
{
    setAttributedPlaceholder(WAttributedString(placeholder, WBoldSystemFont(14), WColorWithGray(153)));
}

ui::Rect LMTextField::textRectForBounds(const ui::Rect& bounds) const
{
    // 8 points are cut from each side, e.g. a 200-point-wide field gives a text area 184 wide
    // starting at x+8.
    return {bounds.x() + 8, bounds.y(), bounds.width() - 16, bounds.height()};
}

ui::Rect LMTextField::placeholderRectForBounds(const ui::Rect& bounds) const
{
    return {bounds.x() + 15, bounds.y(), bounds.width() - 15, bounds.height()};
}
