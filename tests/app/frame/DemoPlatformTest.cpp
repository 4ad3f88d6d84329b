/*
 * Checks the demo platform's course catalogue and images. It fetches the catalogue through the
 * course HTTP manager and spins the loop until the reply lands. It derives an image name from each
 * course picture address and decodes the demo bytes for that name. Bad names must yield empty
 * bytes, and one banner picture is saved for inspection.
 */
#include <fstream>

#include "app/frame/LMHTTPManager.h"
#include "platform/ui/Image.h"
#include "demo/DemoPlatform.h"
#include "testing/Fresh.h"

class DemoPlatformTest : public lmtest::Fresh {};

TEST_F(DemoPlatformTest, ServesTheCatalogueAndThePicturesItNames)
{
    lmdemo::DemoPlatform demo;
    demo.start();
    bool done = false;
    core::Json data;
    LMHTTPManager::courseManager()->GET("index.json", {{"type", "ios"}}, LMEnvelopeHandler([&](auto&, const core::Json& d, auto& error) {
        EXPECT_FALSE(error);
        data = d;
        done = true;
    }));
    runUntil([&] { return done; });
    ASSERT_TRUE(data.is_object());
    EXPECT_GE(data["bannerList"].size(), 3u);
    EXPECT_GE(data["courseInfoList"].size(), 3u);

    for (const auto& course : data["courseInfoList"]) {
        const std::string url = course["courseAppImage"];
        // Takes the last path segment and drops four trailing characters, so it expects a
        // four-character extension. For "x/ab.png": rfind gives 1, the start is 2 and the length
        // is 8 - 1 - 5 = 2, giving "ab".
        const std::string name = url.substr(url.rfind('/') + 1, url.size() - url.rfind('/') - 5);
        auto image = ui::Image::fromData(demo.imageBytes(name), 2);
        ASSERT_TRUE(image) << url;
        EXPECT_EQ(image->size().width, 110);
    }
    // A name that climbs out of the image folder and a kind the demo does not know both come back
    // as empty bytes, not as a file or a fallback picture.
    EXPECT_EQ(demo.imageBytes("../etc/passwd"), "");
    EXPECT_EQ(demo.imageBytes("unknown-kind"), "");
    std::ofstream(home() / "banner.png", std::ios::binary) << demo.imageBytes("banner-spring");
}
