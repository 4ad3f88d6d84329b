#include <algorithm>

#include "app/Classes/Session/WUser.h"
#include "app/Classes/Courses/LMCourseDetailIntroduceItem.h"
#include "app/Classes/Courses/LMCourseDetailTeacherButton.h"
#include "app/Classes/Courses/LMCourseDetailRows.h"
#include "app/catalog/LMCourseDetailViewController.h"
#include "app/Classes/Courses/LMCourseScheduleHeaderItem.h"
#include "app/Classes/Courses/LMCourseScheduleLessonItem.h"
#include "app/frame/AppDelegate.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/Classes/Rows/LMNoMsgCellItem.h"
#include "app/Classes/Rows/LMTablePlaceHolderItem.h"
#include "app/Classes/Courses/LMDownloadManager.h"
#include "app/kit/WNavigator.h"
#include "platform/core/NotificationCenter.h"
#include "platform/net/Operation.h"
#include "platform/net/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/net/Url.h"
#include "platform/services/ShareAggregator.h"
#include "platform/services/ShareSheetView.h"
#include "platform/ui/ProgressHUD.h"
#include "testing/Fresh.h"
#include "demo/LoopbackServer.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "testing/CourseTestSupport.h"
#include "testing/UIDriver.h"
#include "testing/DiscoverTestSupport.h"

using catalogtest::RouteTarget;

namespace {

using Json = core::Json;
// The detail endpoint. requestCount() and the courseId checks read requests on this path.
const char* const kDetailPath = "/course/app/detail.json";

Json lessonEntry(const std::string& title, int status, Json fields = Json::object())
{
    // Ids are "L" and "S" plus the title. fields then override any of them, for example a null
    // lessonId or a scheduleId.
    Json lesson = {{"lessonId", "L" + title}, {"subLessonId", "S" + title}, {"status", status}, {"startTime", 1700000000000.0}};
    lesson.update(fields);
    return {{"title", title}, {"lesson", lesson}};
}

// A schedule tab: chapters of the given sizes; flat tabs' lessons are recorded (status 2).
Json scheduleTab(const std::string& title, int category, std::vector<int> chapters)
{
    // The tests treat category 1 as a tab whose chapters fold and category 0 as a flat tab that
    // lists every lesson.
    Json tab = {{"category", category}, {"title", title}, {"subList", Json::array()}};
    for (size_t c = 0; c < chapters.size(); ++c) {
        // Chapters are numbered from 1, and lessons are titled "chapter.lesson", such as "1.2".
        Json chapter = {{"title", title + "第" + std::to_string(c + 1) + "章"}, {"subList", Json::array()}};
        for (int l = 1; l <= chapters[c]; ++l)
            chapter["subList"].push_back(lessonEntry(std::to_string(c + 1) + "." + std::to_string(l), 2));
        tab["subList"].push_back(chapter);
    }
    return tab;
}

Json detail(int isBuy, int status, Json schedule = Json::array(), Json extra = Json::object())
{
    // A fixed course at a sale price of 99 with one teacher. extra overrides any field, as the
    // sign-up test does with the price.
    Json data = {{"courseTitle", "雅思7分冲刺"},   {"isBuy", isBuy},
                 {"coursestatus", status},         {"courseSalePrice", "99"},
                 {"courseOriginalPrice", "199"},   {"courseIntroduction", "<p>介绍</p>"},
                 {"userNum", "12"},                {"teacherList", {{{"name", "王老师"}}}},
                 {"schedule", schedule}};
    data.update(extra);
    return {{"data", data}};
}

class LMCourseDetailViewControllerTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        catalogtest::setUpRoutes("LMCourseDetailViewController");
        for (const char* route : {"lm://login", "lm://purchase", "lm://freeSubmit", "lm://player", "lm://live", "lm://local_player",
                                  "lm://download_course", "lm://teacher"})
            WNavigator::navigator()->urlMap().add(route, "RouteTarget");
        server.start();
        // Any introduction page under /intro/ is answered, so intro loads never fail unless a test
        // makes them.
        server.reply("GET", "course", "/intro/*", lmdemo::Reply::text("<p>介绍</p>", "text/html"));
    }

    void script(std::vector<lmdemo::Reply> replies) { m_replies.script(std::move(replies)); }
    void script(const Json& reply) { script(std::vector<lmdemo::Reply>{lmdemo::Reply::json(reply)}); }

    std::shared_ptr<LMCourseDetailViewController> open(const core::ValueMap& query = {{"courseId", "1024"}, {"courseName", "雅思"}})
    {
        // Opens the root route, which setUpRoutes maps to the detail screen.
        screen = std::dynamic_pointer_cast<LMCourseDetailViewController>(URLAction::openWithQuery("lm://root", query));
        EXPECT_TRUE(screen);
        waitForLoads(1);
        // Cleared after the first load, so only routes opened by the test's own taps remain.
        RouteTarget::opened.clear();
        return screen;
    }

    size_t requestCount() const { return server.requests("course", kDetailPath).size(); }
    void waitForLoads(size_t n)
    {
        auto queue = LMHTTPManager::courseManager()->client()->operationQueue();
        ASSERT_TRUE(ui.playFramesUntil([&] { return requestCount() >= n && queue->operationCount() == 0; }));
        ASSERT_TRUE(ui.playFramesUntilIdle());
    }

    // A tap on the play button of the lesson in row of the lessons, then back by the bar's back
    // button from what it opened.
    void tapPlay(int row)
    {
        auto table = screen->tableView();
        const ui::IndexPath path{1, row};
        // Scrolls the row to the middle first so its cell exists to be tapped.
        table->scrollToRowAtIndexPath(path, ui::TableViewScrollPosition::Middle, false);
        ui.playFramesUntilIdle();
        auto cell = table->cellForRowAtIndexPath(path);
        // The first button in the cell's content view is taken as its play button.
        auto play = cell ? lmtest::viewIn<ui::Button>(cell->contentView()) : nullptr;
        ASSERT_TRUE(play && ui.tap(play)) << ui.dumpTree();
        ui.playFramesUntilIdle();
        // When nothing was pushed, for example with no network, there is no screen to go back
        // from.
        if (WNavigator::navigator()->visibleViewController() == screen)
            return;
        auto bar = ui.find<ui::NavigationBar>();
        auto back = bar ? lmtest::viewIn<ui::Button>(bar) : nullptr;
        ASSERT_TRUE(back && ui.tap(back)) << ui.dumpTree();
        ui.playFramesUntilIdle();
        ASSERT_EQ(WNavigator::navigator()->visibleViewController(), screen);
    }

    // The rows the table shows under the tab strip.
    std::vector<std::shared_ptr<WTableViewCellItem>> rows() { return coursetest::rowItems(*screen, 1); }
    // The spacer is a LMTablePlaceHolderItem at the end of a short tab, and rowsWithoutSpacer
    // leaves it out.
    bool endsWithSpacer() { return !rows().empty() && std::dynamic_pointer_cast<LMTablePlaceHolderItem>(rows().back()); }
    size_t rowsWithoutSpacer() { return rows().size() - (endsWithSpacer() ? 1 : 0); }
    std::vector<std::string> openedRoutes()
    {
        std::vector<std::string> out;
        for (auto& [route, query] : RouteTarget::opened)
            out.push_back(route);
        return out;
    }
    std::shared_ptr<ui::AlertView> alert() { return ui.find<ui::AlertView>(); }

    lmdemo::LoopbackServer server;
    // The tab the strip shows chosen.
    int tab() { return coursetest::selectedTab(ui, screen->view()); }

    lmtest::UIDriver ui;
    std::shared_ptr<LMCourseDetailViewController> screen;

