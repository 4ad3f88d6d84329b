#pragma once

#include <optional>
#include <string>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

// Colours from integer components (each divided by 255).
ui::Color WColorWithRGB(int red, int green, int blue);
ui::Color WColorWithRGBA(int red, int green, int blue, double alpha);
ui::Color WColorWithHex(unsigned hex);
ui::Color WColorWithHexAlpha(unsigned hex, double alpha);
ui::Color WColorWithGray(int level);

ui::Font WSystemFont(double size);
ui::Font WBoldSystemFont(double size);

// The text with exactly a font (system 14 by default), a colour (black) and a paragraph style
// over its whole length.
ui::AttributedString WAttributedString(const std::string& text, std::optional<ui::Font> font = std::nullopt,
                                       std::optional<ui::Color> color = std::nullopt,
                                       std::optional<ui::ParagraphStyle> style = std::nullopt);
ui::ParagraphStyle WParagraphStyleWithLineSpacing(double spacing);
