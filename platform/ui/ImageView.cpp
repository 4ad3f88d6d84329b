#include "platform/ui/ImageView.h"

#include <cmath>

#include <cairo.h>

#include "platform/core/Assert.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

namespace ui {

ImageView::ImageView(const Rect& frame) : View(frame)
{
    setUserInteractionEnabled(false);
}

ImageView::ImageView(std::shared_ptr<Image> image) : ImageView(Rect{})
{
    if (image)
        setBounds({0, 0, image->size().width, image->size().height});
    m_image = std::move(image);
}

void ImageView::setImage(std::shared_ptr<Image> image)
{
    LM_ASSERT_MAIN();
    if (image == m_image)
        return;
    m_image = std::move(image);
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void ImageView::setHighlightedImage(std::shared_ptr<Image> image)
{
    LM_ASSERT_MAIN();
    m_highlightedImage = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted)
{
    LM_ASSERT_MAIN();
    m_highlighted = highlighted;
    setNeedsDisplay();
}

Size ImageView::sizeThatFits(Size) const
{
    LM_ASSERT_MAIN();
    return m_image ? m_image->size() : Size{};
}

Size ImageView::intrinsicContentSize() const
{
    LM_ASSERT_MAIN();
    return m_image ? m_image->size() : Size{kNoIntrinsicMetric, kNoIntrinsicMetric};
}

void ImageView::drawRect(GraphicsContext& ctx, const Rect& rect)
{
    const auto& img = m_highlighted && m_highlightedImage ? m_highlightedImage : m_image;
    if (!img)
        return;
    if (img->isResizable()) {
        img->draw(ctx, rect);
        return;
    }
    const Rect placed = contentModeRect(contentMode(), img->size(), rect);
    // A solid colour is filled at any size: nothing to shrink.
    if (img->isSolid() || !drawShrunk(ctx, img, placed))
        img->draw(ctx, placed);
}

// Drawn at less than three quarters of its pixels, a picture is filtered from all of them, each
// time the view is drawn: a turning banner or a scrolling list of pictures at scale 1 spent most
// of its frames there. Once drawn at one size twice, the view keeps it shrunk to the pixels it
// covers and copies those, which shows the same pixels where it sits on whole pixels. Turned,
// flipped or grown pictures are drawn as they are.
bool ImageView::drawShrunk(GraphicsContext& ctx, const std::shared_ptr<Image>& img, const Rect& placed)
{
    cairo_t* cr = ctx.cairo();
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0)
        return false;
    const Size pixels{placed.width() * m.xx, placed.height() * m.yy};
    const double pw = img->pixelWidth(), ph = img->pixelHeight();
    const bool shrinks = pixels.width < 0.75 * pw || pixels.height < 0.75 * ph;
    if (!shrinks || pixels.width > pw || pixels.height > ph || pixels.width < 1 || pixels.height < 1)
        return false;
    if (m_shrunk.from != img || !(m_shrunk.pixels == pixels)) {
        m_shrunk = {img, pixels, nullptr};
        return false;
    }
    if (!m_shrunk.image) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::ceil(pixels.width)), int(std::ceil(pixels.height)));
        cairo_t* shrink = cairo_create(surface);
        cairo_scale(shrink, pixels.width / pw, pixels.height / ph);
        cairo_set_source_surface(shrink, img->surface(), 0, 0);
        cairo_pattern_set_extend(cairo_get_source(shrink), CAIRO_EXTEND_PAD);
        cairo_set_operator(shrink, CAIRO_OPERATOR_SOURCE);
        cairo_paint(shrink);
        cairo_destroy(shrink);
        m_shrunk.image = Image::fromSurface(surface, 1);
        if (!m_shrunk.image)
            return false;
    }
    double x = placed.x(), y = placed.y();
    cairo_user_to_device(cr, &x, &y);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, m_shrunk.image->surface(), x, y);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_new_path(cr);
    cairo_rectangle(cr, x, y, pixels.width, pixels.height);
    cairo_fill(cr);
    cairo_restore(cr);
    return true;
}

void ImageView::didMoveToWindow()
{
    View::didMoveToWindow();
    if (!window())
        m_shrunk = {};
}

} // namespace ui
