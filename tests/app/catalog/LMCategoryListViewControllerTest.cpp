#include <cstdlib>

#include "app/catalog/LMCategoryListViewController.h"
#include "app/catalog/LMCourseInfoCellItem.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/kit/WNavigator.h"
#include "app/kit/WTableLoadMoreView.h"
#include "demo/DemoPlatform.h"
#include "platform/net/Operation.h"
#include "platform/ui/Label.h"
#include "platform/ui/WebImage.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"
#include "testing/DiscoverTestSupport.h"

namespace {

// The list endpoint on the "course" host. requests() filters the server's record by this path, so
// other traffic never counts.
const char* const kListPath = "/course/app/list.json";

// One page of cards titled with the prefix and their number; page 1 answers under "courseList",
// later pages under "courseInfoList".
lmdemo::Reply page(int page, int count, const std::string& prefix = "课")
{
    // Each card's id is page * 100 + i. For example, page 3 card 2 gets id "302" and the title
    // prefix + "3-2", which the first test expects as the last card.
    core::Json cards = core::Json::array();
    for (int i = 0; i < count; ++i)
        cards.push_back({{"courseId", std::to_string(page * 100 + i)}, {"courseTitle", prefix + std::to_string(page) + "-" + std::to_string(i)}});
    return lmdemo::Reply::json({{"data", {{page == 1 ? "courseList" : "courseInfoList", cards}}}});
}

class LMCategoryListViewControllerTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        // The list first, so it takes "lm://category" before the stand-ins do.
        WNavigator::navigator()->urlMap().add("lm://category", "LMCategoryListViewController");
        catalogtest::setUpRoutes("RouteTarget");
        URLAction::open("lm://root");
    }

    std::shared_ptr<LMCategoryListViewController> open(const core::ValueMap& query)
    {
        // The cast fails if the route opened a different class. EXPECT rather than ASSERT lets a
        // helper that returns a value report the failure.
        auto screen = std::dynamic_pointer_cast<LMCategoryListViewController>(URLAction::openWithQuery("lm://category", query, false));
        EXPECT_TRUE(screen);
        // Returns only after the first page has been answered and handled, so callers start with
        // page 1's cards in place.
        waitForRequests(1);
        return screen;
    }
    std::vector<lmdemo::RecordedRequest> requests() const { return server.requests("course", kListPath); }
    void waitForRequests(size_t n)
    {
        auto queue = LMHTTPManager::courseManager()->client()->operationQueue();
        // Both conditions are needed. A recorded request alone can pass before its reply is
        // handled, and an empty queue alone can pass before the request is sent. n counts every
        // list request since the fixture started, not new ones.
        ASSERT_TRUE(ui.playFramesUntil([&] { return requests().size() >= n && queue->operationCount() == 0; }));
        ASSERT_TRUE(ui.playFramesUntilIdle());
    }
    // A pull up past the end of the list and a release, as a user's drag ends.
    void pullUp(LMCategoryListViewController& screen, size_t expectRequests)
    {
        auto table = screen.tableView();
        // Clamped at zero so a list shorter than the table still pulls from its top. For example,
        // content 600 tall in a 500 table gives end 100 and offset 170.
        const double end = std::max(0.0, table->contentSize().height - table->bounds().height());
        table->setContentOffset({0, end + 70});
        screen.scrollViewDidEndDragging(*table, false);
        waitForRequests(expectRequests);
    }
    void pullDown(LMCategoryListViewController& screen, size_t expectRequests)
    {
        auto table = screen.tableView();
        // Seventy points above the top, the mirror of pullUp's overshoot, which the tests treat as
        // a refresh.
        table->setContentOffset({0, -70});
        screen.scrollViewDidEndDragging(*table, false);
        waitForRequests(expectRequests);
    }
    static size_t cardCount(const LMCategoryListViewController& screen)
    {
        // A screen with no items yet counts as zero cards instead of dereferencing null.
        return screen.oneDItems() ? screen.oneDItems()->items.size() : 0;
    }
    std::vector<std::string> pagesAsked() const
    {
        std::vector<std::string> pages;
        // One entry per recorded request, in the order sent, so a repeated page shows up twice.
        for (const auto& r : requests())
            pages.push_back(r.param("page"));
        return pages;
    }

    lmdemo::LoopbackServer server;
    // Declared after server so the server exists when the scripted replies bind to it.
    catalogtest::ScriptedReplies replies{server, kListPath};
    lmtest::UIDriver ui;
};

} // namespace

