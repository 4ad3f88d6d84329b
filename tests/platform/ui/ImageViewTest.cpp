#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <cairo.h>

#include "platform/ui/ContentMode.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScreenFrame.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"

using namespace ui;

namespace {

class ImageViewTest : public lmtest::Fresh {};

// A banner's picture at twice the pixels a scale-1 screen shows: fine stripes and a gradient,
// which any change of filtering shows.
std::shared_ptr<Image> detailedPicture()
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 750, 290);
    cairo_t* cr = cairo_create(surface);
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 750, 290);
    cairo_pattern_add_color_stop_rgb(gradient, 0, 0.9, 0.2, 0.1);
    cairo_pattern_add_color_stop_rgb(gradient, 1, 0.1, 0.3, 0.9);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    cairo_pattern_destroy(gradient);
    cairo_set_source_rgb(cr, 1, 1, 1);
    for (int x = 0; x < 750; x += 7)
        cairo_rectangle(cr, x, 0, 3, 290);
    cairo_fill(cr);
    cairo_destroy(cr);
    return Image::fromSurface(surface, 2);
}

// The mean difference of a colour channel between two frames, out of 255.
double meanDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            sum += std::abs(int((a[i] >> shift) & 0xff) - int((b[i] >> shift) & 0xff));
    return sum / double(4 * a.size());
}

// A picture shrunk on screen (a scale-1 window showing a scale-2 banner) is kept shrunk once drawn
// twice at one size: a frame drawn from it shows the same pixels where it sits on whole pixels,
// and nearly the same between them (a banner in mid-turn: fine stripes soften a little, as a
// moved layer's do); a new picture is shown at once.
TEST_F(ImageViewTest, APictureKeptShrunkShowsWhatDrawingItAfreshShows)
{
    auto picture = detailedPicture();
    ASSERT_TRUE(picture);
    auto window = std::make_shared<Window>(Rect{0, 0, 375, 667});
    window->setBackgroundColor(Color::white());
    auto placeOnce = [&](Rect frame) {
        auto view = std::make_shared<ImageView>(frame);
        view->setImage(picture);
        window->addSubview(view);
        return view;
    };
    struct Case {
        const char* name;
        Rect frame;
        double tolerance; // a colour channel's mean difference, out of 255
    };
    const Case cases[] = {
        {"on whole pixels", {0, 64, 375, 145}, 0},
        {"between pixels, as in mid-turn", {-40.37, 64.5, 375, 145}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = placeOnce(c.frame);
        ScreenFrame direct(375, 667, 1);
        direct.draw({window}, std::nullopt); // drawn afresh from the picture
        ScreenFrame kept(375, 667, 1);
        kept.draw({window}, std::nullopt);
        kept.draw({window}, std::nullopt); // from the second time at this size, from the kept one
        EXPECT_LE(meanDifference(direct.pixels(), kept.pixels()), c.tolerance);
        fresh->removeFromSuperview();
    }

    auto view = placeOnce({0, 64, 375, 145});
    ScreenFrame frame(375, 667, 1);
    frame.draw({window}, std::nullopt);
    frame.draw({window}, std::nullopt);
    view->setImage(Image::filled(Color::black(), {375, 145}, 2));
    frame.draw({window}, std::nullopt);
    EXPECT_EQ(frame.pixels()[size_t(100) * 375 + 100] & 0xffffff, 0u) << "the new picture shows";
}

// A colour-filled image is drawn as a filled rectangle: the frames show exactly the pixels its
// bitmap drawn as a picture shows, placed on whole pixels or between them, shrunk or grown, opaque
// or see-through, drawn afresh or again (when a picture is kept shrunk).
TEST_F(ImageViewTest, AColourFilledImageShowsWhatItsBitmapShows)
{
    struct Case {
        const char* name;
        Color color;
        Rect frame;
        double frameScale;
    };
    const Case cases[] = {
        {"on whole pixels", Color::hex(0x09BC64), {12, 40, 12, 12}, 2},
        {"between pixels", Color::hex(0x09BC64), {12.3, 45.117, 12, 12}, 2},
        {"shrunk at scale 1/2", Color::hex(0x09BC64), {12, 45.117, 12, 12}, 0.5},
        {"shrunk at scale 1", Color::hex(0x09BC64), {7.7, 3.25, 12, 12}, 1},
        {"grown", Color::hex(0x09BC64), {1.5, 2.75, 80.3, 30.6}, 2},
        {"see-through", Color{0.2, 0.4, 0.9, 0.45}, {12.3, 45.117, 33, 7.5}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto solid = Image::filled(c.color, {12, 12}, 2);
        ASSERT_TRUE(solid && solid->isSolid());
        cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, solid->pixelWidth(), solid->pixelHeight());
        cairo_t* cr = cairo_create(copy);
        cairo_set_source_surface(cr, solid->surface(), 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        auto bitmap = Image::fromSurface(copy, 2);
        ASSERT_TRUE(bitmap && !bitmap->isSolid());
        auto frameOf = [&](const std::shared_ptr<Image>& image) {
            auto window = std::make_shared<Window>(Rect{0, 0, 100, 80});
            window->setBackgroundColor(Color::gray(0.97));
            auto view = std::make_shared<ImageView>(c.frame);
            view->setContentMode(ContentMode::ScaleToFill);
            view->setImage(image);
            window->addSubview(view);
            return window;
        };
        auto solidWindow = frameOf(solid), bitmapWindow = frameOf(bitmap);
        const int w = int(std::ceil(100 * c.frameScale)), h = int(std::ceil(80 * c.frameScale));
        ScreenFrame solidFrame(w, h, c.frameScale), bitmapFrame(w, h, c.frameScale);
        for (int time = 1; time <= 3; ++time) {
            solidFrame.draw({solidWindow}, std::nullopt);
            bitmapFrame.draw({bitmapWindow}, std::nullopt);
            EXPECT_EQ(meanDifference(solidFrame.pixels(), bitmapFrame.pixels()), 0) << "drawn " << time << " times";
        }
        // Faded, as a control's background image is drawn.
        auto faded = [&](const std::shared_ptr<Image>& image) {
            ImageRenderer renderer({100, 80}, false, c.frameScale);
            image->draw(renderer.context(), c.frame, 0.6);
            auto drawn = renderer.finishImage();
            cairo_surface_flush(drawn->surface());
            const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(drawn->surface()));
            return std::vector<uint32_t>(data, data + size_t(cairo_image_surface_get_stride(drawn->surface()) / 4) * size_t(drawn->pixelHeight()));
        };
        EXPECT_EQ(meanDifference(faded(solid), faded(bitmap)), 0) << "faded";
    }
}

} // namespace
