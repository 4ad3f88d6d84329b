/*
 * Tests LMDownloadManager end to end against a loopback server. Covered: adding downloads, the
 * DownloadOperationList table, checking finished files, resuming with an HTTP Range after a
 * restart, pauses driven by the network, the limit of five running transfers, deletes, and
 * replacing an operation. The fixture's `lesson` serves bytes and builds a record for them.
 * `restart` rebuilds process state on the same home, so only files and table rows carry over.
 * `rows` reads the table on a connection of its own, and `showScreen` and `hintOn` read the hint
 * the manager shows. Each operation exposes observable `completed`, `failed` and `isPause` values,
 * and the tests wait on these with holdClockUntil.
 */
#include <atomic>
#include <filesystem>
#include <fstream>

#include "app/Classes/Courses/LMDownloadCourseItem.h"
#include "app/Classes/Courses/LMLessonModel.h"
#include "app/kit/WViewController.h"
#include "app/Classes/Courses/LMDatabase.h"
#include "app/Classes/Courses/LMDownloadManager.h"
#include "app/Classes/Courses/LMFileManager.h"
#include "app/Classes/Courses/LMRecordModel.h"
#include "platform/core/Crypto.h"
#include "platform/core/Dispatch.h"
#include "platform/core/File.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/ProcessState.h"
#include "platform/net/Reachability.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"
#include "demo/DemoPlatform.h"
#include "demo/LoopbackServer.h"
#include "testing/DiscoverTestSupport.h"

namespace fs = std::filesystem;
using Status = net::ReachabilityStatus;
using Op = std::shared_ptr<LMDownloadOperation>;

namespace {

// Each byte depends on its position, the size and the seed, so different lessons differ and a
// range resumed at the wrong offset gives a file that does not compare equal.
std::string lessonBytes(size_t size, int seed = 0)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = char((i * 131 + i / 977 + size_t(seed) * 7) & 0xff);
    return s;
}

std::string readFile(const fs::path& path)
{
    // A missing file reads as the empty string, so a comparison fails instead of throwing.
    return core::File::read(path).value_or("");
}

class LMDownloadManagerTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        server.start();
        // Analytics is started so that the manager's events can later be read with
        // catalogtest::eventsNamed; `restart` starts it again.
        services::HostedAnalytics::shared().startWithAppKey("k", 0, "App Store");
    }

    // Serves a lesson file and answers its record.
    std::shared_ptr<LMRecordModel> lesson(const std::string& name, const std::string& bytes, lmdemo::FileFaults faults = {},
                                          std::string md5 = {})
    {
        server.serveFile("cdn", "/files/" + name, bytes, faults);
        auto record = std::make_shared<LMRecordModel>();
        record->name = name;
        record->downloadUrl = server.url("cdn", "/files/" + name);
        record->size = int64_t(bytes.size());
        record->md5 = std::move(md5);
        // Fixed course and lesson ids, so the stored row can be checked, e.g. lessonId read back
        // as the text "345".
        record->courseId = 12;
        record->lessonId = "345";
        return record;
    }

    static std::shared_ptr<LMDownloadManager> manager() { return LMDownloadManager::sharedInstance(); }
    // An operation has ended once either flag is set; a paused one has not.
    static bool ended(const Op& op) { return op->completed.get() || op->failed.get(); }
    void waitFor(const Op& op) { holdClockUntil([&] { return ended(op); }); }

    // The process dies and starts again on the same home: only the files and the table survive.
    void restart()
    {
        // Mirrors SetUp on a fresh process state. After this, sharedInstance builds a new manager
        // from the table, which is what the restart tests check.
        core::RunLoop::main().reset();
        core::ProcessState::resetAll();
        core::Paths::setHome(home());
        // The loop has a new clock after the reset, so the fixture's handle is taken again.
        m_clock = loop().useVirtualClock();
        net::Reachability::shared().useFake(Status::ViaWiFi);
        server.attachClient();
        services::HostedAnalytics::shared().startWithAppKey("k", 0, "App Store");
    }

    // The table's rows, read on a connection of their own.
    std::vector<db::Row> rows(const std::string& name = {})
    {
        std::vector<db::Row> out;
        auto opened = LMDatabase::open();
        EXPECT_TRUE(opened);
        opened.value()->inDatabase([&](db::Database& db) {
            auto r = name.empty() ? db.query("select * from DownloadOperationList")
                                  : db.query("select * from DownloadOperationList where name = ?", {name});
            EXPECT_TRUE(r);
            // If the query fails, the list stays empty and the EXPECT above reports it.
            if (r)
                out = r.value();
        });
        return out;
    }

    // A screen in front, for the manager's hints.
    std::shared_ptr<WViewController> showScreen()
    {
        auto screen = std::make_shared<WViewController>();
        // The window is kept in the fixture so the screen stays shown while the manager puts hints
        // on it.
        window = std::make_shared<ui::Window>();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        return screen;
    }
    static std::string hintOn(const std::shared_ptr<WViewController>& screen)
    {
        auto hud = ui::ProgressHUD::HUDForView(screen->view());
        // No HUD on the view reads as "", so an empty result means no hint was shown.
        return hud ? hud->detailsLabelText() : "";
    }
    // Hidden without animation, so the next `hintOn` already finds no HUD.
    static void clearHint(const std::shared_ptr<WViewController>& screen) { ui::ProgressHUD::hideAllHUDsForView(screen->view(), false); }

    static int64_t countRunning(const std::vector<Op>& ops)
    {
        return std::count_if(ops.begin(), ops.end(), [](const Op& op) { return op->isExecuting(); });
    }

    lmdemo::LoopbackServer server;
    std::shared_ptr<ui::Window> window;
};

