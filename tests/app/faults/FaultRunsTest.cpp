// The client's main paths on the demo platform while a host misbehaves: the server drops, stalls,
// truncates or cuts its replies. Each path must end in its error state, and the next try must
// recover with nothing lost.

#include <cstdlib>
#include <filesystem>

#include "app/Classes/Settings/LMAppVersion.h"
#include "app/Classes/AuthServer/PZAuthServer.h"
#include "app/account/PZLoginViewController.h"
#include "app/Classes/Session/WUser.h"
#include "app/commerce/LMFreeSubmitViewController.h"
#include "app/commerce/LMSubmitBtnCellItem.h"
#include "app/Classes/Courses/LMCourseDetailIntroduceItem.h"
#include "app/catalog/LMCourseDetailViewController.h"
#include "app/catalog/LMDiscoverViewController.h"
#include "app/catalog/LMIndexFailCellItem.h"
#include "app/frame/AppDelegate.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/Classes/Rows/LMNoMsgCellItem.h"
#include "app/frame/LMRootViewController.h"
#include "app/kit/LMLiveAlertView.h"
#include "app/kit/WNavigationController.h"
#include "app/kit/WNavigator.h"
#include "app/live/LMLiveViewController.h"
#include "app/live/LMValidateResponseItem.h"
#include "app/kit/LMLiveAlertView.h"
#include "app/kit/WTableSection.h"
#include "app/live/LMLivePlayback.h"
#include "app/live/LMLiveSession.h"
#include "app/live/LMPlayerOverlay.h"
#include "app/playback/player/LMPlayerToolBottomBar.h"
#include "app/playback/player/LMMediaPlayer.h"
#include "app/Classes/Courses/LMDownloadCourseItem.h"
#include "app/Classes/Courses/LMLessonModel.h"
#include "app/Classes/Courses/LMDatabase.h"
#include "app/playback/downloads/LMDownloadCenterViewController.h"
#include "app/playback/downloads/LMDownloadCourseViewController.h"
#include "app/Classes/Courses/LMDownloadManager.h"
#include "app/Classes/Courses/LMFileManager.h"
#include "app/playback/player/LMPlayBackTimeManager.h"
#include "app/Classes/Courses/LMRecordModel.h"
#include "platform/core/Crypto.h"
#include "platform/core/File.h"
#include "platform/core/PendingWork.h"
#include "platform/core/Paths.h"
#include "platform/core/ProcessState.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/net/Settings.h"
#include "platform/ui/Application.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"
#include "demo/DemoPlatform.h"
#include "testing/FakeMediaEngine.h"
#include "testing/CourseTestSupport.h"
#include "testing/Fresh.h"
#include "testing/HeldReplies.h"
#include "testing/LiveTestSupport.h"
#include "testing/DemoClientTestSupport.h"
#include "testing/UIDriver.h"

namespace fs = std::filesystem;
using lmdemo::Fault;

