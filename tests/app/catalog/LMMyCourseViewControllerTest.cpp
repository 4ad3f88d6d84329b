#include <cstdlib>

#include "app/Classes/AuthServer/PZAuthServer.h"
#include "app/account/PZLoginViewController.h"
#include "app/Classes/Session/WUser.h"
#include "app/catalog/LMCourseEmptyItem.h"
#include "app/catalog/LMCourseLoginCellItem.h"
#include "app/catalog/LMExpiredCoruseListViewController.h"
#include "app/catalog/LMExpiredCourseListItem.h"
#include "app/catalog/LMIndexFailCellItem.h"
#include "app/catalog/LMMyCourseListItem.h"
#include "app/catalog/LMMyCourseListSectionHeaderItem.h"
#include "app/catalog/LMMyCourseViewController.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/Classes/Rows/LMTablePlaceHolderItem.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigator.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "demo/DemoPlatform.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/DateFormatter.h"
#include "platform/core/NotificationCenter.h"
#include "platform/net/Operation.h"
#include "platform/net/Reachability.h"
#include "platform/ui/WebImage.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"
#include "testing/DiscoverTestSupport.h"

using catalogtest::RouteTarget;

// Stands in for the live classroom's path route, recording the ids it is made with.
class MyCourseLiveTarget : public WViewController {
public:
    // The list is static because the route builds a new instance for each opening. SetUp clears
    // it, since it outlives each test.
    static inline std::vector<std::vector<std::string>> opened;
    // The arguments are the route's path captures, in order: course, lesson and sub-lesson.
    // Returning true lets the screen be made.
    bool initWithPatternArguments(const std::vector<std::string>&, const std::vector<std::string>& arguments) override
    {
        // Stores the captures as passed, so a percent-encoded part is recorded still encoded.
        opened.push_back(arguments);
        return true;
    }
};
LM_REGISTER_CLASS(ui::ViewController, MyCourseLiveTarget);