TEST_F(LMDownloadManagerTest, ADownloadIsStoredCheckedAndListedAsDownloaded)
{
    auto screen = showScreen();
    const std::string bytes = lessonBytes(300000);
    auto op = manager()->addOperationWithRecordInfo(lesson("a.mp4", bytes, {}, core::Crypto::md5Hex(bytes)), "第一课", "数学");
    ASSERT_TRUE(op);
    EXPECT_TRUE(manager()->isDownloading("a.mp4"));
    // While a lesson is still downloading it has no target path to play from.
    EXPECT_EQ(manager()->targetPathWith("a.mp4"), "") << "only downloading";
    auto stored = rows("a.mp4");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].text("subTitle"), "数学");
    EXPECT_EQ(stored[0].int64("completed"), 0);
    EXPECT_EQ(stored[0].text("lessonId"), "345");

    waitFor(op);
    ASSERT_TRUE(op->completed.get());
    EXPECT_FALSE(op->failed.get());
    EXPECT_TRUE(manager()->hasDownloaded("a.mp4"));
    EXPECT_FALSE(manager()->isDownloading("a.mp4"));
    const fs::path target = LMFileManager::sharedInstance()->mp4FileDirectory() / "a.mp4";
    EXPECT_EQ(manager()->targetPathWith("a.mp4"), target.string());
    EXPECT_TRUE(readFile(target) == bytes);
    // The partial file is gone once the finished file has been moved to its target.
    EXPECT_FALSE(fs::exists(op->tempPath()));
    EXPECT_EQ(op->downloadedBytes.get(), int64_t(bytes.size()));
    EXPECT_EQ(op->totalBytes.get(), int64_t(bytes.size()));

    stored = rows("a.mp4");
    EXPECT_EQ(stored[0].int64("completed"), 1);
    EXPECT_EQ(stored[0].int64("totalBytes"), int64_t(bytes.size()));
    // The stored count moves in steps of 5 % of the file: a report just under the end may leave
    // the last one unstored, so it lags by at most a step.
    EXPECT_LE(stored[0].int64("downloadedBytes"), int64_t(bytes.size()));
    // 300000 × 95 / 100 = 285000, the lowest value that still lies within one 5 % step of the end.
    EXPECT_GE(stored[0].int64("downloadedBytes"), int64_t(bytes.size()) * 95 / 100);
    EXPECT_EQ(hintOn(screen), "下载完成，请到我的账户-下载中心查看");

    const auto sent = server.requests("cdn", "/files/a.mp4");
    ASSERT_EQ(sent.size(), 1u);
    // Each transfer is sent with a Referer header, as the host expects.
    EXPECT_EQ(sent[0].headers.get("Referer"), "http://live.example.test");
    EXPECT_EQ(catalogtest::eventsNamed("DownloadStartLesson"), (std::vector<catalogtest::Event>{{"DownloadStartLesson", "a.mp4"}}));
    EXPECT_EQ(catalogtest::eventsNamed("DownloadCompleteLesson"), (std::vector<catalogtest::Event>{{"DownloadCompleteLesson", "a.mp4"}}));
}

