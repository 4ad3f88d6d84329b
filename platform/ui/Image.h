#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class GraphicsContext;

enum class ImageResizingMode { Tile, Stretch };

// An immutable bitmap (premultiplied ARGB cairo surface) with a scale: its size in points is
// its pixel size divided by the scale. A resizable image keeps its caps unscaled and stretches
// the middle when drawn larger. Images are shared; decoding may run on any thread, the named
// cache belongs to the main thread.
//   auto icon = Image::named("play");   // play@2x.png on a scale-2 screen
//   icon->draw(ctx, {0, 0, 24, 24});
class Image {
public:
    // Images of the application bundle by name: "play" finds play@2x.png (at the screen's
    // scale first), play.png, play.jpg. Null when missing. Cached until the process resets.
    static std::shared_ptr<Image> named(const std::string& name);
    // PNG, JPEG or GIF (first frame). A file name ending in @2x or @3x gives that scale. Pictures
    // larger than the client could show are refused by the size their header claims.
    static std::shared_ptr<Image> fromFile(const std::filesystem::path& path);
    static std::shared_ptr<Image> fromData(const std::string& bytes, double scale = 1);
    // A size-point image filled with a colour, at the screen scale unless given.
    static std::shared_ptr<Image> filled(const Color& color, Size size = {1, 1}, double scale = 0);
    // Adopts a reference to an ARGB32 surface.
    static std::shared_ptr<Image> fromSurface(cairo_surface_t* surface, double scale);

    Size size() const;
    double scale() const { return m_scale; }
    int pixelWidth() const;
    int pixelHeight() const;

    // Caps in points; the middle stretches (or tiles) and the caps stay.
    std::shared_ptr<Image> resizable(const EdgeInsets& caps, ImageResizingMode mode = ImageResizingMode::Stretch) const;
    // The older form: right cap = width - left - 1, bottom cap = height - top - 1 (a one-point middle).
    std::shared_ptr<Image> stretchable(int leftCapWidth, int topCapHeight) const;
    const EdgeInsets& capInsets() const { return m_caps; }
    bool isResizable() const { return m_resizable; }
    ImageResizingMode resizingMode() const { return m_mode; }
    int leftCapWidth() const { return int(m_caps.left); }
    int topCapHeight() const { return int(m_caps.top); }

    void draw(GraphicsContext& ctx, const Rect& rect, double alpha = 1) const;
    bool writePNG(const std::filesystem::path& path) const;
    // JPEG bytes at quality 0..1 (clamped), transparency over white; nullopt when encoding fails.
    std::optional<std::string> JPEGRepresentation(double quality) const;
    // The image as PNG bytes; empty when encoding fails.
    std::string pngData() const;
    // The unpremultiplied colour of a pixel (pixel coordinates).
    Color pixel(int x, int y) const;

    cairo_surface_t* surface() const { return m_surface.get(); }
    // Made by filled(): every pixel the same, so it is drawn from one pixel, not sampled from a
    // bitmap (the same pixels for a fraction of the work).
    bool isSolid() const { return m_pixel != nullptr; }

    Image(std::shared_ptr<cairo_surface_t> surface, double scale) : m_surface(std::move(surface)), m_scale(scale) {}

private:
    // Feeds a loader chunk by chunk (read fills the chunk it is given, empty at the end).
    static std::shared_ptr<Image> decode(const std::function<void(std::string& chunk)>& read, double scale);
    void drawNine(GraphicsContext& ctx, const Rect& rect, double alpha) const;

    std::shared_ptr<cairo_surface_t> m_surface;
    double m_scale = 1;
    EdgeInsets m_caps;
    bool m_resizable = false;
    ImageResizingMode m_mode = ImageResizingMode::Stretch;
    std::shared_ptr<cairo_surface_t> m_pixel; // of a solid image
};

} // namespace ui