namespace {

// The given fields are merged over the defaults, so a field of the same name replaces its default.
// The title is "课程" + id, which the tap test checks.
core::Json courseJson(const std::string& id, core::Json fields = core::Json::object())
{
    core::Json c = {{"courseId", id}, {"courseTitle", "课程" + id}, {"courseTime", "每周二 19:30"}, {"totalCourses", "12"}};
    c.update(fields);
    return c;
}

// Started ids run from 10 and not-started ids from 20. Expired courses appear only as the count in
// unvalidNum, never as entries.
lmdemo::Reply myCourses(int started, int notStarted, int expired)
{
    core::Json data = {{"startCourses", core::Json::array()}, {"unstartCourses", core::Json::array()}, {"unvalidNum", expired}};
    for (int i = 0; i < started; ++i)
        data["startCourses"].push_back(courseJson(std::to_string(10 + i)));
    for (int i = 0; i < notStarted; ++i)
        data["unstartCourses"].push_back(courseJson(std::to_string(20 + i)));
    return lmdemo::Reply::json({{"data", data}});
}

class LMMyCourseViewControllerTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        MyCourseLiveTarget::opened.clear();
        auto nav = WNavigator::navigator();
        nav->urlMap().add("lm://expired_courses", "LMExpiredCoruseListViewController");
        nav->urlMap().add("lm://live/(initWithCourseID:)/(lesson:)/(subLesson:)", "MyCourseLiveTarget");
        catalogtest::setUpRoutes("LMMyCourseViewController");
        nav->urlMap().add("lm://login", "RouteTarget");
    }

    std::shared_ptr<LMMyCourseViewController> open()
    {
        auto screen = std::dynamic_pointer_cast<LMMyCourseViewController>(URLAction::open("lm://root"));
        EXPECT_TRUE(screen);
        // The window is made visible so the screen appears and its appearance can start a load.
        WNavigator::navigator()->window()->makeKeyAndVisible();
        settle();
        return screen;
    }
    // Shown again as a person brings it back: a screen opened over it, then that one's back button.
    void showAgain()
    {
        ASSERT_TRUE(URLAction::open("lm://category"));
        ui.playFramesUntilIdle();
        auto bar = ui.find<ui::NavigationBar>();
        auto back = bar ? lmtest::viewIn<ui::Button>(bar) : nullptr;
        ASSERT_TRUE(back && ui.tap(back)) << ui.dumpTree();
        settle();
    }
    size_t requestCount() const { return server.requests("course", catalogtest::kMyCoursePath).size(); }
    // Until every request sent was answered and its reply handled.
    void settle()
    {
        auto queue = LMHTTPManager::courseManager()->client()->operationQueue();
        ASSERT_TRUE(ui.playFramesUntil([&] { return queue->operationCount() == 0; }));
        ASSERT_TRUE(ui.playFramesUntilIdle());
        // A reply may have asked for more (a reload row's tap, a second refresh).
        ASSERT_TRUE(ui.playFramesUntil([&] { return queue->operationCount() == 0; }));
        ASSERT_TRUE(ui.playFramesUntilIdle());
    }
    // The id is given as a JSON string.
    static void signIn() { WUser::sharedInstance()->setUserID(core::Json("7")); }

    // The sections as text: a header's title, then one mark per row: c a course, C the last
    // course of its section, s the 19-point spacer, > the expired-courses bar.
    static std::vector<std::string> layout(const WListTableViewController& screen)
    {
        // For example "已开课:cCs" is the started header, a course, the last course and the spacer.
        // With no courses at all the output is just "empty", because that section has no header
        // item.
        std::vector<std::string> out;
        for (const auto& section : screen.items()) {
            std::string s;
            if (auto header = std::dynamic_pointer_cast<LMMyCourseListSectionHeaderItem>(section->sectionHeaderItem))
                s = header->title.get() + ":";
            for (const auto& row : section->items) {
                if (auto c = std::dynamic_pointer_cast<LMMyCourseListItem>(row))
                    s += c->isLast ? "C" : "c";
                else if (auto spacer = std::dynamic_pointer_cast<LMTablePlaceHolderItem>(row))
                    s += spacer->height() == 19 ? "s" : "?";
                else if (auto bar = std::dynamic_pointer_cast<LMMyCourseListSectionHeaderItem>(row))
                    s += bar->title.get() + (bar->hasIndicator.get() ? ">" : "");
                else if (std::dynamic_pointer_cast<LMCourseEmptyItem>(row))
                    s += "empty";
                else if (std::dynamic_pointer_cast<LMCourseLoginCellItem>(row))
                    s += "login";
                else if (std::dynamic_pointer_cast<LMIndexFailCellItem>(row))
                    s += "reload";
            }
            out.push_back(s);
        }
        return out;
    }

    lmdemo::LoopbackServer server;
    catalogtest::ScriptedReplies replies{server, catalogtest::kMyCoursePath};
    lmtest::UIDriver ui;
};

using Layout = std::vector<std::string>;

} // namespace

TEST_F(LMMyCourseViewControllerTest, SectionsFollowTheReply)
{
    server.start();
    signIn();
    struct Case {
        int started, notStarted, expired;
        Layout layout;
    };
    // The expired count never adds rows: 3 and 1 both give one bar. Only the last started course
    // is marked, and only the started section ends in a spacer.
    const Case cases[] = {
        {2, 1, 3, {"已开课:cCs", "未开课:c", "已失效课程>"}},
        {0, 1, 0, {"未开课:c"}},
        {1, 0, 1, {"已开课:Cs", "已失效课程>"}},
        {0, 0, 1, {"已失效课程>"}},
        {0, 0, 0, {"empty"}},
    };
    // An empty reply answers the load that opening sends.
    replies.script({myCourses(0, 0, 0)});
    auto screen = open();
    EXPECT_EQ(screen->tableView()->frame(), (ui::Rect{0, 64, 375, 667 - 64})) << "under the screen's own bar";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.started << "/" << c.notStarted << "/" << c.expired);
        replies.script({myCourses(c.started, c.notStarted, c.expired)});
        screen->updateView();
        settle();
        // The expired courses show only as their bar, whatever their number.
        EXPECT_EQ(layout(*screen), c.layout);
    }
    // The first request carries no parameters at all.
    EXPECT_TRUE(server.requests("course", catalogtest::kMyCoursePath)[0].params.empty()) << "no parameters, so no common fields";

    // The separator of the last started course spans the row; the others start at the cover.
    replies.script({myCourses(2, 0, 0)});
    screen->updateView();
    settle();
    auto table = screen->tableView();
    EXPECT_EQ(table->rectForHeaderInSection(0).height(), 38);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).height(), 120);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 2}).height(), 19);
    for (int row : {0, 1}) {
        auto cell = std::dynamic_pointer_cast<LMMyCourseListCell>(table->cellForRowAtIndexPath({0, row}));
        ASSERT_TRUE(cell);
        cell->layoutIfNeeded();
        // The separator is 0.5 high at the bottom of the 120-point row. For row 1, the last
        // course, it starts at x 0; for row 0 it starts at 99 and runs to the right edge.
        EXPECT_EQ(cell->line()->frame(), row == 1 ? (ui::Rect{0, 119.5, 375, 0.5}) : (ui::Rect{99, 119.5, 375 - 99, 0.5}));
    }
}