TEST_F(LMDownloadManagerTest, AddingANameAlreadyListedOrUnsafeChangesNothing)
{
    auto running = manager()->addOperationWithRecordInfo(lesson("run.mp4", lessonBytes(50000), lmdemo::FileFaults::heldAfter(100)), "", "");
    auto done = manager()->addOperationWithRecordInfo(lesson("done.mp4", lessonBytes(5000)), "", "");
    ASSERT_TRUE(running && done);
    waitFor(done);
    ASSERT_TRUE(manager()->hasDownloaded("done.mp4"));
    const auto eventsBefore = catalogtest::events().size();

    // Each name is refused: the two already listed, an empty name, dots, paths that climb or hold
    // a slash, a name with an embedded NUL, and "temps".
    const std::string names[] = {"run.mp4", "done.mp4", "", ".", "..", "../../escape.mp4", "a/b.mp4", std::string("x\0y", 3), "temps"};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        auto record = lesson("ok.mp4", "bytes");
        record->name = name;
        EXPECT_FALSE(manager()->addOperationWithRecordInfo(record, "t", "s"));
    }
    EXPECT_EQ(manager()->downloadingItems(), std::vector<Op>{running});
    EXPECT_EQ(manager()->downloadedItems(), std::vector<Op>{done});
    // Each refused add leaves no row, no event, no request and no file outside the video folder.
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_EQ(catalogtest::events().size(), eventsBefore);
    EXPECT_TRUE(server.requests("cdn", "/files/ok.mp4").empty());
    EXPECT_FALSE(fs::exists(home() / "escape.mp4"));
    EXPECT_FALSE(fs::exists(core::Paths::applicationSupport() / "escape.mp4"));
    // Lets the held "run.mp4" transfer go, so nothing stays waiting on the server.
    server.release();
}

TEST_F(LMDownloadManagerTest, ADownloadRowAddsItsLessonsRecordUnderItsTitles)
{
    auto item = std::make_shared<LMDownloadCourseItem>();
    // A row is added only through its lesson's recordInfo, so both missing links give no
    // operation.
    EXPECT_FALSE(manager()->addOperationWithItem(item)) << "a row without a lesson";
    item->lesson = std::make_shared<LMLessonModel>();
    EXPECT_FALSE(manager()->addOperationWithItem(item)) << "a lesson without a recording";

    item->lesson->recordInfo = lesson("row.mp4", lessonBytes(4000));
    item->title = "第二课";
    item->subTitle = "物理";
    auto op = manager()->addOperationWithItem(item);
    ASSERT_TRUE(op);
    EXPECT_EQ(op->title, "第二课");
    EXPECT_EQ(op->subTitle, "物理");
    // A second add of the same row finds the name already listed and returns nothing.
    EXPECT_FALSE(manager()->addOperationWithItem(item)) << "listed already";
    waitFor(op);
    EXPECT_TRUE(manager()->hasDownloaded("row.mp4"));
}

TEST_F(LMDownloadManagerTest, ProgressReachesTheTableInStepsOfFivePercent)
{
    struct Report {
        int64_t read;
        bool total, downloaded;
    };
    // A 100-byte file reported at 1, 3, 6, 7 and 100 bytes: stored at 1 (mark 0.06), 7 (0.12) and 100.
    const Report reports[] = {{1, true, true}, {3, false, false}, {6, false, false}, {7, false, true}, {100, false, true}};
    // The 5 % marks are crossed strictly: 6 equals the mark 0.06 and is not stored, while 7 passes
    // it, so the next mark becomes 0.12. The total is written only with the first report.
    LMDownloadProgressSteps steps;
    for (const auto& r : reports) {
        SCOPED_TRACE(r.read);
        const auto writes = steps.report(r.read, 100);
        EXPECT_EQ(writes.totalBytes, r.total);
        EXPECT_EQ(writes.downloadedBytes, r.downloaded);
    }
    LMDownloadProgressSteps unknown;
    // A total of -1 is not written, and the first report that does give a total still writes it.
    EXPECT_FALSE(unknown.report(10, -1).totalBytes) << "a length the server did not give is not stored";
    EXPECT_TRUE(unknown.report(10, 100).totalBytes);
}

TEST_F(LMDownloadManagerTest, ARestartBringsBackFinishedDownloadsAndPausedUnfinishedOnes)
{
    auto unfinished = manager()->addOperationWithRecordInfo(lesson("a.mp4", lessonBytes(80000), lmdemo::FileFaults::heldAfter(1000)), "A", "");
    auto finished = manager()->addOperationWithRecordInfo(lesson("b.mp4", lessonBytes(8000)), "B", "");
    ASSERT_TRUE(unfinished && finished);
    waitFor(finished);
    // The unfinished download must have written its 1000 bytes before the restart, so a partial
    // file exists.
    holdClockUntil([&] { return unfinished->downloadedBytes.get() == 1000; });

    restart();
    auto downloading = manager()->downloadingItems();
    auto downloaded = manager()->downloadedItems();
    ASSERT_EQ(downloading.size(), 1u);
    ASSERT_EQ(downloaded.size(), 1u);
    EXPECT_EQ(downloading[0]->fileName(), "a.mp4");
    EXPECT_EQ(downloading[0]->title, "A");
    // After a restart an unfinished download comes back paused, both as a flag and as the
    // operation's own state.
    EXPECT_TRUE(downloading[0]->isPause.get());
    EXPECT_TRUE(downloading[0]->isPaused());
    EXPECT_EQ(downloaded[0]->fileName(), "b.mp4");
    EXPECT_TRUE(downloaded[0]->completed.get());
    // A finished download is rebuilt but never queued, so it stays ready and sends no request.
    EXPECT_TRUE(downloaded[0]->isReady()) << "a finished download is not queued";
    EXPECT_EQ(manager()->targetPathWith("b.mp4"), (LMFileManager::sharedInstance()->mp4FileDirectory() / "b.mp4").string());
    server.release();
}