namespace {

// Every kind of fault, mid-body ones a little way into the body.
const Fault kFaults[] = {Fault::drop(), Fault::drop(40), Fault::stall(), Fault::stall(40), Fault::truncate(), Fault::cut()};

// How long the client waits on a stalled host here, on the loop's clock: its real limits are far
// longer. The clock moves by this only once nothing is out but the replies the host holds (no
// wait moves it while a reply is out), so a reply that is merely slow is never given up on.
constexpr core::Seconds kGiveUp = 5;
// The limit of what the client times in real time: a download's idle timer on its sockets, and
// the launch's session check, synchronous on the main thread, whose loop it blocks. Each stall
// there costs about this much real time.
constexpr core::Seconds kStallNoticed = 1;

class FaultRunsTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        demo = std::make_unique<lmdemo::DemoPlatform>();
        demo->setServerWorkers(32);
        demo->start();
        net::setTimeLimitForTesting(kGiveUp);
        net::setRealTimeLimitForTesting(kStallNoticed);
    }

    void TearDown() override
    {
        server().clearFaults();
        m_app.reset();
        demo.reset();
        Fresh::TearDown();
    }

    lmdemo::LoopbackServer& server() { return demo->server(); }

    // The process ends and starts again on the same home: the files and defaults stay.
    void restart()
    {
        m_app.reset();
        core::RunLoop::main().reset();
        core::ProcessState::resetAll();
        core::Paths::setHome(home());
        m_clock = loop().useVirtualClock();
        net::Reachability::shared().useFake(net::ReachabilityStatus::ViaWiFi);
        server().attachClient();
        net::setTimeLimitForTesting(kGiveUp);
        net::setRealTimeLimitForTesting(kStallNoticed);
    }

    // The client launches past its guide.
    void launch()
    {
        m_app = lmtest::launchPastGuide();
        ASSERT_TRUE(m_app);
        ui = lmtest::UIDriver(m_app->window());
    }

    void signIn()
    {
        const auto learner = demo->learner();
        ASSERT_FALSE(PZAuthServer::sharedInstance()->loginWithUserName(learner.mail, learner.password));
        PZLoginViewController::loadUserStatus();
        ASSERT_TRUE(ui.playFramesUntil([] { return WUser::sharedInstance()->isLogined(); }));
    }

    std::shared_ptr<WNavigationController> stack() const
    {
        return std::dynamic_pointer_cast<WNavigationController>(WNavigator::navigator()->rootViewController());
    }
    std::shared_ptr<LMDiscoverViewController> discover() const
    {
        auto root = stack() ? std::dynamic_pointer_cast<LMRootViewController>(stack()->viewControllers().front()) : nullptr;
        return root ? std::dynamic_pointer_cast<LMDiscoverViewController>(root->viewControllers().at(0)) : nullptr;
    }
    size_t indexRequests() { return server().requests("course", "/course/app/index.json").size(); }

    // Runs until pred holds. Replies the host holds meanwhile are given up on: once nothing else is
    // out, the clock moves past the client's time-out and the host lets them go. A request the
    // client sends again while they go is held anew and given up on in its turn.
    bool runUntilGivenUp(const std::function<bool()>& pred)
    {
        bool releasing = false;
        return ui.playFramesUntil([&] {
            if (releasing && server().releasedRepliesStillHeld() > 0)
                return false;
            releasing = false;
            if (pred())
                return true;
            releasing = lmtest::giveUpOnHeldReplies(server(), kGiveUp);
            return false;
        });
    }
    // The UI at rest, the held replies given up on first.
    void settle()
    {
        EXPECT_TRUE(runUntilGivenUp([] { return core::PendingWork::count() == 0; }));
        ui.playFramesUntilIdle();
    }

    // Until the discover screen shows either its content or its reload row, and its request ended.
    enum class Shows { Content, ReloadRow };
    Shows discoverSettles()
    {
        auto shows = [&]() -> std::optional<Shows> {
            auto screen = discover();
            if (!screen || LMHTTPManager::courseManager()->client()->operationQueue()->operationCount() > 0 || screen->items().empty())
                return std::nullopt;
            if (screen->items().size() == 1 && !screen->items()[0]->items.empty()
                && std::dynamic_pointer_cast<LMIndexFailCellItem>(screen->items()[0]->items[0]))
                return Shows::ReloadRow;
            return screen->items().size() == 2 ? std::optional(Shows::Content) : std::nullopt;
        };
        EXPECT_TRUE(runUntilGivenUp([&] { return shows().has_value(); }));
        settle();
        return shows().value_or(Shows::ReloadRow);
    }

    // The screen as drawn, into LM_KEEP_PNG_DIR when set.
    void picture(const std::string& name)
    {
        const char* keep = std::getenv("LM_KEEP_PNG_DIR");
        EXPECT_TRUE(ui.writePNG((keep ? fs::path(keep) : home()) / (name + ".png")));
    }

    // Back to the top of the frontmost table (a tap on the status bar), then a pull down.
    void pullDown()
    {
        auto table = ui.find<ui::TableView>();
        ASSERT_TRUE(table);
        table->setContentOffset({0, -table->contentInset().top});
        ASSERT_TRUE(ui.drag({187, 200}, {187, 420}));
    }

    std::unique_ptr<lmdemo::DemoPlatform> demo;
    lmtest::UIDriver ui;

private:
    std::shared_ptr<AppDelegate> m_app;
};

std::vector<db::Row> downloadRows(const std::string& name)
{
    std::vector<db::Row> out;
    auto opened = LMDatabase::open();
    EXPECT_TRUE(opened);
    opened.value()->inDatabase([&](db::Database& db) {
        auto r = db.query("select * from DownloadOperationList where name = ?", {name});
        EXPECT_TRUE(r);
        if (r)
            out = r.value();
    });
    return out;
}