private:
    catalogtest::ScriptedReplies m_replies{server, kDetailPath};
};

} // namespace

TEST_F(LMCourseDetailViewControllerTest, WhatShowsFollowsWhetherTheCourseIsBoughtAndItsStatus)
{
    struct Case {
        int isBuy, status;
        bool bar, signUpEnabled, strip;
        int tab;
        size_t rightButtons;
    };
    // Not bought, statuses 1 to 3 show the bar and 4 hides it. Bought, the bar is hidden and
    // statuses 1 and 2 open on tab 1 with two right buttons. Statuses 3 and 4 have no strip.
    const Case cases[] = {
        {0, 1, true, true, true, 0, 1},   {0, 2, true, false, true, 0, 1},  {0, 3, true, false, false, 0, 1},
        {0, 4, false, false, false, 0, 1}, {1, 1, false, true, true, 1, 2}, {1, 2, false, false, true, 1, 2},
        {1, 4, false, false, false, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("isBuy " + std::to_string(c.isBuy) + " status " + std::to_string(c.status));
        script(detail(c.isBuy, c.status, {scheduleTab("课程表", 0, {3, 2}), scheduleTab("答疑", 1, {2})}));
        open();
        auto table = screen->tableView();
        EXPECT_EQ(server.requests("course", kDetailPath).back().param("courseId"), "1024");
        EXPECT_EQ(screen->navigationItem()->title(), "雅思7分冲刺");
        EXPECT_EQ(coursetest::signUpBarShown(*screen), c.bar);
        // When the bar shows, it takes 55 points off the table's height.
        EXPECT_EQ(table->frame().height(), screen->view()->bounds().height() - (c.bar ? 55 : 0));
        ASSERT_TRUE(coursetest::signUpButton(*screen));
        EXPECT_EQ(coursetest::signUpButton(*screen)->isEnabled(), c.signUpEnabled);
        EXPECT_EQ(coursetest::signUpButton(*screen)->currentTitle(), c.signUpEnabled ? "立即报名" : "报名已结束");
        // The prices stay in the bar, shown or not.
        std::vector<std::string> labels;
        for (const auto& label : lmtest::viewsIn<ui::Label>(coursetest::signUpBar(*screen)))
            labels.push_back(label->text());
        EXPECT_TRUE(std::ranges::count(labels, "¥99")) << "the price";
        EXPECT_TRUE(std::ranges::count(labels, "¥199")) << "the market price";
        ASSERT_EQ(screen->items().size(), 2u);
        // One teacher fits on one line, so the header is five rows.
        EXPECT_EQ(screen->items()[0]->items.size(), 5u) << "cover, time, price, one line of teachers, hours";
        EXPECT_EQ(table->rectForHeaderInSection(1).height(), c.strip ? 45 : 0);
        EXPECT_EQ(tab(), c.strip ? c.tab : -1) << "no strip, no tab";
        EXPECT_EQ(screen->navigationItem()->rightBarButtonItems().size(), c.rightButtons);
        if (!c.strip) {
            EXPECT_TRUE(rows().empty());
        } else if (c.tab == 1) {
            // The flat first tab: its two chapters plus 3 + 2 lessons, seven rows.
            EXPECT_EQ(rowsWithoutSpacer(), 7u) << "the first schedule tab, flat";
            // Opening on the schedule scrolls section 1's top to the table's top.
            EXPECT_EQ(table->contentOffset().y, table->rectForSection(1).y()) << "the strip comes to the top";
        } else {
            ASSERT_EQ(rows().size(), 1u);
            EXPECT_TRUE(std::dynamic_pointer_cast<LMCourseDetailIntroduceItem>(rows()[0]));
        }
    }
}

TEST_F(LMCourseDetailViewControllerTest, AnotherTabChosenUnderThePinnedStripShowsFromItsFirstRow)
{
    script(detail(1, 1, {scheduleTab("课程表", 0, {12}), scheduleTab("答疑", 0, {1})}));
    open();
    auto table = screen->tableView();
    const double stripAtTop = table->rectForSection(1).y();
    // Drags well into the twelve-lesson tab so the strip is pinned.
    ASSERT_TRUE(ui.drag({187, 500}, {187, 150}));
    ui.playFramesUntilIdle();
    ASSERT_GT(table->contentOffset().y, stripAtTop + 100) << "scrolled into the long tab";

    ASSERT_TRUE(ui.tapText("答疑"));
    ui.playFramesUntilIdle();
    EXPECT_EQ(tab(), 2);
    // Switching tabs scrolls back so the new tab starts right under the strip.
    EXPECT_EQ(table->contentOffset().y, stripAtTop) << "the new tab's first row right under the strip";
}

TEST_F(LMCourseDetailViewControllerTest, ABoughtCourseOpensOnItsFirstTabOnceAndLaterRepliesKeepTheChosenTab)
{
    script(detail(1, 1, {scheduleTab("课程表", 0, {3}), scheduleTab("答疑", 0, {1})}));
    open();
    EXPECT_EQ(tab(), 1) << "a bought course opens on its schedule";
    // Opening on the schedule logs the tab event.
    EXPECT_FALSE(catalogtest::eventsNamed("CourseDetailSheetTab").empty());
    ASSERT_TRUE(coursetest::tapTab(ui, screen->view(), 2));
    EXPECT_EQ(tab(), 2);
    EXPECT_EQ(rowsWithoutSpacer(), 2u);

    auto table = screen->tableView();
    table->setContentOffset({0, 0});
    // updateView fetches the detail again, which is request 2.
    screen->updateView();
    waitForLoads(2);
    EXPECT_EQ(tab(), 2);
    // A later reply keeps tab 2 and does not scroll to the strip again.
    EXPECT_EQ(table->contentOffset().y, 0) << "no second scroll";

    // A reply with one tab fewer keeps the index within its tabs.
    script(detail(1, 1, {scheduleTab("课程表", 0, {3})}));
    screen->updateView();
    waitForLoads(3);
    // With one tab left, the chosen index comes down to 1: one chapter and three lessons.
    EXPECT_EQ(tab(), 1);
    EXPECT_EQ(rowsWithoutSpacer(), 4u);
    // With no tabs at all the introduction is all there is.
    script(detail(1, 1));
    screen->updateView();
    waitForLoads(4);
    // With no schedule tabs the index falls back to 0, the introduction.
    EXPECT_EQ(tab(), 0);
    EXPECT_EQ(screen->navigationItem()->rightBarButtonItems().size(), 2u);
    // Expired since: the header rows alone.
    script(detail(1, 4, {scheduleTab("课程表", 0, {3})}));
    screen->updateView();
    waitForLoads(5);
    EXPECT_TRUE(rows().empty());
    // With status 4 section 1 has no rows at all, spacer included.
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(1), 0);
}