TEST_F(LMDownloadManagerTest, AKilledTransferResumesByRangeAfterARestartAndEndsWithTheRightBytes)
{
    const std::string bytes = lessonBytes(400000, 3);
    // Inside a transfer buffer, not on a boundary of one.
    const size_t cut = 123457;

    auto op = manager()->addOperationWithRecordInfo(lesson("k.mp4", bytes, lmdemo::FileFaults::heldAfter(cut), core::Crypto::md5Hex(bytes)), "", "");
    ASSERT_TRUE(op);
    // Waits for exactly the cut, so the partial file ends inside a buffer and the resume must
    // start from that exact offset.
    holdClockUntil([&] { return op->downloadedBytes.get() == int64_t(cut); });
    restart();

    // Serves the file again without the hold, so the resumed transfer can run to the end.
    server.serveFile("cdn", "/files/k.mp4", bytes);
    auto resumed = manager()->downloadingItems();
    ASSERT_EQ(resumed.size(), 1u);
    // The learner's pause flag is cleared before `resume`, the same order every resume in these
    // tests follows.
    resumed[0]->isPause.set(false);
    resumed[0]->resume();
    waitFor(resumed[0]);
    ASSERT_TRUE(resumed[0]->completed.get());
    EXPECT_TRUE(readFile(manager()->targetPathWith("k.mp4")) == bytes);
    const auto sent = server.requests("cdn", "/files/k.mp4");
    ASSERT_EQ(sent.size(), 2u);
    // The second request asks only for what is missing: bytes=123457-.
    EXPECT_EQ(sent[1].headers.get("Range"), "bytes=" + std::to_string(cut) + "-");
    EXPECT_EQ(rows("k.mp4")[0].int64("completed"), 1);
}

