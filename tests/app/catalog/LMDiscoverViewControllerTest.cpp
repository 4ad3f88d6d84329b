#include <cstdlib>

#include "app/Classes/Session/WUser.h"
#include "app/catalog/LMCourseInfoCellItem.h"
#include "app/catalog/LMDiscoverViewController.h"
#include "app/catalog/LMIndexCourseFooterCellItem.h"
#include "app/catalog/LMIndexCourseHeaderCellItem.h"
#include "app/catalog/LMIndexFailCellItem.h"
#include "app/catalog/LMTopicCellItem.h"
#include "app/catalog/PZLevelHeaderScrollView.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/kit/WNavigator.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/Operation.h"
#include "platform/net/Reachability.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Image.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WebImage.h"
#include "demo/DemoPlatform.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"
#include "testing/DiscoverTestSupport.h"

using catalogtest::Event;
using catalogtest::RouteTarget;

// Registered under ui::ViewController so the URL map can build it by class name; routes it stands
// for then append to RouteTarget::opened instead of showing real screens.
LM_REGISTER_CLASS(ui::ViewController, RouteTarget);

namespace {

// requestCount and the scripted replies both key on this path, so a new value has to hold for
// both.
const char* const kIndexPath = "/course/app/index.json";

// An index reply: zones with categories 1..zones (the last one a web page), courses titled
// with the prefix and their index, and banners.
core::Json indexReply(int zones, int courses, int banners = 2, const std::string& prefix = "课程")
{
    // All three arrays exist even at zero counts, so indexReply(0, 0) still has every member with
    // the right type; the odd-members case then erases or replaces them.
    core::Json data = {{"bannerList", core::Json::array()}, {"topicList", core::Json::array()}, {"courseInfoList", core::Json::array()}};
    // The banners are all alike; only their count matters, which the carousel's item count
    // reflects (2 by default).
    for (int i = 0; i < banners; ++i)
        data["bannerList"].push_back({{"image", ""}, {"type", "0"}, {"url", "http://course.example.test/b"}, {"courseId", ""}});
    for (int i = 1; i <= zones; ++i)
        data["topicList"].push_back({{"category", std::to_string(i)}, {"image", ""}, {"type", i == zones ? "2" : "1"},
                                     {"url", "http://course.example.test/topic/" + std::to_string(i)}});
    // Ids start at 100 and titles are the prefix plus the index, so indexReply(0, 1, 1, "新") gives
    // the single course "新0" that the race test looks for.
    for (int i = 0; i < courses; ++i)
        data["courseInfoList"].push_back({{"courseId", std::to_string(100 + i)}, {"courseTitle", prefix + std::to_string(i)},
                                          {"categoryName", "雅思"}, {"userNum", 7}, {"courseSalePrice", "99"}});
    // Everything sits under "data"; the failure cases show that a reply without it, or with an
    // "error" member beside it, counts as a failed load.
    return {{"data", data}};
}

class LMDiscoverViewControllerTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        catalogtest::setUpRoutes("LMDiscoverViewController");
    }

    // Queued replies answer the next index requests in order; script before updateView, a sign-in
    // change or a tap that reloads.
    void script(std::vector<lmdemo::Reply> replies) { m_replies.script(std::move(replies)); }

    std::shared_ptr<LMDiscoverViewController> open()
    {
        auto screen = std::dynamic_pointer_cast<LMDiscoverViewController>(URLAction::open("lm://root"));
        EXPECT_TRUE(screen);
        // Waits for exactly one answered load, so the first reply has to be scripted before the
        // call.
        waitForLoads(1);
        return screen;
    }

    // Counts requests the server has received, answered or not; the race test depends on a held
    // request already counting.
    size_t requestCount() const { return server.requests("course", kIndexPath).size(); }
    // Until n index requests were answered and every reply was handled.
    void waitForLoads(size_t n)
    {
        auto queue = LMHTTPManager::courseManager()->client()->operationQueue();
        ASSERT_TRUE(ui.playFramesUntil([&] { return requestCount() >= n && queue->operationCount() == 0; }));
        ASSERT_TRUE(ui.playFramesUntilIdle());
    }

    static std::vector<std::string> courseTitles(const LMDiscoverViewController& screen)
    {
        std::vector<std::string> titles;
        // Returns nothing unless there are exactly two sections, so a failure page, with its one
        // reload row, is never read as courses.
        if (screen.items().size() == 2)
            for (auto& item : screen.items()[1]->items)
                titles.push_back(std::static_pointer_cast<LMCourseInfoCellItem>(item)->courseTitle);
        return titles;
    }

    // Declared before m_replies, which takes the server in its initializer; members are built in
    // declaration order.
    lmdemo::LoopbackServer server;
    lmtest::UIDriver ui;

