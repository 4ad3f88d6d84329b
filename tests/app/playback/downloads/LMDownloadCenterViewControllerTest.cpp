#include <cmath>
#include <filesystem>
#include <numbers>
#include <thread>
#include <chrono>

#include "app/frame/AppDelegate.h"
#include "app/kit/LMLiveAlertView.h"
#include "app/kit/WNavigator.h"
#include "platform/ui/NavigationController.h"
#include "app/Classes/Courses/LMDatabase.h"
#include "app/playback/downloads/LMDownloadButton.h"
#include "app/playback/downloads/LMDownloadCenterViewController.h"
#include "app/Classes/Courses/LMDownloadManager.h"
#include "app/Classes/Courses/LMFileManager.h"
#include "app/Classes/Courses/LMRecordModel.h"
#include "platform/core/File.h"
#include "platform/net/Reachability.h"
#include "platform/ui/ProgressHUD.h"
#include "testing/Fresh.h"
#include "testing/CourseTestSupport.h"
#include "testing/UIDriver.h"
#include "demo/LoopbackServer.h"
#include "testing/DiscoverTestSupport.h"

namespace fs = std::filesystem;
using catalogtest::RouteTarget;
using Row = std::shared_ptr<LMDownloadCenterItem>;

namespace {

// A download the table holds before the manager first loads it.
struct Stored {
    // The file name. It also makes up the stored title "课时 <name>", the lesson id "L-<name>" and
    // the served path /files/<name>.
    std::string name;
    // The download's full length. The storage row adds these up in whole MB.
    int64_t totalBytes = 0;
    // A finished row is stored with all its bytes downloaded and gets its video file; an
    // unfinished one has 0 bytes downloaded.
    bool completed = true;
    // Milliseconds since the epoch when viewing ends. 0 is a lesson that plays at any time.
    double expireTime = 0;
    // The record's own size. A finished row shows this value, floored to whole MB, rather than
    // totalBytes.
    int64_t size = 0;
};

class LMDownloadCenterViewControllerTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        server.start();
        catalogtest::setUpRoutes("LMDownloadCenterViewController");
        // The green bars of the application, for the pictures.
        std::make_shared<AppDelegate>()->setupUIAppearance();
        WNavigator::navigator()->urlMap().add("lm://local_player", "RouteTarget");
    }

    // Rows of the download table, as an earlier run left them; a finished one has its file.
    void store(const std::vector<Stored>& downloads)
    {
        auto opened = LMDatabase::open();
        ASSERT_TRUE(opened);
        opened.value()->inDatabase([&](db::Database& db) {
            // The 13 columns are in the same order as the values of the insert below.
            db.execute("create table DownloadOperationList (name text, downloadUrl text, downloadedBytes bigint, totalBytes bigint, "
                       "title text, subtitle text, completed integer, courseId integer, lessonId text, expireTime bigint, "
                       "lastModified bigint, md5 text, size bigint)");
            // execute returns a falsy value when it succeeds, so EXPECT_FALSE checks that there
            // was no error. All the inserts go in one transaction.
            EXPECT_FALSE(db.execute("begin"));
            for (const auto& d : downloads)
                EXPECT_FALSE(db.execute("insert into DownloadOperationList values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                        {d.name, server.url("cdn", "/files/" + d.name), d.completed ? d.totalBytes : 0, d.totalBytes,
                                         "课时 " + d.name, "日语入门", int64_t(d.completed), int64_t(1029), "L-" + d.name,
                                         int64_t(d.expireTime), int64_t(0), "", d.size}));
            EXPECT_FALSE(db.execute("commit"));
        });
        for (const auto& d : downloads) {
            if (d.completed) {
                // The file goes where mp4FilePathForName puts it, so the manager finds a finished
                // row's file on disk.
                EXPECT_TRUE(core::File::writeAtomically(*LMFileManager::sharedInstance()->mp4FilePathForName(d.name), "video"));
            }
        }
    }

    // The downloading tab over n unfinished downloads of 3M, "d0.mp4" onwards.
    void openOnDownloads(int n)
    {
        std::vector<Stored> stored;
        for (int i = 0; i < n; ++i)
            stored.push_back({"d" + std::to_string(i) + ".mp4", 3 * kLMDownloadMB, false});
        store(stored);
        // Status 3 opens the downloading tab.
        open({{"status", 3}});
    }

    // Serves a lesson file and answers its record.
    std::shared_ptr<LMRecordModel> lesson(const std::string& name, size_t bytes, lmdemo::FileFaults faults = {})
    {
        // Serves `bytes` bytes of 'v'. The faults can stop the transfer after a given number of
        // bytes until the server is released.
        server.serveFile("cdn", "/files/" + name, std::string(bytes, 'v'), faults);
        auto record = std::make_shared<LMRecordModel>();
        record->name = name;
        record->downloadUrl = server.url("cdn", "/files/" + name);
        // The record claims exactly the served length. One test overrides this to check how the
        // centre handles a wrong size.
        record->size = int64_t(bytes);
        record->courseId = 1029;
        record->lessonId = "L-" + name;
        return record;
    }

    std::shared_ptr<LMDownloadCenterViewController> open(const core::ValueMap& query = {})
    {
        // Kept in `screen`, which every helper reads. EXPECT rather than ASSERT is used because
        // the function returns a value.
        screen = std::dynamic_pointer_cast<LMDownloadCenterViewController>(URLAction::openWithQuery("lm://root", query));
        EXPECT_TRUE(screen);
        ui.playFramesUntilIdle();
        return screen;
    }

    static std::shared_ptr<LMDownloadManager> manager() { return LMDownloadManager::sharedInstance(); }
    // The rows the table shows, as it asks for them, and the screen's parts as a person finds them.
    std::vector<std::shared_ptr<WTableViewCellItem>> items() const { return coursetest::rowItems(*screen, 0); }
    // Asks the data source directly, so it also works for rows that have no cell on screen, such
    // as row 5000 of ten thousand.
    Row shownRow(size_t i) { return std::dynamic_pointer_cast<LMDownloadCenterItem>(screen->objectForTableView(*screen->tableView(), {0, int(i)})); }
    // On the downloaded tab the last row is the storage placeholder. Elsewhere the cast yields
    // null.
    std::shared_ptr<LMDownloadPlaceHolderItem> storage() { return std::dynamic_pointer_cast<LMDownloadPlaceHolderItem>(items().back()); }
    int tab() { return coursetest::selectedTab(ui, screen->view()); }
    // "完成" is shown only while edit mode is on.
    bool editing() { return ui.findText("完成") != nullptr; }
    // Counts ticks on the download rows of items() and skips the storage and empty rows.
    size_t ticked()
    {
        size_t n = 0;
        for (const auto& item : items())
            if (auto row = std::dynamic_pointer_cast<LMDownloadCenterItem>(item))
                n += row->selected.get() ? 1 : 0;
        return n;
    }
    // The delete bar under the table: the one button laid on the screen's own view.
    std::shared_ptr<ui::Button> deleteButton()
    {
        // Returns the first button found among the screen view's direct subviews, or null if there
        // is none.
        for (const auto& v : screen->view()->subviews())
            if (auto b = std::dynamic_pointer_cast<ui::Button>(v))
                return b;
        return nullptr;
    }
    void tapText(const std::string& text)
    {
        ASSERT_TRUE(ui.tapText(text)) << ui.dumpTree();
        ui.playFramesUntilIdle();
    }
    std::string hint()
    {
        auto hud = ui::ProgressHUD::HUDForView(screen->view());
        return hud ? hud->detailsLabelText() : "";
    }
    std::shared_ptr<LMLiveAlertView> alert() { return ui.find<LMLiveAlertView>(); }
    // Lets every hint on screen run out.
    void clearHints()
    {
        // Advances the clock two seconds and lets the frames settle, so HUD hints from earlier
        // steps are gone before the next check of hint().
        advance(2);
        ui.playFramesUntilIdle();
    }
    void screenshot(const std::string& name)
    {
        ui.playFramesUntilIdle();
        // Pictures go to LM_SCREENSHOTS when it is set, and otherwise to the test's home
        // directory.
        const char* dir = std::getenv("LM_SCREENSHOTS");
        EXPECT_TRUE(ui.writePNG(fs::path(dir ? dir : home().string()) / (name + ".png")));
    }

    lmdemo::LoopbackServer server;
    lmtest::UIDriver ui;
    std::shared_ptr<LMDownloadCenterViewController> screen;
};

} // namespace

