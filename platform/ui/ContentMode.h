#pragma once

#include "platform/ui/Geometry.h"

namespace ui {

// How content of one size is placed in a box of another.
enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw, // like ScaleToFill for images; a view redraws on every bounds change
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

Rect contentModeRect(ContentMode mode, Size content, const Rect& box);

} // namespace ui