private:
    catalogtest::ScriptedReplies m_replies{server, kIndexPath};
};

} // namespace

TEST_F(LMDiscoverViewControllerTest, ZonesComeFirstTwoToARowThenTheCoursesUnderTheirHeaders)
{
    server.start();
    script({lmdemo::Reply::json(indexReply(5, 3))});
    auto screen = open();
    auto table = screen->tableView();
    ASSERT_EQ(requestCount(), 1u);
    // Each index request carries type=ios.
    EXPECT_EQ(server.requests("course", kIndexPath)[0].param("type"), "ios");
    // CourseRecmdFresh is logged once per completed load.
    EXPECT_EQ(catalogtest::eventsNamed("CourseRecmdFresh").size(), 1u);
    // 64 is the height of the screen's own bar and 667 the screen height, so the table fills the
    // rest.
    EXPECT_EQ(table->frame(), (ui::Rect{0, 64, 375, 667 - 64})) << "under the screen's own bar";

    ASSERT_EQ(screen->items().size(), 2u);
    const auto& zones = screen->items()[0];
    const auto& courses = screen->items()[1];
    EXPECT_EQ(std::static_pointer_cast<LMIndexCourseHeaderCellItem>(zones->sectionHeaderItem)->title(), "课程专区");
    EXPECT_EQ(std::static_pointer_cast<LMIndexCourseHeaderCellItem>(courses->sectionHeaderItem)->title(), "精选课程");
    // Five zones two to a row give three rows; the last row's item2 is null, which shows as "-".
    ASSERT_EQ(zones->items.size(), 3u);
    std::vector<std::string> pairs;
    for (auto& row : zones->items) {
        auto zone = std::static_pointer_cast<LMTopicCellItem>(row);
        pairs.push_back(zone->item1()->category + "," + (zone->item2() ? zone->item2()->category : "-"));
    }
    EXPECT_EQ(pairs, (std::vector<std::string>{"1,2", "3,4", "5,-"}));
    EXPECT_EQ(courseTitles(*screen), (std::vector<std::string>{"课程0", "课程1", "课程2"}));

    // Sizes on a 375-point screen: a 155-point carousel, 76-point zone rows with 178 x 65 tiles.
    auto carousel = std::dynamic_pointer_cast<PZLevelHeaderScrollView>(table->tableHeaderView());
    ASSERT_TRUE(carousel);
    EXPECT_EQ(carousel->frame().height(), 155);
    EXPECT_EQ(carousel->items().size(), 2u);
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, 0}).height(), 76);
    EXPECT_EQ(table->rectForHeaderInSection(0).height(), 36);
    // Row 2 holds the odd fifth zone, so its right tile has nothing to show.
    auto row = std::dynamic_pointer_cast<LMTopicCell>(table->cellForRowAtIndexPath({0, 2}));
    ASSERT_TRUE(row);
    row->layoutIfNeeded();
    EXPECT_EQ(row->leftBtn()->frame().size, (ui::Size{178, 65}));
    // The left tile starts 7 points in from the cell's edge.
    EXPECT_EQ(row->leftBtn()->frame().x(), 7);
    EXPECT_TRUE(row->rightBtn()->isHidden()) << "odd last zone";

    // Members missing or of the wrong type give empty sections whose headers still show.
    core::Json odd = indexReply(0, 0);
    // One member goes missing and another becomes the wrong type (a string); neither breaks the
    // load.
    odd["data"].erase("topicList");
    odd["data"]["courseInfoList"] = "none";
    script({lmdemo::Reply::json(odd)});
    // updateView sends the second index request, hence waitForLoads(2).
    screen->updateView();
    waitForLoads(2);
    ASSERT_EQ(screen->items().size(), 2u);
    EXPECT_TRUE(screen->items()[0]->items.empty());
    EXPECT_TRUE(screen->items()[1]->items.empty());
    EXPECT_EQ(table->rectForHeaderInSection(0).height(), 36);
    // Compared by pointer: every load, even an empty one, puts in a new header view.
    EXPECT_NE(table->tableHeaderView(), carousel) << "a new carousel each load";
}

