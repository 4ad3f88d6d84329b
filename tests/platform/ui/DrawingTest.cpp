#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <zlib.h>

#include "platform/core/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"

using namespace ui;

namespace {

class DrawingTest : public lmtest::Fresh {
protected:
    // Colour of the pixel under a point of a scale-2 image.
    static uint32_t at(const Image& img, double x, double y) { return img.pixel(int(x * 2), int(y * 2)).rgbHex(); }
    // Equal within one step per channel (blending rounds either way).
    static bool close(uint32_t a, uint32_t b)
    {
        for (int shift : {0, 8, 16})
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 1)
                return false;
        return true;
    }
};

std::shared_ptr<View> box(Rect frame, Color bg)
{
    auto v = std::make_shared<View>(frame);
    v->setBackgroundColor(bg);
    return v;
}

// A custom view drawing a filled circle, as progress buttons do.
struct Dot : View {
    using View::View;
    void drawRect(GraphicsContext& ctx, const Rect& rect) override
    {
        ctx.setFillColor(Color::hex(0x09BC64));
        ctx.beginPath();
        ctx.addArc({rect.midX(), rect.midY()}, rect.width() / 2, 0, 2 * M_PI);
        ctx.fillPath();
    }
};

// A complete black-and-white PNG of any size; blank rows compress to almost nothing, so a few
// kilobytes can claim a very large picture.
std::string blankPng(uint32_t width, uint32_t height)
{
    auto be32 = [](std::string& out, uint32_t v) {
        for (int shift : {24, 16, 8, 0})
            out += char((v >> shift) & 0xFF);
    };
    auto chunk = [&](std::string& out, const char* type, const std::string& data) {
        be32(out, uint32_t(data.size()));
        const std::string body = type + data;
        out += body;
        be32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    };
    std::string ihdr;
    be32(ihdr, width);
    be32(ihdr, height);
    ihdr += std::string("\x01\x00\x00\x00\x00", 5); // 1-bit grey, no interlace
    // The rows (a filter byte and width/8 bytes each) deflated as a stream, never all in memory.
    z_stream z{};
    deflateInit(&z, 9);
    const std::string row(1 + (width + 7) / 8, '\0');
    std::string idat, buffer(64 * 1024, '\0');
    for (uint32_t y = 0; y <= height; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        z.avail_in = y < height ? uInt(row.size()) : 0;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = uInt(buffer.size());
            deflate(&z, y < height ? Z_NO_FLUSH : Z_FINISH);
            idat.append(buffer.data(), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", idat);
    chunk(png, "IEND", "");
    return png;
}

} // namespace

TEST_F(DrawingTest, ViewTreeWritesAPngWithTheExpectedPixels)
{
    auto root = box({0, 0, 120, 90}, Color::white());
    root->addSubview(box({10, 10, 30, 30}, Color::red()));
    auto clip = box({50, 10, 40, 30}, Color::blue());
    clip->setClipsToBounds(true);
    clip->addSubview(box({20, 0, 60, 60}, Color::green())); // reaches past the clip
    root->addSubview(clip);
    auto half = box({10, 50, 30, 20}, Color::black());
    half->setAlpha(0.5);
    root->addSubview(half);
    auto bordered = box({50, 50, 40, 30}, Color::clear());
    bordered->layer().setBorderWidth(2);
    bordered->layer().setBorderColor(Color::red());
    bordered->layer().setCornerRadius(4);
    root->addSubview(bordered);
    root->addSubview(std::make_shared<Dot>(Rect{96, 10, 20, 20}));
    auto rotated = box({96, 50, 20, 4}, Color::blue());
    rotated->setTransform(AffineTransform::rotation(M_PI / 2)); // a vertical bar through (106, 52)
    root->addSubview(rotated);
    auto hairline = Layer::make();
    hairline->setFrame({0, 89.5, 120, 0.5});
    hairline->setBackgroundColor(Color::hex(0xE1E1E1));
    root->layer().addSublayer(hairline);
    auto hidden = box({0, 0, 120, 90}, Color::black());
    hidden->setHidden(true);
    root->addSubview(hidden);

    const auto path = home() / "tree.png";
    ASSERT_TRUE(root->writePNG(path));
    auto img = Image::fromFile(path);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixelWidth(), 240);
    EXPECT_EQ(img->pixelHeight(), 180);
    struct Probe {
        double x, y;
        uint32_t rgb;
    } probes[] = {
        {5, 5, 0xFFFFFF},   {25, 25, 0xFF0000}, {55, 20, 0x0000FF},  {80, 30, 0x00FF00},
        {95, 45, 0xFFFFFF}, // the green square is clipped by its parent
        {25, 60, 0x808080}, // black at half alpha over white
        {50.5, 65, 0xFF0000}, {70, 65, 0xFFFFFF}, // border inside the edge, clear middle
        {106, 20, 0x09BC64}, {97, 11, 0xFFFFFF}, // the circle, not its corners
        {106, 45, 0x0000FF}, {100, 52, 0xFFFFFF}, // the bar turned upright
        {60, 89.75, 0xE1E1E1},
    };
    for (const auto& p : probes)
        EXPECT_TRUE(close(at(*img, p.x, p.y), p.rgb)) << p.x << "," << p.y << ": " << std::hex << at(*img, p.x, p.y);
}

