#pragma once

#include <cctype>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/KeyboardPanel.h"
#include "platform/ui/Label.h"
#include "testing/UIDriver.h"

namespace lmtest {

// The key of the drawn keyboard whose caption is cap, or null while that key is not up.
inline std::shared_ptr<ui::View> keyCap(const UIDriver& ui, const std::string& cap)
{
    auto panel = ui.find<ui::KeyboardPanel>();
    if (!panel)
        return nullptr;
    for (const auto& label : ui.findAll<ui::Label>(panel))
        if (label->text() == cap)
            return label;
    return nullptr;
}

// Types text with taps on the drawn keyboard alone, as a person with a mouse does: the first key
// after a look (or `firstAfter` the last touch, when given), each next one `gap` after the last,
// as the window judges them. A character not up
// is looked for on the next layer, through shift, "ABC", "123" and "#+="; a space is the space
// bar. False at the first character no layer offers, or at the first key the window refuses.
inline bool tapKeys(UIDriver& ui, const std::string& text, core::Seconds gap = 0.15, std::optional<core::Seconds> firstAfter = std::nullopt)
{
    bool first = true;
    auto press = [&](const std::shared_ptr<ui::View>& key) {
        const bool taken = !first ? ui.tapAfter(gap, key) : firstAfter ? ui.tapAfter(*firstAfter, key) : ui.tap(key);
        first = false;
        return taken;
    };
    for (size_t at = 0; at < text.size();) {
        size_t length = 1;
        while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80)
            ++length;
        const std::string c = text.substr(at, length);
        at += length;
        const std::string cap = c == " " ? "空格" : c;
        const bool letter = c.size() == 1 && std::isalpha(static_cast<unsigned char>(c[0]));
        bool typed = false;
        for (int turn = 0; turn < 4 && !typed; ++turn) {
            if (auto key = keyCap(ui, cap)) {
                typed = press(key);
                break;
            }
            // A letter of the other case is behind shift; letters are behind "ABC"; the rest
            // behind "123", or "#+=" from there.
            std::shared_ptr<ui::View> next = letter ? keyCap(ui, "\u21E7") : nullptr;
            if (!next)
                next = keyCap(ui, letter ? "ABC" : "123");
            if (!next && !letter)
                next = keyCap(ui, "#+=");
            if (!next || !press(next))
                return false;
        }
        if (!typed)
            return false;
    }
    return true;
}

} // namespace lmtest
