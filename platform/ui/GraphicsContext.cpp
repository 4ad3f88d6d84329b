/*
 * Wraps a cairo context in a drawing API in points: transforms, path building, filling and
 * stroking, clipping and images. fillRect, strokeRect, clipToRect and clearRect each start a new
 * path, so a path built before them with beginPath, moveTo and lineTo is discarded. fillPath and
 * strokePath set the stored fill or stroke colour as the source before painting, and cairo
 * consumes the path.
 */
#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

#include "platform/ui/Image.h"

namespace ui {

GraphicsContext::GraphicsContext(cairo_t* cr) : m_cr(cr) {}

double GraphicsContext::deviceScale() const
{
    // Maps a unit x vector to device space and takes its length, so scale(2,2) gives 2 and a
    // rotation alone leaves 1.
    double x = 1, y = 0;
    cairo_user_to_device_distance(m_cr, &x, &y);
    return std::hypot(x, y);
}

void GraphicsContext::save() { cairo_save(m_cr); }
void GraphicsContext::restore() { cairo_restore(m_cr); }
void GraphicsContext::translate(double x, double y) { cairo_translate(m_cr, x, y); }
void GraphicsContext::scale(double sx, double sy) { cairo_scale(m_cr, sx, sy); }
void GraphicsContext::rotate(double radians) { cairo_rotate(m_cr, radians); }

void GraphicsContext::concat(const AffineTransform& t)
{
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(m_cr, &m);
}

void GraphicsContext::setLineWidth(double w) { cairo_set_line_width(m_cr, w); }

void GraphicsContext::setSource(const Color& c) { cairo_set_source_rgba(m_cr, c.r, c.g, c.b, c.a); }

void GraphicsContext::fillRect(const Rect& r)
{
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, r.x(), r.y(), r.width(), r.height());
    fillPath();
}

void GraphicsContext::strokeRect(const Rect& r)
{
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, r.x(), r.y(), r.width(), r.height());
    strokePath();
}

void GraphicsContext::clearRect(const Rect& r)
{
    // The save and restore keep the CLEAR operator from leaking into later drawing; CLEAR makes
    // the area transparent whatever the source.
    cairo_save(m_cr);
    cairo_set_operator(m_cr, CAIRO_OPERATOR_CLEAR);
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, r.x(), r.y(), r.width(), r.height());
    cairo_fill(m_cr);
    cairo_restore(m_cr);
}

void GraphicsContext::beginPath() { cairo_new_path(m_cr); }
void GraphicsContext::moveTo(Point p) { cairo_move_to(m_cr, p.x, p.y); }
void GraphicsContext::lineTo(Point p) { cairo_line_to(m_cr, p.x, p.y); }

void GraphicsContext::addArc(Point c, double radius, double a0, double a1, bool clockwise)
{
    // cairo_arc runs toward increasing angles, which on a y-down surface is clockwise on screen.
    if (clockwise)
        cairo_arc(m_cr, c.x, c.y, radius, a0, a1);
    else
        cairo_arc_negative(m_cr, c.x, c.y, radius, a0, a1);
}

void GraphicsContext::addRect(const Rect& r) { cairo_rectangle(m_cr, r.x(), r.y(), r.width(), r.height()); }

void GraphicsContext::addRoundedRect(const Rect& r, double radius)
{
    // The radius is clamped to half the shorter side: a 100 by 40 rectangle with radius 30 uses
    // 20, giving round ends.
    radius = std::min({radius, r.width() / 2, r.height() / 2});
    if (radius <= 0) {
        addRect(r);
        return;
    }
    // A new sub-path keeps cairo from drawing a line from the current point to the first arc.
    cairo_new_sub_path(m_cr);
    // Corners in turn: top right, bottom right, bottom left, top left.
    cairo_arc(m_cr, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
    cairo_arc(m_cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
    cairo_arc(m_cr, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
    cairo_arc(m_cr, r.minX() + radius, r.minY() + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(m_cr);
}

void GraphicsContext::addEllipse(const Rect& r)
{
    // An empty rectangle adds nothing, which also keeps the scale below from being zero.
    if (r.isEmpty())
        return;
    // The unit circle is drawn under a temporary scale; cairo keeps the path in device space, so
    // it survives the restore while later strokes keep an unscaled line width.
    cairo_save(m_cr);
    cairo_translate(m_cr, r.midX(), r.midY());
    cairo_scale(m_cr, r.width() / 2, r.height() / 2);
    cairo_new_sub_path(m_cr);
    cairo_arc(m_cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(m_cr);
}

void GraphicsContext::closePath() { cairo_close_path(m_cr); }

void GraphicsContext::fillPath()
{
    setSource(m_fill);
    cairo_fill(m_cr);
}

void GraphicsContext::strokePath()
{
    setSource(m_stroke);
    cairo_stroke(m_cr);
}

void GraphicsContext::clip() { cairo_clip(m_cr); }

void GraphicsContext::clipToRect(const Rect& r)
{
    cairo_new_path(m_cr);
    // cairo intersects this rectangle with any clip already in place.
    addRect(r);
    cairo_clip(m_cr);
}

void GraphicsContext::drawImage(const Image& image, const Rect& r, double alpha)
{
    image.draw(*this, r, alpha);
}

} // namespace ui
