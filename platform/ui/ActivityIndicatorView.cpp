/*
 * Draws a spinner of twelve spokes whose opacity rises around the circle, and turns it with a
 * rotation animation stored under the key "rotation". m_animating makes repeated start or stop
 * calls do nothing. hidesWhenStopped changes visibility at once only while the view is not
 * animating.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include <cmath>
#include <limits>

#include "platform/ui/GraphicsContext.h"

namespace ui {

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorStyle style)
    : m_style(style), m_color(style == ActivityIndicatorStyle::Gray ? Color::gray(0.5) : Color::white())
{
    // The view is sized from its style (37 for WhiteLarge, 20 otherwise), starts hidden and
    // ignores touches.
    const Size s = sizeThatFits({});
    setBounds({0, 0, s.width, s.height});
    setUserInteractionEnabled(false);
    setHidden(true);
}

void ActivityIndicatorView::setStyle(ActivityIndicatorStyle style)
{
    m_style = style;
    // Must match the constructor's choice of colour; a style change also invalidates the size,
    // since WhiteLarge is larger.
    m_color = style == ActivityIndicatorStyle::Gray ? Color::gray(0.5) : Color::white();
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool h)
{
    m_hidesWhenStopped = h;
    if (!m_animating)
        setHidden(h);
}

void ActivityIndicatorView::startAnimating()
{
    if (m_animating)
        return;
    m_animating = true;
    setHidden(false);
    // A rotation from 0 to 2π that stays on the layer until stopAnimating removes it under the
    // same key.
    auto spin = LayerAnimation::basic("transform.rotation.z", 0, 2 * M_PI, 1, std::numeric_limits<double>::infinity());
    layer().addAnimation(*spin, "rotation");
}

void ActivityIndicatorView::stopAnimating()
{
    if (!m_animating)
        return;
    m_animating = false;
    layer().removeAnimationForKey("rotation");
    if (m_hidesWhenStopped)
        setHidden(true);
}

Size ActivityIndicatorView::sizeThatFits(Size) const
{
    return m_style == ActivityIndicatorStyle::WhiteLarge ? Size{37, 37} : Size{20, 20};
}

void ActivityIndicatorView::drawRect(GraphicsContext& ctx, const Rect& rect)
{
    const double r = std::min(rect.width(), rect.height()) / 2;
    ctx.save();
    ctx.translate(rect.midX(), rect.midY());
    // The line width is a fifth of the radius, but never below 1; a 20-point view gives a radius
    // of 10 and a width of 2.
    ctx.setLineWidth(std::max(1.0, r / 5));
    for (int i = 0; i < 12; ++i) {
        const double a = i * M_PI / 6;
        // Each spoke's alpha is a share of the colour's alpha, from 0.25 for spoke 0 up to 1.0 for
        // spoke 11; spoke 5 gets about 0.59.
        ctx.setStrokeColor(m_color.withAlpha(m_color.a * (0.25 + 0.75 * i / 11.0)));
        ctx.beginPath();
        // Spokes are 30 degrees apart and run from half to nine tenths of the radius.
        ctx.moveTo({std::cos(a) * r * 0.5, std::sin(a) * r * 0.5});
        ctx.lineTo({std::cos(a) * r * 0.9, std::sin(a) * r * 0.9});
        ctx.strokePath();
    }
    ctx.restore();
}

} // namespace ui
