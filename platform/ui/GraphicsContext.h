#pragma once

#include <memory>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

typedef struct _cairo cairo_t;

namespace ui {

class Image;
class View;

// A thin drawing wrapper over a cairo context, in points (the context's matrix already maps
// points to pixels). Custom views draw through it in drawRect; cairo() reaches the full API.
// Borrows the cairo context; one thread at a time.
//   ctx.setStrokeColor(Color::hex(0x09BC64)); ctx.addArc({12, 12}, 11, 0, 2 * M_PI); ctx.strokePath();
class GraphicsContext {
public:
    explicit GraphicsContext(cairo_t* cr);

    cairo_t* cairo() const { return m_cr; }

    // A display drawing its frame from an opaque cover: until the render reaches that view,
    // views draw nothing of their own (their subviews are still visited, placed and clipped).
    // It lives in the context, so a render begun meanwhile (a snapshot) draws in full.
    void skipDrawingUntil(const View* view) { m_drawingStart = view; }
    const View* drawingStart() const { return m_drawingStart; }
    bool reachedDrawingStart() const { return m_drawingStart == nullptr; }
    // Pixels per point of the context's current transform.
    double deviceScale() const;

    void save();
    void restore();
    void translate(double x, double y);
    void scale(double sx, double sy);
    void rotate(double radians);
    void concat(const AffineTransform& t);

    void setFillColor(const Color& c) { m_fill = c; }
    void setStrokeColor(const Color& c) { m_stroke = c; }
    void setLineWidth(double w);
    const Color& fillColor() const { return m_fill; }
    const Color& strokeColor() const { return m_stroke; }

    void fillRect(const Rect& r);
    void strokeRect(const Rect& r);
    // Makes the rectangle transparent.
    void clearRect(const Rect& r);

    void beginPath();
    void moveTo(Point p);
    void lineTo(Point p);
    // Angles in radians with y growing downward: clockwise runs towards larger angles on screen.
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise = true);
    void addRect(const Rect& r);
    void addRoundedRect(const Rect& r, double radius);
    void addEllipse(const Rect& r);
    void closePath();
    void fillPath();
    void strokePath();
    // Intersects the clip with the current path (and clears the path).
    void clip();
    void clipToRect(const Rect& r);

    void drawImage(const Image& image, const Rect& r, double alpha = 1);

private:
    void setSource(const Color& c);

    cairo_t* m_cr;
    const View* m_drawingStart = nullptr;
    Color m_fill = Color::black();
    Color m_stroke = Color::black();
};

} // namespace ui
