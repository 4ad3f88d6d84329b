/*
 * Computes where content of a given size is drawn inside a box for each content mode. Fill modes
 * stretch the content to the box, aspect modes scale it evenly and centre it, and the remaining
 * modes keep its natural size and align it to an edge, a corner or the centre.
 */
#include "platform/ui/ContentMode.h"

#include <algorithm>

namespace ui {

Rect contentModeRect(ContentMode mode, Size content, const Rect& box)
{
    const double w = content.width, h = content.height;
    switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
        return box;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        // Content with no width or height cannot be scaled and fills the box.
        if (w <= 0 || h <= 0)
            return box;
        const double sx = box.width() / w, sy = box.height() / h;
        // For content 100x50 in a 200x200 box, sx is 2 and sy is 4. Fit uses 2, giving 200x100 at
        // y 50; fill uses 4, giving 400x200 at x -100.
        const double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        return {box.midX() - w * s / 2, box.midY() - h * s / 2, w * s, h * s};
    }
    default:
        break;
    }
    // The content starts centred on both axes. Only the Top and Bottom modes move y, and only the
    // Left and Right modes move x, so the corner modes move both.
    double x = box.midX() - w / 2, y = box.midY() - h / 2;
    switch (mode) {
    case ContentMode::Top:
    case ContentMode::TopLeft:
    case ContentMode::TopRight:
        y = box.minY();
        break;
    case ContentMode::Bottom:
    case ContentMode::BottomLeft:
    case ContentMode::BottomRight:
        y = box.maxY() - h;
        break;
    default:
        break;
    }
    switch (mode) {
    case ContentMode::Left:
    case ContentMode::TopLeft:
    case ContentMode::BottomLeft:
        x = box.minX();
        break;
    case ContentMode::Right:
    case ContentMode::TopRight:
    case ContentMode::BottomRight:
        x = box.maxX() - w;
        break;
    default:
        break;
    }
    return {x, y, w, h};
}

} // namespace ui