TEST_F(LMDownloadManagerTest, LosingTheNetworkOrGoingCellularPausesAndWifiResumesNothing)
{
    std::shared_ptr<WViewController> screen;
    struct Case {
        Status status;
        const char* hint;
        std::string name;
    };
    const Case cases[] = {{Status::ViaWWAN, "目前使用的是移动蜂窝网络，已暂停正在下载的项目", "cell.mp4"},
                          {Status::NotReachable, "请检查网络", "none.mp4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hint);
        // Each case starts from a fresh process, so the hint and pause of the first case do not
        // carry into the second.
        restart();
        screen = showScreen();
        const std::string bytes = lessonBytes(60000);
        auto op = manager()->addOperationWithRecordInfo(lesson(c.name, bytes, lmdemo::FileFaults::heldAfter(2000)), "", "");
        ASSERT_TRUE(op);
        holdClockUntil([&] { return op->downloadedBytes.get() == 2000; });

        // A cellular or unreachable network pauses the running transfer at once and shows the
        // case's hint.
        net::Reachability::shared().setFakeStatus(c.status);
        EXPECT_TRUE(op->isPause.get());
        EXPECT_TRUE(op->isPaused());
        EXPECT_EQ(hintOn(screen), c.hint);

        clearHint(screen);
        net::Reachability::shared().setFakeStatus(Status::ViaWiFi);
        EXPECT_TRUE(op->isPause.get()) << "the learner resumes, not the network";
        EXPECT_TRUE(op->isPaused());
        EXPECT_EQ(hintOn(screen), "");

        // Resumed by the learner on Wi-Fi, it continues from the partial file.
        server.serveFile("cdn", "/files/" + c.name, bytes);
        op->isPause.set(false);
        op->resume();
        waitFor(op);
        EXPECT_TRUE(op->completed.get());
        EXPECT_TRUE(readFile(manager()->targetPathWith(c.name)) == bytes);
        // The resumed transfer starts from the 2000 bytes already on disk.
        EXPECT_EQ(server.requests("cdn", "/files/" + c.name).back().headers.get("Range"), "bytes=2000-");
    }
}

TEST_F(LMDownloadManagerTest, UnderCellularOnlyTheFirstOfSeveralNewDownloadsRuns)
{
    auto screen = showScreen();
    // Cellular is set before the adds, so only the first new download starts and the other two are
    // paused at once.
    net::Reachability::shared().setFakeStatus(Status::ViaWWAN);
    std::vector<Op> ops;
    for (const char* name : {"1.mp4", "2.mp4", "3.mp4"})
        ops.push_back(manager()->addOperationWithRecordInfo(lesson(name, lessonBytes(40000), lmdemo::FileFaults::heldAfter(10)), "", ""));
    ASSERT_TRUE(ops[0] && ops[1] && ops[2]);
    EXPECT_FALSE(ops[0]->isPause.get());
    EXPECT_TRUE(ops[1]->isPause.get() && ops[1]->isPaused());
    EXPECT_TRUE(ops[2]->isPause.get() && ops[2]->isPaused());
    EXPECT_EQ(hintOn(screen), "目前使用的是移动蜂窝网络，已暂停正在下载的项目");

    // A download the learner resumes on cellular keeps going when the same status is announced again.
    ops[1]->isPause.set(false);
    // As elsewhere, the pause flag is cleared first and then the operation is resumed.
    ops[1]->resume();
    // The same cellular status announced again does not pause a download the learner has resumed.
    net::Reachability::shared().setFakeStatus(Status::ViaWWAN);
    EXPECT_FALSE(ops[1]->isPause.get());
    // Operations 0 and 1 are both held after 10 bytes, so two stay executing.
    holdClockUntil([&] { return countRunning(ops) == 2; });
    server.release();
}

TEST_F(LMDownloadManagerTest, MoreThanFiveDownloadsRunFiveAtATime)
{
    std::vector<Op> ops;
    for (int i = 0; i < 7; ++i)
        ops.push_back(manager()->addOperationWithRecordInfo(
            lesson("m" + std::to_string(i) + ".mp4", lessonBytes(30000, i), lmdemo::FileFaults::heldAfter(100)), "", ""));
    auto received = [&] {
        size_t n = 0;
        for (int i = 0; i < 7; ++i)
            n += server.requests("cdn", "/files/m" + std::to_string(i) + ".mp4").size();
        return n;
    };
    // Every transfer is held after 100 bytes, so only five requests reach the server until a place
    // frees up.
    holdClockUntil([&] { return received() == 5; });
    EXPECT_EQ(countRunning(ops), 5);
    EXPECT_TRUE(ops[5]->isReady() && ops[6]->isReady()) << "the last two wait for a place";

    holdClockUntil([&] {
        // Released inside the wait because the two late transfers start later and are held in
        // turn.
        server.release(); // each held transfer, the late ones too
        return manager()->downloadedItems().size() == 7;
    });
    EXPECT_EQ(received(), 7u);
    EXPECT_TRUE(manager()->downloadingItems().empty());
}

// The transfer's own length rules the size; a digest that disagrees with the record is downloaded
// once more from the start, and the file is kept when both downloads agree.
TEST_F(LMDownloadManagerTest, AFinishedFileIsCheckedAgainstItsTransferAndADisagreeingDigestIsDownloadedAgain)
{
    std::vector<std::string> logged;
    core::Log::setSink([&](core::LogLevel, std::string_view line) { logged.emplace_back(line); });
    const std::string bytes = lessonBytes(70000);
    struct Case {
        const char* name;
        std::string md5;
        int64_t size;
        size_t requests;
    };
    // The cases: an upper-case digest still matches, an empty digest with size 0 checks nothing,
    // sizes that differ from the transfer's length (by one byte or far less) do not fail, and only
    // the wrong digest brings a second request.
    const Case cases[] = {
        {"md5-upper.mp4", [&] { auto h = core::Crypto::md5Hex(bytes); for (auto& c : h) c = char(std::toupper(c)); return h; }(), 70000, 1},
        {"no-md5.mp4", "", 0, 1},
        {"size-one-off.mp4", core::Crypto::md5Hex(bytes), 70001, 1},
        {"size-short.mp4", "", 69999, 1},
        {"far-too-small.mp4", "", 1000, 1},
        {"md5-wrong.mp4", core::Crypto::md5Hex("other"), 70000, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = lesson(c.name, bytes, {}, c.md5);
        record->size = c.size;
        auto op = manager()->addOperationWithRecordInfo(record, "", "");
        ASSERT_TRUE(op);
        waitFor(op);
        EXPECT_TRUE(op->completed.get());
        EXPECT_TRUE(manager()->hasDownloaded(c.name));
        EXPECT_EQ(readFile(LMFileManager::sharedInstance()->mp4FileDirectory() / c.name), bytes);
        EXPECT_FALSE(fs::exists(op->tempPath()));
        EXPECT_EQ(rows(c.name)[0].int64("completed"), 1);
        EXPECT_EQ(server.requests("cdn", "/files/" + std::string(c.name)).size(), c.requests);
    }
    // The kept file is logged, by lesson and without the learner.
    ASSERT_EQ(std::count_if(logged.begin(), logged.end(), [](const std::string& l) { return l.find("md5") != std::string::npos; }), 1);

    // A host whose two downloads differ serves a broken file: it fails, and nothing is kept.
    std::atomic<int> served = 0;
    // Each request gets bytes built from a new seed, so the two downloads never agree.
    server.route("GET", "cdn", "/files/changing.mp4", [&](const lmdemo::RecordedRequest&) {
        return lmdemo::Reply::text(lessonBytes(70000, ++served), "video/mp4");
    });
    auto record = lesson("unused.mp4", bytes, {}, core::Crypto::md5Hex("other"));
    record->name = "changing.mp4";
    record->downloadUrl = server.url("cdn", "/files/changing.mp4");
    auto changing = manager()->addOperationWithRecordInfo(record, "", "");
    ASSERT_TRUE(changing);
    waitFor(changing);
    EXPECT_TRUE(changing->failed.get());
    EXPECT_EQ(served.load(), 2);
    // The failed operation stays listed under downloading, its file is not kept, and its row stays
    // incomplete.
    EXPECT_TRUE(manager()->isDownloading("changing.mp4"));
    EXPECT_FALSE(fs::exists(LMFileManager::sharedInstance()->mp4FileDirectory() / "changing.mp4")) << "a bad file is not kept";
    EXPECT_EQ(rows("changing.mp4")[0].int64("completed"), 0);

    // A transfer cut short fails too; the tap that restarts it continues from the partial file.
    auto dropped = manager()->addOperationWithRecordInfo(lesson("cut.mp4", bytes, lmdemo::FileFaults::droppedAfter(30000)), "", "");
    ASSERT_TRUE(dropped);
    waitFor(dropped);
    ASSERT_TRUE(dropped->failed.get());
    server.serveFile("cdn", "/files/cut.mp4", bytes);
    // `resumeOperation` returns a new operation in place of the failed one, added at the end of
    // the downloading list.
    auto again = manager()->resumeOperation(dropped);
    ASSERT_TRUE(again);
    const auto listed = manager()->downloadingItems();
    EXPECT_EQ(listed.back(), again);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), dropped), 0) << "the failed operation is replaced";
    waitFor(again);
    EXPECT_TRUE(again->completed.get());
    // The replacement continues from the 30000 bytes the cut transfer had written.
    EXPECT_EQ(server.requests("cdn", "/files/cut.mp4").back().headers.get("Range"), "bytes=30000-");
}