TEST_F(LMCourseDetailViewControllerTest, TheBarButtonsShareTheCourseAndOpenTheDownloadPickerWithTheReply)
{
    const Json reply = detail(1, 1, {scheduleTab("课程表", 0, {1})});
    script(reply);
    open();
    ASSERT_TRUE(ui.tap(coursetest::downloadBarButton(*screen)));
    ui.playFramesUntilIdle();
    ASSERT_EQ(openedRoutes(), std::vector<std::string>{"lm://download_course"});
    // The download route gets the reply's data object as responseObject.
    EXPECT_EQ(core::at(RouteTarget::opened[0].second, "responseObject").json(), reply["data"]);
    EXPECT_EQ(catalogtest::eventsNamed("CourseDetailDownloadBtn").size(), 1u);

    // Back to the detail before the share button is tapped.
    WNavigator::navigator()->popToRootViewController();
    ui.playFramesUntilIdle();
    AppDelegate().thirdSSOConfig();
    ASSERT_TRUE(ui.tap(coursetest::shareBarButton(*screen)));
    ui.playFramesUntilIdle();
    EXPECT_TRUE(ui.find<services::ShareSheetView>());
    // The share event carries the course id as its value.
    EXPECT_EQ(catalogtest::eventsNamed("CourseDetailShareBtn"), (std::vector<catalogtest::Event>{{"CourseDetailShareBtn", "1024"}}));
}

