#include "platform/ui/Switch.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Touch.h"

namespace ui {

Switch::Switch(const Rect& frame) : Control({frame.origin, {51, 31}}) {}

void Switch::setOn(bool on, bool)
{
    if (on == m_on)
        return;
    m_on = on;
    setNeedsDisplay();
}

void Switch::endTracking(const Touch* touch, const Event* event)
{
    if (!touch || !pointInside(touch->locationInView(this), event))
        return;
    setOn(!m_on);
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void Switch::drawRect(GraphicsContext& ctx, const Rect& rect)
{
    // Off: a light grey track with a rim, so the switch shows on a white row.
    const Rect track = rect.insetBy(0.5, 0.5);
    const double r = track.height() / 2;
    ctx.beginPath();
    ctx.addRoundedRect(track, r);
    ctx.setFillColor(m_on ? m_onTint : Color::gray(0.91));
    ctx.fillPath();
    if (!m_on) {
        ctx.beginPath();
        ctx.addRoundedRect(track, r);
        ctx.setStrokeColor(Color::gray(0.82));
        ctx.setLineWidth(1);
        ctx.strokePath();
    }
    // The knob casts a soft shadow and has a hairline rim, on or off.
    const double d = rect.height() - 4;
    const Rect thumb{m_on ? rect.maxX() - 2 - d : rect.minX() + 2, rect.minY() + 2, d, d};
    ctx.setFillColor(Color::black().withAlpha(0.12));
    ctx.beginPath();
    ctx.addEllipse(thumb.offsetBy(0, 1.5));
    ctx.fillPath();
    ctx.setFillColor(m_thumbTint);
    ctx.beginPath();
    ctx.addEllipse(thumb);
    ctx.fillPath();
    ctx.setStrokeColor(Color::black().withAlpha(0.15));
    ctx.setLineWidth(0.5);
    ctx.beginPath();
    ctx.addEllipse(thumb.insetBy(0.25, 0.25));
    ctx.strokePath();
}

} // namespace ui
