/*
 * Lays out and draws a row of page dots centred in the bounds, and moves the current page by one
 * on a tap. setNumberOfPages and setCurrentPage keep m_current within 0 to pages-1. dotSize,
 * sizeForNumberOfPages and dotRect derive every dot's place from the bounds, so drawing and tap
 * handling agree on where each dot is. drawRect draws only the dots that meet the clip, each as
 * its image or as a filled circle in its tint.
 */
#include "platform/ui/PageControl.h"

#include <algorithm>
#include <cmath>

#include <cairo.h>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Touch.h"

namespace ui {

namespace {
// Diameter in points of a dot drawn without an image, and the smallest slot any dot gets.
constexpr double kDot = 7;
}

PageControl::PageControl(const Rect& frame) : Control(frame) {}

void PageControl::setNumberOfPages(int n)
{
    m_pages = std::max(0, n);
    // With zero pages the upper bound is 0, so the current page becomes 0 rather than -1.
    m_current = std::clamp(m_current, 0, std::max(0, m_pages - 1));
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void PageControl::setCurrentPage(int page)
{
    m_current = std::clamp(page, 0, std::max(0, m_pages - 1));
    setNeedsDisplay();
}

Size PageControl::dotSize() const
{
    Size s{kDot, kDot};
    // Every dot, current or not, takes the same slot: the larger of the default dot and both
    // images on each axis, so a 5 by 12 image gives a 7 by 12 slot.
    for (auto* img : {&m_dot, &m_currentDot})
        if (*img)
            s = {std::max(s.width, (*img)->size().width), std::max(s.height, (*img)->size().height)};
    return s;
}

Size PageControl::sizeForNumberOfPages(int pages) const
{
    if (pages <= 0)
        return {0, 37};
    const Size d = dotSize();
    // Example: 3 pages of 7-point dots with spacing 9 are 3*7 + 2*9 = 39 points wide, and at least
    // 37 tall.
    return {pages * d.width + (pages - 1) * m_spacing, std::max(37.0, d.height)};
}

Rect PageControl::dotRect(int page) const
{
    const Size d = dotSize();
    const Size all = sizeForNumberOfPages(m_pages);
    // Left edge of the row centred on the bounds; it goes negative when the row is wider than the
    // bounds.
    const double x0 = bounds().midX() - all.width / 2;
    return {x0 + page * (d.width + m_spacing), bounds().midY() - d.height / 2, d.width, d.height};
}

void PageControl::endTracking(const Touch* touch, const Event* event)
{
    if (!touch || m_pages <= 1 || !pointInside(touch->locationInView(this), event))
        return;
    const double x = touch->locationInView(this).x;
    // A tap left of the current dot's centre means the previous page, anywhere else the next one.
    const int next = x < dotRect(m_current).midX() ? m_current - 1 : m_current + 1;
    // At either end of the row the tap changes nothing and sends no event.
    if (next < 0 || next >= m_pages)
        return;
    m_current = next;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void PageControl::drawRect(GraphicsContext& ctx, const Rect&)
{
    if (m_pages == 0 || (m_hidesForSinglePage && m_pages == 1))
        return;
    // Only the dots within the part being drawn: a strip of thousands runs far past the screen.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(ctx.cairo(), &x1, &y1, &x2, &y2);
    const double step = dotSize().width + m_spacing;
    const double x0 = dotRect(0).minX();
    // Example: clip x from 100 to 200, row starting at 0, step 16: first = floor(6.25) = 6 and end
    // = ceil(12.5) + 1 = 14. Both are clamped to 0..pages, so a clip off the row gives an empty
    // range.
    const int first = int(std::clamp(std::floor((x1 - x0) / step), 0.0, double(m_pages)));
    const int end = int(std::clamp(std::ceil((x2 - x0) / step) + 1, double(first), double(m_pages)));
    for (int i = first; i < end; ++i) {
        const Rect r = dotRect(i);
        const bool current = i == m_current;
        const auto& img = current ? m_currentDot : m_dot;
        if (img) {
            // The image keeps its own size, centred in the dot's slot.
            img->draw(ctx, contentModeRect(ContentMode::Center, img->size(), r));
            continue;
        }
        ctx.setFillColor(current ? m_currentTint : m_tint);
        ctx.beginPath();
        ctx.addEllipse(contentModeRect(ContentMode::Center, {kDot, kDot}, r));
        ctx.fillPath();
    }
}

} // namespace ui
