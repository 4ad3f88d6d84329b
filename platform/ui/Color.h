#pragma once

#include <cstdint>

namespace ui {

// An RGBA colour with components in 0...1 (not premultiplied).
struct Color {
    double r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Color&, const Color&) = default;

    static Color rgb(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
    // 0xRRGGBB.
    static Color hex(uint32_t rgb, double alpha = 1);
    static Color gray(double white, double alpha = 1) { return {white, white, white, alpha}; }
    static Color clear() { return {}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color white() { return {1, 1, 1, 1}; }
    static Color red() { return {1, 0, 0, 1}; }
    static Color green() { return {0, 1, 0, 1}; }
    static Color blue() { return {0, 0, 1, 1}; }
    static Color lightGray() { return gray(2.0 / 3); }
    static Color darkGray() { return gray(1.0 / 3); }
    // The tint of system-style controls.
    static Color systemTint() { return hex(0x007AFF); }

    Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
    bool isClear() const { return a <= 0; }
    // 0xRRGGBB of the rounded components, for comparisons in tests and logs.
    uint32_t rgbHex() const;
};

} // namespace ui
