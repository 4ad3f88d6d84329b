#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Geometry.h"

namespace ui {

class Window;

// The screen's frame as the display draws it: every shown window, lowest level first, over black,
// into a bitmap kept from frame to frame, drawn from the topmost opaque view that covers the part
// being drawn. The display window shows it; benchmarks draw through it to measure that frame.
//   ScreenFrame frame(750, 1334, 2);
//   frame.draw(Window::windows(), std::nullopt);   // frame.pixels() holds the screen
// Main thread only. Destroying it frees the bitmap.
class ScreenFrame {
public:
    ScreenFrame(int width, int height, double scale);

    int width() const { return m_width; }
    int height() const { return m_height; }
    // Premultiplied ARGB, one row after the other.
    const std::vector<uint32_t>& pixels() const { return m_pixels; }

    // Draws the windows, or with a damaged rectangle (screen points) only that part; answers the
    // part drawn, in whole pixels of the frame (empty when nothing was: the frame is as it was).
    Rect draw(const std::vector<std::shared_ptr<Window>>& windows, const std::optional<Rect>& damage);

private:
    int m_width;
    int m_height;
    double m_scale;
    std::vector<uint32_t> m_pixels;
};

} // namespace ui