std::shared_ptr<LMRecordModel> record(const core::Json& served)
{
    auto r = std::make_shared<LMRecordModel>();
    r->name = core::asText(served["name"]);
    r->downloadUrl = core::asText(served["downloadUrl"]);
    r->size = core::asInt64(served["size"]);
    r->md5 = core::asText(served["md5"]);
    return r;
}

// The body bytes a reply of size bytes delivers before the fault cuts it off.
size_t sentBeforeFault(const Fault& fault, size_t size)
{
    switch (fault.kind) {
    case Fault::Kind::Drop:
    case Fault::Kind::Truncate:
        return fault.bytes.value_or(size / 2);
    case Fault::Kind::Stall:
        return fault.bytes.value_or(0);
    case Fault::Kind::Cut:
        return 0;
    }
    return 0;
}

bool ended(const LMDownloadManager::Operation& op)
{
    return op->completed.get() || op->failed.get();
}

} // namespace

TEST_F(FaultRunsTest, ALaunchAgainstAFaultyHostEndsInItsErrorStateAndTheNextTryRecoversWithNothingLost)
{
    // A signed-in learner with a finished download and stored defaults quits the client.
    launch();
    signIn();
    ASSERT_EQ(discoverSettles(), Shows::Content);
    auto lesson = record(demo->lessonRecords().at(0));
    auto op = LMDownloadManager::sharedInstance()->addOperationWithRecordInfo(lesson, "第一课", "雅思");
    ASSERT_TRUE(op);
    ASSERT_TRUE(ui.playFramesUntil([&] { return ended(op); }));
    ASSERT_TRUE(op->completed.get());
    const std::string lessonPath = LMDownloadManager::sharedInstance()->targetPathWith(lesson->name);
    const std::string lessonBytes = core::File::read(lessonPath).value_or("");
    const std::string played = "http://cdn.example.test/demo/lessons/played.mp4";
    LMPlayBackTimeManager::manager()->initPlaybackTimeWithUrl(played);
    LMPlayBackTimeManager::manager()->recordingPlaybackTime(754, played);

    // The session check (account), the catalogue (course), the push registration (push) and the
    // usage uploads (analytics) each fail in every way while the client starts.
    for (const char* role : {"account", "course", "push", "analytics"}) {
        for (const auto& fault : kFaults) {
            const std::string r = role;
            SCOPED_TRACE(r + ": " + fault.name());
            restart();
            const size_t applied = server().faultsApplied();
            server().injectFault(role, fault, 0);
            launch();
            const Shows shows = discoverSettles();
            server().clearFaults();
            ASSERT_TRUE(ui.playFramesUntil([&] { return server().heldReplies() == 0; })) << "no hold left for the next run";
            if (r == "account" || r == "course") {
                EXPECT_GT(server().faultsApplied(), applied) << "the launch met the fault";
            }

            const bool sessionLost = r == "account";
            EXPECT_EQ(WUser::sharedInstance()->isLogined(), !sessionLost);
            EXPECT_EQ(core::UserDefaults::standard().objectForKey("VELD-PC").is_null(), sessionLost);
            EXPECT_EQ(shows, r == "course" ? Shows::ReloadRow : Shows::Content);
            EXPECT_FALSE(ui.find<ui::ProgressHUD>()) << "no message";
            if (shows == Shows::ReloadRow) {
                EXPECT_TRUE(ui.findText("重新加载"));
                const size_t before = indexRequests();
                ASSERT_TRUE(ui.tapText("重新加载"));
                ASSERT_TRUE(ui.playFramesUntil([&] { return indexRequests() > before; }));
                EXPECT_EQ(discoverSettles(), Shows::Content);
            }
            if (sessionLost) {
                // Signed out as a launch without a session is; signing in again reloads the tab.
                const size_t before = indexRequests();
                signIn();
                ASSERT_TRUE(ui.playFramesUntil([&] { return indexRequests() > before; }));
                EXPECT_EQ(discoverSettles(), Shows::Content);
            }

            // Nothing else was lost: the guide mark, a playback position, the finished download.
            EXPECT_EQ(core::UserDefaults::standard().objectForKey("HasShowGuid"), appVersion());
            EXPECT_EQ(LMPlayBackTimeManager::manager()->readingPlaybackTimeWithUrl(played), 754);
            EXPECT_TRUE(LMDownloadManager::sharedInstance()->hasDownloaded(lesson->name));
            EXPECT_TRUE(core::File::read(lessonPath) == lessonBytes);
            EXPECT_EQ(downloadRows(lesson->name).size(), 1u);
        }
    }
}