// Opened by its id alone, as a page's link opens it, the detail shares the course by the title
// its reply gave.
TEST_F(LMCourseDetailViewControllerTest, ADetailOpenedByIdAloneSharesTheCourseByItsTitle)
{
    script(detail(0, 1));
    // No courseName is given, so only the reply's title can name the course.
    open({{"courseId", "1024"}});
    AppDelegate().thirdSSOConfig();
    ASSERT_TRUE(ui.tap(coursetest::shareBarButton(*screen)));
    ASSERT_TRUE(ui.playFramesUntilIdle());
    ASSERT_TRUE(ui.tapText("新浪微博")) << ui.dumpTree();
    ASSERT_TRUE(ui.playFramesUntilIdle());
    const auto& opened = services::ShareAggregator::shared().openedURLs();
    ASSERT_FALSE(opened.empty());
    // The opened share URL is form-decoded and searched for the reply's title.
    EXPECT_NE(net::formDecode(opened.back()).find("学习“雅思7分冲刺”"), std::string::npos) << net::formDecode(opened.back());
}

TEST_F(LMCourseDetailViewControllerTest, TabsSlideTowardsTheirSideAndTheSpacerFillsShortTabs)
{
    using A = ui::TableViewRowAnimation;
    struct Case {
        int from, to;
        A leaving, arriving;
    };
    // Moving to a lower index, the leaving rows slide right and the new ones come in from the
    // left. Moving to a higher index does the reverse, and the same index does not animate.
    for (const Case c : {Case{2, 1, A::Right, A::Left}, Case{0, 1, A::Left, A::Right}, Case{1, 1, A::None, A::None}}) {
        const auto a = LMCourseDetailRows::tabAnimations(c.from, c.to);
        EXPECT_EQ(a.leaving, c.leaving) << c.from << "->" << c.to;
        EXPECT_EQ(a.arriving, c.arriving) << c.from << "->" << c.to;
    }

    script(detail(1, 1, {scheduleTab("课程表", 1, {4, 2, 2}), scheduleTab("长", 0, {12})}));
    open();
    auto table = screen->tableView();
    const double height = table->bounds().height();
    ASSERT_EQ(rows().size(), 4u) << "three collapsed chapters and the spacer";
    // The spacer fills what three 56-point chapter rows leave of the table's height.
    EXPECT_EQ(rows()[3]->heightForTableView(*table), height - 3 * 56);
    screen->setSectionIndex(2);
    EXPECT_FALSE(endsWithSpacer()) << "a tab taller than the table";
    // The long flat tab has one chapter and twelve lessons, thirteen rows and no spacer.
    EXPECT_EQ(table->numberOfRowsInSection(1), 13);
    screen->setSectionIndex(0);
    EXPECT_EQ(table->numberOfRowsInSection(1), 1) << "the introduction is as tall as the screen";
}

TEST_F(LMCourseDetailViewControllerTest, TappingAChapterUnfoldsExactlyItsLessonsUnderItAndTappingAgainFoldsThem)
{
    script(detail(1, 1, {scheduleTab("课程表", 1, {4, 2})}));
    open();
    auto table = screen->tableView();
    auto second = std::static_pointer_cast<LMCourseScheduleHeaderItem>(rows()[1]);
    ASSERT_TRUE(ui.tapRow(1, 0));
    ui.playFramesUntilIdle();
    // Two chapters, the first one's four lessons, and the spacer.
    ASSERT_EQ(table->numberOfRowsInSection(1), 2 + 4 + 1);
    auto first = std::static_pointer_cast<LMCourseScheduleHeaderItem>(rows()[0]);
    EXPECT_TRUE(first->selected.get());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rows()[size_t(1 + i)], first->subList[size_t(i)]);
    EXPECT_EQ(rows()[5], second);
    ASSERT_TRUE(ui.tapRow(1, 0));
    ui.playFramesUntilIdle();
    // Folding again leaves the two chapters and the spacer.
    EXPECT_EQ(table->numberOfRowsInSection(1), 3);
    EXPECT_FALSE(first->selected.get());
    EXPECT_EQ(rows()[1], second);
}

