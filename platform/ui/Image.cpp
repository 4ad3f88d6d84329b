/*
 * Decodes image files, byte strings and bundle resources through a gdk-pixbuf loader into cairo
 * ARGB32 surfaces, refusing oversized bitmaps from the size the header announces, and draws them
 * into a GraphicsContext. Named lookups try scale suffixes in the order the main screen prefers
 * and keep successes in a per-process cache. Drawing maps the bitmap's pixels onto a rectangle in
 * points, either whole or, for resizable images, as nine patches with fixed caps. Solid images
 * made by filled carry a one-pixel copy that is drawn as a uniform colour. Images export as PNG or
 * JPEG bytes, and single pixels read back un-premultiplied.
 */
#include "platform/ui/Image.h"

#include <algorithm>
#include <cairo.h>
#include <cstdint>
#include <fstream>
#include <vector>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <map>
#include <mutex>

#include "platform/core/Bundle.h"
#include "platform/core/ProcessState.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"

namespace ui {

namespace {

// Refuses bitmaps no screen of the client could use, so a hostile file cannot exhaust memory.
// Both limits are checked against the size a file's header claims, before anything is decoded.
constexpr int kMaxSide = 8192;
// 4096 x 4096 is about 16.8 million pixels, so 8192 x 2048 passes while 8192 x 4096 is refused
// even though each side is allowed.
constexpr int64_t kMaxPixels = 4096 * 4096;

// Takes 64-bit sides so that w * h cannot overflow; zero or negative sides are refused.
bool sizeAllowed(int64_t w, int64_t h)
{
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

// The shared pointer owns the surface and destroys it when its last owner releases it.
std::shared_ptr<cairo_surface_t> adopt(cairo_surface_t* s)
{
    return std::shared_ptr<cairo_surface_t>(s, cairo_surface_destroy);
}

// Copies the loader's 8-bit RGB or RGBA pixels into a new surface, premultiplying each colour by
// alpha as cairo's ARGB32 requires; RGB input gets full alpha. Returns null for a missing pixbuf,
// a refused size, other sample formats or a failed surface.
std::shared_ptr<Image> fromPixbuf(GdkPixbuf* pb, double scale)
{
    if (!pb)
        return nullptr;
    const int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
    const int channels = gdk_pixbuf_get_n_channels(pb);
    if (!sizeAllowed(w, h) || gdk_pixbuf_get_bits_per_sample(pb) != 8 ||
        (channels != 3 && channels != 4))
        return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    const guchar* src = gdk_pixbuf_read_pixels(pb);
    const int srcStride = gdk_pixbuf_get_rowstride(pb);
    unsigned char* dst = cairo_image_surface_get_data(s);
    const int dstStride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        const guchar* p = src + y * srcStride;
        auto* q = reinterpret_cast<uint32_t*>(dst + y * dstStride);
        for (int x = 0; x < w; ++x, p += channels) {
            const uint32_t a = channels == 4 ? p[3] : 255;
            // Rounds to nearest: c = 200 and a = 128 give (25600 + 127) / 255 = 100.
            auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
            q[x] = a << 24 | pre(p[0]) << 16 | pre(p[1]) << 8 | pre(p[2]);
        }
    }
    // The pixels were written straight into the surface's memory, so cairo must be told they
    // changed.
    cairo_surface_mark_dirty(s);
    return std::make_shared<Image>(adopt(s), scale);
}

struct NamedImages {
    std::map<std::string, std::shared_ptr<Image>> cache;
};
std::map<std::string, std::shared_ptr<Image>>& namedCache()
{
    return core::ProcessLocal<NamedImages>::get().cache;
}

} // namespace

// Takes ownership of surface: on an error status it is destroyed here, otherwise the Image owns
// it; a non-positive scale becomes 1.
std::shared_ptr<Image> Image::fromSurface(cairo_surface_t* surface, double scale)
{
    if (!surface)
        return nullptr;
    // cairo answers a failed creation with a surface in an error state, whose pixels are null.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::make_shared<Image>(adopt(surface), scale > 0 ? scale : 1);
}

std::shared_ptr<Image> Image::fromFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    const std::string stem = path.stem().string();
    double scale = 1;
    // A stem ending in @2x or @3x marks a bitmap at two or three pixels per point; the length
    // check requires at least one character before the suffix.
    if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0)
        scale = 2;
    else if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@3x") == 0)
        scale = 3;
    // Each call fills the chunk with up to its size in bytes; the empty chunk at end of file stops
    // the decoding.
    return decode([&in](std::string& chunk) {
        in.read(chunk.data(), std::streamsize(chunk.size()));
        chunk.resize(size_t(in.gcount()));
    }, scale);
}

