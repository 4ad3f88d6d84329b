#pragma once

#include <memory>

#include "platform/ui/Geometry.h"

namespace ui {

class GraphicsContext;
class Image;

// An offscreen bitmap to draw into, in points, then taken as an image.
//   ImageRenderer r({2, 2});  r.context().fillRect(...);  auto img = r.image();
// Lives on one thread.
class ImageRenderer {
public:
    // Scale 0 means the screen's scale; an opaque bitmap starts black instead of transparent.
    // A size too large for a bitmap at that scale gets a lower scale (scale() tells), so the
    // bitmap stays bounded and the image still covers the size.
    explicit ImageRenderer(Size size, bool opaque = false, double scale = 0);
    ~ImageRenderer();
    ImageRenderer(const ImageRenderer&) = delete;
    ImageRenderer& operator=(const ImageRenderer&) = delete;

    GraphicsContext& context() { return *m_context; }
    Size size() const { return m_size; }
    double scale() const { return m_scale; }
    // A snapshot of what is drawn so far.
    std::shared_ptr<Image> image() const;
    // What is drawn, handed over without a copy: draw nothing more through this renderer.
    std::shared_ptr<Image> finishImage();

private:
    struct Impl;
    Size m_size;
    double m_scale;
    std::unique_ptr<Impl> m_impl;
    std::unique_ptr<GraphicsContext> m_context;
};

// The begin/draw/get/end form, a per-thread stack of contexts. currentContext() is also the
// context a view draws into while its drawRect runs; null when there is none.
void beginImageContext(Size size, bool opaque = false, double scale = 0);
GraphicsContext* currentContext();
std::shared_ptr<Image> imageFromCurrentImageContext();
void endImageContext();

// Makes a context current for the length of a scope (the drawing pass uses it around drawRect).
class CurrentContextScope {
public:
    explicit CurrentContextScope(GraphicsContext& ctx);
    ~CurrentContextScope();
    CurrentContextScope(const CurrentContextScope&) = delete;
    CurrentContextScope& operator=(const CurrentContextScope&) = delete;
};

} // namespace ui
