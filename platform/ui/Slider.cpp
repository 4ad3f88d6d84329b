/*
 * Turns touches into a value between the minimum and the maximum and draws the track and thumb.
 * Tracking starts only when a touch lands near the thumb. The touch's distance from the thumb's
 * centre is kept, so the thumb does not jump, and each move maps the corrected x back through
 * valueAt, the inverse of thumbRectForBounds. m_changed lasts for the whole drag, so endTracking
 * can send a single ValueChanged when the slider is not continuous.
 */
#include "platform/ui/Slider.h"

#include <algorithm>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Touch.h"

namespace ui {

Slider::Slider(const Rect& frame) : Control(frame) {}

void Slider::setValue(double value, bool)
{
    // The upper bound is max(m_min, m_max) so that std::clamp always gets lo <= hi. An unchanged
    // value returns without a redraw.
    value = std::clamp(value, m_min, std::max(m_min, m_max));
    if (value == m_value)
        return;
    m_value = value;
    setNeedsDisplay();
}

void Slider::setMinimumValue(double v)
{
    m_min = v;
    // A minimum above the maximum drags the maximum with it: with a range of 0..1, setting 5 gives
    // 5..5 and a value of 5.
    m_max = std::max(m_max, v);
    setValue(m_value);
}

void Slider::setMaximumValue(double v)
{
    m_max = v;
    m_min = std::min(m_min, v);
    setValue(m_value);
}

void Slider::setThumbImage(std::shared_ptr<Image> image, unsigned state)
{
    // Images are stored under the exact state given. Lookup falls back only to Normal.
    m_thumbs[state] = std::move(image);
    setNeedsDisplay();
}

std::shared_ptr<Image> Slider::thumbImageForState(unsigned state) const
{
    if (auto it = m_thumbs.find(state); it != m_thumbs.end())
        return it->second;
    auto it = m_thumbs.find(ControlState::Normal);
    return it == m_thumbs.end() ? nullptr : it->second;
}

Size Slider::thumbSize() const
{
    if (auto img = thumbImageForState(state()))
        return img->size();
    // With no image, the thumb is a drawn 28 by 28 circle.
    return {28, 28};
}

Rect Slider::trackRectForBounds(const Rect& b) const
{
    return {b.minX(), b.midY() - 1, b.width(), 2};
}

Rect Slider::thumbRectForBounds(const Rect& b, const Rect& track, double value) const
{
    const Size t = thumbSize();
    const double range = m_max - m_min;
    // An empty range puts the thumb at the track's left end.
    const double f = range > 0 ? (value - m_min) / range : 0;
    // The thumb travels the track width less its own width. For example, a 200 wide track with a
    // 28 wide thumb at value 0.5 gives x = 86 and a centre of 100.
    const double x = track.minX() + f * std::max(0.0, track.width() - t.width);
    return {x, b.midY() - t.height / 2, t.width, t.height};
}

double Slider::valueAt(double x) const
{
    const Rect track = trackRectForBounds(bounds());
    // The floor of 1e-9 avoids dividing by zero when the thumb is as wide as the track. The clamp
    // below then picks an end.
    const double usable = std::max(1e-9, track.width() - thumbSize().width);
    // The inverse of thumbRectForBounds: a centre of 100 gives (100 - 0 - 14) / 172 = 0.5.
    const double f = std::clamp((x - track.minX() - thumbSize().width / 2) / usable, 0.0, 1.0);
    return m_min + f * (m_max - m_min);
}

bool Slider::beginTracking(const Touch& touch, const Event&)
{
    const Point p = touch.locationInView(this);
    const Rect thumb = thumbRectForBounds(bounds(), trackRectForBounds(bounds()), m_value);
    // The touch must land within 10 points of the thumb. A tap elsewhere on the track starts no
    // tracking.
    if (!thumb.insetBy(-10, -10).contains(p))
        return false;
    m_grabOffset = p.x - thumb.midX();
    m_changed = false;
    return true;
}

bool Slider::continueTracking(const Touch& touch, const Event&)
{
    // Subtracting the grab offset keeps the value tied to the thumb centre and not to the finger.
    const double v = valueAt(touch.locationInView(this).x - m_grabOffset);
    if (v != m_value) {
        setValue(v);
        m_changed = true;
        if (m_continuous)
            sendActionsForControlEvents(ControlEvent::ValueChanged);
    }
    return true;
}

void Slider::endTracking(const Touch*, const Event*)
{
    if (!m_continuous && m_changed)
        sendActionsForControlEvents(ControlEvent::ValueChanged);
    m_changed = false;
}

void Slider::drawRect(GraphicsContext& ctx, const Rect& rect)
{
    const Rect track = trackRectForBounds(rect);
    const Rect thumb = thumbRectForBounds(rect, track, m_value);
    ctx.setFillColor(m_maxTint);
    ctx.fillRect(track);
    ctx.setFillColor(minimumTrackTintColor());
    // The minimum tint fills from the track start to the thumb's centre.
    ctx.fillRect({track.minX(), track.minY(), thumb.midX() - track.minX(), track.height()});
    if (auto img = thumbImageForState(state())) {
        img->draw(ctx, thumb);
        return;
    }
    ctx.setFillColor(Color::white());
    ctx.beginPath();
    ctx.addEllipse(thumb);
    ctx.fillPath();
    ctx.setStrokeColor(Color::gray(0.8));
    ctx.setLineWidth(0.5);
    ctx.beginPath();
    ctx.addEllipse(thumb);
    ctx.strokePath();
}

} // namespace ui
