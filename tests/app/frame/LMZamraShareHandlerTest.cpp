/*
 * Checks sharing to the messaging app through the share aggregator. The fixture installs the
 * messaging app and this handler, connects the app key and sets default share data for one target.
 * A share opens the messaging app's scheme and leaves a record of the message. The app's answer is
 * archived on the pasteboard under the manager's type. Opening our own scheme then makes the
 * aggregator read that answer and report one result. A return to the foreground with no answer
 * ends the share as cancelled.
 */
#include <string>
#include <vector>

#include "app/frame/LMZamraShareHandler.h"
#include "app/share/Classes/APIManager/VHAPIManager.h"
#include "app/share/Classes/APIObject/VHApiObject.h"
#include "platform/core/KeyedArchive.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Pasteboard.h"
#include "testing/ShareFixture.h"

using services::SharePlatform;
using services::ShareAggregator;
using services::ShareResult;

namespace {

class LMZamraShareHandlerTest : public lmtest::ShareFixture {
protected:
    void SetUp() override
    {
        ShareFixture::SetUp();
        installMessagingApp();
        LMZamraShareHandler::install(agg());
        agg().connectZamra(kAppKey, "http://course.example.test");
        // The default data gives the shared web page address and its title, with no third field.
        // The first test reads the address back from the pending record.
        agg().setDefaultShareData(SharePlatform::ZamraCircle, {std::string("http://course.example.test/course/detail/7"), std::string("课程"), std::nullopt});
    }

    static ShareAggregator& agg() { return ShareAggregator::shared(); }

    // The message the share wrote for the messaging app, as stored under "dictInfoData".
    static core::Json pendingData() { return core::at(*VHAPIManager::readRecord(), "dictInfoData"); }

    // The messaging app answers the share it read.
    static void answer(int64_t code)
    {
        SendMessageToVHResp response;
        response.fromAppID = VHAPIManager::kZamraScheme;
        response.toAppID = kAppKey;
        response.code = code;
        // Any non-zero code carries "busy" as its error description.
        response.errDescription = code ? "busy" : "";
        ui::Pasteboard::general().setData(core::KeyedArchive::archive({{"dictInfoData", response.encodeToNSDict()}}), VHAPIManager::kPasteboardType);
    }
};

} // namespace

TEST_F(LMZamraShareHandlerTest, ASharePassesThroughTheMessagingAppAndItsAnswerEndsIt)
{
    struct Case {
        int64_t code;
        bool success;
        std::string error;
    } cases[] = {{0, true, ""}, {-2, false, "cancelled"}, {-5, false, "busy"}};
    for (const auto& c : cases) {
        std::vector<ShareResult> results;
        agg().share(SharePlatform::ZamraCircle, "一起学习", ui::Image::filled(ui::Color::hex(0xFF0000), {400, 300}, 1),
                    [&](const ShareResult& r) { results.push_back(r); });
        EXPECT_EQ(ui::Application::shared().openedURLs().back(), "dozozudizave://product=zamra");
        const auto data = pendingData();
        EXPECT_EQ(data["scene"], 1);
        EXPECT_EQ(data["bText"], false);
        EXPECT_EQ(data["message"]["description"], "一起学习");
        EXPECT_EQ(data["message"]["mediaObject"]["webpageUrl"], "http://course.example.test/course/detail/7");
        // The thumbnail comes from the 400 by 300 red image, scaled down to 200 pixels wide.
        auto thumb = ui::Image::fromData(std::string(data["message"]["thumbData"].get_binary().begin(), data["message"]["thumbData"].get_binary().end()));
        ASSERT_TRUE(thumb);
        EXPECT_EQ(thumb->pixelWidth(), 200);
        EXPECT_TRUE(results.empty());

        answer(c.code);
        // Nothing is reported until our own scheme is opened. The pasteboard answer then produces
        // exactly one result.
        EXPECT_TRUE(agg().handleOpenURL(kAppKey + "://product=zamra"));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].success, c.success);
        EXPECT_EQ(results[0].error, c.error);
    }
}

// The messaging app's stand-in takes the share and never sends the learner back with an answer:
// the learner comes back by hand, and the share ends as cancelled.
TEST_F(LMZamraShareHandlerTest, AShareTheMessagingAppNeverAnswersEndsAsCancelledOnTheReturn)
{
    std::vector<ShareResult> results;
    agg().share(SharePlatform::ZamraSession, "一起学习", nullptr, [&](const ShareResult& r) { results.push_back(r); });
    auto& app = ui::Application::shared();
    // Going to the background alone, even after the loop runs, leaves the share open.
    app.enterBackground();
    loop().runUntilIdle();
    EXPECT_TRUE(results.empty()) << "still on the way while the learner is in the messaging app";
    app.enterForeground();
    loop().runUntilIdle();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].success);
    EXPECT_EQ(results[0].error, "cancelled");

    // An answer that comes with the return still ends the share as the app said.
    results.clear();
    agg().share(SharePlatform::ZamraSession, "一起学习", nullptr, [&](const ShareResult& r) { results.push_back(r); });
    app.enterBackground();
    answer(0);
    app.enterForeground();
    // The answer is handled before the loop runs, so the foreground return does not add a second,
    // cancelled result.
    EXPECT_TRUE(agg().handleOpenURL(kAppKey + "://product=zamra"));
    loop().runUntilIdle();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].success);
}

TEST_F(LMZamraShareHandlerTest, WithoutTheMessagingAppItsTargetsAreNotOffered)
{
    EXPECT_TRUE(agg().isConnected(SharePlatform::ZamraSession));
    // Both targets count as connected only while the messaging app's scheme can be opened.
    ui::Application::shared().setSchemeAvailable("zamra", false);
    EXPECT_FALSE(agg().isConnected(SharePlatform::ZamraSession));
    EXPECT_FALSE(agg().isConnected(SharePlatform::ZamraCircle));

    // A share that cannot be sent ends at once.
    ui::Application::shared().setSchemeAvailable("dozozudizave", false);
    std::vector<ShareResult> results;
    agg().share(SharePlatform::ZamraSession, "x", nullptr, [&](const ShareResult& r) { results.push_back(r); });
    // The result arrives straight from share(), without running the loop.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].success);
}
