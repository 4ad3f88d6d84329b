#pragma once

#include "platform/ui/TextField.h"

// The sign-in form's text field: text and editing areas kept 8 points from the left and right edges.
class InsetsTextField : public ui::TextField {
public:
    using ui::TextField::TextField;

    ui::Rect textRectForBounds(const ui::Rect& bounds) const override;
    ui::Rect editingRectForBounds(const ui::Rect& bounds) const override { return textRectForBounds(bounds); }
};