TEST_F(LMDownloadCenterViewControllerTest, TheStatusOfTheRouteChoosesTheTab)
{
    // Which row the table should end with: the storage placeholder, a download row, or the
    // empty-downloads row.
    enum Last { Storage, Download, NoneDownloading };
    struct Case {
        core::ValueMap query;
        int tab;
        Last last;
    };
    // Something is downloading for the first cases, nothing for the others.
    const Case downloading[] = {
        {{}, 0, Storage},           {{{"status", 1}}, 1, Download}, {{{"status", 2}}, 0, Storage},
        {{{"status", 3}}, 1, Download}, {{{"status", 7}}, 0, Storage}, {{{"status", -4}}, 0, Storage},
    };
    // With nothing downloading, status 1 falls back to tab 0, while status 3 still opens tab 1 and
    // shows the empty-downloads row.
    const Case idle[] = {{{{"status", 1}}, 0, Storage}, {{{"status", 3}}, 1, NoneDownloading}};
    // One finished and one unfinished download. The unfinished half.mp4 is the item deleted below
    // to make the centre idle.
    store({{"done.mp4", 2 * kLMDownloadMB}, {"half.mp4", 4 * kLMDownloadMB, false}});
    auto check = [&](const Case& c) {
        open(c.query);
        EXPECT_EQ(tab(), c.tab);
        const auto last = items().back();
        EXPECT_EQ(std::dynamic_pointer_cast<LMDownloadPlaceHolderItem>(last) != nullptr, c.last == Storage);
        EXPECT_EQ(std::dynamic_pointer_cast<LMNoneDownloadingItem>(last) != nullptr, c.last == NoneDownloading);
        EXPECT_EQ(std::dynamic_pointer_cast<LMDownloadCenterItem>(last) != nullptr, c.last == Download);
    };
    for (size_t i = 0; i < std::size(downloading); ++i) {
        SCOPED_TRACE(testing::Message() << "downloading, case " << i);
        check(downloading[i]);
    }
    manager()->deleteOperation(manager()->downloadingItems().at(0));
    for (size_t i = 0; i < std::size(idle); ++i) {
        SCOPED_TRACE(testing::Message() << "idle, case " << i);
        check(idle[i]);
    }
}

