/*
 * Renders the windows into a bitmap kept between frames, through cairo. draw turns the damaged
 * area from points into a pixel clip and finds the topmost opaque view that covers it in any
 * window. It then draws from that window up, and GraphicsContext's skip keeps the views below the
 * cover from drawing. If the cover is never reached, the whole stack is drawn again over black.
 */
#include "platform/ui/ScreenFrame.h"

#include <algorithm>
#include <cmath>

#include <cairo.h>

#include "platform/core/Assert.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Window.h"

namespace ui {

ScreenFrame::ScreenFrame(int width, int height, double scale)
    : m_width(std::max(1, width))
    , m_height(std::max(1, height))
    , m_scale(scale)
    , m_pixels(size_t(m_width) * size_t(m_height), 0)
{
}

Rect ScreenFrame::draw(const std::vector<std::shared_ptr<Window>>& windows, const std::optional<Rect>& damage)
{
    LM_ASSERT_MAIN();
    Rect clip{0, 0, double(m_width), double(m_height)};
    if (damage) {
        // The damage grows outward to whole pixels: x from 10.3 to 20.6 at scale 2 gives pixels 20
        // to 42, clamped to the frame.
        const double x0 = std::max(0.0, std::floor(damage->x() * m_scale)), y0 = std::max(0.0, std::floor(damage->y() * m_scale));
        const double x1 = std::min(double(m_width), std::ceil(damage->maxX() * m_scale));
        const double y1 = std::min(double(m_height), std::ceil(damage->maxY() * m_scale));
        // Damage wholly outside the frame draws nothing and answers an empty rectangle.
        if (x1 <= x0 || y1 <= y0)
            return {};
        clip = {x0, y0, x1 - x0, y1 - y0};
    }
    // The stride of width*4 bytes matches one uint32_t per pixel with no row padding; cairo draws
    // straight into m_pixels.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(m_pixels.data()),
                                                                   CAIRO_FORMAT_ARGB32, m_width, m_height, m_width * 4);
    cairo_t* cr = cairo_create(surface);
    if (damage) {
        cairo_rectangle(cr, clip.x(), clip.y(), clip.width(), clip.height());
        cairo_clip(cr);
    }
    // In full screen the cover is the picture's own view, so the windows and backgrounds under it
    // are not filled in vain.
    size_t first = 0;
    View* cover = nullptr;
    for (size_t i = 0; i < windows.size(); ++i) {
        if (windows[i]->isHidden())
            continue;
        const Rect f = windows[i]->frame(), b = windows[i]->bounds();
        // Maps window bounds to device pixels, the same transform drawFrom applies through cairo.
        const auto toDevice = AffineTransform::translation(-b.x(), -b.y())
                                  .concat(AffineTransform::scale(m_scale, m_scale))
                                  .concat(AffineTransform::translation(f.x() * m_scale, f.y() * m_scale));
        // Later windows overwrite earlier finds, so the last cover found is the topmost one.
        if (View* found = windows[i]->opaqueCover(toDevice, clip)) {
            cover = found;
            first = i;
        }
    }
    auto drawFrom = [&](View* from, size_t firstWindow) {
        if (!from) {
            // Black goes under the windows only when there is no cover, since an opaque cover
            // paints the whole clip.
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_paint(cr);
        }
        // One context for every window: the skip runs on until the cover, in whichever window.
        GraphicsContext ctx(cr);
        ctx.skipDrawingUntil(from);
        for (size_t i = firstWindow; i < windows.size(); ++i) {
            const auto& window = windows[i];
            if (window->isHidden())
                continue;
            const Rect f = window->frame();
            const Rect b = window->bounds();
            cairo_save(cr);
            cairo_translate(cr, f.x() * m_scale, f.y() * m_scale);
            cairo_scale(cr, m_scale, m_scale);
            cairo_translate(cr, -b.x(), -b.y());
            // A translucent window is drawn into a group and blended once with its alpha, so
            // overlapping views inside it are not faded twice.
            if (window->alpha() < 1) {
                cairo_push_group(cr);
                window->render(ctx);
                cairo_pop_group_to_source(cr);
                cairo_paint_with_alpha(cr, window->alpha());
            } else {
                window->render(ctx);
            }
            cairo_restore(cr);
        }
        return ctx.reachedDrawingStart();
    };
    // A cover the drawing never reached would leave the frame unpainted: draw it all instead.
    if (!drawFrom(cover, first)) {
        LM_VERIFY(!"the frame's cover was not drawn");
        drawFrom(nullptr, 0);
    }
    cairo_destroy(cr);
    // Flushes so every pixel has reached m_pixels before the surface goes away.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return clip;
}

} // namespace ui
