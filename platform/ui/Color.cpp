#include "platform/ui/Color.h"

#include <algorithm>
#include <cmath>

namespace ui {

Color Color::hex(uint32_t rgb, double alpha)
{
    // Single precision, as the client's colour helpers compute their components.
    auto comp = [&](int shift) { return double(float((rgb >> shift) & 0xFF) / 255.0f); };
    return {comp(16), comp(8), comp(0), alpha};
}

uint32_t Color::rgbHex() const
{
    auto byte = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return byte(r) << 16 | byte(g) << 8 | byte(b);
}

} // namespace ui