TEST_F(LMDiscoverViewControllerTest, TheScrollToTopButtonShowsFromThreeHundredSixtySevenPointsDown)
{
    server.start();
    script({lmdemo::Reply::json(indexReply(4, 12))});
    auto screen = open();
    auto table = screen->tableView();
    const auto button = catalogtest::scrollToTopButtonIn(screen->view());
    ASSERT_TRUE(button);
    // A 40-point square flush with the right edge, its bottom 70 points above the screen's: y =
    // 667 - 70 - 40 = 557.
    EXPECT_EQ(button->frame(), (ui::Rect{375 - 40, 667 - 70 - 40, 40, 40}));
    EXPECT_TRUE(button->isHidden());
    // An offset of 366 still hides the button and 367 shows it, which pins the threshold between
    // the two.
    table->setContentOffset({0, 366});
    EXPECT_TRUE(button->isHidden());
    table->setContentOffset({0, 367});
    EXPECT_FALSE(button->isHidden());
    ASSERT_TRUE(ui.tap(button));
    ASSERT_TRUE(ui.playFramesUntilIdle());
    // The tap scrolls back to offset 0, which puts the offset under the threshold again and hides
    // the button.
    EXPECT_EQ(table->contentOffset().y, 0);
    EXPECT_TRUE(button->isHidden());
}

TEST_F(LMDiscoverViewControllerTest, AFailedLoadShowsOneReloadRowAndKeepsTheBanner)
{
    server.start();
    struct Case {
        const char* name;
        lmdemo::Reply reply;
    };
    // A transport failure, an "error" member beside otherwise valid data, and an empty object all
    // count as failures.
    const Case cases[] = {{"transport", lmdemo::Reply::text("down", "text/html", 500)},
                          {"error value", lmdemo::Reply::json({{"error", "服务器维护"}, {"data", indexReply(1, 1)["data"]}})},
                          {"no data", lmdemo::Reply::json(core::Json::object())}};
    script({lmdemo::Reply::json(indexReply(2, 2))});
    auto screen = open();
    auto table = screen->tableView();
    auto carousel = table->tableHeaderView();
    // Counts every index request sent; each case adds two, the failure and then the reload.
    size_t loads = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The good reply after the failure answers the reload that the row's button sends.
        script({c.reply, lmdemo::Reply::json(indexReply(2, 2))});
        screen->updateView();
        waitForLoads(++loads);
        ASSERT_EQ(screen->items().size(), 1u);
        ASSERT_EQ(screen->items()[0]->items.size(), 1u);
        EXPECT_TRUE(std::dynamic_pointer_cast<LMIndexFailCellItem>(screen->items()[0]->items[0]));
        // The carousel from the previous good load stays in place through the failure.
        EXPECT_EQ(table->tableHeaderView(), carousel);
        // The single reload row is as tall as the table's bounds.
        EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).height(), table->bounds().height());

        // The button logs and reloads; the next reply fills the screen again.
        const size_t reloadsBefore = catalogtest::eventsNamed("CourseRecmdReload").size();
        ASSERT_TRUE(ui.tapText("重新加载"));
        waitForLoads(++loads);
        EXPECT_EQ(catalogtest::eventsNamed("CourseRecmdReload").size(), reloadsBefore + 1);
        EXPECT_EQ(screen->items().size(), 2u);
        // The successful reload made a new carousel; the next case's failure must keep this one.
        carousel = table->tableHeaderView();
    }
    // 1 + 2 × 3 = 7 requests in all.
    EXPECT_EQ(requestCount(), loads);
    EXPECT_EQ(catalogtest::eventsNamed("CourseRecmdFresh").size(), loads) << "every completion, failures too";
    EXPECT_TRUE(RouteTarget::opened.empty()) << "the error row opens nothing";
}

