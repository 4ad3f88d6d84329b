#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/Classes/Courses/LMCourseDetailIntroduceItem.h"
#include "app/catalog/LMCourseDetailViewController.h"
#include "app/frame/AppDelegate.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/Classes/Rows/LMNoMsgCellItem.h"
#include "app/Classes/Rows/LMTablePlaceHolderItem.h"
#include "app/kit/LMLiveAlertView.h"
#include "app/kit/WNavigator.h"
#include "app/playback/downloads/LMDownloadCenterViewController.h"
#include "app/playback/downloads/LMDownloadCourseViewController.h"
#include "app/Classes/Courses/LMDownloadManager.h"
#include "app/Classes/Courses/LMRecordModel.h"
#include "app/Classes/AuthServer/PZAuthServer.h"
#include "demo/DemoPlatform.h"
#include "demo/LoopbackServer.h"
#include "platform/net/Reachability.h"
#include "platform/ui/NavigationController.h"
#include "testing/CourseTestSupport.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"
#include "testing/DiscoverTestSupport.h"

namespace fs = std::filesystem;
using catalogtest::RouteTarget;
using Json = core::Json;
using Status = net::ReachabilityStatus;

namespace {

// A lesson of a schedule; without a size it offers no recording.
Json lesson(const std::string& name, std::optional<int64_t> size)
{
    // Only the id varies with the name, so lesson("a.mp4", …) gets lessonId "La.mp4"; status,
    // subLessonId and startTime are the same for every lesson.
    Json lesson = {{"lessonId", "L" + name}, {"subLessonId", "1"}, {"status", 2}, {"startTime", 1700000000000.0}};
    if (size)
        lesson["recordInfo"] = {{"name", name}, {"size", *size}, {"downloadUrl", "http://cdn.example.test/files/" + name}};
    // The row entry wraps the lesson under a title built from the name.
    return {{"title", "课时 " + name}, {"lesson", lesson}};
}

// Every lesson of a tab sits in one chapter named after the tab plus "第一章".
Json tab(const std::string& title, std::vector<Json> lessons)
{
    return {{"category", 1}, {"title", title}, {"subList", {{{"title", title + "第一章"}, {"subList", lessons}}}}};
}

// The single teacher gives the header one line of teachers, which the five header rows checked
// below rely on; the default schedule has no tabs and the default introduction is not empty.
Json course(int isBuy, int status, Json schedule = Json::array(), std::string introduction = "<p>介绍</p>", std::string url = "")
{
    return {{"courseTitle", "零基础日语入门"}, {"isBuy", isBuy},  {"coursestatus", status}, {"courseIntroduction", introduction},
            {"courseIntroductionUrl", url},     {"schedule", schedule}, {"teacherList", {{{"name", "佐藤老师"}}}}};
}

class LMDownloadCourseViewControllerTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        catalogtest::setUpRoutes("LMDownloadCourseViewController");
        // Routing the download centre to RouteTarget records each opening in RouteTarget::opened
        // instead of showing a real centre.
        WNavigator::navigator()->urlMap().add("lm://download_center", "RouteTarget");
        std::make_shared<AppDelegate>()->setupUIAppearance();
    }

    std::shared_ptr<LMDownloadCourseViewController> open(const Json& data)
    {
        // EXPECT_TRUE does not stop the test, so later helpers may run on a null screen. Frames
        // play until idle so that layout and the first scroll have settled before any rows or
        // offsets are read.
        screen = std::dynamic_pointer_cast<LMDownloadCourseViewController>(URLAction::openWithQuery("lm://root", {{"responseObject", data}}));
        EXPECT_TRUE(screen);
        ui.playFramesUntilIdle();
        return screen;
    }

    // The rows the table shows under the tab strip.
    std::vector<std::shared_ptr<WTableViewCellItem>> rows() { return coursetest::rowItems(*screen, 1); }
    // Keeps only the lesson rows, in table order, dropping header, spacer, introduction and
    // empty-state rows.
    std::vector<std::shared_ptr<LMDownloadCourseItem>> lessons()
    {
        std::vector<std::shared_ptr<LMDownloadCourseItem>> out;
        for (const auto& row : rows())
            if (auto lesson = std::dynamic_pointer_cast<LMDownloadCourseItem>(row))
                out.push_back(lesson);
        return out;
    }
    size_t ticked()
    {
        size_t n = 0;
        for (const auto& lesson : lessons())
            n += lesson->selected.get() ? 1 : 0;
        return n;
    }
    // A person's touch on the row of lesson i.
    void tapLesson(size_t i)
    {
        // at() throws when i is past the last lesson.
        const auto lesson = lessons().at(i);
        const auto all = rows();
        // Lesson index and row index differ whenever other rows sit in section 1. The lesson came
        // from rows(), so find always locates it.
        const auto row = std::find(all.begin(), all.end(), lesson) - all.begin();
        ASSERT_TRUE(ui.tapRow(1, int(row)));
    }
    std::shared_ptr<LMLiveAlertView> alert() { return ui.find<LMLiveAlertView>(); }
    // The megabytes the confirmation names for the ticked lessons on Wi-Fi, read as a person
    // reads them: a tap on the download button, then "取消". -1 without a confirmation.
    int confirmedMB()
    {
        // Forcing Wi-Fi selects the storage wording, "共需要N M存储空间", which the parsing below reads.
        // Any failed tap, no idle state or no alert gives -1.
        net::Reachability::shared().setFakeStatus(Status::ViaWiFi);
        if (!ui.tap(coursetest::pickerDownloadButton(*screen)) || !ui.playFramesUntilIdle() || !alert())
            return -1;
        const std::string content = alert()->content();
        // button1 is "取消", so nothing is downloaded and the ticks stay for the next call.
        EXPECT_TRUE(ui.tap(alert()->button1()));
        ui.playFramesUntilIdle();
        const std::string before = "共需要";
        const size_t at = content.find(before);
        // atoi reads the digits after the marker: "即将下载2个课时,\n共需要35 M存储空间" gives 35.
        return at == std::string::npos ? -1 : std::atoi(content.c_str() + at + before.size());
    }
    void screenshot(const std::string& name)
    {
        ui.playFramesUntilIdle();
        // PNGs go to LM_SCREENSHOTS when it is set, otherwise to home().
        const char* dir = std::getenv("LM_SCREENSHOTS");
        EXPECT_TRUE(ui.writePNG(fs::path(dir ? dir : home().string()) / (name + ".png")));
    }

    lmtest::UIDriver ui;
    std::shared_ptr<LMDownloadCourseViewController> screen;
};

} // namespace