std::shared_ptr<Image> Image::fromData(const std::string& bytes, double scale)
{
    size_t offset = 0;
    // Hands out successive slices of bytes; once offset reaches the end, the chunk comes back
    // empty.
    return decode([&](std::string& chunk) {
        const size_t n = std::min(chunk.size(), bytes.size() - offset);
        chunk.assign(bytes, offset, n);
        offset += n;
    }, scale > 0 ? scale : 1);
}

std::shared_ptr<Image> Image::decode(const std::function<void(std::string& chunk)>& read, double scale)
{
    // The loader announces the size from the header before it decodes any pixel; a size over the
    // limit is answered with 0 x 0, which ends the decoding there.
    struct Check {
        bool refused = false;
    } check;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    // The size check runs while the header is parsed; the leading + turns the captureless lambda
    // into the plain function pointer that G_CALLBACK needs.
    g_signal_connect(loader, "size-prepared", G_CALLBACK(+[](GdkPixbufLoader* l, int w, int h, gpointer data) {
                         if (!sizeAllowed(w, h)) {
                             static_cast<Check*>(data)->refused = true;
                             gdk_pixbuf_loader_set_size(l, 0, 0);
                         }
                     }), &check);
    GError* err = nullptr;
    bool ok = true, any = false;
    std::string chunk;
    // Reads in 64 KiB chunks until the input ends, a write fails or the size is refused.
    while (ok && !check.refused) {
        chunk.resize(64 * 1024);
        read(chunk);
        if (chunk.empty())
            break;
        any = true;
        ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(chunk.data()), chunk.size(), &err);
        g_clear_error(&err);
    }
    // The loader is closed on every path. Success needs a clean close, every write accepted, at
    // least one byte read and no refusal, so empty input gives null.
    ok = gdk_pixbuf_loader_close(loader, &err) && ok && any && !check.refused;
    g_clear_error(&err);
    std::shared_ptr<Image> image;
    if (ok)
        image = fromPixbuf(gdk_pixbuf_loader_get_pixbuf(loader), scale);
    g_object_unref(loader);
    return image;
}

std::shared_ptr<Image> Image::filled(const Color& color, Size size, double scale)
{
    // A non-positive scale takes the main screen's scale.
    if (scale <= 0)
        scale = Screen::main().scale();
    const double pw = size.width * scale, ph = size.height * scale;
    // Non-finite sizes are refused. Finite ones are capped just above kMaxSide before rounding, so
    // a huge value cannot overflow the integer conversion and still fails the check.
    if (!std::isfinite(pw) || !std::isfinite(ph) || !sizeAllowed(std::max<int64_t>(1, std::llround(std::min(pw, double(kMaxSide) + 1))),
                                                                  std::max<int64_t>(1, std::llround(std::min(ph, double(kMaxSide) + 1)))))
        return nullptr;
    // At least one pixel each way: 0.2 x 0.2 points at scale 2 becomes a 1 x 1 bitmap.
    const int w = std::max(1, int(std::lround(pw))), h = std::max(1, int(std::lround(ph)));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    // fromSurface checks the creation status and owns s from here on, returning null on failure.
    auto image = fromSurface(s, scale);
    if (!image)
        return nullptr;
    // A one-pixel copy of the fill lets draw treat the image as a uniform colour, and flushing
    // first makes the painted pixel readable in memory. If the pixel surface fails, the image is
    // still returned and is drawn as a normal bitmap.
    cairo_surface_t* pixel = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    if (cairo_surface_status(pixel) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(s);
        *reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(pixel)) = *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s));
        cairo_surface_mark_dirty(pixel);
        image->m_pixel = adopt(pixel);
    } else {
        cairo_surface_destroy(pixel);
    }
    return image;
}

