#include <cstdlib>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <cairo.h>

#include "platform/ui/Image.h"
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

} // namespace