TEST_F(FaultRunsTest, DiscoverShowsItsReloadRowUnderTheBannerItHadAndTheReloadRowRefills)
{
    launch();
    ASSERT_EQ(discoverSettles(), Shows::Content);
    auto table = discover()->tableView();
    for (const auto& fault : kFaults) {
        SCOPED_TRACE(fault.name());
        const auto banner = table->tableHeaderView();
        ASSERT_TRUE(banner);
        server().injectFault("course", fault, 1, "/course/app/index.json");
        const size_t before = indexRequests();
        pullDown();
        ASSERT_TRUE(ui.playFramesUntil([&] { return indexRequests() > before; }));
        ASSERT_EQ(discoverSettles(), Shows::ReloadRow);
        EXPECT_EQ(table->tableHeaderView(), banner) << "the banner stays";
        if (&fault == &kFaults[0])
            picture("fault-discover");

        ASSERT_TRUE(ui.tapText("重新加载"));
        ASSERT_TRUE(ui.playFramesUntil([&] { return indexRequests() > before + 1; }));
        ASSERT_EQ(discoverSettles(), Shows::Content);
        EXPECT_TRUE(ui.findText("精选课程"));
    }
}

TEST_F(FaultRunsTest, TheCourseDetailShowsItsErrorRowKeepsItsStateAndAPullRecovers)
{
    launch();
    signIn();
    ASSERT_EQ(discoverSettles(), Shows::Content);
    auto detailRequests = [&] { return server().requests("course", "/course/app/detail.json").size(); };
    std::shared_ptr<LMCourseDetailViewController> screen;
    auto settles = [&](size_t requests) {
        const bool ended = runUntilGivenUp([&] {
            return detailRequests() >= requests && LMHTTPManager::courseManager()->client()->operationQueue()->operationCount() == 0;
        });
        settle();
        return ended;
    };
    auto showsError = [&] {
        if (screen->items().size() != 1 || screen->items()[0]->items.size() != 1)
            return false;
        auto row = std::dynamic_pointer_cast<LMNoMsgCellItem>(screen->items()[0]->items[0]);
        return row && row->failText() == "加载错误";
    };

    // A bought course (its first schedule tab opens) and one not bought (its sign-up bar shows).
    for (const char* courseId : {"1025", "1026"}) {
        for (const auto& fault : kFaults) {
            SCOPED_TRACE(std::string(courseId) + ": " + fault.name());
            // The first load fails: the error row alone, nothing else yet.
            server().injectFault("course", fault, 1, "/course/app/detail.json");
            const size_t before = detailRequests();
            screen = std::dynamic_pointer_cast<LMCourseDetailViewController>(URLAction::openWithQuery("lm://courseDetail", {{"courseId", courseId}}));
            ASSERT_TRUE(screen);
            ASSERT_TRUE(settles(before + 1));
            EXPECT_TRUE(showsError());
            EXPECT_TRUE(coursetest::signUpBarHidden(*screen));

            // A pull loads the course.
            pullDown();
            ASSERT_TRUE(settles(before + 2));
            ASSERT_FALSE(showsError());
            ASSERT_EQ(screen->items().size(), 2u);
            const std::string title = screen->navigationItem()->title();
            const bool bar = coursetest::signUpBarShown(*screen);
            const int tab = coursetest::selectedTab(ui, screen->view());
            EXPECT_EQ(bar, std::string(courseId) == "1026");

            // A later load fails: the error row; the title, bar and tab stay for the next reply.
            server().injectFault("course", fault, 1, "/course/app/detail.json");
            pullDown();
            ASSERT_TRUE(settles(before + 3));
            EXPECT_TRUE(showsError());
            if (&fault == &kFaults[0])
                picture(std::string("fault-detail-") + courseId);
            EXPECT_EQ(screen->navigationItem()->title(), title);
            EXPECT_EQ(coursetest::signUpBarShown(*screen), bar);
            pullDown();
            ASSERT_TRUE(settles(before + 4));
            ASSERT_EQ(screen->items().size(), 2u);
            EXPECT_EQ(coursetest::selectedTab(ui, screen->view()), tab);
            EXPECT_EQ(coursetest::signUpBarShown(*screen), bar);

            stack()->popViewControllerAnimated(false);
            ui.playFramesUntilIdle();
            screen.reset();
        }
    }

    // The introduction page the course links to: a failed page ends the loading indicator, and
    // the pull that reloads the course loads it again.
    auto course = core::parseJson(core::File::read(lmdemo::DemoPlatform::defaultDataDir() / "detail-1024.json").value_or("")).value();
    course["data"]["courseIntroductionUrl"] = "/course/intro/1024";
    server().reply("GET", "course", "/course/app/detail.json", lmdemo::Reply::json(course));
    const std::string page = "<html><body><p>" + std::string(50, 'x') + "</p><p>课程介绍到此结束</p></body></html>";
    server().reply("GET", "course", "/course/intro/1024", lmdemo::Reply::text(page, "text/html"));
    auto intro = [&]() -> std::shared_ptr<LMCourseDetailIntroduceItem> {
        const auto rows = coursetest::rowItems(*screen, 1);
        return rows.empty() ? nullptr : std::dynamic_pointer_cast<LMCourseDetailIntroduceItem>(rows[0]);
    };
    auto introSettles = [&] {
        const bool ended = runUntilGivenUp([&] { return intro() && !intro()->webView()->isLoading(); });
        settle();
        return ended;
    };
    for (const auto& fault : kFaults) {
        SCOPED_TRACE("introduction: " + fault.name());
        server().injectFault("course", fault, 1, "/course/intro/1024");
        const size_t before = detailRequests();
        screen = std::dynamic_pointer_cast<LMCourseDetailViewController>(URLAction::openWithQuery("lm://courseDetail", {{"courseId", "1024"}}));
        ASSERT_TRUE(screen);
        ASSERT_TRUE(settles(before + 1));
        ASSERT_TRUE(introSettles());
        EXPECT_FALSE(ui.find<ui::ProgressHUD>()) << "the indicator ended";
        EXPECT_EQ(intro()->webView()->pageText().find("课程介绍到此结束"), std::string::npos);

        pullDown();
        ASSERT_TRUE(settles(before + 2));
        ASSERT_TRUE(introSettles());
        EXPECT_NE(intro()->webView()->pageText().find("课程介绍到此结束"), std::string::npos);
        EXPECT_FALSE(ui.find<ui::ProgressHUD>());

        stack()->popViewControllerAnimated(false);
        ui.playFramesUntilIdle();
        screen.reset();
    }
}