TEST_F(LMCourseDetailViewControllerTest, ALessonOfAFoldableTabOpensThePlayerWhenBoughtAndItsCloseFoldsTheTab)
{
    script(detail(1, 1, {scheduleTab("课程表", 1, {2})}));
    // Opened by id alone, as a push message's link does: the player is told the reply's title.
    open({{"courseId", "1024"}});
    ASSERT_TRUE(ui.tapRow(1, 0));
    ui.playFramesUntilIdle();
    auto lesson = std::static_pointer_cast<LMCourseScheduleLessonItem>(rows()[1]);
    // Set to Playing so the check after complete() shows that it was reset.
    lesson->setPlayStatus(LMLessonPlayStatus::Playing);
    ASSERT_TRUE(ui.tapRow(1, 1));
    ui.playFramesUntilIdle();
    ASSERT_EQ(openedRoutes(), std::vector<std::string>{"lm://player"});
    const auto& query = RouteTarget::opened[0].second;
    EXPECT_EQ(core::at(query, "playingItem").object<LMCourseScheduleLessonItem>(), lesson);
    EXPECT_EQ(core::at(query, "title").text(), "雅思7分冲刺");
    auto list = core::at(query, "courseInfos").object<std::vector<std::shared_ptr<WTableViewCellItem>>>();
    ASSERT_TRUE(list);
    // The player gets the unfolded chapter and its lessons without the spacer.
    EXPECT_EQ(list->size(), 3u) << "the chapter and its two lessons, not the spacer";
    auto teachers = core::at(query, "teachers").object<std::vector<std::shared_ptr<LMTeacher>>>();
    ASSERT_TRUE(teachers && teachers->size() == 1);
    EXPECT_EQ((*teachers)[0]->name, "王老师");

    auto complete = core::at(query, "complete").callback<void()>();
    ASSERT_TRUE(complete);
    // Calling the player's complete callback folds the chapter and stops the lesson playing.
    complete();
    EXPECT_EQ(rows().size(), 2u) << "collapsed again";
    EXPECT_EQ(lesson->playStatus.get(), LMLessonPlayStatus::NotPlaying);
}

TEST_F(LMCourseDetailViewControllerTest, LessonsOfACourseNotBoughtAskToSignUpInsteadOfPlaying)
{
    for (int status : {1, 2, 3}) {
        SCOPED_TRACE(status);
        script(detail(0, status, {scheduleTab("课程表", 1, {1}), scheduleTab("直播", 0, {1})}));
        open();
        // Picks the foldable tab. With status 3 there is no strip, so no row can be tapped.
        screen->setSectionIndex(1);
        if (status != 3) {
            ASSERT_TRUE(ui.tapRow(1, 0));
            ui.playFramesUntilIdle();
            ASSERT_TRUE(ui.tapRow(1, 1));
            ui.playFramesUntilIdle();
        } else {
            EXPECT_FALSE(ui.tapRow(1, 0)) << "no schedule, no lesson to tap";
        }
        EXPECT_TRUE(RouteTarget::opened.empty());
        auto shown = alert();
        if (status == 1) {
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->message(), "您需要购买才可以观看");
            // The last match is the alert's button, since the bar's button shows the same text.
            // Signed out, it opens the sign-in route.
            ASSERT_TRUE(ui.tap(ui.findAllText("立即报名").back()));
            ui.playFramesUntilIdle();
            EXPECT_EQ(openedRoutes(), std::vector<std::string>{"lm://login"}) << "the sign-up button's own action";
        } else if (status == 2) {
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->message(), "您需要购买才可以观看，抱歉报名已经结束。");
            ASSERT_TRUE(ui.tapText("确定"));
            ui.playFramesUntilIdle();
            EXPECT_TRUE(RouteTarget::opened.empty());
        } else {
            EXPECT_FALSE(shown);
        }
    }
}