TEST_F(DrawingTest, BundleImagesLoadAtTheirScaleAndStretchByTheirCaps)
{
    const auto res = home() / "res";
    std::filesystem::create_directories(res / "images");
    {
        // A 10x10-point image at 2x: a red one-point frame around white.
        ImageRenderer r({10, 10}, false, 2);
        r.context().setFillColor(Color::red());
        r.context().fillRect({0, 0, 10, 10});
        r.context().setFillColor(Color::white());
        r.context().fillRect({1, 1, 8, 8});
        ASSERT_TRUE(r.image()->writePNG(res / "images" / "frame@2x.png"));
        ImageRenderer one({3, 3}, false, 1);
        one.context().setFillColor(Color::blue());
        one.context().fillRect({0, 0, 3, 3});
        ASSERT_TRUE(one.image()->writePNG(res / "frame.png"));
    }
    core::Bundle::main().setResourcePath(res);
    auto frame = Image::named("frame");
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->scale(), 2); // the 2x file wins on a 2x screen
    EXPECT_EQ(frame->size(), (Size{10, 10}));
    EXPECT_EQ(Image::named("frame"), frame); // cached
    EXPECT_FALSE(Image::named("../etc/passwd"));
    EXPECT_FALSE(Image::named("missing"));

    // Stretched to 40x20 the caps stay one point thick.
    auto stretched = frame->stretchable(4, 4);
    EXPECT_EQ(stretched->capInsets(), (EdgeInsets{4, 4, 5, 5}));
    ImageRenderer canvas({40, 20}, false, 2);
    stretched->draw(canvas.context(), {0, 0, 40, 20});
    auto out = canvas.image();
    EXPECT_EQ(out->pixel(1, 20).rgbHex(), 0xFF0000u);
    EXPECT_EQ(out->pixel(4, 20).rgbHex(), 0xFFFFFFu);
    EXPECT_EQ(out->pixel(40, 20).rgbHex(), 0xFFFFFFu);
    EXPECT_EQ(out->pixel(78, 20).rgbHex(), 0xFF0000u);

    // A JPEG through the decoder; junk bytes give nothing rather than a crash.
    EXPECT_FALSE(Image::fromData("not an image"));
    std::ifstream in(res / "frame.png", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto decoded = Image::fromData(bytes.str());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixel(1, 1).rgbHex(), 0x0000FFu);
    EXPECT_FALSE(Image::fromData(bytes.str().substr(0, 40)));
}

TEST_F(DrawingTest, PicturesOverThePixelLimitAreRefusedByTheirHeader)
{
    struct Case {
        uint32_t width, height;
        bool loads;
    };
    const Case cases[] = {
        {4096, 4096, true},  // at the limit
        {8000, 8000, false}, // each side allowed, the area is not
        {4097, 4096, false},
        {50000, 1, false},   // one side too long
    };
    const auto dir = home() / "pictures";
    std::filesystem::create_directories(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::string png = blankPng(c.width, c.height);
        ASSERT_LT(png.size(), 64u * 1024);
        const auto path = dir / "picture.png";
        std::ofstream(path, std::ios::binary) << png;
        auto fromData = Image::fromData(png), fromFile = Image::fromFile(path);
        EXPECT_EQ(bool(fromData), c.loads);
        EXPECT_EQ(bool(fromFile), c.loads);
        if (fromData) {
            EXPECT_EQ(fromData->pixel(int(c.width) - 1, int(c.height) - 1).rgbHex(), 0x000000u);
        }
    }
}

