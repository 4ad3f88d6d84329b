#include "platform/media/VideoView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <cairo.h>

#include "platform/core/Assert.h"
#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

namespace media {

namespace {

// A picture made at the size it shows (as a player makes its frames) lands on whole screen
// pixels when the drawing turns only by quarter turns, as in full screen. Drawn there pixel for
// pixel, the picture's rows are copied (or turned) instead of filtered pixel by pixel, which in
// full screen was most of a frame's cost; the picture sits at most half a pixel from where it
// would be filtered to. Answers false, drawing nothing, where the picture does not fit so.
bool drawPixelForPixel(cairo_t* cr, const ui::Image& picture, const ui::Rect& r)
{
    const double w = picture.pixelWidth(), h = picture.pixelHeight();
    if (w <= 0 || h <= 0)
        return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Picture pixels to screen pixels: each entry must be 0 or within a pixel of a whole turn.
    const double sx = r.width() / w, sy = r.height() / h;
    const double a = m.xx * sx, b = m.yx * sx, c = m.xy * sy, d = m.yy * sy;
    auto zero = [](double v) { return std::abs(v) < 1e-9; };
    // A unit step along a side of n pixels, within one pixel over the side (the player's even
    // widths are a whole pixel off, which rounding must not push over).
    auto unit = [](double v, double n) { return std::abs(std::abs(v) - 1) * n <= 1 + 1e-6; };
    const bool straight = zero(b) && zero(c) && unit(a, w) && unit(d, h);
    const bool turned = zero(a) && zero(d) && unit(b, w) && unit(c, h);
    if (!straight && !turned)
        return false;
    auto sign = [&](double v) { return zero(v) ? 0.0 : std::copysign(1.0, v); };
    cairo_matrix_t snapped;
    cairo_matrix_init(&snapped, sign(a), sign(b), sign(c), sign(d), 0, 0);
    // The picture's centre on the screen, moved to whole pixels.
    double cx = r.midX(), cy = r.midY();
    cairo_user_to_device(cr, &cx, &cy);
    double px = w / 2, py = h / 2;
    cairo_matrix_transform_distance(&snapped, &px, &py);
    snapped.x0 = std::round(cx - px);
    snapped.y0 = std::round(cy - py);
    cairo_save(cr);
    cairo_set_matrix(cr, &snapped);
    cairo_set_source_surface(cr, picture.surface(), 0, 0);
    // Each pixel lands on one pixel, so sampling the nearest is exact; the renderer turns a
    // picture a quarter three times faster so than through its filter.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    // The pictures are opaque: copying them is blending them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    cairo_restore(cr);
    return true;
}

// Clockwise quarter turns from the view's points to the screen's pixels: 0 where the drawing
// turns by no whole quarter.
int quarterTurns(cairo_t* cr)
{
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    auto zero = [](double v) { return std::abs(v) < 1e-9; };
    if (zero(m.yx) && zero(m.xy))
        return m.xx < 0 && m.yy < 0 ? 2 : 0;
    if (zero(m.xx) && zero(m.yy))
        return m.yx > 0 ? 1 : 3;
    return 0;
}

} // namespace

VideoView::VideoView(const ui::Rect& frame) : ui::View(frame)
{
    setBackgroundColor(ui::Color::hex(0x000000));
}

void VideoView::setScalingMode(ScalingMode mode)
{
    LM_ASSERT_MAIN();
    m_mode = mode;
    setNeedsDisplay();
}

void VideoView::setFrameImage(std::shared_ptr<ui::Image> image)
{
    LM_ASSERT_MAIN();
    m_picture = nullptr;
    m_frame = {std::move(image), 0};
    setNeedsDisplay();
}

void VideoView::setFramePicture(std::function<Picture()> picture)
{
    LM_ASSERT_MAIN();
    m_picture = std::move(picture);
    setNeedsDisplay();
}

const Picture& VideoView::picture() const
{
    LM_ASSERT_MAIN();
    if (m_picture) {
        auto make = std::exchange(m_picture, nullptr);
        if (auto made = make(); made.image)
            m_frame = std::move(made);
    }
    return m_frame;
}

const std::shared_ptr<ui::Image>& VideoView::frameImage() const { return picture().image; }

int VideoView::frameQuarterTurns() const { return picture().quarterTurns; }

void VideoView::setSourceSize(int width, int height)
{
    LM_ASSERT_MAIN();
    m_sourceWidth = width;
    m_sourceHeight = height;
}

ui::Rect VideoView::fit(double sw, double sh, const ui::Rect& b, ScalingMode mode)
{
    if (sw <= 0 || sh <= 0 || b.size.width <= 0 || b.size.height <= 0)
        return {b.origin.x, b.origin.y, 0, 0};
    double w = b.size.width, h = b.size.height;
    switch (mode) {
    case ScalingMode::Fill:
        break;
    case ScalingMode::AspectFit:
    case ScalingMode::AspectFill: {
        double kx = b.size.width / sw, ky = b.size.height / sh;
        double k = mode == ScalingMode::AspectFit ? std::min(kx, ky) : std::max(kx, ky);
        w = sw * k;
        h = sh * k;
        break;
    }
    case ScalingMode::None:
        w = sw;
        h = sh;
        break;
    }
    return {b.origin.x + (b.size.width - w) / 2, b.origin.y + (b.size.height - h) / 2, w, h};
}

void VideoView::drawRect(ui::GraphicsContext& ctx, const ui::Rect&)
{
    // Before the picture is made: it is made for this density and turn.
    m_drawnScale = ctx.deviceScale();
    m_drawnTurns = quarterTurns(ctx.cairo());
    const Picture& made = picture();
    if (!made.image)
        return;
    const ui::Image& frame = *made.image;
    const bool across = made.quarterTurns % 2 != 0;
    double sw = m_sourceWidth > 0 ? m_sourceWidth : (across ? frame.pixelHeight() : frame.pixelWidth());
    double sh = m_sourceHeight > 0 ? m_sourceHeight : (across ? frame.pixelWidth() : frame.pixelHeight());
    // Without a scaling mode the source shows at one pixel per screen pixel.
    if (m_mode == ScalingMode::None) {
        sw /= std::max(1.0, frame.scale());
        sh /= std::max(1.0, frame.scale());
    }
    ctx.save();
    ctx.clipToRect(bounds());
    ui::Rect r = fit(sw, sh, bounds(), m_mode);
    if (made.quarterTurns != 0) {
        // Turned back about the picture's middle, where it stands as its pixels do.
        ctx.translate(r.midX(), r.midY());
        ctx.rotate(-made.quarterTurns * M_PI / 2);
        const double w = across ? r.height() : r.width(), h = across ? r.width() : r.height();
        r = {-w / 2, -h / 2, w, h};
    }
    if (!drawPixelForPixel(ctx.cairo(), frame, r))
        ctx.drawImage(frame, r);
    ctx.restore();
}

} // namespace media