TEST_F(LMCourseDetailViewControllerTest, AFlatLessonsButtonOpensTheLiveScreenWithItsIds)
{
    // Three lessons: a plain one, one with scheduleId 88, and one with null ids and scheduleId
    // "0".
    Json tab = {{"category", 0},
                {"title", "直播"},
                {"subList",
                 {{{"title", "第一章"},
                   {"subList",
                    {lessonEntry("plain", 1),
                     lessonEntry("scheduled", 2, {{"scheduleId", "88"}}),
                     lessonEntry("bare", 2, {{"lessonId", nullptr}, {"subLessonId", nullptr}, {"scheduleId", "0"}})}}}}}};
    script(detail(1, 1, {tab}));
    open();
    struct Case {
        int row;
        const char *lesson, *subLesson, *title;
    };
    // A scheduled lesson's sub-lesson id is sent as "S-S". A scheduleId of "0" counts as none, and
    // null ids become empty text.
    const Case cases[] = {{1, "Lplain", "Splain", "plain"}, {2, "Lscheduled", "Sscheduled-Sscheduled", "scheduled"}, {3, "", "", "bare"}};
    for (const auto& c : cases) {
        RouteTarget::opened.clear();
        tapPlay(c.row);
        ASSERT_EQ(openedRoutes(), std::vector<std::string>{"lm://live"}) << c.title;
        const auto& q = RouteTarget::opened[0].second;
        EXPECT_EQ(core::at(q, "courseID").text(), "1024");
        EXPECT_EQ(core::at(q, "lesson").text(), c.lesson);
        EXPECT_EQ(core::at(q, "subLesson").text(), c.subLesson);
        EXPECT_EQ(core::at(q, "recordInfo").text(), "") << "no recording: the empty text";
        EXPECT_EQ(core::at(q, "title").text(), c.title);
        EXPECT_EQ(core::at(q, "subTitle").text(), "雅思7分冲刺") << "the reply's title, not the route's name";
    }
    // One live-source event and one record event for each of the three taps.
    EXPECT_EQ(catalogtest::eventsNamed("LiveSource_CDBtn").size(), 3u);
    EXPECT_EQ(catalogtest::eventsNamed("CourseDetailSheetRecordBtn").size(), 3u);

    // The local player's lesson id has the sub-lesson id once more for a scheduled lesson.
    LMLessonModel scheduled;
    scheduled.lessonId = "7", scheduled.subLessonId = "9", scheduled.scheduleId = "3";
    // With a scheduleId the local id repeats the sub-lesson id: "7-9-9". With "0" it is "7-9".
    EXPECT_EQ(LMCourseDetailViewController::lessonRouteIds(scheduled).localLessonId, "7-9-9");
    scheduled.scheduleId = "0";
    EXPECT_EQ(LMCourseDetailViewController::lessonRouteIds(scheduled).localLessonId, "7-9");

    // Without a network nothing opens.
    net::Reachability::shared().setFakeStatus(net::ReachabilityStatus::NotReachable);
    RouteTarget::opened.clear();
    tapPlay(1);
    EXPECT_TRUE(RouteTarget::opened.empty());
    EXPECT_EQ(catalogtest::eventsNamed("CourseDetailSheetRecordBtn").size(), 3u);
}

TEST_F(LMCourseDetailViewControllerTest, ADownloadedRecordingPlaysFromTheDeviceAndAnotherGoesToTheLiveScreenWithItsRecord)
{
    // A 4000-byte file is downloaded through the manager before the detail opens, so "done.mp4"
    // counts as downloaded.
    const std::string bytes(4000, 'v');
    server.serveFile("cdn", "/files/done.mp4", bytes);
    auto record = std::make_shared<LMRecordModel>();
    record->name = "done.mp4";
    record->downloadUrl = server.url("cdn", "/files/done.mp4");
    record->size = int64_t(bytes.size());
    auto manager = LMDownloadManager::sharedInstance();
    ASSERT_TRUE(manager->addOperationWithRecordInfo(record, "", ""));
    ASSERT_TRUE(ui.playFramesUntil([&] { return manager->hasDownloaded("done.mp4"); }));

    Json tab = {{"category", 0},
                {"title", "直播"},
                {"subList",
                 {{{"title", "第一章"},
                   {"subList",
                    {lessonEntry("a", 2, {{"lessonId", "7"}, {"subLessonId", "9"}, {"scheduleId", "3"}, {"recordInfo", {{"name", "done.mp4"}}}}),
                     lessonEntry("b", 2, {{"lessonId", "7"}, {"subLessonId", "9"}, {"recordInfo", {{"name", "done.mp4"}}}}),
                     lessonEntry("c", 2, {{"recordInfo", {{"name", "other.mp4"}}}})}}}}}};
    script(detail(1, 1, {tab}));
    open();
    for (int row : {1, 2, 3})
        tapPlay(row);
    // a and b name the downloaded file and play from the device. c names another file and goes to
    // the live screen.
    ASSERT_EQ(openedRoutes(), (std::vector<std::string>{"lm://local_player", "lm://local_player", "lm://live"}));
    const auto& scheduled = RouteTarget::opened[0].second;
    EXPECT_EQ(core::at(scheduled, "path").text(), manager->targetPathWith("done.mp4"));
    EXPECT_EQ(core::at(scheduled, "title").text(), "a");
    EXPECT_EQ(core::at(scheduled, "courseId").text(), "1024");
    // a has scheduleId 3, giving "7-9-9". b has none, giving "7-9".
    EXPECT_EQ(core::at(scheduled, "lessonId").text(), "7-9-9");
    EXPECT_EQ(core::at(RouteTarget::opened[1].second, "lessonId").text(), "7-9");
    auto sent = core::at(RouteTarget::opened[2].second, "recordInfo").object<LMRecordModel>();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->name, "other.mp4");
}