TEST_F(LMDownloadCourseViewControllerTest, TheCourseChoosesTheFirstTabAndEveryLessonIsADownloadRow)
{
    // The first tab holds a 10 MB lesson and a lesson with no recording; the second tab holds one
    // 1 MB lesson.
    const Json schedule = {tab("课程表", {lesson("a.mp4", 10 * kLMDownloadMB), lesson("b.mp4", std::nullopt)}), tab("答疑", {lesson("c.mp4", kLMDownloadMB)})};
    // Six lessons: a tab just taller than the table less 124 pt, whose pad would be negative.
    std::vector<Json> six;
    for (int i = 0; i < 6; ++i)
        six.push_back(lesson("s" + std::to_string(i) + ".mp4", kLMDownloadMB));
    struct Case {
        Json data;
        int tab;
        bool strip;
        size_t lessons;
        const char* firstRow; // the class of the first row under the strip, or "" for none
    };
    // tab is the selected tab expected while the strip shows, and lessons is the count of lesson
    // rows. Bought courses with a schedule (status 1 or 2) open on tab 1 and show the first tab's
    // two lessons. An unbought course, or one with no schedule, opens on tab 0 with the
    // introduction, or "暂无数据" when the introduction is empty. Status 4 has neither strip nor rows.
    const Case cases[] = {
        {course(1, 1, schedule), 1, true, 2, "header"},
        {course(1, 2, schedule), 1, true, 2, "header"},
        {course(0, 1, schedule), 0, true, 0, "introduction"},
        {course(0, 1, schedule, ""), 0, true, 0, "empty"},
        {course(1, 1), 0, true, 0, "introduction"},
        {course(1, 4, schedule), 0, false, 0, ""},
        {course(1, 1, {tab("长", six)}), 1, true, 6, "header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data.dump());
        open(c.data);
        EXPECT_TRUE(LMDownloadSelectionMode());
        EXPECT_EQ(screen->title(), "下载课程");
        auto table = screen->tableView();
        // Section 0 holds the course header, and section 1 holds everything under the tab strip.
        ASSERT_EQ(screen->items().size(), 2u);
        EXPECT_EQ(screen->items()[0]->items.size(), 5u) << "the course's header rows, one line of teachers";
        EXPECT_EQ(coursetest::selectedTab(ui, screen->view()), c.strip ? c.tab : -1) << "no strip, no tab";
        // The strip is the 45 pt header of section 1 and takes no height when absent.
        EXPECT_EQ(table->rectForHeaderInSection(1).height(), c.strip ? 45 : 0);
        EXPECT_EQ(lessons().size(), c.lessons);
        const std::string first = c.firstRow;
        if (first.empty()) {
            EXPECT_TRUE(rows().empty());
        } else if (first == "header") {
            // On a lesson tab the table scrolls section 1 to the top, clamped to the largest
            // offset. A section starting at 300 pt, with content only 200 pt taller than the view,
            // gives an offset of 200.
            EXPECT_EQ(table->contentOffset().y, std::min(table->rectForSection(1).y(), table->contentSize().height - table->bounds().height()));
        } else if (first == "introduction") {
            EXPECT_TRUE(std::dynamic_pointer_cast<LMCourseDetailIntroduceItem>(rows().at(0)));
        } else {
            auto empty = std::dynamic_pointer_cast<LMNoMsgCellItem>(rows().at(0));
            ASSERT_TRUE(empty);
            EXPECT_EQ(empty->failText(), "暂无数据");
        }
        for (const auto& row : rows()) {
            // The six-lesson case is where the pad computed under the lessons would go below zero,
            // so every spacer row must stay taller than zero.
            if (auto spacer = std::dynamic_pointer_cast<LMTablePlaceHolderItem>(row)) {
                EXPECT_GT(spacer->height(), 0) << "never a negative pad";
            }
        }
        // Nothing is ticked when the picker opens, so the download button starts disabled.
        EXPECT_FALSE(coursetest::pickerDownloadButton(*screen)->isEnabled());
    }
    // The no-recording lesson says so.
    open(course(1, 1, schedule));
    // The lesson without recordInfo reads status 1 and shows "暂不提供下载".
    EXPECT_EQ(lessons()[1]->status.get(), 1);
    EXPECT_TRUE(ui.findText("暂不提供下载"));
}

TEST_F(LMDownloadCourseViewControllerTest, TicksAddUpTheSizeAndATabChangeClearsThem)
{
    // The first tab holds 10, 25, none and 10 MB; the second tab holds one lesson of 500000.
    open(course(1, 1,
                {tab("课程表", {lesson("a.mp4", 10 * kLMDownloadMB), lesson("b.mp4", 25 * kLMDownloadMB), lesson("n.mp4", std::nullopt), lesson("c.mp4", 10 * kLMDownloadMB)}),
                 tab("答疑", {lesson("d.mp4", 500000)})}));
    // Ticks 0 and 1 give 10 + 25 = 35. The no-recording lesson refuses a tick, and unticking
    // lesson 1 leaves 10.
    tapLesson(0);
    tapLesson(1);
    EXPECT_EQ(confirmedMB(), 35);
    EXPECT_TRUE(coursetest::pickerDownloadButton(*screen)->isEnabled());
    EXPECT_TRUE(lessons()[0]->selected.get());
    tapLesson(2);
    EXPECT_EQ(confirmedMB(), 35) << "no recording: no tick";
    EXPECT_FALSE(lessons()[2]->selected.get());
    tapLesson(1);
    EXPECT_EQ(confirmedMB(), 10);
    screenshot("download-picker-ticked");

    // All of the tab, then none.
    ASSERT_TRUE(ui.tapText("全选"));
    EXPECT_EQ(confirmedMB(), 45);
    EXPECT_EQ(ticked(), 3u);
    ASSERT_TRUE(ui.tapText("全选"));
    EXPECT_EQ(ticked(), 0u);
    EXPECT_FALSE(coursetest::pickerDownloadButton(*screen)->isEnabled());
    tapLesson(0);
    EXPECT_EQ(confirmedMB(), 10) << "the sum starts again from nothing";

    tapLesson(3);
    // Changing the tab clears the ticks left on the first tab, disables the button and logs a
    // "CourseDetailSheetTab" event.
    ASSERT_TRUE(coursetest::tapTab(ui, screen->view(), 2));
    EXPECT_EQ(coursetest::selectedTab(ui, screen->view()), 2);
    EXPECT_EQ(ticked(), 0u);
    EXPECT_FALSE(coursetest::pickerDownloadButton(*screen)->isEnabled());
    EXPECT_FALSE(catalogtest::eventsNamed("CourseDetailSheetTab").empty());

    // A lesson under 1 kLMDownloadMB counts 0 kLMDownloadMB, yet its tick can be downloaded; the
    // ticks of the other tab count no more.
    tapLesson(0);
    // 500000 counts as 0 M, yet a tick on it still enables the button. Because the tab change
    // cleared the earlier ticks, the sum holds this lesson alone.
    EXPECT_TRUE(coursetest::pickerDownloadButton(*screen)->isEnabled());
    EXPECT_EQ(confirmedMB(), 0);
}

TEST_F(LMDownloadCourseViewControllerTest, TheConfirmationNamesTheCostOnTheNetworkInUse)
{
    // With cellular data the text names the traffic; with no network it names neither count nor
    // size. Wi-Fi and Unknown both use the storage wording with the lesson count.
    EXPECT_EQ(LMDownloadCourseViewController::alertContent(Status::ViaWWAN, 2, 35), "您在使用蜂窝移动数据,\n下载共需要35 M流量");
    EXPECT_EQ(LMDownloadCourseViewController::alertContent(Status::NotReachable, 2, 35), "网络连接中断,\n请您检查网络连接后重试");
    EXPECT_EQ(LMDownloadCourseViewController::alertContent(Status::ViaWiFi, 2, 35), "即将下载2个课时,\n共需要35 M存储空间");
    EXPECT_EQ(LMDownloadCourseViewController::alertContent(Status::Unknown, 1, 0), "即将下载1个课时,\n共需要0 M存储空间");

    open(course(1, 1, {tab("课程表", {lesson("a.mp4", 10 * kLMDownloadMB), lesson("b.mp4", 25 * kLMDownloadMB)})}));
    tapLesson(0);
    tapLesson(1);
    // No network: "重试" asks again, and now the Wi-Fi confirmation comes.
    net::Reachability::shared().setFakeStatus(Status::NotReachable);
    ASSERT_TRUE(ui.tap(coursetest::pickerDownloadButton(*screen)));
    ui.playFramesUntilIdle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title2(), "重试");
    net::Reachability::shared().setFakeStatus(Status::ViaWiFi);
    ASSERT_TRUE(ui.tap(alert()->button2()));
    ui.playFramesUntilIdle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->content(), "即将下载2个课时,\n共需要35 M存储空间");
    EXPECT_EQ(alert()->title1(), "取消");
    EXPECT_EQ(alert()->title2(), "下载");
    ASSERT_TRUE(ui.tap(alert()->button1()));
    ui.playFramesUntilIdle();
    EXPECT_FALSE(alert());
    // After "取消" the manager's downloading list stays empty.
    EXPECT_TRUE(LMDownloadManager::sharedInstance()->downloadingItems().empty()) << "cancelled: nothing added";
    EXPECT_EQ(confirmedMB(), 35) << "the ticks stay";
}