TEST_F(LMDiscoverViewControllerTest, ReloadsOncePerSignInValueAndPerUpdateNotification)
{
    server.start();
    script({lmdemo::Reply::json(indexReply(2, 2))});
    auto screen = open();
    EXPECT_EQ(requestCount(), 1u) << "the first value makes the first load";

    // A new user id starts a load, and so does clearing it back to nullopt.
    WUser::sharedInstance()->setUserID(core::Json("42"));
    waitForLoads(2);
    EXPECT_EQ(requestCount(), 2u);
    WUser::sharedInstance()->setUserID(std::nullopt);
    waitForLoads(3);
    EXPECT_EQ(requestCount(), 3u);
    core::NotificationCenter::defaultCenter().post("updateDiscover");
    waitForLoads(4);
    EXPECT_EQ(requestCount(), 4u);
    // A sign-in as the sign-in screens make it: the account client stores the id in silence, the
    // screen announces the learner, then the user status stores the id again. One change, one load.
    core::UserDefaults::standard().setObject("42", "userid");
    WUser::sharedInstance()->didLogin();
    WUser::sharedInstance()->updateWithDictionary({{"id", 42}, {"nickname", "小明"}});
    waitForLoads(5);
    // After 30 seconds the count is still 5, so no delayed second load follows the sign-in.
    advance(30);
    ASSERT_TRUE(ui.playFramesUntilIdle());
    EXPECT_EQ(requestCount(), 5u);
    WUser::sharedInstance()->logout();
    waitForLoads(6);
    EXPECT_EQ(requestCount(), 6u);
    // Each load leaves the short list at rest at its top.
    EXPECT_EQ(screen->prlmWrapper()->state(), WPRLMWrapper::Normal);
    EXPECT_EQ(screen->tableView()->contentOffset().y, 0);
    EXPECT_EQ(screen->tableView()->contentInset().top, 0);

    // A screen that is gone no longer listens (and nothing it made keeps it alive).
    std::weak_ptr<LMDiscoverViewController> weak;
    {
        auto lone = std::make_shared<LMDiscoverViewController>();
        // Loading the view subscribes this screen; it is never shown or routed to.
        lone->view();
        weak = lone;
    }
    // The screen must be freed once its last owner goes, which shows that its observers hold no
    // strong reference to it.
    ASSERT_TRUE(ui.playFramesUntil([&] { return weak.expired(); }));
    core::NotificationCenter::defaultCenter().post("updateDiscover");
    waitForLoads(7);
    advance(5);
    ASSERT_TRUE(ui.playFramesUntilIdle());
    // 6 + 1: only the screen that is still open answered the notification.
    EXPECT_EQ(requestCount(), 7u) << "only the open screen reloads";
}

