/*
 * Insets the bounds 8 points on each side before the base class places the text.
 */
#include "app/account/InsetsTextField.h"

ui::Rect InsetsTextField::textRectForBounds(const ui::Rect& bounds) const
{
    return ui::TextField::textRectForBounds(bounds.insetBy(8, 0));
}