// A digest that disagrees with the record brings a second whole download; the first copy is not
// accepted, so it never lies at the lesson's target, and a delete leaves no file of the lesson.
TEST_F(LMDownloadManagerTest, NoFileOfALessonDownloadedTwiceOutlivesItsDelete)
{
    const std::string bytes = lessonBytes(70000);
    struct Case {
        const char* name;
        bool secondFails; // else the delete comes while the second download runs
    };
    const Case cases[] = {{"during.mp4", false}, {"after.mp4", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter is shared through a pointer because the route keeps its copy after this loop
        // step ends.
        auto served = std::make_shared<std::atomic<int>>(0);
        auto record = lesson(c.name, bytes, {}, core::Crypto::md5Hex("other"));
        server.route("GET", "cdn", std::string("/files/") + c.name, [=, fails = c.secondFails](const lmdemo::RecordedRequest&) {
            auto reply = lmdemo::Reply::text(bytes, "video/mp4");
            // The first request is served whole. The second is either dropped or held after 1000
            // bytes, as the case asks.
            if (++*served == 2)
                (fails ? reply.dropAfter : reply.holdAfter) = 1000;
            return reply;
        });
        auto op = manager()->addOperationWithRecordInfo(record, "", "");
        ASSERT_TRUE(op);
        if (c.secondFails) {
            waitFor(op);
            EXPECT_TRUE(op->failed.get());
        } else {
            // The second transfer is held after 1000 bytes, so the delete comes while it is still
            // running.
            holdClockUntil([&] { return *served == 2 && op->downloadedBytes.get() == 1000; });
        }
        EXPECT_EQ(served->load(), 2);
        // The paths are taken before the delete, so they can be checked after it.
        const fs::path target = op->targetPath();
        EXPECT_FALSE(fs::exists(target)) << "the first copy was not accepted";
        EXPECT_FALSE(manager()->hasDownloaded(c.name));

        // The delete removes the target, the partial file and the table row, whether the second
        // download is running or has failed.
        EXPECT_TRUE(manager()->deleteOperation(op));
        EXPECT_FALSE(fs::exists(target));
        EXPECT_FALSE(fs::exists(op->tempPath()));
        EXPECT_TRUE(rows(c.name).empty());
    }
    server.release();
    // Only folders and the tag that keeps backups out are left.
    for (const auto& entry : fs::recursive_directory_iterator(LMFileManager::sharedInstance()->mp4FileDirectory()))
        EXPECT_TRUE(entry.is_directory() || entry.path().filename() == "CACHEDIR.TAG") << entry.path() << " is listed nowhere";
}

TEST_F(LMDownloadManagerTest, DeletingRemovesTheRightFileAndTheRow)
{
    auto running = manager()->addOperationWithRecordInfo(lesson("u.mp4", lessonBytes(50000), lmdemo::FileFaults::heldAfter(500)), "", "");
    auto done = manager()->addOperationWithRecordInfo(lesson("f.mp4", lessonBytes(5000)), "", "");
    ASSERT_TRUE(running && done);
    waitFor(done);
    holdClockUntil([&] { return running->downloadedBytes.get() == 500; });
    const fs::path videos = LMFileManager::sharedInstance()->mp4FileDirectory();
    // A leftover under the name of a lesson still downloading is that lesson's: it goes too.
    std::ofstream(videos / "u.mp4") << "an earlier copy of this lesson";
    std::ofstream(done->tempPath()) << "a partial file left beside a finished one";

    struct Case {
        Op op;
        std::vector<fs::path> removed;
    };
    const Case cases[] = {{running, {running->tempPath(), videos / "u.mp4"}}, {done, {videos / "f.mp4", done->tempPath()}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op->fileName());
        for (const auto& path : c.removed)
            ASSERT_TRUE(fs::exists(path)) << path;
        EXPECT_TRUE(manager()->deleteOperation(c.op));
        for (const auto& path : c.removed)
            EXPECT_FALSE(fs::exists(path)) << path;
        EXPECT_TRUE(rows(c.op->fileName()).empty());
        EXPECT_FALSE(manager()->isDownloading(c.op->fileName()) || manager()->hasDownloaded(c.op->fileName()));
        // Once the row is gone, the old operation cannot be resumed.
        EXPECT_FALSE(manager()->resumeOperation(c.op)) << "no row, nothing to resume";
    }
    EXPECT_TRUE(manager()->downloadingItems().empty());
    EXPECT_TRUE(manager()->downloadedItems().empty());
    server.release();
}

TEST_F(LMDownloadManagerTest, ARedownloadDuringTheCompletionLeavesOneOperationAndItsPartialFile)
{
    const std::string bytes = lessonBytes(60000);
    auto old = manager()->addOperationWithRecordInfo(lesson("r.mp4", bytes), "", "");
    ASSERT_TRUE(old);
    Op replacement;
    // The subscription lives as long as `watch`. The guard makes only the first completion trigger
    // a re-download, since the replacement also completes later.
    core::Subscription watch = old->completed.subscribe([&](bool done) {
        if (!done || replacement)
            return;
        // As the download centre does when it finds the file wrong: hold the next transfer early.
        server.serveFile("cdn", "/files/r.mp4", bytes, lmdemo::FileFaults::heldAfter(1000));
        replacement = manager()->redownloadOperation(old);
    });
    holdClockUntil([&] { return replacement && replacement->downloadedBytes.get() == 1000; });

    EXPECT_EQ(manager()->downloadingItems(), std::vector<Op>{replacement});
    EXPECT_TRUE(manager()->downloadedItems().empty()) << "the replaced operation is not listed again";
    EXPECT_EQ(fs::file_size(replacement->tempPath()), 1000u) << "the new transfer's partial file stays";
    EXPECT_EQ(replacement->fileName(), "r.mp4");
    EXPECT_EQ(replacement->downloadedBytes.get(), 1000);
    // The re-download sends no Range header, so it starts from the beginning even though the old
    // file was complete.
    EXPECT_EQ(server.requests("cdn", "/files/r.mp4").back().headers.has("Range"), false) << "downloaded again from the start";

    server.release();
    waitFor(replacement);
    EXPECT_TRUE(replacement->completed.get());
    // After completion only the replacement is listed as downloaded, and the table still has a
    // single row for the name.
    EXPECT_EQ(manager()->downloadedItems(), std::vector<Op>{replacement});
    EXPECT_EQ(rows("r.mp4").size(), 1u);
}

TEST_F(LMDownloadManagerTest, AddsFromBackgroundQueuesHopToTheMainThreadAndListEachNameOnce)
{
    // As the picker adds a batch: here two batches of the same ten lessons race each other, each
    // add run on the manager's own thread.
    struct Shared {
        std::vector<std::shared_ptr<LMRecordModel>> records;
        std::atomic<int> added = 0, batches = 0;
    };
    auto shared = std::make_shared<Shared>();
    for (int i = 0; i < 10; ++i)
        shared->records.push_back(lesson("b" + std::to_string(i) + ".mp4", lessonBytes(3000, i)));
    auto manager = LMDownloadManagerTest::manager();
    for (int batch = 0; batch < 2; ++batch)
        core::DispatchQueue::global().async([shared, manager] {
            for (const auto& record : shared->records)
                core::dispatchMainSync([&] { shared->added += manager->addOperationWithRecordInfo(record, "课", "课程") != nullptr; });
            ++shared->batches;
        });
    holdClockUntil([&] { return shared->batches == 2 && manager->downloadedItems().size() == 10; });
    EXPECT_EQ(shared->added, 10);
    EXPECT_TRUE(manager->downloadingItems().empty());
    EXPECT_EQ(rows().size(), 10u);
    // The start events may arrive after the downloads finish, so the test waits for them rather
    // than checking at once.
    holdClockUntil([&] { return catalogtest::eventsNamed("DownloadStartLesson").size() == 10; });
}

TEST_F(LMDownloadManagerTest, TheSelectionModeFlagIsProcessWide)
{
    EXPECT_FALSE(LMDownloadSelectionMode());
    setLMDownloadSelectionMode(true);
    EXPECT_TRUE(LMDownloadSelectionMode());
    restart();
    EXPECT_FALSE(LMDownloadSelectionMode()) << "a fresh process starts outside the picker";
}

TEST_F(LMDownloadManagerTest, AnOperationAlreadyReplacedLeavesTheLiveOneOfItsNameAlone)
{
    const std::string bytes = lessonBytes(90000);
    auto stale = manager()->addOperationWithRecordInfo(lesson("s.mp4", bytes, lmdemo::FileFaults::droppedAfter(4000)), "", "");
    ASSERT_TRUE(stale);
    waitFor(stale);
    ASSERT_TRUE(stale->failed.get());
    server.serveFile("cdn", "/files/s.mp4", bytes, lmdemo::FileFaults::heldAfter(1000));
    auto live = manager()->resumeOperation(stale);
    ASSERT_TRUE(live);
    // The stale transfer was dropped at 4000 bytes. The live one resumes from there and is held
    // after 1000 more, so it sits at 5000.
    holdClockUntil([&] { return live->downloadedBytes.get() == 5000; });

    // Deleting the already replaced operation does not touch the live one's listing, partial file
    // or row.
    EXPECT_TRUE(manager()->deleteOperation(stale));
    EXPECT_EQ(manager()->downloadingItems(), std::vector<Op>{live});
    EXPECT_EQ(fs::file_size(live->tempPath()), 5000u) << "the live transfer's partial file stays";
    EXPECT_EQ(rows("s.mp4").size(), 1u);

    // A re-download asked for with the old operation still leaves one operation for the name.
    server.serveFile("cdn", "/files/s.mp4", bytes);
    // A re-download asked for through the stale operation still replaces the live one, leaving one
    // operation for the name.
    auto again = manager()->redownloadOperation(stale);
    ASSERT_TRUE(again);
    EXPECT_EQ(manager()->downloadingItems(), std::vector<Op>{again});
    waitFor(again);
    EXPECT_TRUE(again->completed.get());
    EXPECT_TRUE(readFile(manager()->targetPathWith("s.mp4")) == bytes);
    // The replaced transfer was stopped, so neither of its end flags is set.
    EXPECT_FALSE(live->completed.get() || live->failed.get()) << "the replaced transfer was stopped, not failed";
    server.release();
}

} // namespace