TEST_F(FaultRunsTest, ALessonDownloadCutOffInAnyWayResumesFromTheCentreByRangeToTheRightFileAndOneRow)
{
    launch();
    signIn();
    auto manager = LMDownloadManager::sharedInstance();
    const fs::path temps = LMFileManager::sharedInstance()->mp4FileDirectory() / "temps";
    auto lesson = record(demo->lessonRecords().at(1));
    const std::string path = "/demo/lessons/" + lesson->name;
    const size_t size = size_t(lesson->size);

    // The bought course whose lessons the demo serves.
    auto detail = std::dynamic_pointer_cast<LMCourseDetailViewController>(URLAction::openWithQuery("lm://courseDetail", {{"courseId", "1029"}}));
    ASSERT_TRUE(detail);
    ASSERT_TRUE(ui.playFramesUntil([&] { return coursetest::showsCourse(*detail); }));
    ui.playFramesUntilIdle();

    for (const auto& fault : kFaults) {
        SCOPED_TRACE(fault.name());
        server().clearRequests();
        // The first try and the first resume both meet the fault. A cut reply is complete as far
        // as its transfer knows, so only its digest tells: it meets the fault once, and the whole
        // second download that its digest asks for is the lesson.
        const bool cut = fault.kind == Fault::Kind::Cut;
        server().injectFault("cdn", fault, cut ? 1 : 2, path);

        // The picker: this lesson, downloaded after the confirmation; the centre comes up.
        ASSERT_TRUE(ui.tap(coursetest::downloadBarButton(*detail)));
        ui.playFramesUntilIdle();
        auto picker = std::dynamic_pointer_cast<LMDownloadCourseViewController>(stack()->topViewController());
        ASSERT_TRUE(picker);
        bool ticked = false;
        const auto lessonRows = coursetest::rowItems(*picker, 1);
        for (size_t row = 0; row < lessonRows.size(); ++row) {
            auto item = std::dynamic_pointer_cast<LMDownloadCourseItem>(lessonRows[row]);
            if (item && item->lesson->recordInfo && item->lesson->recordInfo->name == lesson->name) {
                ASSERT_TRUE(ui.tapRow(1, int(row)));
                ticked = item->selected.get();
            }
        }
        ASSERT_TRUE(ticked);
        ASSERT_TRUE(ui.tap(coursetest::pickerDownloadButton(*picker)));
        ui.playFramesUntilIdle();
        auto confirm = ui.find<LMLiveAlertView>();
        ASSERT_TRUE(confirm);
        ASSERT_TRUE(ui.tap(confirm->button2()));
        ASSERT_TRUE(ui.playFramesUntil([&] { return std::dynamic_pointer_cast<LMDownloadCenterViewController>(stack()->topViewController()) != nullptr; }));
        auto centre = std::dynamic_pointer_cast<LMDownloadCenterViewController>(stack()->topViewController());

        // Each try ends failed: listed as downloading, no file where the lesson belongs, and in
        // the partial file what the server sent before the fault. A tap on its row in the centre
        // asks for the rest of the file.
        if (coursetest::selectedTab(ui, centre->view()) != 1)
            centre->setSectionIndex(1);
        size_t part = 0;
        if (cut) {
            ASSERT_TRUE(ui.playFramesUntil([&] { return manager->hasDownloaded(lesson->name); }));
            const auto sent = server().requests("cdn", path);
            ASSERT_EQ(sent.size(), 2u);
            EXPECT_FALSE(sent[0].headers.has("Range"));
            EXPECT_FALSE(sent[1].headers.has("Range")) << "the second download starts from nothing";
        }
        for (int attempt = 1; attempt <= 3 && !cut; ++attempt) {
            SCOPED_TRACE("try " + std::to_string(attempt));
            ASSERT_EQ(manager->downloadingItems().size(), 1u);
            auto op = manager->downloadingItems().front();
            ASSERT_TRUE(ui.playFramesUntil([&] { return ended(op); }));
            ui.playFramesUntilIdle();
            const auto sent = server().requests("cdn", path);
            ASSERT_EQ(sent.size(), size_t(attempt));
            EXPECT_EQ(sent.back().headers.get("Range"), part ? "bytes=" + std::to_string(part) + "-" : "");
            if (attempt == 3) {
                EXPECT_TRUE(op->completed.get());
                break;
            }
            ASSERT_TRUE(op->failed.get()) << "a cut-off transfer is never a finished download";
            EXPECT_FALSE(manager->hasDownloaded(lesson->name));
            EXPECT_FALSE(fs::exists(op->targetPath()));
            part += sentBeforeFault(fault, size - part);
            EXPECT_EQ(fs::exists(op->tempPath()) ? fs::file_size(op->tempPath()) : 0u, part);
            ASSERT_EQ(coursetest::rowsOf<LMDownloadCenterItem>(*centre, 0), 1u) << "the download's row on the downloading tab";
            if (&fault == &kFaults[1] && attempt == 1)
                picture("fault-download-centre");
            ASSERT_TRUE(ui.tapRow(0, 0));
        }
        ASSERT_TRUE(ui.playFramesUntil([&] { return manager->hasDownloaded(lesson->name); }));
        ui.playFramesUntilIdle();
        const std::string bytes = core::File::read(manager->targetPathWith(lesson->name)).value_or("");
        EXPECT_EQ(bytes.size(), size);
        EXPECT_EQ(core::Crypto::md5Hex(bytes), lesson->md5);
        const auto rows = downloadRows(lesson->name);
        ASSERT_EQ(rows.size(), 1u) << "one row per lesson";
        EXPECT_EQ(rows[0].int64("completed"), 1);
        EXPECT_EQ(manager->downloadedItems().size(), 1u);
        EXPECT_TRUE(manager->downloadingItems().empty());
        EXPECT_TRUE(fs::is_empty(temps)) << "no partial file left";
        EXPECT_EQ(coursetest::selectedTab(ui, centre->view()), 0) << "the lesson shows as downloaded";
        EXPECT_EQ(coursetest::rowsOf<LMDownloadCenterItem>(*centre, 0), 1u);

        // Back to the course for the next run, without the lesson.
        ASSERT_TRUE(ui.tapBack());
        ui.playFramesUntilIdle();
        ASSERT_EQ(stack()->topViewController(), picker);
        ASSERT_TRUE(ui.tapBack());
        ui.playFramesUntilIdle();
        ASSERT_EQ(stack()->topViewController(), detail);
        ASSERT_TRUE(manager->deleteOperation(manager->downloadedItems().front()));
    }

    // Stuck before the client gives up: a tap pauses, the next one goes on from the partial file.
    net::setTimeLimitForTesting(0);
    net::setRealTimeLimitForTesting(0);
    server().clearRequests();
    server().injectFault("cdn", Fault::stall(40), 1, path);
    auto op = manager->addOperationWithRecordInfo(lesson, "第二课", "雅思");
    ASSERT_TRUE(op);
    ASSERT_TRUE(ui.playFramesUntil([&] { return op->downloadedBytes.get() == 40; }));
    auto centre = std::dynamic_pointer_cast<LMDownloadCenterViewController>(URLAction::openWithQuery("lm://download_center", {{"status", 3}}));
    ASSERT_TRUE(centre);
    ui.playFramesUntilIdle();
    ASSERT_EQ(coursetest::selectedTab(ui, centre->view()), 1);
    ASSERT_TRUE(ui.tapRow(0, 0));
    EXPECT_TRUE(op->isPause.get());
    ASSERT_TRUE(ui.tapRow(0, 0));
    ASSERT_TRUE(ui.playFramesUntil([&] { return manager->hasDownloaded(lesson->name); }));
    const auto sent = server().requests("cdn", path);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].headers.get("Range"), "bytes=40-");
    EXPECT_EQ(core::Crypto::md5Hex(core::File::read(manager->targetPathWith(lesson->name)).value_or("")), lesson->md5);
    EXPECT_EQ(downloadRows(lesson->name).size(), 1u);
}

