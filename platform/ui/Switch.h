/*
 * Declares a fixed-size on/off control whose state, on-tint and thumb tint are fields. Each setter
 * asks for a redraw. Both size queries answer 51 by 31 whatever size is offered.
 */
#pragma once

#include "platform/ui/Control.h"

namespace ui {

// An on/off control, 51 by 31 points. A tap flips it and sends ValueChanged; setOn does not.
class Switch : public Control {
public:
    explicit Switch(const Rect& frame = {});

    bool isOn() const { return m_on; }
    void setOn(bool on, bool animated = false);
    const Color& onTintColor() const { return m_onTint; }
    // The comma operator stores the colour and then marks the view for redraw, even when the
    // colour is unchanged.
    void setOnTintColor(const Color& c) { m_onTint = c, setNeedsDisplay(); }
    const Color& thumbTintColor() const { return m_thumbTint; }
    void setThumbTintColor(const Color& c) { m_thumbTint = c, setNeedsDisplay(); }

    Size sizeThatFits(Size) const override { return {51, 31}; }
    Size intrinsicContentSize() const override { return {51, 31}; }
    void drawRect(GraphicsContext& ctx, const Rect& rect) override;

protected:
    void endTracking(const Touch* touch, const Event* event) override;

private:
    bool m_on = false;
    Color m_onTint = Color::hex(0x4CD964);
    Color m_thumbTint = Color::white();
};

} // namespace ui