TEST_F(LMDownloadCourseViewControllerTest, ListedLessonsLeadToTheDownloadCentreAndTheModeEndsHoweverThePickerIsLeft)
{
    lmdemo::LoopbackServer server;
    server.start();
    // The served file is held by a fault, so the record added below is still downloading when the
    // picker opens. Its name matches lesson a.mp4, which therefore reads status 3.
    server.serveFile("cdn", "/files/a.mp4", std::string(1000, 'a'), lmdemo::FileFaults::heldAfter(10));
    auto record = std::make_shared<LMRecordModel>();
    record->name = "a.mp4";
    record->downloadUrl = server.url("cdn", "/files/a.mp4");
    ASSERT_TRUE(LMDownloadManager::sharedInstance()->addOperationWithRecordInfo(record, "课时", "课程"));

    open(course(1, 1, {tab("课程表", {lesson("a.mp4", 10 * kLMDownloadMB), lesson("b.mp4", kLMDownloadMB)})}));
    EXPECT_EQ(lessons()[0]->status.get(), 3);
    // A tap on a downloading lesson adds no tick. It opens the download centre with status 3 and a
    // complete callback.
    tapLesson(0);
    EXPECT_EQ(ticked(), 0u) << "a downloading lesson cannot be ticked";
    ASSERT_EQ(RouteTarget::opened.size(), 1u);
    const auto& [route, query] = RouteTarget::opened[0];
    EXPECT_EQ(route, "lm://download_center");
    EXPECT_EQ(core::at(query, "status").intValue(), 3);
    auto complete = core::at(query, "complete").callback<void()>();
    ASSERT_TRUE(complete);

    // Back from the centre, the rows show the manager's state again.
    LMDownloadManager::sharedInstance()->deleteOperation(LMDownloadManager::sharedInstance()->downloadingItems().at(0));
    complete();
    EXPECT_EQ(lessons()[0]->status.get(), 0);
    server.release();

    // The back button ends the mode; so does a drag back, which sends no dismiss.
    auto nav = screen->navigationController();
    ASSERT_TRUE(nav);
    for (bool back : {true, false}) {
        // Each pass pushes a fresh picker onto the same stack. It leaves either through the back
        // button or through an animated pop, which stands for a drag back.
        auto pushed = std::make_shared<LMDownloadCourseViewController>();
        pushed->initWithNavigatorURL("lm://download_course", {{"responseObject", course(1, 1)}});
        nav->pushViewController(pushed, false);
        ui.playFramesUntilIdle();
        EXPECT_TRUE(LMDownloadSelectionMode());
        if (back)
            ASSERT_TRUE(ui.tapBack()) << ui.dumpTree();
        else
            nav->popViewControllerAnimated(true);
        ui.playFramesUntilIdle();
        EXPECT_FALSE(LMDownloadSelectionMode()) << (back ? "back button" : "drag back");
        // The mode is turned back on so the next pass starts in selection mode.
        setLMDownloadSelectionMode(true);
    }
}

