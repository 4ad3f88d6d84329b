#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Keyboard.h"
#include "platform/ui/View.h"

namespace ui {

class Label;

// The keyboard as drawn: key caps on a grey panel, laid out for the focused input as a phone
// lays them out, with the return key named by the input's return-key type. The text types have
// three layers: letters with shift (one capital, then small letters again), "123" with digits
// and the usual punctuation, and "#+=" with the rarer symbols; mail and web address fields keep
// "@" or "/" and "." beside the space bar. The number types get a pad of digits. A new input
// starts on its type's first layer. It takes every touch in its area, as the phone's keyboard
// does, and a tap on a key types it into the first responder. Each caption is a label, so the
// view tree tells which keys are up.
//   auto panel = std::make_shared<KeyboardPanel>();
//   panel->setFrame(Keyboard::shared().frame());  window->addSubview(panel);  panel->inputChanged();
// Main thread only; the keyboard owns its one panel.
class KeyboardPanel : public View {
public:
    KeyboardPanel();

    // Focus moved to another input, or the keyboard came up: back to the first layer.
    void inputChanged();

    void layoutSubviews() override;
    void drawRect(GraphicsContext& ctx, const Rect& rect) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;

private:
    enum class Layer { Letters, Numbers, Symbols };
    enum class Kind { Character, Space, Delete, Return, Shift, Layer };
    struct Key {
        Kind kind = Kind::Character;
        std::string cap; // what it shows; a character key types it
        Rect box;
        Layer to = Layer::Letters; // where a layer key leads
    };
    // What the keys are laid out for; laid out again when any of it changes.
    struct Shown {
        KeyboardType type = KeyboardType::Default;
        ReturnKeyType returnType = ReturnKeyType::Default;
        Size size{-1, -1};
        Layer layer = Layer::Letters;
        bool shifted = false;
        bool operator==(const Shown&) const = default;
    };

    std::vector<Key> textKeys(const Shown& shown) const;
    std::vector<Key> padKeys(const std::string& extraKey) const;
    // Shows the keys of what changed at once, so the next tap finds them.
    void relayout();

    Layer m_layer = Layer::Letters;
    bool m_shifted = false;
    bool m_fresh = true; // the next layout starts on the input's first layer
    std::optional<Shown> m_shown;
    std::vector<Key> m_keys;
    std::vector<std::shared_ptr<Label>> m_captions;
};

} // namespace ui