std::shared_ptr<Image> Image::named(const std::string& name)
{
    if (name.empty())
        return nullptr;
    auto& cache = namedCache();
    if (auto it = cache.find(name); it != cache.end())
        return it->second;

    const std::filesystem::path given(name);
    // Directories in the name stay part of the resource path.
    const std::string stem = (given.parent_path() / given.stem()).string();
    std::vector<std::string> exts;
    if (given.has_extension())
        exts.push_back(given.extension().string());
    else
        exts = {".png", ".jpg", ".jpeg", ".gif"};
    // Fractional screen scales are truncated, so a scale of 1.5 tries the 1x order.
    const int screenScale = int(Screen::main().scale());
    const std::vector<std::string> suffixes = screenScale >= 3   ? std::vector<std::string>{"@3x", "@2x", ""}
                                              : screenScale == 2 ? std::vector<std::string>{"@2x", "", "@3x"}
                                                                 : std::vector<std::string>{"", "@2x", "@3x"};
    // The best scale wins; then the extension order. The bundle refuses names that climb out.
    std::shared_ptr<Image> image;
    // At screen scale 2, "icon" tries icon@2x with .png, .jpg, .jpeg and .gif, then icon, then
    // icon@3x; the first file that decodes wins, and a file that fails to decode lets the search
    // go on.
    for (const auto& suffix : suffixes)
        for (const auto& ext : exts)
            if (!image)
                if (auto path = core::Bundle::main().pathForResource(stem + suffix + ext))
                    image = fromFile(*path);
    // Only successes are cached, so a missing name is searched again on every call.
    if (image)
        cache[name] = image;
    return image;
}

Size Image::size() const
{
    // Points are pixels divided by scale: a 64-pixel-wide @2x bitmap is 32 points wide.
    return {pixelWidth() / m_scale, pixelHeight() / m_scale};
}

int Image::pixelWidth() const { return cairo_image_surface_get_width(m_surface.get()); }
int Image::pixelHeight() const { return cairo_image_surface_get_height(m_surface.get()); }

std::shared_ptr<Image> Image::resizable(const EdgeInsets& caps, ImageResizingMode mode) const
{
    // Returns a new Image with the given caps and mode; the receiver is unchanged.
    auto copy = std::make_shared<Image>(*this);
    copy->m_caps = caps;
    copy->m_mode = mode;
    copy->m_resizable = true;
    return copy;
}

std::shared_ptr<Image> Image::stretchable(int leftCapWidth, int topCapHeight) const
{
    const Size s = size();
    // Leaves a one-point stretchable middle: a width of 20 with leftCapWidth 9 gives a right cap
    // of 10. A zero cap makes both caps on that axis zero.
    const double right = leftCapWidth > 0 ? s.width - leftCapWidth - 1 : 0;
    const double bottom = topCapHeight > 0 ? s.height - topCapHeight - 1 : 0;
    return resizable({double(topCapHeight), double(leftCapWidth), std::max(0.0, bottom), std::max(0.0, right)});
}

namespace {

// Sampled anywhere, a solid bitmap gives its one pixel. The source's one pixel placed so every
// device pixel samples it alone, cairo composites it as a colour: with the bitmap's rounding (a
// colour source of its own rounds antialiased edges differently), and without the filtering a
// scaled bitmap costs.
void sampleOnePixel(cairo_t* cr)
{
    cairo_pattern_t* source = cairo_get_source(cr);
    cairo_pattern_set_filter(source, CAIRO_FILTER_NEAREST);
    // Device pixels (a bitmap's side is under 32768) land within the pixel's middle half.
    cairo_matrix_t toDevice, toPixel, m;
    cairo_get_matrix(cr, &toDevice);
    // Scales device coordinates by 1/131072 around the pixel centre 0.5, so a device offset under
    // 32768 moves the sample at most 0.25 and every sample stays inside the pixel's middle half.
    cairo_matrix_init(&toPixel, 1.0 / 131072, 0, 0, 1.0 / 131072, 0.5, 0.5);
    cairo_matrix_multiply(&m, &toDevice, &toPixel);
    cairo_pattern_set_matrix(source, &m);
}

} // namespace