TEST_F(LMDiscoverViewControllerTest, AnOlderReplyNeverOverwritesTheNewerOne)
{
    server.start();
    lmdemo::Reply held = lmdemo::Reply::json(indexReply(0, 1, 1, "旧"));
    // The server keeps this reply back until server.release(), so the first load stays in flight.
    held.holdAfter = 0;
    script({held, lmdemo::Reply::json(indexReply(0, 1, 1, "新"))});
    auto screen = std::dynamic_pointer_cast<LMDiscoverViewController>(URLAction::open("lm://root"));
    ASSERT_TRUE(screen);
    // Waits only for the request to arrive, since its reply is held.
    ASSERT_TRUE(ui.playFramesUntil([&] { return requestCount() == 1; }));

    // Signing in while the first load runs: a second request goes out and answers first.
    WUser::sharedInstance()->setUserID(core::Json("42"));
    // The second request's reply lands first and fills the list with "新0".
    ASSERT_TRUE(ui.playFramesUntil([&] { return courseTitles(*screen) == std::vector<std::string>{"新0"}; }));
    EXPECT_EQ(requestCount(), 2u);
    EXPECT_EQ(screen->prlmWrapper()->state(), WPRLMWrapper::Normal);

    // Once released, the older reply arrives; the titles stay "新0" and no second CourseRecmdFresh
    // is logged, so the stale reply was dropped before it was handled.
    server.release();
    waitForLoads(2);
    EXPECT_EQ(courseTitles(*screen), std::vector<std::string>{"新0"});
    EXPECT_EQ(catalogtest::eventsNamed("CourseRecmdFresh").size(), 1u) << "the superseded reply is dropped";
}

