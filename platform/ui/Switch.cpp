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
    const Rect track = rect.insetBy(0.5, 0.5);
    const double r = track.height() / 2;
    ctx.beginPath();
    ctx.addRoundedRect(track, r);
    if (m_on) {
        ctx.setFillColor(m_onTint);
        ctx.fillPath();
    } else {
        ctx.setStrokeColor(Color::gray(0.9));
        ctx.setLineWidth(1.5);
        ctx.strokePath();
    }
    const double d = rect.height() - 4;
    const Rect thumb{m_on ? rect.maxX() - 2 - d : rect.minX() + 2, rect.minY() + 2, d, d};
    ctx.setFillColor(m_thumbTint);
    ctx.beginPath();
    ctx.addEllipse(thumb);
    ctx.fillPath();
}

} // namespace ui