TEST_F(LMCategoryListViewControllerTest, PagesAddUpUntilAShortPageAndAPullDownStartsAgain)
{
    server.start();
    // Two full pages of ten keep load-more on. The third has only three cards, and that short page
    // ends the paging: 10 + 10 + 3 = 23 cards.
    replies.script({page(1, 10), page(2, 10), page(3, 3)});
    auto screen = open({{"category", 7}});
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0].param("cateId"), "7");
    // The screen is expected to send tag "4" on every list request, whatever the category.
    EXPECT_EQ(requests()[0].param("tag"), "4");
    EXPECT_EQ(screen->title(), "课程专区");
    EXPECT_EQ(cardCount(*screen), 10u);
    EXPECT_TRUE(screen->prlmWrapper()->hasMore());

    pullUp(*screen, 2);
    EXPECT_EQ(cardCount(*screen), 20u);
    EXPECT_TRUE(screen->prlmWrapper()->hasMore());
    pullUp(*screen, 3);
    EXPECT_EQ(cardCount(*screen), 23u);
    EXPECT_FALSE(screen->prlmWrapper()->hasMore());
    EXPECT_EQ(screen->prlmWrapper()->loadMoreView()->stateLabel()->text(), "已加载全部");
    EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2", "3"}));
    auto last = std::dynamic_pointer_cast<LMCourseInfoCellItem>(screen->oneDItems()->items.back());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->courseTitle, "课3-2");

    // With no more pages the total stays at 3, so the wait returns at once and the count check
    // shows that no request was sent.
    pullUp(*screen, 3);
    EXPECT_EQ(requests().size(), 3u) << "no more pages: a pull up asks nothing";

    replies.script({page(1, 4, "新")});
    // The refresh is request 4 and asks for page 1 again.
    pullDown(*screen, 4);
    EXPECT_EQ(requests().back().param("page"), "1");
    EXPECT_EQ(cardCount(*screen), 4u) << "the refresh replaces the whole list";
    EXPECT_TRUE(screen->prlmWrapper()->hasMore()) << "any first page offers one more";
    replies.script({page(2, 1, "新")});
    pullUp(*screen, 5);
    EXPECT_EQ(requests().back().param("page"), "2") << "the refresh starts the count again";
}

TEST_F(LMCategoryListViewControllerTest, AFailedPageShowsItsHintAndTheNextPullAsksForItAgain)
{
    server.start();
    // An empty first page, then a 500 for page 2, then a good page 2.
    replies.script({page(1, 0), lmdemo::Reply::text("down", "text/html", 500), page(2, 10)});
    // A text zone counts by its integer value.
    auto screen = open({{"category", "12"}});
    EXPECT_EQ(requests()[0].param("cateId"), "12");
    EXPECT_EQ(cardCount(*screen), 0u);
    ASSERT_TRUE(screen->prlmWrapper()->hasMore()) << "even an empty first page offers load-more once";

    pullUp(*screen, 2);
    EXPECT_TRUE(ui.findText("网络不给力!"));
    // After the failure the wrapper goes back to Normal, which lets the next pull start a load.
    EXPECT_EQ(screen->prlmWrapper()->state(), WPRLMWrapper::Normal);
    // Moves the clock 1.5 seconds, past the hint's one second.
    advance(1.5);
    ASSERT_TRUE(ui.playFramesUntilIdle());
    EXPECT_FALSE(ui.findText("网络不给力!")) << "the hint lasts a second";

    pullUp(*screen, 3);
    // Page 2 is asked for twice because the failed pull did not move the page count on.
    EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2", "2"}));
    EXPECT_EQ(cardCount(*screen), 10u);

    // A failed refresh keeps the list; an error value is shown as it is.
    replies.script({lmdemo::Reply::json({{"error", "分类不存在"}, {"data", nullptr}})});
    // The refresh is answered with an error value and no data. The ten cards stay.
    pullDown(*screen, 4);
    EXPECT_TRUE(ui.findText("分类不存在"));
    EXPECT_EQ(cardCount(*screen), 10u);
    replies.script({page(3, 1)});
    pullUp(*screen, 5);
    // The refresh failed, so the next pull still asks for page 3 after page 2.
    EXPECT_EQ(requests().back().param("page"), "3") << "the failed refresh kept the page count";
}