TEST_F(LMDiscoverViewControllerTest, ZoneTilesOpenTheCategoryOrTheWebPageByType)
{
    server.start();
    script({lmdemo::Reply::json(indexReply(2, 0))});
    auto screen = open();
    auto row = std::dynamic_pointer_cast<LMTopicCell>(screen->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(row);
    ASSERT_TRUE(ui.tap(row->leftBtn()));
    ASSERT_TRUE(ui.playFramesUntilIdle());
    // Called directly because a tap would hit the pushed screen, not the right tile.
    row->gotoCategory(*row->rightBtn()); // the first tap's screen now covers the list
    ASSERT_TRUE(ui.playFramesUntilIdle());

    ASSERT_EQ(RouteTarget::opened.size(), 2u);
    EXPECT_EQ(RouteTarget::opened[0].first, "lm://category");
    const core::Value& category = RouteTarget::opened[0].second.at("category");
    // The category is sent as an Integer even though the reply carries it as the string "1".
    EXPECT_EQ(category.type(), core::Value::Type::Integer);
    EXPECT_EQ(category.intValue(), 1);
    EXPECT_EQ(RouteTarget::opened[1].first, "lm://webview");
    EXPECT_EQ(RouteTarget::opened[1].second.at("url").text(), "http://course.example.test/topic/2");
    // Both tiles log CourseRecmdLabel with the value "0".
    EXPECT_EQ(catalogtest::eventsNamed("CourseRecmdLabel"), (std::vector<Event>{{"CourseRecmdLabel", "0"}, {"CourseRecmdLabel", "0"}}));

    // The view-all row, which no screen shows yet, opens the whole catalogue.
    LMIndexCourseFooterCell().gotoTotal();
    ASSERT_TRUE(ui.playFramesUntilIdle());
    ASSERT_EQ(RouteTarget::opened.size(), 3u);
    EXPECT_EQ(RouteTarget::opened[2].first, "lm://category");
    // The whole catalogue is category 1.
    EXPECT_EQ(RouteTarget::opened[2].second.at("category").intValue(), 1);
    EXPECT_EQ(catalogtest::eventsNamed("CourseRecmdViewAll").size(), 1u);
}

// The developer entries on the screen's own bar: a field under the bar for the ids, and a button
// that opens the course or the live class typed in.
TEST_F(LMDiscoverViewControllerTest, TheDeveloperEntriesOpenTheCourseOrLiveClassTypedIn)
{
    server.start();
    script({lmdemo::Reply::json(indexReply(2, 3))});
    // Three path captures; mapped to RouteTarget so the Play button's route is recorded as a
    // string.
    WNavigator::navigator()->urlMap().add("lm://live/(initWithCourseID:)/(lesson:)/(subLesson:)", "RouteTarget");
    auto screen = open();
    screen->debugCourse();
    screen->debugLive();
    ASSERT_TRUE(ui.playFramesUntilIdle());
    // Yields the details text of the HUD over the screen, or an empty string when no HUD is
    // showing.
    auto hint = [&] {
        auto hud = ui::ProgressHUD::HUDForView(screen->view());
        return hud ? hud->detailsLabelText() : std::string();
    };

    ASSERT_TRUE(ui.tapText("CourseDebug"));
    auto field = ui.find<ui::TextField>();
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(field->placeholder(), "CourseId");
    // Types into the field, which is first responder.
    ASSERT_TRUE(ui.typeText("1025"));
    ASSERT_TRUE(ui.tapText("Enter"));
    ASSERT_TRUE(ui.playFramesUntilIdle());
    ASSERT_EQ(RouteTarget::opened.size(), 1u);
    EXPECT_EQ(RouteTarget::opened[0].first, "lm://courseDetail");
    EXPECT_EQ(RouteTarget::opened[0].second.at("courseId").text(), "1025");
    // Enter opens the course and removes the cover with its field.
    EXPECT_FALSE(ui.find<ui::TextField>()) << "the cover goes";
    WNavigator::navigator()->popToRootViewController();
    ASSERT_TRUE(ui.playFramesUntilIdle());

    // A touch beside the strip, above the keyboard, only closes the cover; the keyboard goes too.
    ASSERT_TRUE(ui.tapText("LiveDebug"));
    ASSERT_TRUE(ui.find<ui::TextField>());
    EXPECT_EQ(ui.find<ui::TextField>()->placeholder(), "Course, Lesson, SubLesson");
    EXPECT_TRUE(ui::Keyboard::shared().isVisible());
    // The point (180, 300) lies beside the input strip and above the keyboard.
    ASSERT_TRUE(ui.tapAt({180, 300}));
    ASSERT_TRUE(ui.playFramesUntilIdle());
    EXPECT_FALSE(ui.find<ui::TextField>());
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
    EXPECT_EQ(RouteTarget::opened.size(), 1u);

    struct Case {
        const char* typed;
        net::ReachabilityStatus network;
        const char* route; // nullptr: the hint instead
        const char* hint;
    };
    // Examples: a full-width comma and surrounding spaces are accepted, so " 12，3,4 " gives
    // 12/3/4. A slash is percent-encoded inside its component, as 1%2F9. Two or four parts give
    // the format hint. A valid entry with no network gives the network hint.
    const Case cases[] = {
        {"1,2,3", net::ReachabilityStatus::ViaWiFi, "lm://live/1/2/3", ""},
        {" 12，3,4 ", net::ReachabilityStatus::ViaWWAN, "lm://live/12/3/4", ""},
        {"1/9,2,3", net::ReachabilityStatus::ViaWiFi, "lm://live/1%2F9/2/3", ""},
        {"1,2", net::ReachabilityStatus::ViaWiFi, nullptr, "请输入正确的格式: 1,1,1"},
        {"1,2,3,4", net::ReachabilityStatus::ViaWiFi, nullptr, "请输入正确的格式: 1,1,1"},
        {"1,2,3", net::ReachabilityStatus::NotReachable, nullptr, "请检查网络"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The Play button reads this reachability before it routes.
        net::Reachability::shared().useFake(c.network);
        const size_t before = RouteTarget::opened.size();
        ASSERT_TRUE(ui.tapText("LiveDebug"));
        ASSERT_TRUE(ui.typeText(c.typed));
        ASSERT_TRUE(ui.tapText("Play"));
        ASSERT_TRUE(ui.playFramesUntilIdle());
        if (c.route) {
            ASSERT_EQ(RouteTarget::opened.size(), before + 1);
            EXPECT_EQ(RouteTarget::opened.back().first, c.route);
            EXPECT_FALSE(ui.find<ui::TextField>());
            WNavigator::navigator()->popToRootViewController();
        } else {
            EXPECT_EQ(RouteTarget::opened.size(), before);
            EXPECT_EQ(hint(), c.hint);
            EXPECT_TRUE(ui.find<ui::TextField>()) << "the cover stays for another try";
            // Once the hint has gone, a touch beside the strip closes.
            advance(1.5);
            ASSERT_TRUE(ui.playFramesUntilIdle());
            EXPECT_EQ(hint(), "");
            ASSERT_TRUE(ui.tapAt({180, 300}));
            ASSERT_TRUE(ui.playFramesUntilIdle());
            EXPECT_FALSE(ui.find<ui::TextField>());
        }
        // Two seconds let any HUD from this case go before the next case opens the cover.
        advance(2);
        ASSERT_TRUE(ui.playFramesUntilIdle());
    }
}

TEST_F(LMDiscoverViewControllerTest, DrawsTheDemoCatalogue)
{
    lmdemo::DemoPlatform demo;
    demo.start();
    auto screen = std::dynamic_pointer_cast<LMDiscoverViewController>(URLAction::open("lm://root"));
    ASSERT_TRUE(screen);
    auto queue = LMHTTPManager::courseManager()->client()->operationQueue();
    // Waits for the two sections and an empty queue, as waitForLoads does, without a scripted
    // server.
    ASSERT_TRUE(ui.playFramesUntil([&] { return screen->items().size() == 2 && queue->operationCount() == 0; }));
    ASSERT_TRUE(ui.playFramesUntilIdle());
    // Every picture on screen has arrived (the demo draws them) before the shot.
    std::vector<std::string> urls;
    auto carousel = std::dynamic_pointer_cast<PZLevelHeaderScrollView>(screen->tableView()->tableHeaderView());
    // Each page's tag indexes the carousel's items, so only the pages actually present add their
    // images.
    for (const auto& page : carousel->scrollView()->subviews())
        urls.push_back(carousel->items().at(size_t(page->tag()))->image);
    for (const auto& tiles : ui.findAll<LMTopicCell>())
        for (const auto& button : {tiles->leftBtn(), tiles->rightBtn()})
            if (auto zone = tiles->topicItem(*button))
                urls.push_back(zone->image);
    for (const auto& card : ui.findAll<LMCourseInfoCell>())
        urls.push_back(std::static_pointer_cast<LMCourseInfoCellItem>(card->tableViewCellItem())->courseAppImage);
    // At least 2 + 6 + 2 = 10 images must be collected before the wait below.
    ASSERT_GE(urls.size(), 2u + 6 + 2) << "the banner shown and the next, the zones, two cards";
    ASSERT_TRUE(ui.playFramesUntil([&] {
        for (const auto& u : urls)
            if (!ui::WebImage::cached(u))
                return false;
        return true;
    }));
    ASSERT_TRUE(ui.playFramesUntilIdle());
    // The shot waits until every label with text has drawn layer contents.
    ASSERT_TRUE(ui.playFramesUntil([&] {
        for (auto& label : ui.findAll<WLabel>())
            if (!label->text().empty() && !label->layer().contents())
                return false;
        return true;
    }));
    EXPECT_TRUE(ui.findText("精选课程"));
    EXPECT_TRUE(ui.findText("雅思7分冲刺精品班"));

    const auto png = home() / "discover.png";
    ASSERT_TRUE(ui.writePNG(png));
    auto image = ui::Image::fromFile(png);
    ASSERT_TRUE(image);
    // 750 × 1334 pixels is the 375 × 667-point screen at scale 2.
    EXPECT_EQ(image->pixelWidth(), 750);
    EXPECT_EQ(image->pixelHeight(), 1334);
    // For a look by eye: LM_KEEP_PNG=/tmp/discover.png.
    if (const char* keep = std::getenv("LM_KEEP_PNG")) {
        // The error_code overload reports a failed copy without throwing, so keeping the picture
        // never fails the test.
        std::error_code ec;
        std::filesystem::copy_file(png, keep, std::filesystem::copy_options::overwrite_existing, ec);
    }
}