TEST_F(LMCourseDetailViewControllerTest, SignUpGoesToSignInOrTheFreeOrPaidFormByPrice)
{
    struct Case {
        Json price;
        bool signedIn;
        const char* route;
    };
    // Zero written any way, null or non-numeric text opens the free form. Any positive price opens
    // purchase. Signed out, both go to sign-in.
    const Case cases[] = {{"0", true, "lm://freeSubmit"},    {"0.00", true, "lm://freeSubmit"}, {nullptr, true, "lm://freeSubmit"},
                          {"免费", true, "lm://freeSubmit"}, {"0.01", true, "lm://purchase"},   {99, true, "lm://purchase"},
                          {"0.01", false, "lm://login"},     {"0", false, "lm://login"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.price.dump() + (c.signedIn ? " signed in" : " signed out"));
        if (c.signedIn)
            WUser::sharedInstance()->setUserID(Json("42"));
        else
            WUser::sharedInstance()->logout();
        script(detail(0, 1, Json::array(), {{"courseSalePrice", c.price}}));
        open();
        ASSERT_TRUE(ui.tap(coursetest::signUpButton(*screen)));
        ui.playFramesUntilIdle();
        ASSERT_EQ(openedRoutes(), std::vector<std::string>{c.route});
        if (c.signedIn) {
            EXPECT_EQ(core::at(RouteTarget::opened[0].second, "courseId").text(), "1024");
        }
    }
}

TEST_F(LMCourseDetailViewControllerTest, AfterASignUpTheCatalogueReloadsAndTheCourseShowsBought)
{
    WUser::sharedInstance()->setUserID(Json("42"));
    // The first reply is not bought and the reload after sign-up is bought.
    script(std::vector<lmdemo::Reply>{lmdemo::Reply::json(detail(0, 1, {scheduleTab("课程表", 0, {2})})),
                                      lmdemo::Reply::json(detail(1, 1, {scheduleTab("课程表", 0, {2})}))});
    open();
    ASSERT_TRUE(ui.tap(coursetest::signUpButton(*screen)));
    ui.playFramesUntilIdle();
    ASSERT_EQ(openedRoutes(), std::vector<std::string>{"lm://purchase"});
    auto complete = core::at(RouteTarget::opened[0].second, "complete").callback<void()>();
    ASSERT_TRUE(complete);
    std::vector<std::string> posted;
    core::Lifetime observing;
    for (const char* name : {"updateDiscover", "updateCourse"})
        observing += core::NotificationCenter::defaultCenter().addObserver(name, nullptr, [&](const core::Notification& n) { posted.push_back(n.name); });
    // complete posts both notifications in this order and reloads the detail, which is request 2.
    complete();
    EXPECT_EQ(posted, (std::vector<std::string>{"updateDiscover", "updateCourse"}));
    waitForLoads(2);
    EXPECT_TRUE(coursetest::signUpBarHidden(*screen));
    // Back from the purchase, the schedule shows.
    screen->navigationController()->popToViewController(screen, false);
    ui.playFramesUntilIdle();
    EXPECT_EQ(tab(), 1);
    EXPECT_EQ(catalogtest::eventsNamed("CourseDetailApplyBtn").size(), 1u);
}

TEST_F(LMCourseDetailViewControllerTest, AFailedLoadShowsOneErrorRowAndAPullRecovers)
{
    // A 500, then an error value, then a good reply. A pull-down reload is used after each.
    script(std::vector<lmdemo::Reply>{lmdemo::Reply::text("down", "text/html", 500),
                                      lmdemo::Reply::json({{"error", "课程不存在"}}),
                                      lmdemo::Reply::json(detail(0, 1))});
    open();
    ASSERT_EQ(screen->items().size(), 1u);
    auto error = std::dynamic_pointer_cast<LMNoMsgCellItem>(screen->items()[0]->items.at(0));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->failText(), "加载错误");
    EXPECT_TRUE(coursetest::signUpBarHidden(*screen)) << "nothing loaded yet";
    // With nothing loaded, the title comes from the route's courseName.
    EXPECT_EQ(screen->navigationItem()->title(), "雅思");
    screen->updateView();
    waitForLoads(2);
    // An error value also gives the one error row.
    EXPECT_EQ(screen->items().size(), 1u);
    screen->updateView();
    waitForLoads(3);
    EXPECT_EQ(screen->items().size(), 2u);
    EXPECT_TRUE(coursetest::signUpBarShown(*screen));
}

