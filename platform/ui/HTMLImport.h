#pragma once

#include <cstddef>
#include <string_view>

#include "platform/ui/AttributedString.h"

namespace ui {

// Imports an HTML document (UTF-8) as attributed text: its text with white space collapsed as a
// browser shows it, paragraphs, list items and line breaks as line breaks, bold and heading
// fonts, colours set by <font color> or a style's "color", and links (attr::Link holding the
// href as written, in the link colour, underlined).
//   auto text = HTMLImport::attributedString("<p>Hello <a href=\"lm://root\">home</a></p>");
// Nothing is ever fetched or run: images, frames, scripts, styles and the head are skipped, and
// the parser has no network access. Input beyond kMaxBytes is cut. Malformed markup is read as
// a browser would recover it. Stateless; safe from any thread.
class HTMLImport {
public:
    static constexpr size_t kMaxBytes = 1 << 20;
    // The font of text with no style of its own.
    static constexpr double kBaseFontSize = 12;

    static AttributedString attributedString(std::string_view html);
    static Color linkColor() { return Color::hex(0x0000EE); }
};

} // namespace ui
