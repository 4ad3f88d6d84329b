/*
 * Tests the share provider with a loopback server and a visible window. Sharing a course or the
 * app shows a share sheet, which the test finds on the window and closes by tapping. Each share
 * also fills the share aggregator's default data for every platform, with links built from the
 * course site root. SetUp runs the app delegate's third-party setup before each test.
 */
#include "app/frame/AppDelegate.h"
#include "app/Classes/Share/LMShareProvider.h"
#include "platform/services/ShareAggregator.h"
#include "platform/services/ShareSheetView.h"
#include "platform/ui/Application.h"
#include "testing/Fresh.h"
#include "demo/LoopbackServer.h"
#include "testing/UIDriver.h"

namespace {

class LMShareProviderTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        server.start();
        // A temporary app delegate is used only to run the third-party setup.
        AppDelegate().thirdSSOConfig();
        screen = std::make_shared<ui::ViewController>();
        window = std::make_shared<ui::Window>();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
    }
    std::shared_ptr<services::ShareSheetView> sheet()
    {
        // Returns null when no share sheet is on the window.
        return lmtest::UIDriver(window).find<services::ShareSheetView>();
    }
    lmdemo::LoopbackServer server;
    std::shared_ptr<ui::ViewController> screen;
    std::shared_ptr<ui::Window> window;
};

} // namespace

TEST_F(LMShareProviderTest, CourseShareWritesEachPlatformsDataAndShowsThePlatformsInOrder)
{
    using P = services::SharePlatform;
    // The messaging app's targets only where the app is installed; none is by default.
    LMShareProvider::shareOnViewController(*screen, "12", "雅思", server.url("course", "/missing.png"));
    auto shown = sheet();
    ASSERT_TRUE(shown) << "a failed image fetch still shows the sheet";
    EXPECT_EQ(shown->platforms(), (std::vector<P>{P::SinaWeibo, P::QQ, P::WeChatSession, P::WeChatTimeline}));
    // Cancel closes it; the next share brings a sheet of its own.
    ASSERT_TRUE(lmtest::UIDriver(window).tapText("取消"));
    loop().runUntilIdle();
    EXPECT_FALSE(sheet());

    // Marking these two schemes as available adds the two extra platforms at the end of the sheet.
    for (const char* scheme : {"zamra", "dozozudizave"})
        ui::Application::shared().setSchemeAvailable(scheme, true);
    LMShareProvider::shareOnViewController(*screen, "12", "雅思", server.url("course", "/missing.png"));
    shown = sheet();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->platforms(), (std::vector<P>{P::SinaWeibo, P::QQ, P::WeChatSession, P::WeChatTimeline, P::ZamraSession, P::ZamraCircle}));

    auto& agg = services::ShareAggregator::shared();
    // The course page is the course site root followed by /course/detail/ and the course id.
    const std::string page = "http://course.example.test/course/detail/12";
    EXPECT_EQ(agg.defaultShareData(P::QQ).link, page);
    EXPECT_EQ(agg.defaultShareData(P::WeChatTimeline).title, "Morvane");
    // The Weibo text holds the course title and ends with the page link.
    EXPECT_EQ(agg.defaultShareData(P::SinaWeibo).text, "我在使用Morvane学习“雅思”，感觉不错推荐给你!" + page);
    EXPECT_EQ(agg.defaultShareData(P::ZamraCircle).link, page);
}

TEST_F(LMShareProviderTest, ACourseIdStaysOnePathSegmentOfTheCoursePage)
{
    LMShareProvider::shareOnViewController(*screen, "12/../../login?next=x#y", "雅思", "");
    ASSERT_TRUE(sheet());
    EXPECT_EQ(services::ShareAggregator::shared().defaultShareData(services::SharePlatform::QQ).link,
              "http://course.example.test/course/detail/12%2F..%2F..%2Flogin%3Fnext%3Dx%23y");
}

TEST_F(LMShareProviderTest, ApplicationShareLinksTheHomePage)
{
    LMShareProvider::shareOnViewController(*screen);
    ASSERT_TRUE(sheet());
    // Without a course, the text leaves out a title and links the site root.
    EXPECT_EQ(services::ShareAggregator::shared().defaultShareData(services::SharePlatform::SinaWeibo).text,
              "我在使用Morvane学习，感觉不错推荐给你!http://course.example.test");
}
