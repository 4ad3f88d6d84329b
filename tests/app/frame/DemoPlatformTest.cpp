#include <fstream>

#include "app/frame/LMHTTPManager.h"
#include "platform/core/File.h"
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
        const std::string name = url.substr(url.rfind('/') + 1, url.size() - url.rfind('/') - 5);
        auto image = ui::Image::fromData(demo.imageBytes(name), 2);
        ASSERT_TRUE(image) << url;
        EXPECT_EQ(image->size().width, 110);
    }
    EXPECT_EQ(demo.imageBytes("../etc/passwd"), "");
    EXPECT_EQ(demo.imageBytes("unknown-kind"), "");
    std::ofstream(home() / "banner.png", std::ios::binary) << demo.imageBytes("banner-spring");
}

TEST_F(DemoPlatformTest, EveryCatalogueCourseHasADetailAndOnlyPlainIdsNameOne)
{
    lmdemo::DemoPlatform demo;
    demo.start();
    auto detail = [&](const std::string& id) {
        bool done = false;
        std::pair<core::Json, std::optional<std::string>> reply;
        LMHTTPManager::courseManager()->GET("detail.json", {{"courseId", id}}, LMEnvelopeHandler([&](auto&, const core::Json& d, auto& error) {
            reply = {d, error};
            done = true;
        }));
        runUntil([&] { return done; });
        return reply;
    };
    const auto index = core::parseJson(core::File::read(lmdemo::DemoPlatform::defaultDataDir() / "index.json").value_or(""));
    ASSERT_TRUE(index);
    for (const auto& course : (*index)["data"]["courseInfoList"]) {
        const std::string id = course["courseId"];
        auto [data, error] = detail(id);
        EXPECT_FALSE(error) << id;
        EXPECT_EQ(data["courseTitle"], course["courseTitle"]) << id;
        EXPECT_FALSE(data["schedule"].empty()) << id;
        const std::string cover = data["courseImgUrl"];
        EXPECT_TRUE(ui::Image::fromData(demo.imageBytes(cover.substr(cover.rfind('/') + 1, cover.size() - cover.rfind('/') - 5)), 2)) << id;
    }
    for (const std::string id : {"../index", "1024.json", "", "9999"})
        EXPECT_EQ(detail(id).second, "课程不存在") << id;
}
