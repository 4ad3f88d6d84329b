#pragma once

#include <memory>

#include "platform/core/RunLoop.h"
#include "platform/ui/Geometry.h"

namespace ui {

class GraphicsContext;
class View;
struct Color;

// The blinking insertion point of an editable text: shown for half a second, hidden for half a
// second, while its view edits; shown again at once after each key, so typing never hides it.
//   m_caret.start(*this);  ...  m_caret.draw(ctx, caretRect, tintColor());  ...  m_caret.stop();
// The blink is a default-mode timer: it rests while a drag tracks, as the loop's other timers do.
// Main thread only; destroying it stops the blink.
class TextCaret {
public:
    static constexpr double kWidth = 2;
    static constexpr core::Seconds kBlink = 0.5;

    TextCaret() = default;
    ~TextCaret();
    TextCaret(const TextCaret&) = delete;
    TextCaret& operator=(const TextCaret&) = delete;

    // Editing began (or a key was typed): shown now, blinking from now on; owner redraws on each blink.
    void start(View& owner);
    void stop();
    bool isBlinking() const { return m_timer != nullptr; }
    // Shown now: editing and in the visible half of the blink.
    bool isVisible() const { return m_timer && m_on; }
    // Fills rect in color when visible.
    void draw(GraphicsContext& ctx, const Rect& rect, const Color& color) const;

private:
    std::shared_ptr<core::Timer> m_timer;
    bool m_on = false;
};

} // namespace ui
