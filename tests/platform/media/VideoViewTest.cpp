#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/media/VideoView.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"

namespace {

using ui::Color;

// A picture as a player makes it for a scale-2 screen (the size it shows there, even wide): a
// one-pixel black and white checker, with a 4-pixel red, green and blue mark in its top-left,
// top-right and bottom-left corners. Made turned a quarter clockwise, as a player makes it for a
// view drawn so, where asked.
std::shared_ptr<ui::Image> checker(int w, int h, bool turned = false)
{
    const int sw = turned ? h : w, sh = turned ? w : h;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw, sh);
    auto* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int sx = turned ? h - 1 - y : x, sy = turned ? x : y;
            uint32_t v = (x + y) % 2 ? 0xFFFFFFFF : 0xFF000000;
            if (y < 4 && x < 4)
                v = 0xFFFF0000;
            else if (y < 4 && x >= w - 4)
                v = 0xFF00FF00;
            else if (y >= h - 4 && x < 4)
                v = 0xFF0000FF;
            reinterpret_cast<uint32_t*>(data + sy * stride)[sx] = v;
        }
    cairo_surface_mark_dirty(surface);
    return ui::Image::fromSurface(surface, 2);
}

class VideoViewTest : public lmtest::Fresh {};

// A 16:9 lesson shown aspect-fit under the player's bars, and full screen, where the player is
// turned a quarter: each picture pixel lands on one screen pixel (no blend of two neighbours),
// the picture's corners where the view's geometry puts them; a picture made turned as the view is
// drawn stands upright on the screen all the same.
TEST_F(VideoViewTest, APictureMadeAtItsShownSizeLandsPixelForPixelStraightAndTurned)
{
    struct Case {
        std::string name;
        bool turned;
        int pictureWidth, pictureHeight;
        double scale;            // screen pixels a point
        bool madeTurned = false; // the picture's pixels stand turned as the view is drawn
    };
    // At one pixel a point full screen shows 666.67 pixels, and the player makes its pictures of
    // the nearest even width.
    for (const Case& c : {Case{"portrait", false, 750, 422, 2}, Case{"full screen", true, 1334, 750, 2},
                          Case{"full screen, one pixel a point", true, 666, 375, 1},
                          Case{"full screen, the picture made turned", true, 1334, 750, 2, true},
                          Case{"full screen, one pixel a point, made turned", true, 666, 375, 1, true}}) {
        SCOPED_TRACE(c.name);
        auto window = std::make_shared<ui::Window>();
        auto content = std::make_shared<ui::View>(window->bounds());
        if (c.turned) {
            // As the classroom turns its content: the content's width runs along the screen's height.
            content->setTransform(ui::AffineTransform::rotation(M_PI / 2));
            content->setBounds({0, 0, 667, 375});
        }
        window->addSubview(content);
        const ui::Rect area = c.turned ? content->bounds() : ui::Rect{0, 20, 375, 375 * 9 / 16.0};
        auto video = std::make_shared<media::VideoView>(area);
        video->setScalingMode(media::ScalingMode::AspectFit);
        video->setSourceSize(320, 180);
        if (c.madeTurned)
            video->setFramePicture([&] { return media::Picture{checker(c.pictureWidth, c.pictureHeight, true), 1}; });
        else
            video->setFrameImage(checker(c.pictureWidth, c.pictureHeight));
        content->addSubview(video);
        window->makeKeyAndVisible();

        auto shot = window->snapshot(c.scale);
        ASSERT_EQ(shot->pixelWidth(), int(375 * c.scale));
        ASSERT_EQ(shot->pixelHeight(), int(667 * c.scale));
        // Where a point of the picture (in its pixels) is on the screen, in screen pixels.
        const ui::Rect fitted = media::VideoView::fit(320, 180, video->bounds(), media::ScalingMode::AspectFit);
        auto onScreen = [&](double px, double py) {
            const ui::Point p = video->convertPoint(
                {fitted.x() + px * fitted.width() / c.pictureWidth, fitted.y() + py * fitted.height() / c.pictureHeight}, nullptr);
            return shot->pixel(int(std::floor(p.x * c.scale)), int(std::floor(p.y * c.scale)));
        };
        EXPECT_EQ(onScreen(2, 2), Color::red());
        EXPECT_EQ(onScreen(c.pictureWidth - 2, 2), Color::green());
        EXPECT_EQ(onScreen(2, c.pictureHeight - 2), Color::blue());
        // The checker's middle, away from the marks and the edges.
        int blended = 0;
        for (int i = 0; i < 40; ++i)
            for (int j = 0; j < 40; ++j) {
                const Color seen = onScreen(c.pictureWidth / 2.0 - 20 + i, c.pictureHeight / 2.0 - 20 + j);
                blended += seen != Color::black() && seen != Color::white();
            }
        EXPECT_EQ(blended, 0) << "of 1600 screen pixels, blends of picture pixels";
    }
}

} // namespace