TEST_F(DrawingTest, ImageViewContentModesAndTextDrawInAWindowSnapshot)
{
    auto window = std::make_shared<Window>(Rect{0, 0, 100, 60});
    window->setBackgroundColor(Color::white());
    auto iv = std::make_shared<ImageView>(Image::filled(Color::blue(), {10, 10}));
    iv->setFrame({0, 0, 40, 20});
    iv->setContentMode(ContentMode::Center);
    window->addSubview(iv);
    auto label = std::make_shared<Label>(Rect{0, 30, 100, 30});
    label->setFont(Font::boldSystemFont(20));
    label->setText("中文");
    window->addSubview(label);
    auto img = window->snapshot();
    EXPECT_EQ(at(*img, 20, 10), 0x0000FFu);
    EXPECT_EQ(at(*img, 5, 10), 0xFFFFFFu);
    int dark = 0;
    for (int x = 0; x < 100; ++x)
        for (int y = 30; y < 60; ++y)
            dark += at(*img, x, y) == 0x000000;
    EXPECT_GT(dark, 20); // glyph strokes are there
    EXPECT_TRUE(window->writePNG(home() / "window.png"));
}

// Controls a person tells apart by their look alone: a switch off on a white row, a disabled
// button beside an enabled one of the same colour.
TEST_F(DrawingTest, ControlStatesShowOnAWhiteRow)
{
    auto row = box({0, 0, 200, 44}, Color::white());
    auto off = std::make_shared<Switch>(Rect{10, 6, 0, 0});
    auto on = std::make_shared<Switch>(Rect{80, 6, 0, 0});
    on->setOn(true);
    row->addSubview(off);
    row->addSubview(on);
    auto enabled = Button::make(ButtonType::Custom);
    auto disabled = Button::make(ButtonType::Custom);
    for (const auto& b : {enabled, disabled}) {
        b->setBackgroundImage(Image::filled(Color::hex(0x09BC64)), ControlState::Normal);
        b->setTitle("报名", ControlState::Normal);
        row->addSubview(b);
    }
    enabled->setFrame({140, 2, 25, 40});
    disabled->setFrame({170, 2, 25, 40});
    disabled->setEnabled(false);
    auto img = row->snapshot();
    ASSERT_TRUE(img);

    // The off switch: its track is not the row's white, and the knob's edge shows on it.
    const double knobLeft = 10 + 2, knobMid = 6 + 15.5;
    EXPECT_FALSE(close(at(*img, 10 + 45, knobMid), 0xFFFFFF)) << "the track beside the knob";
    EXPECT_FALSE(close(at(*img, knobLeft + 0.25, knobMid), 0xFFFFFF)) << "the knob's rim";
    EXPECT_TRUE(close(at(*img, 80 + 10, knobMid), 0x4CD964));
    EXPECT_FALSE(close(at(*img, 80 + 10, knobMid), at(*img, 10 + 45, knobMid))) << "on and off differ";

    EXPECT_TRUE(close(at(*img, 142, 6), 0x09BC64));
    EXPECT_FALSE(close(at(*img, 172, 6), 0x09BC64)) << "a disabled button in its enabled colours";
}

// Screen-sized snapshots reuse the pixels of ones let go: an image still held keeps its own, and
// reused pixels start clear (transparent, or black for an opaque bitmap), never with the last
// screen under the new one.
TEST_F(DrawingTest, SnapshotsOfTheScreenNeverShowAnotherSnapshotsPixels)
{
    const Rect screen{0, 0, 375, 667};
    auto red = box(screen, Color::red());
    auto clear = std::make_shared<View>(screen);
    clear->addSubview(box({10, 10, 20, 20}, Color::blue()));
    auto held = red->snapshot();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        red->snapshot(); // let go at once: the next bitmap may take its pixels
        auto shot = clear->snapshot();
        EXPECT_EQ(at(*shot, 15, 15), 0x0000FFu);
        EXPECT_EQ(shot->pixel(300, 600).a, 0.0) << "the red screen shows through";
        red->snapshot();
        ImageRenderer opaque(screen.size, true);
        EXPECT_EQ(opaque.image()->pixel(300, 600).rgbHex(), 0x000000u);
    }
    EXPECT_EQ(at(*held, 300, 600), 0xFF0000u) << "a held snapshot was drawn over";
}