TEST_F(LMMyCourseViewControllerTest, SignedOutInvitesToSignInAndSendsNothing)
{
    server.start();
    replies.script({myCourses(1, 0, 0)});
    auto screen = open();
    // A signed-out screen sends nothing for updateView or for updateCourse, so the count stays 0.
    screen->updateView();
    core::NotificationCenter::defaultCenter().post("updateCourse");
    settle();
    EXPECT_EQ(requestCount(), 0u);
    EXPECT_EQ(layout(*screen), Layout{"login"});
    auto invitation = ui.find<LMCourseLoginCell>();
    ASSERT_TRUE(invitation);
    EXPECT_EQ(invitation->titleLabel()->frame().y(), 210);
    EXPECT_EQ(invitation->loginButton()->frame().size, (ui::Size{200, 40}));
    // The 200 × 40 sign-in button sits 10 points below the title.
    EXPECT_EQ(invitation->loginButton()->frame().y(), invitation->titleLabel()->frame().maxY() + 10);

    ASSERT_TRUE(ui.tapText("点击登录"));
    settle();
    ASSERT_EQ(RouteTarget::opened.size(), 1u);
    EXPECT_EQ(RouteTarget::opened[0].first, "lm://login");
    EXPECT_EQ(catalogtest::eventsNamed("UserCourseEntryBtn").size(), 1u);
    // Pops the recorded login screen so the next steps run on the list.
    screen->navigationController()->popToRootViewControllerAnimated(false);

    // Signing in reloads by itself.
    signIn();
    settle();
    // At least one request, because appearance may also trigger a load alongside the sign-in.
    EXPECT_GE(requestCount(), 1u);
    EXPECT_EQ(layout(*screen), Layout{"已开课:Cs"});

    // A reply for the learner who has since signed out is dropped.
    lmdemo::Reply held = myCourses(2, 0, 0);
    // The reply is held, so the sign-out below happens while its request is still out.
    held.holdAfter = 0;
    replies.script({held});
    const size_t before = requestCount();
    screen->updateView();
    ASSERT_TRUE(ui.playFramesUntil([&] { return requestCount() > before; }));
    WUser::sharedInstance()->logout();
    // Signing out shows the invitation at once, before any reply comes back.
    EXPECT_EQ(layout(*screen), Layout{"login"});
    server.release();
    settle();
    // The released reply for the old learner leaves the invitation in place.
    EXPECT_EQ(layout(*screen), Layout{"login"});
    // Nothing of that learner is kept: a failed load after the next sign-in shows the reload
    // row, not the list before.
    signIn();
    replies.script({lmdemo::Reply::text("down", "text/plain", 500)});
    screen->updateView();
    settle();
    EXPECT_EQ(layout(*screen), Layout{"reload"});
}

