/*
 * Tests the bar that tells a signed-in learner about live courses: each test scripts the loopback
 * server's replies to the my-course path, calls LMNoticeBar::updateNotice through the update
 * helper, and checks the label's text, colours, fonts and layout, and whether the bar stays in its
 * host view. The fixture builds a 375 by 667 host holding a 49-point bar that stays hidden until a
 * reply shows it. The last two tests instead run the demo platform and the real root controller.
 * They sign the demo learner in and check that the root adds the bar, that the bar hides on the
 * my-courses tab, and that the discover list's bottom inset keeps clear of it after a refresh.
 */
#include <cstdlib>

#include "app/Classes/AuthServer/PZAuthServer.h"
#include "app/account/PZLoginViewController.h"
#include "app/Classes/Session/WUser.h"
#include "app/catalog/LMDiscoverViewController.h"
#include "app/catalog/LMNoticeBar.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/frame/LMRootViewController.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigator.h"
#include "demo/DemoPlatform.h"
#include "platform/net/Operation.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"
#include "testing/DiscoverTestSupport.h"

namespace {

// One course entry in the reply; the cases below expect only live entries in the started list to
// count toward the notice.
core::Json course(const std::string& id, const std::string& title, bool live)
{
    return {{"courseId", id}, {"courseTitle", title}, {"live", live}};
}

// Wraps the started and not-started lists in the data envelope of the my-course reply; not-started
// defaults to empty, so most cases pass only one list.
lmdemo::Reply reply(core::Json started, core::Json notStarted = core::Json::array())
{
    return lmdemo::Reply::json({{"data", {{"startCourses", started}, {"unstartCourses", notStarted}, {"unvalidNum", 0}}}});
}

class LMNoticeBarTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        services::HostedAnalytics::shared().startWithAppKey("k", 0, "App Store");
        host = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 667});
        // The bar sits 92 points above the host's bottom edge, at y 575, and starts hidden, so
        // only a reply can reveal it.
        bar = std::make_shared<LMNoticeBar>(ui::Rect{0, 667 - 92, 375, 49});
        bar->setHidden(true);
        host->addSubview(bar);
    }
    void update()
    {
        // Counting requests first lets the wait below tell this call's request from earlier ones;
        // waiting for an empty operation queue as well makes sure the reply has been handled, not
        // just sent.
        const size_t before = server.requests("course", catalogtest::kMyCoursePath).size();
        bar->updateNotice();
        auto queue = LMHTTPManager::courseManager()->client()->operationQueue();
        ASSERT_TRUE(ui.playFramesUntil([&] { return server.requests("course", catalogtest::kMyCoursePath).size() > before && queue->operationCount() == 0; }));
        ASSERT_TRUE(ui.playFramesUntilIdle());
    }

    // The program's root on the key window, drawn.
    std::shared_ptr<LMRootViewController> openRoot()
    {
        // Registers the root's URL so URLAction::open can build it; the cast gives null if the
        // built controller is not an LMRootViewController, which callers assert against.
        WNavigator::navigator()->urlMap().add("lm://root", "LMRootViewController");
        auto root = std::dynamic_pointer_cast<LMRootViewController>(URLAction::open("lm://root"));
        WNavigator::navigator()->window()->makeKeyAndVisible();
        EXPECT_TRUE(ui.playFramesUntilIdle());
        return root;
    }

    lmdemo::LoopbackServer server;
    catalogtest::ScriptedReplies replies{server, catalogtest::kMyCoursePath};
    lmtest::UIDriver ui;
    std::shared_ptr<ui::View> host;
    std::shared_ptr<LMNoticeBar> bar;
};

} // namespace