TEST_F(FaultRunsTest, ALiveEntryThatFailsOffersToReloadAndTheReloadEntersTheClass)
{
    auto engines = lmtest::installFakeMediaEngines();
    launch();
    signIn();
    auto liveRequests = [&] { return server().requests("live", "/validateAndEntry").size(); };
    // A lesson taught now and a recorded one.
    struct Visit {
        const char* route;
        bool teaching;
        const char* title;
    };
    for (const auto& [route, teaching, title] : {Visit{"lm://live/1025/102503/3", true, "阅读理解方法论 · 直播"},
                                                 Visit{"lm://live/1025/102501/1", false, "长难句拆解 · 回放"}}) {
        for (const auto& fault : kFaults) {
            SCOPED_TRACE(std::string(route) + ": " + fault.name());
            server().injectFault("live", fault, 1, "/validateAndEntry");
            const size_t before = liveRequests();
            auto screen = std::dynamic_pointer_cast<LMLiveViewController>(URLAction::open(route));
            ASSERT_TRUE(screen);
            const livetest::Seen seen(*screen);
            ASSERT_TRUE(runUntilGivenUp([&] { return seen.alertView() != nullptr; }));
            ui.playFramesUntilIdle();
            EXPECT_EQ(liveRequests(), before + 1);
            EXPECT_TRUE(ui.findText("数据加载失败"));
            EXPECT_TRUE(screen->wNavigationItem()->rightBarButtonItems().empty()) << "no mode chosen yet";

            // "重新加载" enters again a second later, and the class opens in its mode.
            const size_t players = engines->made.size();
            ASSERT_TRUE(ui.tapText("重新加载"));
            advance(1);
            ASSERT_TRUE(ui.playFramesUntil([&] { return !screen->wNavigationItem()->rightBarButtonItems().empty(); }));
            ui.playFramesUntilIdle();
            EXPECT_EQ(liveRequests(), before + 2);
            EXPECT_FALSE(ui.findText("数据加载失败"));
            // A class taught now keeps only the full-screen toggle on the video.
            EXPECT_EQ(seen.bottomBar()->playButton()->isHidden(), teaching);
            EXPECT_EQ(seen.bottomBar()->timeLabel()->isHidden(), teaching);
            EXPECT_EQ(screen->wNavigationItem()->title(), title);
            // One player, playing the address the entry gave, stays for the class.
            ASSERT_EQ(engines->made.size(), players + 1);
            const auto& calls = engines->last()->calls;
            EXPECT_NE(std::find(calls.begin(), calls.end(), "play"), calls.end());
            EXPECT_EQ(std::find(calls.begin(), calls.end(), "shutdown"), calls.end());
            EXPECT_TRUE(engines->last()->url.starts_with(server().url("live", "/"))) << engines->last()->url;
            if (!teaching) {
                EXPECT_TRUE(ui.playFramesUntil([&] { return screen->oneDItems() && !screen->oneDItems()->items.empty(); })) << "the chat history pages in";
            }

            livetest::quit(ui, *screen);
        }
    }
}