TEST_F(LMDownloadCenterViewControllerTest, TheDownloadedTabListsFilesAndTheStorageTheyTake)
{
    // a: 10.5 MB long with a record size of 11 MB. b: 20 MB long with a record size of 1048575
    // bytes. c: 0.9 MB long with a record size of 0. The storage row floors each length: 10 + 20 +
    // 0 = 30. Each row floors its record size: 11M, 0M and 0M.
    store({{"a.mp4", int64_t(10.5 * kLMDownloadMB), true, 0, 11 * kLMDownloadMB}, {"b.mp4", 20 * kLMDownloadMB, true, 0, 1048575}, {"c.mp4", int64_t(0.9 * kLMDownloadMB)}});
    // showHint asks for the concurrency hint, which states the manager's limit of 2147483647
    // tasks.
    open({{"showHint", true}});
    EXPECT_EQ(hint(), "最多同时下载2147483647个任务");
    clearHints();
    ASSERT_EQ(items().size(), 4u);
    EXPECT_EQ(storage()->size.get(), 30) << "10 + 20 + 0, each row in whole MB";
    EXPECT_TRUE(ui.findText("共30M"));
    EXPECT_TRUE(ui.findText("11M")) << "a finished row shows the record's size";
    EXPECT_TRUE(ui.findText("0M")) << "1048575 bytes are 0 whole MB";
    EXPECT_TRUE(ui.findText("课时 a.mp4"));
    // Building the downloaded tab logs its event once. The downloading tab logs its own when it is
    // first shown.
    EXPECT_EQ(lmtest::eventsNamed("DownloadCenterComplete").size(), 1u);

    // Another tab and back: the events of each tab built.
    ASSERT_TRUE(ui.tapText("正在下载"));
    ui.playFramesUntilIdle();
    EXPECT_EQ(tab(), 1);
    EXPECT_TRUE(ui.findText("没有正在下载的课程"));
    EXPECT_EQ(lmtest::eventsNamed("DownloadCenterDownloading").size(), 1u);
    screenshot("download-centre-empty-downloading");
}

TEST_F(LMDownloadCenterViewControllerTest, ADownloadedLessonPlaysUntilItsViewingRightEnds)
{
    // Milliseconds, matching expireTime. The cases are: never expires, expires in a minute, and
    // expired a second ago.
    const double now = core::now() * 1000;
    struct Case {
        double expireTime;
        bool plays;
    };
    const Case cases[] = {{0, true}, {now + 60000, true}, {now - 1000, false}};
    std::vector<Stored> stored;
    for (size_t i = 0; i < std::size(cases); ++i)
        stored.push_back({"v" + std::to_string(i) + ".mp4", kLMDownloadMB, true, cases[i].expireTime});
    store(stored);
    open();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        RouteTarget::opened.clear();
        clearHints();
        // Back from the player.
        if (screen->navigationController()->topViewController() != screen)
            screen->navigationController()->popViewControllerAnimated(false);
        ui.playFramesUntilIdle();
        ASSERT_TRUE(ui.tapRow(0, int(i)));
        ui.playFramesUntilIdle();
        if (!cases[i].plays) {
            EXPECT_EQ(hint(), "课程已过期");
            EXPECT_TRUE(RouteTarget::opened.empty());
            // An expired lesson only shows a hint; its file is not deleted.
            EXPECT_TRUE(fs::exists(manager()->targetPathWith(stored[i].name))) << "the file stays";
            continue;
        }
        ASSERT_EQ(RouteTarget::opened.size(), 1u);
        const auto& [route, query] = RouteTarget::opened[0];
        EXPECT_EQ(route, "lm://local_player");
        EXPECT_EQ(core::at(query, "path").text(), manager()->targetPathWith(stored[i].name));
        EXPECT_EQ(core::at(query, "title").text(), "课时 " + stored[i].name);
        EXPECT_EQ(core::at(query, "courseId").intValue(), 1029);
        EXPECT_EQ(core::at(query, "lessonId").text(), "L-" + stored[i].name);
    }
    // A minute later the second lesson has expired as well.
    advance(61);
    clearHints();
    RouteTarget::opened.clear();
    ASSERT_TRUE(ui.tapRow(0, 1));
    ui.playFramesUntilIdle();
    EXPECT_EQ(hint(), "课程已过期");
    EXPECT_TRUE(RouteTarget::opened.empty());
}

