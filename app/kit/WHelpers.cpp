/*
 * Makes colours from 0–255 integer components or packed 0xRRGGBB values, plus thin wrappers for
 * the system fonts, a fully attributed string and a word-wrapping paragraph style.
 */
#include "app/kit/WHelpers.h"

namespace {
double component(int value)
{
    // 255 maps to 1.0 and 51 to 0.2; the division is done in float and then widened to double.
    return float(value) / 255.0f;
}
} // namespace

ui::Color WColorWithRGB(int red, int green, int blue) { return WColorWithRGBA(red, green, blue, 1); }

ui::Color WColorWithRGBA(int red, int green, int blue, double alpha)
{
    return ui::Color::rgb(component(red), component(green), component(blue), alpha);
}

ui::Color WColorWithHex(unsigned hex) { return WColorWithHexAlpha(hex, 1); }

ui::Color WColorWithHexAlpha(unsigned hex, double alpha)
{
    // The top byte is red, the middle green and the low byte blue: 0x336699 gives 51, 102, 153,
    // that is 0.2, 0.4, 0.6.
    return WColorWithRGBA((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF, alpha);
}

// Equal components give a grey: 128 gives about 0.5 in each channel.
ui::Color WColorWithGray(int level) { return WColorWithRGB(level, level, level); }

ui::Font WSystemFont(double size) { return ui::Font::systemFont(size); }
ui::Font WBoldSystemFont(double size) { return ui::Font::boldSystemFont(size); }

ui::AttributedString WAttributedString(const std::string& text, std::optional<ui::Font> font, std::optional<ui::Color> color,
                                       std::optional<ui::ParagraphStyle> style)
{
    // Each missing argument takes its default, so every string carries all three attributes over
    // its whole length.
    return ui::AttributedString(text, {{ui::attr::Font, font.value_or(WSystemFont(14))},
                                       {ui::attr::ForegroundColor, color.value_or(ui::Color::black())},
                                       {ui::attr::ParagraphStyle, style.value_or(ui::ParagraphStyle{})}});
}

ui::ParagraphStyle WParagraphStyleWithLineSpacing(double spacing)
{
    ui::ParagraphStyle style;
    // Word wrapping is set together with the spacing; every other field keeps its default.
    style.lineBreakMode = ui::LineBreakMode::WordWrap;
    style.lineSpacing = spacing;
    return style;
}
