/*
 * Implements the out-of-line Rect and AffineTransform operations: clipping, union, insetting and
 * outward rounding of rectangles, composing and inverting transforms, and mapping a rectangle to
 * the bounding box of its transformed corners.
 */
#include "platform/ui/Geometry.h"

#include <algorithm>
#include <cstdio>

namespace ui {

bool Rect::intersects(const Rect& r) const
{
    return !intersection(r).isEmpty();
}

Rect Rect::intersection(const Rect& r) const
{
    const double x0 = std::max(minX(), r.minX()), y0 = std::max(minY(), r.minY());
    const double x1 = std::min(maxX(), r.maxX()), y1 = std::min(maxY(), r.maxY());
    // Rectangles that only touch give the empty rect: {0,0,10,10} with {10,0,5,5} gives x0 = x1 =
    // 10.
    if (x1 <= x0 || y1 <= y0)
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::unionWith(const Rect& r) const
{
    // An empty rectangle takes no part, whatever its origin, so the union of {} and r is r.
    if (isEmpty())
        return r;
    if (r.isEmpty())
        return *this;
    const double x0 = std::min(minX(), r.minX()), y0 = std::min(minY(), r.minY());
    return {x0, y0, std::max(maxX(), r.maxX()) - x0, std::max(maxY(), r.maxY()) - y0};
}

Rect Rect::inset(const EdgeInsets& in) const
{
    // Insets larger than the size leave a negative width or height, which isEmpty treats as empty.
    return {origin.x + in.left, origin.y + in.top, size.width - in.left - in.right, size.height - in.top - in.bottom};
}

Rect Rect::integral() const
{
    // Floors the minimum and ceils the maximum: {0.5,0.5,1,1} becomes {0,0,2,2}.
    const double x0 = std::floor(minX()), y0 = std::floor(minY());
    return {x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0};
}

AffineTransform AffineTransform::rotation(double radians)
{
    const double c = std::cos(radians), s = std::sin(radians);
    return {c, s, -s, c, 0, 0};
}

AffineTransform AffineTransform::concat(const AffineTransform& o) const
{
    // Applies this transform, then o: translation(5,0).concat(scale(2,2)) maps x to 2x + 10.
    return {a * o.a + b * o.c,         a * o.b + b * o.d,         c * o.a + d * o.c,
            c * o.b + d * o.d,         tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
}

AffineTransform AffineTransform::inverted() const
{
    const double det = a * d - b * c;
    // A singular transform comes back unchanged rather than inverted.
    if (det == 0)
        return *this;
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

Rect AffineTransform::apply(const Rect& r) const
{
    // All four corners are needed because a rotation can move any of them to the extremes.
    const Point p[4] = {apply(r.origin), apply(Point{r.maxX(), r.minY()}), apply(Point{r.minX(), r.maxY()}),
                        apply(Point{r.maxX(), r.maxY()})};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const auto& q : p) {
        x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

std::string toString(const Rect& r)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "{{%g, %g}, {%g, %g}}", r.x(), r.y(), r.width(), r.height());
    return buf;
}

} // namespace ui