TEST_F(LMDownloadCenterViewControllerTest, EditModeDeletesTheTickedDownloadsWithTheirFilesAndRows)
{
    store({{"a.mp4", 3 * kLMDownloadMB}, {"b.mp4", 5 * kLMDownloadMB}, {"c.mp4", 7 * kLMDownloadMB}});
    open();

    // Nothing ticked: only a hint.
    ASSERT_TRUE(ui.tapText("编辑"));
    ui.playFramesUntilIdle();
    EXPECT_TRUE(editing());
    EXPECT_TRUE(ui.findText("完成"));
    EXPECT_TRUE(ui.findText("全选"));
    // In edit mode the delete bar sits 55 points above the bottom of the view. When edit mode ends
    // it moves to the bottom edge, out of sight.
    EXPECT_EQ(deleteButton()->frame().y(), screen->view()->bounds().height() - 55);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(shownRow(i)->edit.get());
    // Deleting with nothing ticked shows a hint and asks for no confirmation.
    ASSERT_TRUE(ui.tap(deleteButton()));
    ui.playFramesUntilIdle();
    EXPECT_EQ(hint(), "请选择要删除的选项");
    EXPECT_FALSE(alert());
    clearHints();

    // A tick survives neither "完成" nor a second "编辑".
    ASSERT_TRUE(ui.tapRow(0, 0));
    EXPECT_TRUE(shownRow(0)->selected.get());
    ASSERT_TRUE(ui.tapText("完成"));
    ui.playFramesUntilIdle();
    EXPECT_FALSE(shownRow(0)->selected.get());
    EXPECT_EQ(ticked(), 0u);
    EXPECT_EQ(deleteButton()->frame().y(), screen->view()->bounds().height());

    // Tick all, untick all, tick all; then two of three go after the confirmation.
    ASSERT_TRUE(ui.tapText("编辑"));
    ui.playFramesUntilIdle();
    // "全选" toggles: it ticks every row, and a second tap unticks them all.
    tapText("全选");
    EXPECT_EQ(ticked(), 3u);
    tapText("全选");
    EXPECT_EQ(ticked(), 0u);
    ASSERT_TRUE(ui.tapRow(0, 0));
    ASSERT_TRUE(ui.tapRow(0, 2));
    screenshot("download-centre-edit");
    ASSERT_TRUE(ui.tap(deleteButton()));
    ui.playFramesUntilIdle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->content(), "确认删除选中项吗?");
    screenshot("download-centre-delete-alert");
    // While it is up only the alert takes touches: the bar's "完成" above it does nothing.
    ui.tapText("完成");
    ui.playFramesUntilIdle();
    EXPECT_TRUE(editing());
    EXPECT_EQ(ticked(), 2u);
    // button2 confirms. The deletions finish asynchronously, so the clock is held until two rows
    // remain: b and the storage row.
    ASSERT_TRUE(ui.tap(alert()->button2()));
    holdClockUntil([&] { return items().size() == 2; });
    ui.playFramesUntilIdle();

    for (const char* name : {"a.mp4", "c.mp4"}) {
        EXPECT_FALSE(fs::exists(*LMFileManager::sharedInstance()->mp4FilePathForName(name))) << name;
        EXPECT_FALSE(manager()->hasDownloaded(name));
    }
    EXPECT_TRUE(fs::exists(*LMFileManager::sharedInstance()->mp4FilePathForName("b.mp4")));
    EXPECT_EQ(shownRow(0)->fileName, "b.mp4");
    // Only b's 5 MB is left in storage.
    EXPECT_EQ(storage()->size.get(), 5);
    EXPECT_EQ(coursetest::rowsOf<LMDownloadCenterItem>(*screen, 0), 1u) << "one lesson left on the downloaded tab";
    EXPECT_EQ(ticked(), 0u);
    EXPECT_TRUE(editing()) << "deleting keeps edit mode";
    EXPECT_EQ(ui.playFramesUntilIdle(), true);
    EXPECT_FALSE(ui::ProgressHUD::HUDForView(screen->view())) << "the loading overlay went";

    auto opened = LMDatabase::open();
    ASSERT_TRUE(opened);
    // Only b's row remains in the table, so the deletions reached the database as well as the
    // screen.
    opened.value()->inDatabase([](db::Database& db) {
        auto rows = db.query("select name from DownloadOperationList");
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows.value().size(), 1u);
        EXPECT_EQ(rows.value()[0].text("name"), "b.mp4");
    });
}