TEST_F(FaultRunsTest, AFreeSignUpWhoseAnswersAreLostStaysOnTheFormAndIsKeptOnce)
{
    launch();
    signIn();
    if (WUser::sharedInstance()->cellphone().empty())
        WUser::sharedInstance()->setCellphone(demo->learner().mobile);
    auto idle = [] {
        return LMHTTPManager::baseManager()->client()->operationQueue()->operationCount() == 0
            && LMHTTPManager::courseManager()->client()->operationQueue()->operationCount() == 0;
    };
    auto detail = std::dynamic_pointer_cast<LMCourseDetailViewController>(URLAction::openWithQuery("lm://courseDetail", {{"courseId", "1026"}}));
    ASSERT_TRUE(detail);
    ASSERT_TRUE(ui.playFramesUntil([&] { return coursetest::showsCourse(*detail) && idle(); }));
    ui.playFramesUntilIdle();
    ASSERT_TRUE(coursetest::signUpBarShown(*detail)) << "free, not yet signed up";
    ASSERT_TRUE(ui.tap(coursetest::signUpButton(*detail)));
    ASSERT_TRUE(ui.playFramesUntil([&] { return ui.find<LMSubmitBtnCell>() && idle(); }));
    ui.playFramesUntilIdle();
    auto form = std::dynamic_pointer_cast<LMFreeSubmitViewController>(stack()->topViewController());
    ASSERT_TRUE(form);
    auto hint = [&] {
        auto hud = ui::ProgressHUD::HUDForView(form->view());
        return hud ? hud->detailsLabelText() : std::string();
    };
    auto hintShows = [&](const std::string& text) { return runUntilGivenUp([&] { return hint() == text && idle(); }); };
    auto waitOutHint = [&] {
        advance(2);
        ui.playFramesUntilIdle();
    };

    for (const auto& fault : kFaults) {
        SCOPED_TRACE(fault.name());
        // The course summary fails: its hint, the form stays as it was; a pull fills it again.
        server().injectFault("course", fault, 1, "/course/app/pay.json");
        pullDown();
        EXPECT_TRUE(hintShows("网络不给力!"));
        EXPECT_EQ(stack()->topViewController(), form);
        waitOutHint();
        pullDown();
        ASSERT_TRUE(ui.playFramesUntil([&] { return ui.find<LMSubmitBtnCell>() && idle(); }));
        ui.playFramesUntilIdle();

        // The sign-up reaches the server but its answer is lost: "网络不好", the form stays.
        server().injectFault("course", fault, 1, "/pay/freeSubmit/*");
        ASSERT_TRUE(ui.tap(ui.find<LMSubmitBtnCell>()->submitBtn()));
        EXPECT_TRUE(hintShows("网络不好"));
        EXPECT_EQ(stack()->topViewController(), form);
        EXPECT_TRUE(demo->signUp().signedUp("1026"));
        waitOutHint();
    }

    // Trying again learns it is done; back on the course a pull shows it bought, with one order.
    ASSERT_TRUE(ui.tap(ui.find<LMSubmitBtnCell>()->submitBtn()));
    EXPECT_TRUE(hintShows("您已报名该课程"));
    waitOutHint();
    ASSERT_TRUE(ui.tapBack());
    ui.playFramesUntilIdle();
    ASSERT_EQ(stack()->topViewController(), detail);
    pullDown();
    ASSERT_TRUE(ui.playFramesUntil([&] { return coursetest::signUpBarHidden(*detail) && idle(); }));
    size_t orders = 0;
    for (const auto& order : demo->orders().orders())
        orders += core::asText(order["itemId"]) == "1026";
    EXPECT_EQ(orders, 1u);
}