// A record the manager refuses (its name is not a plain file name) does not read as downloading.
TEST_F(LMDownloadCourseViewControllerTest, ARefusedLessonDoesNotReadAsDownloading)
{
    lmdemo::LoopbackServer server;
    server.start();
    server.serveFile("cdn", "/files/a.mp4", std::string(1000, 'a'), lmdemo::FileFaults::heldAfter(10));
    // "../b.mp4" is the name the manager refuses, while a.mp4 is held downloading by the server
    // fault.
    open(course(1, 1, {tab("课程表", {lesson("a.mp4", kLMDownloadMB), lesson("../b.mp4", kLMDownloadMB)})}));
    tapLesson(0);
    tapLesson(1);
    ASSERT_TRUE(ui.tap(coursetest::pickerDownloadButton(*screen)));
    ui.playFramesUntilIdle();
    ASSERT_TRUE(alert());
    // button2 is "下载". The wait ends once the centre route has opened exactly once.
    ASSERT_TRUE(ui.tap(alert()->button2()));
    ASSERT_TRUE(ui.playFramesUntil([&] { return RouteTarget::opened.size() == 1; }));
    ui.playFramesUntilIdle();
    EXPECT_EQ(lessons()[0]->status.get(), 3);
    EXPECT_EQ(lessons()[1]->status.get(), 0) << "refused: not downloading, and it can be ticked again";
    server.release();
}