TEST_F(LMDownloadCenterViewControllerTest, InEditModeTheListEndsAboveTheDeleteBar)
{
    // Twelve rows, more than one screen holds, so the list can be dragged to its end.
    openOnDownloads(12);
    auto table = screen->tableView();
    const ui::Rect tableFrame = table->frame();
    auto inWindow = [](const std::shared_ptr<ui::View>& v) { return v->convertRect(v->bounds(), nullptr); };
    auto lastCell = [&] { return std::dynamic_pointer_cast<LMDownloadBaseCell>(table->cellForRowAtIndexPath({0, 11})); };
    // A person's drags up, until the list stops at its end.
    auto dragToTheEnd = [&] {
        // At most ten drags. Each one is followed by three seconds for the deceleration to settle.
        for (int i = 0; i < 10 && table->contentOffset().y < table->maxContentOffset().y; ++i) {
            ASSERT_TRUE(ui.pan(table, {0, -300}));
            advance(3);
            ui.playFramesUntilIdle();
        }
        EXPECT_EQ(table->contentOffset().y, table->maxContentOffset().y);
    };

    tapText("编辑");
    // The bottom inset equals the 55-point delete bar, so the last row can scroll clear of it.
    EXPECT_EQ(table->contentInset().bottom, 55);
    dragToTheEnd();
    auto cell = lastCell();
    ASSERT_TRUE(cell);
    EXPECT_EQ(inWindow(cell).maxY(), inWindow(deleteButton()).minY()) << "the last row lies wholly above the bar";
    ASSERT_TRUE(ui.tap(cell->checkBox())) << ui.dumpTree();
    ui.playFramesUntilIdle();
    EXPECT_TRUE(shownRow(11)->selected.get());
    EXPECT_TRUE(cell->checkBox()->isSelected());
    EXPECT_EQ(ticked(), 1u);
    screenshot("download-centre-edit-end");

    // "完成" gives the bar's height back; the list, still at its end, follows the bar down.
    tapText("完成");
    // Leaving edit mode returns the inset to 0 and leaves the frame as it was. The offset is
    // clamped to the new end, so no gap stays where the bar was.
    EXPECT_EQ(table->contentInset().bottom, 0);
    EXPECT_EQ(table->frame(), tableFrame);
    EXPECT_EQ(table->contentOffset().y, table->maxContentOffset().y);
    ASSERT_TRUE(lastCell());
    EXPECT_EQ(inWindow(lastCell()).maxY(), inWindow(table).maxY()) << "no gap where the bar was";
    screenshot("download-centre-edit-left");

    // Twice round gives the bar's height once.
    tapText("编辑");
    tapText("完成");
    tapText("编辑");
    EXPECT_EQ(table->contentInset().bottom, 55);
    EXPECT_EQ(table->frame(), tableFrame);
}

TEST_F(LMDownloadCenterViewControllerTest, DeletingEveryDownloadLeavesTheEmptyRowAndSwipedRowsStayGone)
{
    // a and b are unfinished and c is finished, so the downloading tab shows two rows and the
    // downloaded tab shows c and storage.
    store({{"a.mp4", 3 * kLMDownloadMB, false}, {"b.mp4", 5 * kLMDownloadMB, false}, {"c.mp4", 4 * kLMDownloadMB}});
    open({{"status", 3}});
    ASSERT_EQ(items().size(), 2u);

    // A swipe removes one row for good.
    auto table = screen->tableView();
    // Calls the data source method a swipe-to-delete reaches, for row 0 (a).
    screen->commitEditingStyle(*table, ui::TableViewCellEditingStyle::Delete, {0, 0});
    ui.playFramesUntilIdle();
    EXPECT_FALSE(manager()->isDownloading("a.mp4"));
    ASSERT_TRUE(ui.tapText("已下载"));
    ui.playFramesUntilIdle();
    // Row 1 of the downloaded tab is the storage placeholder, which cannot be edited; c's row can.
    EXPECT_FALSE(screen->canEditRowAtIndexPath(*table, {0, 1})) << "the storage row stays";
    EXPECT_TRUE(screen->canEditRowAtIndexPath(*table, {0, 0}));
    ASSERT_TRUE(ui.tapText("正在下载"));
    ui.playFramesUntilIdle();
    ASSERT_EQ(items().size(), 1u);
    EXPECT_EQ(shownRow(0)->fileName, "b.mp4");

    // The last one through edit mode: the empty-downloads row takes its place.
    tapText("编辑");
    tapText("全选");
    ASSERT_TRUE(ui.tap(deleteButton()));
    ui.playFramesUntilIdle();
    ASSERT_TRUE(ui.tap(alert()->button2()));
    // The deletion is asynchronous, so the clock is held until the empty-downloads row has
    // replaced b.
    holdClockUntil([&] { return coursetest::rowsOf<LMNoneDownloadingItem>(*screen, 0) == 1; });
    ui.playFramesUntilIdle();
    ASSERT_EQ(items().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<LMNoneDownloadingItem>(items()[0]));
    EXPECT_TRUE(manager()->downloadingItems().empty());
    EXPECT_TRUE(ui.findText("去我的课程看看"));

    // Its button closes the centre and asks the root for my courses.
    std::vector<bool> toMyCourse;
    core::Lifetime watch;
    // Records every value isGoingtoMyCourse publishes. The button should publish true last.
    watch += manager()->isGoingtoMyCourse.subscribe([&](bool on) { toMyCourse.push_back(on); });
    ASSERT_TRUE(ui.tapText("去我的课程看看"));
    ui.playFramesUntilIdle();
    EXPECT_EQ(toMyCourse.back(), true);
}

