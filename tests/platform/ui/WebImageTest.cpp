#include <fstream>

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/WebImage.h"
#include "testing/Fresh.h"
#include "demo/LoopbackServer.h"

namespace {

std::string pngOf(ui::Color color, const std::filesystem::path& scratch)
{
    auto image = ui::Image::filled(color, {4, 4}, 2);
    image->writePNG(scratch);
    std::ifstream in(scratch, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class WebImageTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        server.start();
        server.reply("GET", "course", "/red.png", lmdemo::Reply::text(pngOf(ui::Color::red(), home() / "r.png"), "image/png"));
        server.reply("GET", "course", "/blue.png", lmdemo::Reply::text(pngOf(ui::Color::blue(), home() / "b.png"), "image/png"));
    }
    lmdemo::LoopbackServer server;
};

} // namespace

TEST_F(WebImageTest, AViewShowsThePlaceholderThenTheLatestAddressItAskedFor)
{
    const std::string red = server.url("course", "/red.png"), blue = server.url("course", "/blue.png");
    // The older picture's reply comes last: held until the newer one is shown.
    auto late = lmdemo::Reply::text(pngOf(ui::Color::red(), home() / "r.png"), "image/png");
    late.holdAfter = 0;
    server.reply("GET", "course", "/red.png", late);
    auto view = std::make_shared<ui::ImageView>();
    // Asks for the older address too; the same reply reaches both views in one delivery.
    auto witness = std::make_shared<ui::ImageView>();
    auto placeholder = ui::Image::filled(ui::Color::green(), {1, 1});
    ui::WebImage::setImage(view, red, placeholder);
    ui::WebImage::setImage(witness, red);
    EXPECT_EQ(view->image(), placeholder);
    ui::WebImage::setImage(view, blue, placeholder);
    holdClockUntil([&] { return ui::WebImage::cached(blue) && view->image() == ui::WebImage::cached(blue); });
    server.release();
    holdClockUntil([&] { return ui::WebImage::cached(red) && witness->image() == ui::WebImage::cached(red); });
    EXPECT_EQ(view->image(), ui::WebImage::cached(blue)) << "a late older reply does not win";
    EXPECT_EQ(view->image()->size().width, 4) << "decoded at scale 2";

    std::shared_ptr<ui::Image> missing = placeholder;
    bool done = false;
    ui::WebImage::load(server.url("course", "/nothing.png"), [&](std::shared_ptr<ui::Image> image) {
        missing = image;
        done = true;
    });
    holdClockUntil([&] { return done; });
    EXPECT_FALSE(missing);
    EXPECT_EQ(server.requests("course", "/red.png").size(), 1u);
}

// Screen after screen sets pictures on views that then go: only the living views' wishes are
// kept, and a living view still gets its picture after the gone ones are swept.
TEST_F(WebImageTest, ViewsThatAreGoneLeaveNoEntryBehind)
{
    const std::string red = server.url("course", "/red.png"), blue = server.url("course", "/blue.png");
    auto kept = std::make_shared<ui::ImageView>();
    auto keptButton = std::make_shared<ui::Button>();
    ui::WebImage::setImage(kept, red);
    ui::WebImage::setBackgroundImage(keptButton, blue, 0);
    // Each gone view's place is taken by a view that asks for nothing, so the next one lives at a
    // new address, as views of later screens do.
    std::vector<std::shared_ptr<ui::View>> others;
    for (int i = 0; i < 2000; ++i) {
        if (i % 2) {
            auto view = std::make_shared<ui::ImageView>();
            ui::WebImage::setImage(view, i % 4 == 1 ? blue : "");
        } else {
            auto button = std::make_shared<ui::Button>();
            ui::WebImage::setBackgroundImage(button, red, 0);
        }
        others.push_back(i % 2 ? std::shared_ptr<ui::View>(std::make_shared<ui::ImageView>()) : std::make_shared<ui::Button>());
    }
    EXPECT_LT(ui::WebImage::viewsTrackedForTesting(), 100u);
    holdClockUntil([&] { return ui::WebImage::cached(red) && ui::WebImage::cached(blue); });
    loop().runUntilIdle();
    EXPECT_EQ(kept->image(), ui::WebImage::cached(red));
    EXPECT_EQ(keptButton->backgroundImageForState(0), ui::WebImage::cached(blue));
}