namespace {

// Course detail, picker and centre together, as the application routes them.
class LMDownloadFlowTest : public LMDownloadCourseViewControllerTest {
protected:
    void SetUp() override
    {
        // Calling Fresh::SetUp directly skips the parent's routes, so RouteTarget is not installed
        // and the real controllers handle all three URLs.
        Fresh::SetUp();
        services::HostedAnalytics::shared().startWithAppKey("k", 0, "App Store");
        auto nav = WNavigator::navigator();
        nav->urlMap().add("lm://root", "LMCourseDetailViewController");
        nav->urlMap().add("lm://download_course", "LMDownloadCourseViewController");
        nav->urlMap().add("lm://download_center", "LMDownloadCenterViewController");
        std::make_shared<AppDelegate>()->setupUIAppearance();
    }
};

} // namespace

// Against the demo platform: the served lesson videos download.
TEST_F(LMDownloadFlowTest, PickedLessonsDownloadAndShowOnTheDownloadedTab)
{
    lmdemo::DemoPlatform demo;
    demo.start();
    ASSERT_EQ(demo.lessonRecords().size(), 3u);
    // The course is the learner's only with the learner's session.
    const auto learner = demo.learner();
    // loginWithUserName is expected to return a false value here; the course then opens under the
    // learner's session.
    ASSERT_FALSE(PZAuthServer::sharedInstance()->loginWithUserName(learner.mail, learner.password));
    auto detail = std::dynamic_pointer_cast<LMCourseDetailViewController>(URLAction::openWithQuery("lm://root", {{"courseId", "1029"}}));
    ASSERT_TRUE(detail);
    auto picker = std::dynamic_pointer_cast<LMDownloadCourseViewController>(coursetest::openDownloadPicker(ui, detail));
    ASSERT_TRUE(picker);
    auto stack = detail->navigationController();
    // Pointing screen at the picker lets the fixture's row and tap helpers act on it.
    screen = picker;
    EXPECT_EQ(coursetest::selectedTab(ui, picker->view()), 1);

    // The lessons whose videos the demo serves.
    size_t picked = 0;
    // Only lessons whose recording names start with "lesson-" are ticked; the test expects exactly
    // three.
    for (size_t i = 0; i < lessons().size(); ++i)
        if (const auto row = lessons()[i]; row->lesson->recordInfo && row->lesson->recordInfo->name.starts_with("lesson-")) {
            tapLesson(i);
            ++picked;
        }
    ASSERT_EQ(picked, 3u);
    EXPECT_TRUE(coursetest::pickerDownloadButton(*picker)->isEnabled());
    screenshot("download-picker-demo");
    ASSERT_TRUE(ui.tap(coursetest::pickerDownloadButton(*picker)));
    ui.playFramesUntilIdle();
    ASSERT_TRUE(alert());
    EXPECT_TRUE(alert()->content().starts_with("即将下载3个课时"));
    ASSERT_TRUE(ui.tap(alert()->button2()));
    // After "下载" the centre is pushed onto the detail's stack. The picker's ticks are cleared and
    // its button is disabled.
    ASSERT_TRUE(ui.playFramesUntil([&] { return std::dynamic_pointer_cast<LMDownloadCenterViewController>(stack->topViewController()) != nullptr; }));
    auto centre = std::dynamic_pointer_cast<LMDownloadCenterViewController>(stack->topViewController());
    EXPECT_EQ(ticked(), 0u);
    EXPECT_FALSE(coursetest::pickerDownloadButton(*picker)->isEnabled());

    auto manager = LMDownloadManager::sharedInstance();
    // Waits, with a limit of 30 as playFramesUntil counts it, for all three downloads to finish.
    ASSERT_TRUE(ui.playFramesUntil([&] { return manager->downloadedItems().size() == 3; }, 30));
    ui.playFramesUntilIdle();
    EXPECT_EQ(coursetest::selectedTab(ui, centre->view()), 0);
    EXPECT_EQ(coursetest::rowsOf<LMDownloadCenterItem>(*centre, 0), 3u);
    // Section 0 of the centre has one row more than the lessons, the storage row.
    EXPECT_EQ(centre->tableView()->numberOfRowsInSection(0), 4) << "three lessons and the storage row";
    for (const auto& op : manager->downloadedItems()) {
        // Each finished file exists on disk and carries the course title as its subtitle.
        EXPECT_TRUE(fs::exists(op->targetPath()));
        EXPECT_EQ(op->subTitle, "零基础日语入门");
    }
    screenshot("download-centre-demo");

    // Back in the picker the lessons read as downloaded; leaving it ends the mode.
    ASSERT_TRUE(ui.tapBack()) << ui.dumpTree();
    ui.playFramesUntilIdle();
    ASSERT_EQ(stack->topViewController(), picker);
    size_t downloaded = 0;
    for (const auto& row : lessons())
        downloaded += row->status.get() == 2;
    EXPECT_EQ(downloaded, 3u);
    ASSERT_TRUE(ui.tapBack()) << ui.dumpTree();
    ui.playFramesUntilIdle();
    EXPECT_FALSE(LMDownloadSelectionMode());
}