// The deletions hop to the main thread one at a time. A ticked download whose transfer ends just
// then is given a new operation before its hop (its file proved missing); it goes all the same.
TEST_F(LMDownloadCenterViewControllerTest, ADownloadGivenANewOperationWhileTheDeletionsHopGoesWithThem)
{
    store({{"a.mp4", 3 * kLMDownloadMB, false}});
    // Held after 1000 of 200000 bytes, so it stays in the downloading state until release().
    auto held = manager()->addOperationWithRecordInfo(lesson("held.mp4", 200000, lmdemo::FileFaults::heldAfter(1000)), "第2课", "日语");
    ASSERT_TRUE(held);
    holdClockUntil([&] { return held->downloadedBytes.get() >= 1000; });
    open({{"status", 3}});
    ASSERT_EQ(items().size(), 2u);
    auto heldRow = shownRow(1);
    ASSERT_EQ(heldRow->fileName, "held.mp4");
    bool removeFile = true;
    core::Lifetime watch;
    // When held.mp4 completes, its file is removed once. std::exchange clears the flag, so the
    // manager sees the file missing, makes a new operation, and only that first completion is
    // affected.
    watch += heldRow->completed.subscribe([&](bool done) {
        if (done && std::exchange(removeFile, false))
            fs::remove(heldRow->downloadTask.get()->targetPath());
    });
    tapText("编辑");
    ASSERT_TRUE(ui.tapRow(0, 0));
    ASSERT_TRUE(ui.tapRow(0, 1));
    ASSERT_EQ(ticked(), 2u);
    ASSERT_TRUE(ui.tap(deleteButton()));
    ui.playFramesUntilIdle();
    ASSERT_TRUE(alert());

    // The transfer ends off the main thread, its report queued there ahead of the deletions.
    server.release();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The transfer writes its file off the main thread. The loop spins for up to ten seconds until
    // the file appears, so its completion report is queued before the confirmed deletions.
    while (!fs::exists(held->targetPath()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(fs::exists(held->targetPath()));
    ASSERT_TRUE(ui.tap(alert()->button2()));
    // Waits until the loading HUD has gone, which marks the end of the deletions.
    holdClockUntil([&] { return !ui::ProgressHUD::HUDForView(screen->view()); });
    ui.playFramesUntilIdle();

    EXPECT_TRUE(manager()->downloadingItems().empty()) << "nothing downloads again";
    EXPECT_FALSE(manager()->isDownloading("held.mp4"));
    for (const char* tab : {"正在下载", "已下载"}) {
        SCOPED_TRACE(tab);
        tapText(tab);
        EXPECT_EQ(coursetest::rowsOf<LMDownloadCenterItem>(*screen, 0), 0u);
        EXPECT_EQ(ticked(), 0u);
    }
}

TEST_F(LMDownloadCenterViewControllerTest, ADownloadPausesResumesAndMovesToTheDownloadedTabWhenDone)
{
    const size_t bytes = 3 * kLMDownloadMB;
    // Held halfway through its 3 MB. The clock is held below until both transfers reach their hold
    // points.
    auto op = manager()->addOperationWithRecordInfo(lesson("run.mp4", bytes, lmdemo::FileFaults::heldAfter(bytes / 2)), "第1课", "日语");
    ASSERT_TRUE(op);
    // A second one runs on, a quarter done, beside it.
    auto other = manager()->addOperationWithRecordInfo(lesson("other.mp4", 4 * kLMDownloadMB, lmdemo::FileFaults::heldAfter(kLMDownloadMB)), "第2课", "日语");
    holdClockUntil([&] { return op->downloadedBytes.get() >= int64_t(bytes / 2) && other->downloadedBytes.get() >= kLMDownloadMB; });
    open({{"status", 3}});
    auto row = shownRow(0);
    EXPECT_EQ(row->totalSize.get(), int64_t(bytes));
    // 1.5 MB floors to 1M, and other.mp4's 1 MB of 4 MB shows as "1M / 4M".
    EXPECT_TRUE(ui.findText("1M / 3M"));
    EXPECT_TRUE(ui.findText("1M / 4M"));
    screenshot("download-centre-downloading");
    // The network drops: the manager pauses it, and a tap only asks for the network.
    net::Reachability::shared().setFakeStatus(net::ReachabilityStatus::NotReachable);
    ui.playFramesUntilIdle();
    EXPECT_TRUE(row->isPause.get());
    clearHints();
    ASSERT_TRUE(ui.tapRow(0, 0));
    EXPECT_EQ(hint(), "请检查网络");
    EXPECT_TRUE(row->isPause.get());
    net::Reachability::shared().setFakeStatus(net::ReachabilityStatus::ViaWiFi);
    ui.playFramesUntilIdle();
    EXPECT_TRUE(row->isPause.get()) << "the network's return resumes nothing";
    clearHints();
    // Removes other.mp4, so only run.mp4 continues after release.
    screen->commitEditingStyle(*screen->tableView(), ui::TableViewCellEditingStyle::Delete, {0, 1});
    EXPECT_FALSE(manager()->isDownloading("other.mp4"));

    server.release();
    // The tap resumes the paused transfer in the same operation, which then finishes once
    // released.
    ASSERT_TRUE(ui.tapRow(0, 0));
    EXPECT_FALSE(row->isPause.get());
    EXPECT_FALSE(op->isPause.get());
    EXPECT_EQ(row->downloadTask.get(), op) << "a paused transfer goes on in the same operation";
    holdClockUntil([&] { return manager()->hasDownloaded("run.mp4"); });
    ui.playFramesUntilIdle();
    // A completed download moves the centre to tab 0, reusing the same row item.
    EXPECT_EQ(tab(), 0) << "the finished download shows on the downloaded tab";
    EXPECT_EQ(shownRow(0), row);
    EXPECT_TRUE(row->completed.get());
    EXPECT_TRUE(ui.findText("共3M"));
    EXPECT_EQ(hint(), "") << "no completion hint over the centre";
    ASSERT_TRUE(ui.tapText("正在下载"));
    ui.playFramesUntilIdle();
    EXPECT_TRUE(ui.findText("去我的课程看看")) << "nothing left downloading";
}

TEST_F(LMDownloadCenterViewControllerTest, AMissingFileIsDownloadedOnceMoreThenFailsUntilTapped)
{
    auto op = manager()->addOperationWithRecordInfo(lesson("gone.mp4", 200000, lmdemo::FileFaults::heldAfter(1000)), "第1课", "日语");
    ASSERT_TRUE(op);
    open({{"status", 3}});
    auto row = shownRow(0);
    // The finished file goes missing before the centre looks at it.
    bool removeFiles = true;
    core::Lifetime watch;
    // Every completion deletes the file while removeFiles is true, so the automatic retry fails
    // too.
    watch += row->completed.subscribe([&](bool done) {
        if (done && removeFiles)
            fs::remove(row->downloadTask.get()->targetPath());
    });
    // release() is called on each pass, because every new transfer stops at the 1000-byte hold
    // again.
    holdClockUntil([&] {
        server.release();
        return row->downloadTask.get() != op;
    });
    EXPECT_EQ(hint(), "下载错误，正在重新下载");
    auto second = row->downloadTask.get();
    EXPECT_TRUE(manager()->isDownloading("gone.mp4"));
    // The second attempt also loses its file. The row is marked failed, and no third attempt
    // starts on its own.
    holdClockUntil([&] {
        server.release();
        return row->failed.get();
    });
    ui.playFramesUntilIdle();
    EXPECT_EQ(row->downloadTask.get(), second) << "no third download by itself";
    EXPECT_FALSE(row->completed.get());
    EXPECT_TRUE(manager()->isDownloading("gone.mp4"));
    EXPECT_FALSE(manager()->hasDownloaded("gone.mp4"));
    EXPECT_TRUE(ui.findText("下载失败，点击重试"));

    // A tap starts it again; this time the file stays.
    removeFiles = false;
    clearHints();
    // The tap starts a new operation. removeFiles is now false, so this file is kept and the
    // download completes.
    ASSERT_TRUE(ui.tapRow(0, 0));
    EXPECT_NE(row->downloadTask.get(), second);
    EXPECT_FALSE(row->failed.get());
    holdClockUntil([&] {
        server.release();
        return manager()->hasDownloaded("gone.mp4");
    });
    ui.playFramesUntilIdle();
    EXPECT_EQ(tab(), 0);
    EXPECT_TRUE(fs::exists(manager()->targetPathWith("gone.mp4")));
}

// A host that announces no length: the centre takes the finished file as the manager does,
// whatever the record says its size is.
TEST_F(LMDownloadCenterViewControllerTest, AFileServedWithNoLengthIsWholeForTheCentreAsForTheManager)
{
    const std::string bytes(90000, 'v');
    struct Case {
        const char* name;
        int64_t recordSize;
    };
    // The record sizes are one over, one under, zero and exactly right. The expected outcome is
    // the same for all four.
    const Case cases[] = {{"one-over.mp4", 90001}, {"one-under.mp4", 89999}, {"no-size.mp4", 0}, {"right.mp4", 90000}};
    for (const Case& c : cases) {
        // A chunked reply sends no Content-Length, so the transfer cannot know the length in
        // advance.
        auto reply = lmdemo::Reply::text(bytes, "video/mp4");
        reply.chunked = true;
        reply.holdAfter = 1000;
        auto record = lesson(c.name, 0);
        // This reply takes the place of the file lesson() served at the same path.
        server.reply("GET", "cdn", std::string("/files/") + c.name, reply); // over the served file
        record->size = c.recordSize;
        ASSERT_TRUE(manager()->addOperationWithRecordInfo(record, c.name, "日语"));
    }
    open({{"status", 3}});
    ASSERT_EQ(items().size(), std::size(cases));
    holdClockUntil([&] {
        server.release();
        return manager()->downloadingItems().empty();
    });
    ui.playFramesUntilIdle();
    EXPECT_NE(hint(), "下载错误，正在重新下载");
    EXPECT_EQ(tab(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(manager()->hasDownloaded(c.name));
        EXPECT_EQ(core::File::read(manager()->targetPathWith(c.name)).value_or(""), bytes);
        // Each file is requested once, so no size mismatch caused a second download.
        EXPECT_EQ(server.requests("cdn", std::string("/files/") + c.name).size(), 1u) << "no second download";
        EXPECT_TRUE(ui.findText(c.name)) << "listed as downloaded";
    }
}

TEST_F(LMDownloadCenterViewControllerTest, TenThousandDownloadsMakeRowsOnlyForTheCellsOnScreen)
{
    openOnDownloads(10000);
    auto table = screen->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 10000);
    // Cells on screen and as many waiting for reuse, each holding its row.
    const size_t cells = 2 * (size_t(table->bounds().height() / 80) + 2);
    // At least one row is bound, bound rows never outnumber live ones, and live rows stay within
    // the cell bound.
    auto bounded = [&] {
        EXPECT_GE(screen->boundRows(), 1u);
        EXPECT_LE(screen->boundRows(), screen->liveRows());
        EXPECT_LE(screen->liveRows(), cells);
    };
    bounded();
    EXPECT_TRUE(ui.findText("课时 d0.mp4"));
    EXPECT_TRUE(ui.findText("0M / 3M"));
    screenshot("download-centre-ten-thousand");

    // Ticks belong to the downloads: rows made after "全选" show them, and a tap unticks one.
    tapText("编辑");
    tapText("全选");
    // At the end, above the last row.
    table->scrollToRowAtIndexPath({0, 9999}, ui::TableViewScrollPosition::None, false);
    ui.playFramesUntilIdle();
    // Tapping the ticked row 9998 unticks it. Its neighbours keep the ticks "全选" gave every
    // download.
    tapText("课时 d9998.mp4");
    ui.playFramesUntilIdle();
    EXPECT_TRUE(ui.findText("课时 d9998.mp4"));
    bounded();
    EXPECT_FALSE(shownRow(9998)->selected.get());
    EXPECT_TRUE(shownRow(9997)->selected.get());
    EXPECT_TRUE(shownRow(9997)->edit.get());
    EXPECT_TRUE(shownRow(5000)->selected.get()) << "never shown, yet ticked";
    // Not all ticked: "全选" ticks every one again, and then unticks them all.
    tapText("全选");
    EXPECT_TRUE(shownRow(9998)->selected.get());
    tapText("全选");
    EXPECT_FALSE(shownRow(9997)->selected.get());
    table->setContentOffset({0, 0});
    ui.playFramesUntilIdle();
    tapText("课时 d0.mp4");
    EXPECT_TRUE(shownRow(0)->selected.get());
    bounded();
}

TEST(LMDownloadCenterRowsTest, TheProgressTextAndArcFollowTheBytes)
{
    struct Case {
        int64_t downloaded, total;
        bool failed;
        const char* text;
    };
    // 0 of 0 bytes shows the waiting text. Sizes are floored to whole MB, so 1048575 bytes read as
    // 0M. A failed row shows the retry text whatever its bytes.
    const Case cases[] = {
        {0, 0, false, "正在等待下载"},
        {5242880, 10485760, false, "5M / 10M"},
        {1048575, 1048576, false, "0M / 1M"},
        {100, 1000, true, "下载失败，点击重试"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LMDownloadingCell::progressText(c.downloaded, c.total, c.failed), c.text);

    const double pi = std::numbers::pi;
    // Progress 0 and NaN (0 of 0 bytes) give no arc. Otherwise the arc starts at 1.5π and ends at
    // 1.5π + 2π·p: 0.5 gives 2.5π.
    EXPECT_FALSE(LMDownloadButton::arcForProgress(0));
    EXPECT_FALSE(LMDownloadButton::arcForProgress(std::nan(""))) << "0 of 0 bytes draws no arc";
    auto half = LMDownloadButton::arcForProgress(0.5);
    ASSERT_TRUE(half);
    EXPECT_DOUBLE_EQ(half->start, 1.5 * pi) << "twelve o'clock";
    EXPECT_DOUBLE_EQ(half->end, 2.5 * pi) << "six o'clock";
    EXPECT_DOUBLE_EQ(LMDownloadButton::arcForProgress(1)->end, 3.5 * pi);
    // Progress above 1 is clamped, so 4 ends at 3.5π, the same as 1.
    EXPECT_DOUBLE_EQ(LMDownloadButton::arcForProgress(4)->end, 3.5 * pi);

    LMDownloadButton button;
    // NaN and negative progress are both stored as 0.
    button.setProgress(std::nan(""));
    EXPECT_EQ(button.progress(), 0);
    button.setProgress(-1);
    EXPECT_EQ(button.progress(), 0);
}
