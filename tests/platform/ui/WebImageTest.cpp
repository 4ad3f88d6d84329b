#include <fstream>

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
    auto view = std::make_shared<ui::ImageView>();
    auto placeholder = ui::Image::filled(ui::Color::green(), {1, 1});
    ui::WebImage::setImage(view, server.url("course", "/red.png"), placeholder);
    EXPECT_EQ(view->image(), placeholder);
    ui::WebImage::setImage(view, server.url("course", "/blue.png"), placeholder);
    runUntil([&] { return ui::WebImage::cached(server.url("course", "/red.png")) && ui::WebImage::cached(server.url("course", "/blue.png")); });
    loop().runUntilIdle();
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image(), ui::WebImage::cached(server.url("course", "/blue.png"))) << "a late older reply does not win";
    EXPECT_EQ(view->image()->size().width, 4) << "decoded at scale 2";

    std::shared_ptr<ui::Image> missing = placeholder;
    bool done = false;
    ui::WebImage::load(server.url("course", "/nothing.png"), [&](std::shared_ptr<ui::Image> image) {
        missing = image;
        done = true;
    });
    runUntil([&] { return done; });
    EXPECT_FALSE(missing);
    EXPECT_EQ(server.requests("course", "/red.png").size(), 1u);
}
