#include "platform/ui/ImageContext.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <vector>

#include "platform/core/Heap.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SurfacePool.h"

namespace ui {

struct ImageRenderer::Impl {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
};

namespace {

// Cairo refuses images over 32767 pixels a side (and a refused image stops every later drawing
// into the context it is drawn into); near that size its fixed-point sampling already fails, so
// bitmaps keep well within it.
constexpr double kMaxSide = 16384;
// 64 MiB of pixels: far more than a screen, far less than a hostile size would ask.
constexpr double kMaxPixels = 4096.0 * 4096.0;

// The requested scale, lowered as far as a bitmap of that size needs to stay within the limits.
double boundedScale(Size size, double scale)
{
    const double w = std::max(size.width, 1e-9), h = std::max(size.height, 1e-9);
    return std::min({scale, kMaxSide / w, kMaxSide / h, std::sqrt(kMaxPixels / (w * h))});
}

// Bitmaps from 128 KiB up keep their pixels for the next one: from the heap's mapping threshold
// (core::kMappedBlockBytes) they are mapped on their own and faulted in afresh each time, and below
// it they would still be zeroed anew (a half-scale snapshot for a blurred background is about
// 245 KiB). Smaller ones come from the heap's free lists quickly enough.
constexpr size_t kPooledBytes = 128 * 1024;

cairo_surface_t* newSurface(cairo_format_t format, int width, int height)
{
    static const auto pool = SurfacePool::make(2);
    if (size_t(cairo_format_stride_for_width(format, width)) * size_t(height) < kPooledBytes)
        return cairo_image_surface_create(format, width, height);
    return pool->surface(format, width, height);
}

} // namespace

ImageRenderer::ImageRenderer(Size size, bool opaque, double scale)
    : m_size({std::isfinite(size.width) ? std::max(0.0, size.width) : 0, std::isfinite(size.height) ? std::max(0.0, size.height) : 0})
    , m_scale(boundedScale(m_size, scale > 0 ? scale : Screen::main().scale()))
    , m_impl(std::make_unique<Impl>())
{
    const int w = std::clamp(int(std::ceil(m_size.width * m_scale - 1e-6)), 1, int(kMaxSide));
    const int h = std::clamp(int(std::ceil(m_size.height * m_scale - 1e-6)), 1, int(kMaxSide));
    m_impl->surface = newSurface(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, w, h);
    m_impl->cr = cairo_create(m_impl->surface);
    cairo_scale(m_impl->cr, m_scale, m_scale);
    m_context = std::make_unique<GraphicsContext>(m_impl->cr);
}

ImageRenderer::~ImageRenderer()
{
    m_context.reset();
    cairo_destroy(m_impl->cr);
    cairo_surface_destroy(m_impl->surface);
}

std::shared_ptr<Image> ImageRenderer::image() const
{
    // A copy, so later drawing does not change an image already handed out.
    cairo_surface_flush(m_impl->surface);
    const int w = cairo_image_surface_get_width(m_impl->surface), h = cairo_image_surface_get_height(m_impl->surface);
    cairo_surface_t* copy = newSurface(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, m_impl->surface, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return Image::fromSurface(copy, m_scale);
}

std::shared_ptr<Image> ImageRenderer::finishImage()
{
    cairo_surface_flush(m_impl->surface);
    if (cairo_image_surface_get_format(m_impl->surface) != CAIRO_FORMAT_ARGB32)
        return image();
    return Image::fromSurface(cairo_surface_reference(m_impl->surface), m_scale);
}

namespace {
struct ContextStack {
    std::vector<std::unique_ptr<ImageRenderer>> owned; // from beginImageContext
    std::vector<GraphicsContext*> current;
};
ContextStack& stack()
{
    thread_local ContextStack s;
    return s;
}
} // namespace

void beginImageContext(Size size, bool opaque, double scale)
{
    auto& s = stack();
    s.owned.push_back(std::make_unique<ImageRenderer>(size, opaque, scale));
    s.current.push_back(&s.owned.back()->context());
}

GraphicsContext* currentContext()
{
    auto& s = stack();
    return s.current.empty() ? nullptr : s.current.back();
}

std::shared_ptr<Image> imageFromCurrentImageContext()
{
    auto& s = stack();
    if (s.owned.empty() || s.current.empty() || s.current.back() != &s.owned.back()->context())
        return nullptr;
    return s.owned.back()->image();
}

void endImageContext()
{
    auto& s = stack();
    if (s.owned.empty() || s.current.empty() || s.current.back() != &s.owned.back()->context())
        return;
    s.current.pop_back();
    s.owned.pop_back();
}

CurrentContextScope::CurrentContextScope(GraphicsContext& ctx)
{
    stack().current.push_back(&ctx);
}

CurrentContextScope::~CurrentContextScope()
{
    stack().current.pop_back();
}

} // namespace ui