void Image::draw(GraphicsContext& ctx, const Rect& rect, double alpha) const
{
    if (rect.isEmpty() || alpha <= 0 || pixelWidth() <= 0 || pixelHeight() <= 0)
        return;
    // A resizable image drawn at its own size needs no slicing and takes the plain path.
    if (m_resizable && !(rect.size == size())) {
        drawNine(ctx, rect, alpha);
        return;
    }
    cairo_t* cr = ctx.cairo();
    cairo_save(cr);
    cairo_translate(cr, rect.x(), rect.y());
    // Maps the bitmap's pixel grid exactly onto rect, so user space below is measured in source
    // pixels.
    cairo_scale(cr, rect.width() / pixelWidth(), rect.height() / pixelHeight());
    cairo_set_source_surface(cr, m_pixel ? m_pixel.get() : m_surface.get(), 0, 0);
    // Padding repeats the edge pixels, so filtering that samples past the border does not fade to
    // transparent.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    if (m_pixel)
        sampleOnePixel(cr);
    // Only the part under the clip: cairo's fixed-point geometry cannot hold a rectangle tens of
    // thousands of pixels past the target, and would drop the whole fill.
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    // The clip extents, in source pixel units, are intersected with the bitmap's bounds; an empty
    // overlap draws nothing.
    x1 = std::max(x1, 0.0), y1 = std::max(y1, 0.0);
    x2 = std::min(x2, double(pixelWidth())), y2 = std::min(y2, double(pixelHeight()));
    if (x2 <= x1 || y2 <= y1) {
        cairo_restore(cr);
        return;
    }
    cairo_new_path(cr);
    cairo_rectangle(cr, x1, y1, x2 - x1, y2 - y1);
    // cairo_fill takes no alpha, so partial opacity clips to the rectangle and paints with alpha
    // instead.
    if (alpha >= 1) {
        cairo_fill(cr);
    } else {
        cairo_clip(cr);
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_restore(cr);
}

// Cuts the bitmap into a 3 x 3 grid at the caps and draws the corners scaled to their cap sizes.
// The middle row and column are stretched to fill rect, or repeated in Tile mode.
void Image::drawNine(GraphicsContext& ctx, const Rect& rect, double alpha) const
{
    // Source columns and rows in pixels, destination columns and rows in points.
    const double s = m_scale;
    const double pw = pixelWidth(), ph = pixelHeight();
    const double sx[4] = {0, m_caps.left * s, pw - m_caps.right * s, pw};
    const double sy[4] = {0, m_caps.top * s, ph - m_caps.bottom * s, ph};
    // Caps shrink together when the target is smaller than both caps.
    const double fx = std::min(1.0, rect.width() / std::max(1e-9, m_caps.left + m_caps.right));
    const double fy = std::min(1.0, rect.height() / std::max(1e-9, m_caps.top + m_caps.bottom));
    const double dx[4] = {rect.minX(), rect.minX() + m_caps.left * fx, rect.maxX() - m_caps.right * fx, rect.maxX()};
    const double dy[4] = {rect.minY(), rect.minY() + m_caps.top * fy, rect.maxY() - m_caps.bottom * fy, rect.maxY()};
    cairo_t* cr = ctx.cairo();
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const double sw = sx[col + 1] - sx[col], sh = sy[row + 1] - sy[row];
            const double dw = dx[col + 1] - dx[col], dh = dy[row + 1] - dy[row];
            // Empty source or destination cells, such as those of zero caps, are skipped.
            if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
                continue;
            // A view onto that part of the bitmap, released after the patch is painted.
            cairo_surface_t* patch = cairo_surface_create_for_rectangle(m_surface.get(), sx[col], sy[row], sw, sh);
            const bool tile = m_mode == ImageResizingMode::Tile && (row == 1 || col == 1);
            cairo_save(cr);
            cairo_new_path(cr);
            cairo_rectangle(cr, dx[col], dy[row], dw, dh);
            cairo_clip(cr);
            cairo_translate(cr, dx[col], dy[row]);
            // Tiled cells draw each source pixel at 1/s points, so they repeat at the image's own
            // size; other cells are scaled to fill their cell.
            if (tile)
                cairo_scale(cr, 1 / s, 1 / s);
            else
                cairo_scale(cr, dw / sw, dh / sh);
            cairo_set_source_surface(cr, patch, 0, 0);
            cairo_pattern_set_extend(cairo_get_source(cr), tile ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
            cairo_paint_with_alpha(cr, alpha);
            cairo_restore(cr);
            cairo_surface_destroy(patch);
        }
    }
}