TEST_F(LMCategoryListViewControllerTest, ARefreshDropsThePageStillLoading)
{
    server.start();
    lmdemo::Reply held = page(2, 10, "旧");
    // The test releases this page later with server.release(), so its reply stays out while the
    // refresh runs.
    held.holdAfter = 0;
    replies.script({page(1, 10), held, page(1, 2, "新")});
    auto screen = open({{"category", 1}});
    auto table = screen->tableView();
    // Same offset as pullUp, but without the wait, because waitForRequests would wait for the held
    // reply.
    table->setContentOffset({0, table->contentSize().height - table->bounds().height() + 70});
    screen->scrollViewDidEndDragging(*table, false);
    // Waits only for page 2's request to be recorded, not answered.
    ASSERT_TRUE(ui.playFramesUntil([&] { return requests().size() == 2; }));

    // No drag starts a refresh while a page loads; the refresh driver's own pull, the one a
    // screen's reload uses, does.
    screen->prlmWrapper()->triggerPullToRefresh();
    // Waits keep the clock still while the held page is out, so the pull's animation is moved
    // through frame by frame here.
    ASSERT_TRUE(ui.playFramesUntil([&] {
        // Moves the clock one frame per check until the refresh's two cards replace the ten.
        advance(1.0 / 60);
        return cardCount(*screen) == 2;
    }));
    // Lets the held page 2 reply arrive after the refresh. It must not add cards or advance the
    // page count.
    server.release();
    waitForRequests(3);
    advance(1);
    ASSERT_TRUE(ui.playFramesUntilIdle());
    EXPECT_EQ(cardCount(*screen), 2u);
    replies.script({page(2, 1)});
    pullUp(*screen, 4);
    // The next pull asks for page 2, so the late page 2 did not count as loaded.
    EXPECT_EQ(requests().back().param("page"), "2") << "the dropped page does not count";
}

TEST_F(LMCategoryListViewControllerTest, TheTopButtonShowsFromFiveHundredSeventeenPointsDownAndLogsItsTap)
{
    server.start();
    replies.script({page(1, 10)});
    auto screen = open({{"category", 1}});
    const auto button = catalogtest::scrollToTopButtonIn(screen->view());
    ASSERT_TRUE(button);
    // Its bottom 134 points above the bottom of the screen's view, which sits under the bar.
    EXPECT_EQ(button->frame(), (ui::Rect{375 - 40, screen->view()->bounds().height() - 134 - 40, 40, 40}));
    auto table = screen->tableView();
    // 516 keeps the button hidden and 517 shows it: the threshold is 517 points of offset.
    table->setContentOffset({0, 516});
    EXPECT_TRUE(button->isHidden());
    table->setContentOffset({0, 517});
    EXPECT_FALSE(button->isHidden());
    // The tap scrolls the table back to zero and logs exactly one "CourseRecmdTopBtn" event.
    ASSERT_TRUE(ui.tap(button));
    ASSERT_TRUE(ui.playFramesUntilIdle());
    EXPECT_EQ(table->contentOffset().y, 0);
    EXPECT_EQ(catalogtest::eventsNamed("CourseRecmdTopBtn").size(), 1u);
}

TEST_F(LMCategoryListViewControllerTest, DrawsADemoZoneFromItsAddress)
{
    // The demo platform answers with its own data, so no replies are scripted here.
    lmdemo::DemoPlatform demo;
    demo.start();
    auto screen = std::dynamic_pointer_cast<LMCategoryListViewController>(URLAction::open("lm://category?category=1"));
    ASSERT_TRUE(screen);
    // On timeout the message lists the queries the demo server received for the list path.
    ASSERT_TRUE(ui.playFramesUntil([&] { return cardCount(*screen) == 10; })) << [&] {
        std::string s;
        for (auto& r : demo.server().requests("course", kListPath)) s += r.query + ";";
        return s;
    }();
    // Waits until every visible cell's image is cached, so the written PNG shows the pictures.
    ASSERT_TRUE(ui.playFramesUntil([&] {
        for (const auto& card : ui.findAll<LMCourseInfoCell>())
            if (!ui::WebImage::cached(std::static_pointer_cast<LMCourseInfoCellItem>(card->tableViewCellItem())->courseAppImage))
                return false;
        return true;
    }));
    ASSERT_TRUE(ui.playFramesUntilIdle());
    EXPECT_TRUE(screen->prlmWrapper()->hasMore()) << "the demo zone has a second page";
    const char* keep = std::getenv("LM_KEEP_PNG_DIR");
    // Written to the directory in LM_KEEP_PNG_DIR when it is set, and otherwise under the
    // fixture's home().
    EXPECT_TRUE(ui.writePNG((keep ? std::filesystem::path(keep) : home()) / "category.png"));
}