namespace {
class LMDownloadManagerDemoTest : public lmtest::Fresh {};
} // namespace

// The demo's lessons under records that are wrong about them: one byte off in size, a wrong md5.
// Both lessons download, as the host serves them.
TEST_F(LMDownloadManagerDemoTest, ALessonWhoseRecordIsWrongAboutItsSizeOrMd5StillDownloads)
{
    // The demo platform's own host serves its lessons. Two records are changed: one size off by
    // one byte, one with a wrong md5.
    lmdemo::DemoPlatform demo;
    demo.start();
    ASSERT_GE(demo.lessonRecords().size(), 2u);
    auto sizeOff = WObject::create<LMRecordModel>(demo.lessonRecords()[0]);
    sizeOff->size += 1;
    auto md5Wrong = WObject::create<LMRecordModel>(demo.lessonRecords()[1]);
    // The host's real digest is kept so the stored file can be checked against it.
    const std::string served = md5Wrong->md5;
    md5Wrong->md5 = core::Crypto::md5Hex("not the lesson");
    auto manager = LMDownloadManager::sharedInstance();
    std::vector<Op> ops{manager->addOperationWithRecordInfo(sizeOff, "课", "课程"), manager->addOperationWithRecordInfo(md5Wrong, "课", "课程")};
    ASSERT_TRUE(ops[0] && ops[1]);
    holdClockUntil([&] { return std::all_of(ops.begin(), ops.end(), [](const Op& op) { return op->completed.get() || op->failed.get(); }); }, 30);
    for (const auto& op : ops) {
        SCOPED_TRACE(op->fileName());
        EXPECT_TRUE(op->completed.get());
        EXPECT_TRUE(manager->hasDownloaded(op->fileName()));
    }
    // The file kept is the one the host serves, not one that matches the wrong md5.
    EXPECT_EQ(core::Crypto::md5Hex(readFile(manager->targetPathWith(md5Wrong->name))), served);
    // The stored size is the real size of the transfer, one byte less than the record says.
    EXPECT_EQ(int64_t(fs::file_size(manager->targetPathWith(sizeOff->name))), sizeOff->size - 1);
}