TEST_F(LMMyCourseViewControllerTest, RowsLogTheirKindAndOpenWhatTheyShow)
{
    server.start();
    signIn();
    replies.script({myCourses(1, 1, 1)});
    auto screen = open();
    ASSERT_EQ(layout(*screen), (Layout{"已开课:Cs", "未开课:c", "已失效课程>"}));
    struct Tap {
        int section, row;
        const char* event;
        const char* route;
    };
    // Row (0, 1) is the spacer: it logs nothing and the screen stays on top. The expired bar
    // pushes the expired list rather than a routed target.
    const Tap taps[] = {{0, 0, "UserCourseCard_On", "lm://courseDetail"},
                        {0, 1, nullptr, nullptr},
                        {1, 0, "UserCourseCard_Yet", "lm://courseDetail"},
                        {2, 0, "UserCourseFailedBar", "lm://expired_courses"}};
    for (const auto& t : taps) {
        SCOPED_TRACE(testing::Message() << t.section << "," << t.row);
        const auto before = catalogtest::events();
        RouteTarget::opened.clear();
        ASSERT_TRUE(ui.tapRow(t.section, t.row));
        settle();
        const auto after = catalogtest::events();
        std::vector<std::string> logged;
        for (size_t i = before.size(); i < after.size(); ++i)
            if (after[i].name.rfind("UserCourse", 0) == 0)
                logged.push_back(after[i].name);
        EXPECT_EQ(logged, t.event ? std::vector<std::string>{t.event} : std::vector<std::string>{});
        auto top = screen->navigationController()->topViewController();
        if (!t.route) {
            EXPECT_EQ(top, screen);
            continue;
        }
        if (std::string(t.route) == "lm://courseDetail") {
            ASSERT_EQ(RouteTarget::opened.size(), 1u);
            // Ids 10 and 20 are the first started and not-started courses from myCourses.
            const std::string id = t.section == 0 ? "10" : "20";
            EXPECT_EQ(RouteTarget::opened[0].second.at("courseId").text(), id);
            EXPECT_EQ(RouteTarget::opened[0].second.at("courseName").text(), "课程" + id);
        } else {
            EXPECT_TRUE(std::dynamic_pointer_cast<LMExpiredCoruseListViewController>(top));
        }
        // Returns to the list and settles the reload that its return triggers before the next tap.
        screen->navigationController()->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(LMMyCourseViewControllerTest, AFailedLoadOffersAReloadOrKeepsTheCoursesShown)
{
    server.start();
    signIn();
    // The 500 answers the opening load and the good reply answers the reload row's tap.
    replies.script({lmdemo::Reply::text("down", "text/html", 500), myCourses(1, 0, 0)});
    auto screen = open();
    EXPECT_EQ(layout(*screen), Layout{"reload"}) << "not the empty state: nothing says there are no courses";
    EXPECT_TRUE(ui.findText("网络不给力!"));
    advance(1.5); // the hint goes after a second
    ASSERT_TRUE(ui.playFramesUntilIdle());
    ASSERT_TRUE(ui.tapText("重新加载"));
    settle();
    EXPECT_EQ(layout(*screen), Layout{"已开课:Cs"});

    // The error member with null data keeps the shown courses, shows the message, and still ends
    // the refresh.
    replies.script({lmdemo::Reply::json({{"error", "服务器维护"}, {"data", nullptr}})});
    screen->updateView();
    settle();
    EXPECT_EQ(layout(*screen), Layout{"已开课:Cs"});
    EXPECT_TRUE(ui.findText("服务器维护"));
    EXPECT_EQ(screen->prlmWrapper()->state(), WPRLMWrapper::Normal);
}

TEST_F(LMMyCourseViewControllerTest, ReloadsWhenShownAndOnUpdateCourse)
{
    server.start();
    signIn();
    replies.script({myCourses(1, 0, 0)});
    auto screen = open();
    size_t count = requestCount();
    ASSERT_GE(count, 1u);
    core::NotificationCenter::defaultCenter().post("updateCourse");
    settle();
    // Each of updateCourse and showAgain adds exactly one request.
    EXPECT_EQ(requestCount(), ++count);
    showAgain();
    EXPECT_EQ(requestCount(), ++count);
    WUser::sharedInstance()->logout();
    showAgain();
    // After the sign-out, showAgain still shows the screen but sends no request.
    EXPECT_EQ(requestCount(), count) << "signed out, being shown sends nothing";
}

// Back from a course (or the class), the reload that follows leaves the list where the learner
// left it, the same rows drawn, whether or not the course told of a change on the way.
TEST_F(LMMyCourseViewControllerTest, ComingBackKeepsThePlaceInTheList)
{
    server.start();
    signIn();
    replies.script({myCourses(8, 6, 1)});
    auto screen = open();
    auto table = screen->tableView();
    for (const bool updated : {false, true}) {
        SCOPED_TRACE(updated ? "a sign-up on the way" : "nothing changed");
        // Scrolls down 320 points; the offset must pass 200 so keeping it is a real check.
        ASSERT_TRUE(ui.pan(table, {0, -320}));
        settle();
        const ui::Point place = table->contentOffset();
        ASSERT_GT(place.y, 200) << "scrolled down";
        // Pairs each visible cell's text with its y in window coordinates and sorts the pairs, so
        // only what is drawn, and where, is compared, not the cell order.
        auto drawn = [&] {
            std::vector<std::string> titles;
            for (const auto& row : table->visibleCells())
                titles.push_back(lmtest::UIDriver::textOf(*row) + "@" + std::to_string(row->convertPoint({0, 0}, nullptr).y));
            std::sort(titles.begin(), titles.end());
            return titles;
        };
        const auto before = drawn();
        ASSERT_FALSE(before.empty());
        const size_t requests = requestCount();
        const auto shown = table->visibleCells();
        ASSERT_GE(shown.size(), 3u);
        // Tapping the second visible row opens its course over the list.
        ASSERT_TRUE(ui.tap(shown[1]));
        settle();
        ASSERT_NE(screen->navigationController()->topViewController(), screen);
        if (updated)
            core::NotificationCenter::defaultCenter().post("updateCourse");
        auto bar = ui.find<ui::NavigationBar>();
        auto back = bar ? lmtest::viewIn<ui::Button>(bar) : nullptr;
        ASSERT_TRUE(back && ui.tap(back));
        settle();
        EXPECT_GT(requestCount(), requests) << "shown again, it reloads";
        // The offset and the drawn rows match exactly after the reload.
        EXPECT_EQ(table->contentOffset().y, place.y);
        EXPECT_EQ(drawn(), before);
    }
}

TEST_F(LMMyCourseViewControllerTest, ACourseRowShowsOneOfCategoryNextLiveOrTheLiveMarkAndFollowsItsCourse)
{
    server.start();
    signIn();
    // Course 1 is live at index 3 with "30/12" as its lesson, which contains a slash. Course 2 has
    // only a category. Course 3 has a next-live time of 0.
    core::Json data = {{"startCourses", {courseJson("1", {{"live", true}, {"index", "3"}, {"totalCourses", "12"}, {"lesson", "30/12"}, {"subLesson", "1"}}),
                                         courseJson("2", {{"categoryName", "雅思"}}), courseJson("3", {{"nextLiveTime", 0}})}},
                       {"unstartCourses", core::Json::array()}};
    replies.script({lmdemo::Reply::json({{"data", data}})});
    auto screen = open();
    auto table = screen->tableView();
    auto cellAt = [&](int row) {
        auto cell = std::dynamic_pointer_cast<LMMyCourseListCell>(table->cellForRowAtIndexPath({0, row}));
        EXPECT_TRUE(cell);
        cell->layoutIfNeeded();
        return cell;
    };
    // Shown views per row: live mark, "直播中", progress, button, category, next live.
    auto shown = [](const LMMyCourseListCell& c) {
        std::string s;
        for (const std::shared_ptr<ui::View>& v : {std::shared_ptr<ui::View>(c.liveIcon()), std::shared_ptr<ui::View>(c.liveLabel()),
                                                   std::shared_ptr<ui::View>(c.stateLabel()), std::shared_ptr<ui::View>(c.liveButton()),
                                                   std::shared_ptr<ui::View>(c.categoryLabel()), std::shared_ptr<ui::View>(c.nextliveLabel())})
            s += v->isHidden() ? "-" : "x";
        return s;
    };
    auto live = cellAt(0);
    EXPECT_EQ(shown(*live), "xxxx--");
    EXPECT_EQ(live->stateLabel()->attributedText().string(), "正在直播3/12课时");
    // The width scales 90 points of a 414-wide layout to 375: 375 × 90 / 414 ≈ 81.5. The button's
    // right edge is 7 points in.
    EXPECT_EQ(live->liveButton()->frame().size.width, 375.0 * 90 / 414);
    EXPECT_EQ(live->liveButton()->frame().maxX(), 375 - 7);
    EXPECT_EQ(shown(*cellAt(1)), "----x-");
    {
        // A live course with a category: the mark and the category side by side, not over each other.
        auto withCategory = std::static_pointer_cast<LMMyCourseListItem>(cellAt(1)->tableViewCellItem())->viewModel;
        withCategory->live.set(true);
        auto cell = cellAt(1);
        EXPECT_EQ(shown(*cell), "xxxxx-");
        const ui::Rect category = cell->categoryLabel()->frame();
        EXPECT_FALSE(category.intersects(cell->liveIcon()->frame()));
        EXPECT_FALSE(category.intersects(cell->liveLabel()->frame()));
        EXPECT_LT(category.maxX(), cell->liveButton()->frame().minX());
        withCategory->live.set(false);
        cell = cellAt(1);
        // Once the live mark goes, the category lines up under the title again.
        EXPECT_EQ(cell->categoryLabel()->frame().minX(), cell->titleLabel()->frame().minX());
    }
    auto over = cellAt(2);
    EXPECT_EQ(shown(*over), "-----x");
    // A next-live time of 0 gives the text that all lives have ended.
    EXPECT_EQ(over->nextliveLabel()->text(), "所有直播都已结束，谢谢观看");

    // The cell follows its course: a class that starts, a new lesson, a category that goes.
    auto course3 = std::static_pointer_cast<LMMyCourseListItem>(cellAt(2)->tableViewCellItem())->viewModel;
    // The view model is changed in place; the same cell object follows it, with no reload.
    course3->live.set(true);
    course3->index.set("5");
    EXPECT_EQ(shown(*over), "xxxx--");
    EXPECT_EQ(over->stateLabel()->attributedText().string(), "正在直播5/12课时");
    course3->live.set(false);
    EXPECT_EQ(shown(*over), "-----x");
    auto course2 = std::static_pointer_cast<LMMyCourseListItem>(cellAt(1)->tableViewCellItem())->viewModel;
    // An empty category hides the category label and shows the next-live line instead.
    course2->categoryName.set("");
    EXPECT_EQ(shown(*cellAt(1)), "-----x");

    // The live button: no network gives the hint; else the classroom of the course, lesson and
    // sub-lesson, each part encoded as one path component.
    net::Reachability::shared().setFakeStatus(net::ReachabilityStatus::NotReachable);
    ASSERT_TRUE(ui.tap(live->liveButton()));
    settle();
    EXPECT_TRUE(ui.findText("请检查网络"));
    EXPECT_TRUE(MyCourseLiveTarget::opened.empty());
    advance(1.5);
    ASSERT_TRUE(ui.playFramesUntilIdle());
    net::Reachability::shared().setFakeStatus(net::ReachabilityStatus::ViaWiFi);
    ASSERT_TRUE(ui.tap(live->liveButton()));
    settle();
    ASSERT_EQ(MyCourseLiveTarget::opened.size(), 1u);
    // The lesson "30/12" becomes the single component "30%2F12".
    EXPECT_EQ(MyCourseLiveTarget::opened[0], (std::vector<std::string>{"1", "30%2F12", "1"}));
    // Two events: the no-network tap is logged as well as the one that opens the class.
    EXPECT_EQ(catalogtest::eventsNamed("UserCourseListenBtn").size(), 2u);

    LMMyCourseItem missing;
    missing.courseId.set("1");
    missing.lesson.set("2");
    // With no sub-lesson there is no route, so the button has nothing to open.
    EXPECT_EQ(LMMyCourseListCell::liveRoute(missing), std::nullopt) << "a route without its sub-lesson would name another screen";
}

// Back from a course, the learner taps 直播中 where it was drawn before, at once: the reload the
// return starts is still out, lands between touch-down and lift, or lands with the class's
// progress moved on. Each time the tap opens the class, not the course under it.
TEST_F(LMMyCourseViewControllerTest, ATapOnTheLiveButtonAsTheListReloadsOpensTheClass)
{
    server.start();
    signIn();
    // Course 1, the live one, is second in the started list, so row 0 is course 2. held makes the
    // server keep the reply until release.
    auto reply = [](const char* index, bool held) {
        core::Json data = {{"startCourses", {courseJson("2", {{"categoryName", "雅思"}}),
                                             courseJson("1", {{"live", true}, {"index", index}, {"lesson", "30"}, {"subLesson", "1"}}),
                                             courseJson("3", {{"nextLiveTime", 0}})}},
                           {"unstartCourses", {courseJson("20")}}};
        lmdemo::Reply out = lmdemo::Reply::json({{"data", data}});
        if (held)
            out.holdAfter = 0;
        return out;
    };
    enum class Lands { BeforeTheTouch, WhileTheFingerIsDown, AfterTheLift };
    for (const Lands lands : {Lands::BeforeTheTouch, Lands::WhileTheFingerIsDown, Lands::AfterTheLift}) {
        SCOPED_TRACE(int(lands));
        replies.script({reply("3", false)});
        auto screen = open();
        auto button = [&] {
            for (const auto& row : screen->tableView()->visibleCells())
                if (auto cell = std::dynamic_pointer_cast<LMMyCourseListCell>(row); cell && !cell->liveButton()->isHidden())
                    return cell->liveButton();
            return std::shared_ptr<ui::Button>();
        };
        ASSERT_TRUE(button());
        // The aim is taken before leaving, in window coordinates, and is where the button was
        // drawn.
        const ui::Point aim = button()->convertPoint(button()->bounds().center(), nullptr);
        // Tapping row 0 opens course 2 over the list.
        ASSERT_TRUE(ui.tapRow(0, 0));
        settle();
        ASSERT_NE(screen->navigationController()->topViewController(), screen);
        // The reply to the reload on return is held and moves the live index from 3 to 4.
        replies.script({reply("4", true)});
        RouteTarget::opened.clear();
        MyCourseLiveTarget::opened.clear();
        const size_t before = requestCount();
        auto bar = ui.find<ui::NavigationBar>();
        auto back = bar ? lmtest::viewIn<ui::Button>(bar) : nullptr;
        ASSERT_TRUE(back && ui.tap(back));
        // Waits until the list is on top again and its reload request has gone out, with the reply
        // still held.
        ASSERT_TRUE(ui.playFramesUntil([&] { return screen->navigationController()->topViewController() == screen && requestCount() > before; }));
        auto window = ui.window();
        lmtest::UIDriver::lookBeforeTouching();
        if (lands == Lands::BeforeTheTouch) {
            server.release();
            settle();
        }
        window->sendTouch(ui::TouchPhase::Began, aim);
        if (lands == Lands::WhileTheFingerIsDown) {
            server.release();
            settle();
        }
        advance(0.08);
        window->sendTouch(ui::TouchPhase::Ended, aim);
        // Every case ends with a release and a settle, so whichever case ran, the reply has landed
        // before the checks.
        server.release();
        settle();
        EXPECT_TRUE(RouteTarget::opened.empty()) << "no course detail";
        EXPECT_EQ(MyCourseLiveTarget::opened.size(), 1u) << ui.dumpTree();
        // The next pass opens the screen again, so the reply for that opening is scripted first
        // and the stack is popped to the root.
        replies.script({reply("3", false)});
        WNavigator::navigator()->popToRootViewController();
        settle();
    }
}

TEST_F(LMMyCourseViewControllerTest, TheNextLiveDateUsesTheCalendarYear)
{
    // The zone is saved here and restored at the end so later tests see the default again.
    const std::string zone = core::DateFormatter::defaultTimeZone();
    core::DateFormatter::setDefaultTimeZone("Asia/Shanghai");
    // 2024-12-31 20:00 in Shanghai falls in the first week of 2025.
    EXPECT_EQ(LMMyCourseListCell::nextLiveText(1735646400000.0), "2024年12月31日 20:00下次直播");
    // A negative time also gives the text that all lives have ended.
    EXPECT_EQ(LMMyCourseListCell::nextLiveText(-5), "所有直播都已结束，谢谢观看");
    core::DateFormatter::setDefaultTimeZone(zone);
}

TEST_F(LMMyCourseViewControllerTest, TheExpiredListAsksWithExpireAndShowsGreyRows)
{
    server.start();
    core::Json expired = {{"data", {{"expireCourses", {courseJson("31"), courseJson("32")}}}}};
    // The 500 answers the list's first load and the expired reply answers the reload row.
    replies.script({lmdemo::Reply::text("down", "text/html", 500), lmdemo::Reply::json(expired)});
    // The root is opened first so the expired list is pushed onto a navigation stack, which the
    // later pop relies on.
    URLAction::open("lm://root");
    auto screen = std::dynamic_pointer_cast<LMExpiredCoruseListViewController>(URLAction::openWithQuery("lm://expired_courses", {}, false));
    ASSERT_TRUE(screen);
    settle();
    EXPECT_EQ(screen->title(), "失效课程");
    EXPECT_EQ(layout(*screen), Layout{"reload"});
    advance(1.5);
    ASSERT_TRUE(ui.playFramesUntilIdle());
    ASSERT_TRUE(ui.tapText("重新加载"));
    settle();
    const auto requests = server.requests("course", catalogtest::kMyCoursePath);
    ASSERT_GE(requests.size(), 2u);
    // The reload asks with expire=abc.
    EXPECT_EQ(requests.back().param("expire"), "abc");
    ASSERT_EQ(screen->oneDItems()->items.size(), 2u);
    auto cell = std::dynamic_pointer_cast<LMExpiredCourseListCell>(screen->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    // Both title and time are drawn in gray 211.
    EXPECT_EQ(cell->titleLabel()->textColor(), WColorWithGray(211));
    EXPECT_EQ(cell->timeLabel()->textColor(), WColorWithGray(211));

    RouteTarget::opened.clear();
    ASSERT_TRUE(ui.tapRow(0, 1));
    settle();
    ASSERT_EQ(RouteTarget::opened.size(), 1u);
    EXPECT_EQ(RouteTarget::opened[0].second.at("courseId").text(), "32");
    // Tapping an expired row logs UserCourseCard_Fail and opens its course by id.
    EXPECT_EQ(catalogtest::eventsNamed("UserCourseCard_Fail").size(), 1u);

    // Back on the list, a reply without the member empties it.
    screen->navigationController()->popToViewController(screen, false);
    ui.playFramesUntilIdle();
    replies.script({lmdemo::Reply::json({{"data", core::Json::object()}})});
    const size_t asked = server.requests("course", catalogtest::kMyCoursePath).size();
    // A 220-point downward drag from y 200 pulls to refresh and sends exactly one request.
    ASSERT_TRUE(ui.drag({187, 200}, {187, 420})) << "a pull down";
    settle();
    ASSERT_EQ(server.requests("course", catalogtest::kMyCoursePath).size(), asked + 1);
    // A data object without expireCourses clears the list.
    EXPECT_TRUE(screen->oneDItems()->items.empty());
}

TEST_F(LMMyCourseViewControllerTest, DrawsTheDemoLearnersCourses)
{
    lmdemo::DemoPlatform demo;
    demo.start();
    const char* keep = std::getenv("LM_KEEP_PNG_DIR");
    const auto dir = keep ? std::filesystem::path(keep) : home();
    auto screen = open();
    // With no one signed in the screen shows only the invitation.
    EXPECT_EQ(layout(*screen), Layout{"login"});
    EXPECT_TRUE(ui.writePNG(dir / "mycourses-signed-out.png"));

    const auto learner = demo.learner();
    ASSERT_FALSE(PZAuthServer::sharedInstance()->loginWithUserName(learner.mail, learner.password));
    // Loading the user status after the login is what signs the screen in; the wait below then
    // expects the three sections.
    PZLoginViewController::loadUserStatus();
    ASSERT_TRUE(ui.playFramesUntil([&] { return screen->items().size() == 3; }));
    settle();
    // The bought courses, and those a paid package owns that have not begun.
    EXPECT_EQ(layout(*screen), (Layout{"已开课:ccCs", "未开课:ccc", "已失效课程>"}));
    // Waits for every course image on screen to be cached, so the shot shows them.
    ASSERT_TRUE(ui.playFramesUntil([&] {
        for (const auto& cell : ui.findAll<LMMyCourseListCell>())
            if (!ui::WebImage::cached(std::static_pointer_cast<LMMyCourseListItem>(cell->tableViewCellItem())->viewModel->courseAppImage.get()))
                return false;
        return true;
    }));
    settle();
    EXPECT_TRUE(ui.findText("已开课"));
    EXPECT_TRUE(ui.writePNG(dir / "mycourses.png"));

    // Row (2, 0) is the expired bar; it opens the list, which should show two rows.
    ASSERT_TRUE(ui.tapRow(2, 0));
    ASSERT_TRUE(ui.playFramesUntil([&] { return ui.findAll<LMExpiredCourseListCell>().size() == 2; }));
    settle();
    EXPECT_TRUE(ui.writePNG(dir / "expired-courses.png"));
}
