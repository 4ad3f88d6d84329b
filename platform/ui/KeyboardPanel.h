#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Keyboard.h"
#include "platform/ui/View.h"

namespace ui {

class Label;

// The keyboard as drawn: key caps on a grey panel, laid out for the focused input as a phone
// lays them out: letters, or a pad of digits for the number types, with the return key named by
// the input's return-key type. It takes every touch in its area, as the phone's keyboard does,
// and a tap on a key types it into the first responder. Each caption is a label, so the view
// tree tells which keys are up.
//   auto panel = std::make_shared<KeyboardPanel>();
//   panel->setFrame(Keyboard::shared().frame());  window->addSubview(panel);
// Main thread only; the keyboard owns its one panel.
class KeyboardPanel : public View {
public:
    KeyboardPanel();

    void layoutSubviews() override;
    void drawRect(GraphicsContext& ctx, const Rect& rect) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;

private:
    enum class Kind { Character, Space, Delete, Return };
    struct Key {
        Kind kind = Kind::Character;
        std::string cap; // what it shows; a character key types it
        Rect box;
    };

    std::vector<Key> letterKeys(ReturnKeyType returnType) const;
    std::vector<Key> padKeys(const std::string& extraKey) const;

    // What the keys were laid out for.
    KeyboardType m_type = KeyboardType::Default;
    ReturnKeyType m_returnType = ReturnKeyType::Default;
    Size m_laidOutSize{-1, -1};
    std::vector<Key> m_keys;
    std::vector<std::shared_ptr<Label>> m_captions;
};

} // namespace ui
