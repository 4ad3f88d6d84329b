#pragma once

#include "platform/ui/TextField.h"

// The inset text field of the form screens: text 8 points in from each side, a bold grey
// placeholder 15 points from the left.
class LMTextField : public ui::TextField {
public:
    explicit LMTextField(const ui::Rect& frame = {});

    // The text in the bold system font of 14 points, grey 153.
    void setPlaceholder(const std::string& placeholder) override;

    ui::Rect textRectForBounds(const ui::Rect& bounds) const override;
    ui::Rect editingRectForBounds(const ui::Rect& bounds) const override { return textRectForBounds(bounds); }
    // Drawn at its natural size 15 points from the left, centred vertically.
    ui::Rect placeholderRectForBounds(const ui::Rect& bounds) const override;
};