TEST_F(LMCourseDetailViewControllerTest, TheIntroductionLoadsWithTheIndicatorWhichEndsAlsoWhenItsPageFails)
{
    struct Case {
        Json extra;
        const char* url;
    };
    lmdemo::Reply broken = lmdemo::Reply::text("<p>介绍</p>", "text/html");
    // The test treats /broken as an introduction page whose load fails.
    broken.dropAfter = 0;
    server.reply("GET", "course", "/broken", broken);
    // A relative intro URL is resolved against the course host. With none the URL is empty and the
    // HTML is used.
    const Case cases[] = {{{{"courseIntroductionUrl", "/intro/5"}}, "http://course.example.test/intro/5"},
                          {{{"courseIntroductionUrl", "/broken"}}, "http://course.example.test/broken"},
                          {Json::object(), ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra.dump());
        script(detail(0, 1, Json::array(), c.extra));
        open();
        auto intro = std::dynamic_pointer_cast<LMCourseDetailIntroduceItem>(rows().at(0));
        ASSERT_TRUE(intro);
        EXPECT_EQ(intro->contentURL(), c.url);
        ASSERT_TRUE(ui.playFramesUntil([&] { return !intro->webView()->isLoading(); }));
        ui.playFramesUntilIdle();
        // The indicator ends whether the page loads, fails, or there is no URL.
        EXPECT_FALSE(ui.find<ui::ProgressHUD>()) << "the indicator is gone";
    }

    // A null introduction shows the no-data row instead of the intro.
    script(detail(0, 1, Json::array(), {{"courseIntroduction", nullptr}}));
    open();
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<LMNoMsgCellItem>(rows()[0])->failText(), "暂无数据");
}

TEST_F(LMCourseDetailViewControllerTest, CourseLinksAndRouteQueriesGiveTheCourseIdAsText)
{
    auto& map = WNavigator::navigator()->urlMap();
    // The pattern passes the path segment after /detail/ to initWithCourseID:, so "77" becomes the
    // id.
    map.add("pzcourse://course.example.test/course/detail/(initWithCourseID:)", "LMCourseDetailViewController");
    script(detail(0, 1));
    struct Case {
        std::string route;
        core::ValueMap query;
        const char *id, *title;
    };
    // A numeric id is sent as text and a non-text object as empty. The URL's own query applies,
    // but an explicit query's courseId 5 wins over its 12. A courseName that is not text leaves
    // the default title.
    const Case cases[] = {{"lm://root", {{"courseId", 1024}}, "1024", "课程详情"},
                          {"lm://root", {{"courseId", WObject::create<LMTeacher>(Json::object())}, {"courseName", 5}}, "", "课程详情"},
                          {"pzcourse://course.example.test/course/detail/77", {}, "77", "课程详情"},
                          {"lm://root?courseId=12&courseName=%E9%9B%85%E6%80%9D", {}, "12", "雅思"},
                          {"lm://root?courseId=12", {{"courseId", 5}}, "5", "课程详情"}};
    for (const auto& c : cases) {
        const size_t before = requestCount();
        auto detailScreen = std::dynamic_pointer_cast<LMCourseDetailViewController>(URLAction::openWithQuery(c.route, c.query));
        ASSERT_TRUE(detailScreen) << c.route;
        EXPECT_EQ(detailScreen->title(), c.title) << c.route;
        waitForLoads(before + 1);
        EXPECT_EQ(server.requests("course", kDetailPath).back().param("courseId"), c.id) << c.route;
    }
}

TEST_F(LMCourseDetailViewControllerTest, TenThousandTeachersHaveButtonsAndAvatarsOnlyForTheLinesInView)
{
    Json teachers = Json::array();
    for (int i = 0; i < 10000; ++i)
        teachers.push_back({{"name", "老师" + std::to_string(i)}, {"imgUrl", server.url("cdn", "/avatar/" + std::to_string(i))}});
    // Avatars answer 404, so no image draws but every request is still recorded.
    server.reply("GET", "cdn", "/avatar/*", lmdemo::Reply::text("", "image/png", 404));
    script(detail(0, 1, Json::array(), {{"teacherList", teachers}}));
    open();
    auto buttons = [&] { return lmtest::viewsIn<LMCourseDetailTeacherButton>(screen->view()).size(); };
    auto avatars = [&] {
        size_t n = 0;
        for (const auto& request : server.requests())
            n += request.path.starts_with("/avatar/") ? 1 : 0;
        return n;
    };
    // A screen of 667 points shows at most 14 lines of 50 points, three teachers each.
    EXPECT_GT(buttons(), 0u);
    // A 667-point screen holds about 14 lines of three, 42 buttons, so 45 allows one partial line.
    EXPECT_LE(buttons(), 45u);
    EXPECT_LE(avatars(), 45u);

    // Far down the list the lines there show, and as few.
    auto table = screen->tableView();
    table->scrollToRowAtIndexPath({0, 3 + 5000 / 3}, ui::TableViewScrollPosition::Middle, false);
    ui.playFramesUntilIdle();
    EXPECT_TRUE(ui.findText("老师5000")) << ui.dumpTree();
    EXPECT_LE(buttons(), 45u);
    // The first view's avatars plus those near teacher 5000: at most twice one screen's worth.
    EXPECT_LE(avatars(), 90u);
}