TEST_F(LMNoticeBarTest, NamesTheOneLiveCourseOrCountsSeveralAndLeavesWhenNoneIsLive)
{
    server.start();
    struct Case {
        const char* name;
        lmdemo::Reply reply;
        std::string text; // "" when the bar leaves
        double size;
        size_t greenFrom, greenTo;
        std::string id, title;
    };
    // In the "one" case, 6 and 12 are UTF-8 byte offsets: 您有 takes six bytes, so 数学 runs from 6 up
    // to 12. In the "three" case, green runs from the "3" at 6 up to 正 at 13.
    const Case cases[] = {
        {"one", reply({course("1", "英语", false), course("12", "数学", true)}), "您有数学正在直播，点击进入", 16, 6, 12, "12", "数学"},
        {"three", reply({course("1", "a", true), course("2", "b", true), course("3", "c", true)}), "您有3门课正在直播，点击进入", 12, 6, 13, "", ""},
        {"none", reply({course("1", "英语", false)}), "", 0, 0, 0, "", ""},
        {"only a course not yet started", reply({course("1", "英语", false)}, {course("2", "物理", true)}), "", 0, 0, 0, "", ""},
        {"failed", lmdemo::Reply::text("down", "text/html", 500), "", 0, 0, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that ends with no bar has also removed it from host, so it is put back before
        // each run.
        host->addSubview(bar);
        replies.script({c.reply});
        update();
        EXPECT_EQ(bar->courseId(), c.id);
        EXPECT_EQ(bar->courseName(), c.title);
        // An empty expected text means the bar must have both left its superview and been hidden.
        if (c.text.empty()) {
            EXPECT_FALSE(bar->superview());
            EXPECT_TRUE(bar->isHidden());
            continue;
        }
        EXPECT_EQ(bar->superview(), host);
        EXPECT_FALSE(bar->isHidden());
        const ui::AttributedString& text = bar->lessonLabel()->attributedText();
        ASSERT_EQ(text.string(), c.text);
        // Only greenFrom should be green, while index 0 and greenTo stay white; all three must use
        // the case's font size, 16 for a named course and 12 for a count.
        for (size_t index : {size_t(0), c.greenFrom, c.greenTo}) {
            const bool green = index == c.greenFrom;
            EXPECT_EQ(*text.attribute<ui::Color>(ui::attr::ForegroundColor, index), green ? WColorWithHex(0x209C61) : ui::Color::white()) << index;
            EXPECT_EQ(*text.attribute<ui::Font>(ui::attr::Font, index), WSystemFont(c.size)) << index;
        }
    }
}

TEST_F(LMNoticeBarTest, ALongTitleIsShortenedToTheBarLessSixtyPointsAndTheCloseButtonSitsAtTheRight)
{
    server.start();
    replies.script({reply({course("1", "雅思七分冲刺精品班暑期全日制封闭集训营第二期高分保障课程", true)})});
    update();
    bar->layoutIfNeeded();
    const ui::Rect label = bar->lessonLabel()->frame();
    // On a 375-point bar the label must fit within 315 points yet stay wider than 300, so the long
    // title fills it and is cut in the middle.
    EXPECT_LE(label.width(), 375 - 60);
    EXPECT_GT(label.width(), 300);
    EXPECT_DOUBLE_EQ(label.midX(), 375.0 / 2);
    // The centre lies 49 / 2 - 3 = 21.5 points down. The close button's 30-point frame starts 15
    // above that, at 6.5, and sits flush with the right edge at x 345, so label and button share a
    // vertical centre.
    EXPECT_DOUBLE_EQ(label.midY(), 49.0 / 2 - 3);
    EXPECT_EQ(bar->lessonLabel()->lineBreakMode(), ui::LineBreakMode::TruncateMiddle);
    EXPECT_EQ(bar->closeButton()->frame(), (ui::Rect{375 - 30, 49.0 / 2 - 3 - 15, 30, 30}));
    EXPECT_FALSE(bar->leftImg());
}

TEST_F(LMNoticeBarTest, ClosingLogsAndRemovesTheBarAndALateReplyDoesNotBringItBack)
{
    server.start();
    lmdemo::Reply held = reply({course("12", "数学", true)});
    // The server holds this second reply until release(), so the close below happens while its
    // request is still in flight.
    held.holdAfter = 0;
    replies.script({reply({course("12", "数学", true)}), held});
    update();
    ASSERT_EQ(bar->superview(), host);

    bar->updateNotice();
    // Waits only until the second request reaches the server, not for its reply.
    ASSERT_TRUE(ui.playFramesUntil([&] { return server.requests("course", catalogtest::kMyCoursePath).size() == 2; }));
    bar->closeButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_FALSE(bar->superview());
    // Closing must log exactly one CourseRecmdRemindStop event.
    EXPECT_EQ(catalogtest::eventsNamed("CourseRecmdRemindStop").size(), 1u);
    server.release();
    auto queue = LMHTTPManager::courseManager()->client()->operationQueue();
    // Lets the held reply arrive and be handled; the bar must still be out of its host afterwards.
    ASSERT_TRUE(ui.playFramesUntil([&] { return queue->operationCount() == 0; }));
    ASSERT_TRUE(ui.playFramesUntilIdle());
    EXPECT_FALSE(bar->superview()) << "only the root adds the bar, on the next sign-in";
}

TEST_F(LMNoticeBarTest, TheRootShowsTheDemoLearnersLiveCourseOverTheDiscoverTab)
{
    lmdemo::DemoPlatform demo;
    demo.start();
    auto root = openRoot();
    ASSERT_TRUE(root);
    std::vector<std::string> tabs;
    for (const auto& tab : root->viewControllers())
        tabs.push_back(tab->title());
    EXPECT_EQ(tabs, (std::vector<std::string>{"Morvane", "我的课程", "我的账户"}));
    // Before sign-in the root holds no notice bar anywhere in its view tree.
    EXPECT_FALSE(lmtest::viewIn<LMNoticeBar>(root->view())) << "signed out: no bar";

    const auto learner = demo.learner();
    // The test expects a false return from a sign-in that works.
    ASSERT_FALSE(PZAuthServer::sharedInstance()->loginWithUserName(learner.mail, learner.password));
    PZLoginViewController::loadUserStatus();
    std::shared_ptr<LMNoticeBar> notice;
    // The bar is looked up again on each frame, since the root adds it some time after the user
    // status loads.
    ASSERT_TRUE(ui.playFramesUntil([&] { return (notice = ui.find<LMNoticeBar>(root->view())) != nullptr; }))
        << "the root shows the catalogue's bar";
    EXPECT_EQ(notice->courseName(), "考研英语全程班");
    auto queue = LMHTTPManager::courseManager()->client()->operationQueue();
    ASSERT_TRUE(ui.playFramesUntil([&] { return queue->operationCount() == 0; }));
    ASSERT_TRUE(ui.playFramesUntilIdle());
    const char* keep = std::getenv("LM_KEEP_PNG_DIR");
    // The screenshot goes to LM_KEEP_PNG_DIR when that variable is set, else to the fixture's
    // home().
    EXPECT_TRUE(ui.writePNG((keep ? std::filesystem::path(keep) : home()) / "live-now-bar.png"));

    // Tab 1 is 我的课程; waiting for the 已开课 text makes sure that tab's list has loaded before the
    // bar's hidden state is checked.
    ASSERT_TRUE(ui.tap(root->tabBar()->buttonAtIndex(1)));
    ASSERT_TRUE(ui.playFramesUntil([&] { return queue->operationCount() == 0 && ui.findText("已开课"); }));
    EXPECT_TRUE(notice->isHidden());
}

// A pull-to-refresh of the discover list leaves the inset the root gave it for the bar: the last
// card still scrolls clear of the bar.
TEST_F(LMNoticeBarTest, AfterAPullToRefreshTheDiscoverListsEndStillClearsTheBar)
{
    lmdemo::DemoPlatform demo;
    demo.start();
    auto root = openRoot();
    ASSERT_TRUE(root);
    const auto learner = demo.learner();
    ASSERT_FALSE(PZAuthServer::sharedInstance()->loginWithUserName(learner.mail, learner.password));
    PZLoginViewController::loadUserStatus();
    std::shared_ptr<LMNoticeBar> notice;
    ASSERT_TRUE(ui.playFramesUntil([&] { return (notice = ui.find<LMNoticeBar>(root->view())) != nullptr; }));
    auto queue = LMHTTPManager::courseManager()->client()->operationQueue();
    ASSERT_TRUE(ui.playFramesUntil([&] { return queue->operationCount() == 0; }));
    advance(1);
    ASSERT_TRUE(ui.playFramesUntilIdle());
    auto discover = std::dynamic_pointer_cast<LMDiscoverViewController>(root->viewControllers().at(0));
    ASSERT_TRUE(discover);
    auto list = discover->tableView();
    // The root is expected to pad the list's bottom by exactly the bar's height.
    const double bar = notice->frame().height();
    ASSERT_EQ(list->contentInset().bottom, bar);

    // A person pulls the list down and lets go; the catalogue comes again.
    const size_t before = demo.server().requests("course", "/course/app/index.json").size();
    // A 300-point downward drag near the top triggers the refresh, which shows up as a new
    // index.json request.
    ASSERT_TRUE(ui.drag({180, 250}, {180, 550}));
    ASSERT_TRUE(ui.playFramesUntil([&] {
        return demo.server().requests("course", "/course/app/index.json").size() > before && queue->operationCount() == 0;
    }));
    advance(1);
    ASSERT_TRUE(ui.playFramesUntilIdle());
    EXPECT_EQ(list->contentInset().bottom, bar);
    EXPECT_EQ(list->contentInset().top, 0) << "the header closed";

    // Then pushes it up to its end, where it comes to rest.
    for (int i = 0; i < 20 && list->contentOffset().y < list->maxContentOffset().y; ++i) {
        ASSERT_TRUE(ui.drag({180, 500}, {180, 200}));
        advance(3);
        ASSERT_TRUE(ui.playFramesUntilIdle());
    }
    ASSERT_EQ(list->contentOffset().y, list->maxContentOffset().y);
    // The content's bottom edge, in root coordinates, must not fall below the bar's top edge.
    const ui::Point end = list->convertPoint({0, list->contentSize().height}, root->view().get());
    EXPECT_LE(end.y, notice->frame().minY()) << "the last card ends above the bar";
    const char* keep = std::getenv("LM_KEEP_PNG_DIR");
    EXPECT_TRUE(ui.writePNG((keep ? std::filesystem::path(keep) : home()) / "discover-end-after-refresh.png"));
}