bool Image::writePNG(const std::filesystem::path& path) const
{
    // Writes the full bitmap; caps, mode and scale are not recorded.
    return cairo_surface_write_to_png(m_surface.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

std::string Image::pngData() const
{
    std::string bytes;
    auto append = [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    };
    // Each chunk cairo encodes is appended to bytes; any failure returns an empty string.
    if (cairo_surface_write_to_png_stream(m_surface.get(), append, &bytes) != CAIRO_STATUS_SUCCESS)
        return {};
    return bytes;
}

Color Image::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight())
        return Color::clear();
    // Flushes pending drawing so the memory read below reflects it.
    cairo_surface_flush(m_surface.get());
    const unsigned char* data = cairo_image_surface_get_data(m_surface.get());
    const uint32_t v = reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(m_surface.get()))[x];
    const double a = double(v >> 24) / 255;
    // A fully transparent pixel returns clear, which also avoids dividing by zero below.
    if (a <= 0)
        return Color::clear();
    // Undoes the premultiplication: 0x80400000 has alpha 128/255, so red is (64/255) / (128/255) =
    // 0.5.
    auto comp = [&](int shift) { return double((v >> shift) & 0xFF) / 255 / a; };
    return {comp(16), comp(8), comp(0), a};
}

} // namespace ui

namespace ui {

// Flattens the bitmap onto white and encodes it as JPEG through gdk-pixbuf; returns nullopt if the
// surface is missing or empty or encoding fails.
std::optional<std::string> Image::JPEGRepresentation(double quality) const
{
    const int w = pixelWidth(), h = pixelHeight();
    if (!m_surface || w <= 0 || h <= 0)
        return std::nullopt;
    cairo_surface_flush(m_surface.get());
    const unsigned char* data = cairo_image_surface_get_data(m_surface.get());
    const int stride = cairo_image_surface_get_stride(m_surface.get());
    if (!data)
        return std::nullopt;
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
    if (!pb)
        return std::nullopt;
    guchar* out = gdk_pixbuf_get_pixels(pb);
    const int outStride = gdk_pixbuf_get_rowstride(pb);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        guchar* dst = out + size_t(y) * outStride;
        for (int x = 0; x < w; ++x) {
            // Premultiplied ARGB over white.
            const uint32_t px = row[x];
            const uint32_t a = px >> 24;
            for (int c = 0; c < 3; ++c) {
                const uint32_t v = (px >> (16 - 8 * c)) & 0xff;
                // With premultiplied values, the colour over white is v + 255 - a, so a = 128 and
                // v = 64 give 191; min caps the result at 255.
                dst[3 * x + c] = guchar(std::min<uint32_t>(255, v + (255 - a)));
            }
        }
    }
    // Quality 0 to 1 maps to 1 to 100 with rounding: 0.85 gives 85, and 0 still gives 1.
    const int q = int(std::clamp(quality, 0.0, 1.0) * 100 + 0.5);
    const std::string qText = std::to_string(std::max(1, q));
    gchar* buffer = nullptr;
    gsize length = 0;
    const gboolean ok = gdk_pixbuf_save_to_buffer(pb, &buffer, &length, "jpeg", nullptr, "quality", qText.c_str(), nullptr);
    g_object_unref(pb);
    if (!ok || !buffer)
        return std::nullopt;
    // The buffer is copied into a std::string and then freed with g_free.
    std::string bytes(buffer, length);
    g_free(buffer);
    return bytes;
}

} // namespace ui
