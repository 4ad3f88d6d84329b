#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/Classes/Courses/LMCourseScheduleHeaderItem.h"
#include "app/Classes/Courses/LMCourseScheduleLessonItem.h"
#include "app/Classes/Courses/LMLessonModel.h"
#include "app/Classes/Courses/LMDownloadManager.h"
#include "app/Classes/Courses/LMRecordModel.h"
#include "app/Classes/Courses/LMTeacher.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/kit/WNavigator.h"
#include "app/kit/WPRLMWrapper.h"
#include "app/kit/WTableSection.h"
#include "app/live/LMChatHistoryCellItem.h"
#include "app/live/LMCourseSchedulePlayerController.h"
#include "app/live/LMLocalPlayerViewController.h"
#include "app/Classes/Courses/LMFileManager.h"
#include "app/playback/player/HitView.h"
#include "app/playback/player/LMPanImageView.h"
#include "app/playback/player/LMPlayBackTimeManager.h"
#include "app/playback/player/LMPlayerHistoryView.h"
#include "app/playback/player/LMPlayerProgressSlider.h"
#include "app/playback/player/LMPlayerToolBottomBar.h"
#include "app/playback/player/LMPlayerToolSideView.h"
#include "demo/LoopbackServer.h"
#include "platform/core/ClassRegistry.h"
#include "platform/media/VideoView.h"
#include "platform/net/Reachability.h"
#include "platform/net/Url.h"
#include "platform/services/HostedAnalytics.h"
#include "platform/ui/DisplayInput.h"
#include "platform/ui/Image.h"
#include "platform/ui/TableView.h"
#include "testing/FakeMediaEngine.h"
#include "testing/Fresh.h"
#include "testing/LoggedEvents.h"
#include "testing/UIDriver.h"
#include "testing/LiveTestSupport.h"

namespace {

using Json = core::Json;
using lmdemo::Reply;
using livetest::envelope;
using livetest::history;

// An empty controller class that the live host uses as its root. It is registered by name below so
// the host can create it from that name.
class ReplayTestRoot : public WViewController {};


class ReplayScreensTest : public livetest::LiveHostTest {
protected:
    void SetUp() override
    {
        // Maps each route to a screen class name. The host builds the screens from these names,
        // and ReplayTestRoot is the class it builds first.
        setUpLiveHost("ReplayTestRoot", {{"lm://local_player", "LMLocalPlayerViewController"},
                                         {"lm://player", "LMCourseSchedulePlayerController"}});
    }

    // A downloaded lesson's file in the download folder.
    std::string downloaded(const std::string& name)
    {
        // Writes a five-byte file named name under mp4FileDirectory, creating the folders first,
        // and returns its path as given. Tests that compare engine URLs canonicalise this path
        // first.
        const auto path = LMFileManager::sharedInstance()->mp4FileDirectory() / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "video";
        return path.string();
    }

    template <class T>
    std::shared_ptr<T> open(const std::string& route, const core::ValueMap& query)
    {
        // A route that yields no screen, or one of another type, records a failure and returns
        // null. Settling afterwards lets the screen's first requests and player set-up finish.
        auto screen = std::dynamic_pointer_cast<T>(URLAction::openWithQuery(route, query));
        EXPECT_TRUE(screen);
        settle();
        return screen;
    }

    // Compares against the navigator's visible controller. A screen that has been popped or
    // covered reads as not on screen.
    bool onScreen(const std::shared_ptr<ui::ViewController>& screen) { return WNavigator::navigator()->visibleViewController() == screen; }

    // The latest player's clip, of this length, ready and playing.
    std::shared_ptr<lmtest::FakeMediaEngine> playing(double length)
    {
        // Takes the most recently made engine. It sets the length first so duration-based displays
        // have it, then reports playable and playing in the order a real load would.
        auto e = engine();
        e->length = length;
        e->reportLoadState(media::LoadState::Playable);
        e->reportPlaybackState(media::PlaybackState::Playing);
        return e;
    }

    // A tap on the video shows the bars when they have hidden themselves.
    void showBars(LMLiveViewController& screen)
    {
        // The tap is only sent when the bars are hidden, because a tap on the video toggles them
        // and would otherwise hide bars that are already showing.
        const livetest::Seen seen(screen);
        if (seen.barsHidden()) {
            EXPECT_TRUE(ui.tap(seen.playerView()));
        }
        ui.playFramesUntilIdle();
        ASSERT_FALSE(seen.barsHidden());
    }

    void quit(LMLiveViewController& screen) { livetest::quit(ui, screen); }
};

// The box, in the view's points, of the pixels of its drawing within a part of it that match;
// empty when none does.
ui::Rect inkBox(ui::View& view, const ui::Rect& within, const std::function<bool(const ui::Color&)>& match)
{
    // Snapshots at scale 2, so one point covers two pixels. A part starting at x 10 and 10 points
    // wide maps to pixel columns 20 to 39.
    auto shot = view.snapshot(2);
    const double s = shot->scale();
    // Columns are clamped to the image, and every row is searched, so within limits only the
    // horizontal range.
    const int x0 = std::max(0, int(within.x() * s)), x1 = std::min(shot->pixelWidth(), int(within.maxX() * s));
    // The box starts inverted, so the first match sets all four edges. right staying -1 means no
    // pixel matched.
    int left = x1, top = shot->pixelHeight(), right = -1, bottom = -1;
    for (int y = 0; y < shot->pixelHeight(); ++y)
        for (int x = x0; x < x1; ++x)
            if (match(shot->pixel(x, y))) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0)
        return {};
    // Converts inclusive pixel edges back to points. Columns 20 to 39 give x 10 and width (39 - 20
    // + 1) / 2 = 10.
    return {left / s, top / s, (right - left + 1) / s, (bottom - top + 1) / s};
}

} // namespace

LM_REGISTER_CLASS(ui::ViewController, ReplayTestRoot);

// MARK: downloaded-lesson replay

TEST_F(ReplayScreensTest, LocalReplayPlaysTheFileAndPagesItsChatHistory)
{
    // The base fixture serves two chatRecords pages, which the first request and loadSecondPage
    // consume.
    serveTwoHistoryPages();
    const std::string file = downloaded("lesson-1.mp4");
    auto screen = open<LMLocalPlayerViewController>(
        "lm://local_player", {{"path", file}, {"title", "第1课 发音"}, {"courseId", "1234"}, {"lessonId", "1-2-2"}});
    ASSERT_TRUE(engine());
    // The engine gets the canonical path, so the test compares against that rather than against
    // the path as written.
    EXPECT_EQ(engine()->url, std::filesystem::canonical(file).string());
    EXPECT_EQ(screen->wNavigationItem()->title(), "第1课 发音");
    EXPECT_TRUE(ui.findText("第1课 发音"));
    EXPECT_TRUE(requests("validateAndEntry").empty()) << "never entered through the live host";
    ASSERT_TRUE(livetest::Seen(*screen).sideView());
    EXPECT_FALSE(livetest::Seen(*screen).sideView()->isHidden()) << "recorded form: rate and back ten seconds";

    auto first = requests("chatRecords");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].param("courseId"), "1234");
    EXPECT_EQ(first[0].param("lessonId"), "1-2-2") << "sent as the opener composed it";
    // A page is asked for in lengths of 50, which matches the 50 rows shown from the first page.
    EXPECT_EQ(first[0].param("length"), "50");
    EXPECT_FALSE(first[0].param("keyfrom").empty()) << "the request layer's fields";
    // Fields that belong to live entry must be absent from a recorded lesson's history request.
    for (const char* live : {"isTest", "isLive", "version", "r"})
        EXPECT_FALSE(first[0].params.count(live)) << live;
    auto wrapper = screen->prlmWrapper();
    ASSERT_TRUE(wrapper);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 50);
    EXPECT_TRUE(wrapper->hasMore());

    loadSecondPage(*screen, *wrapper);

    // A failed page changes nothing; a value that is no list empties the list on a refresh.
    wrapper->setHasMore(true);
    ASSERT_TRUE(ui.pullUp(screen->tableView()));
    settle();
    EXPECT_EQ(screen->oneDItems()->items.size(), 62u);
    EXPECT_TRUE(wrapper->hasMore());
    // rows is a number rather than a list. The refresh must then empty the list and stop paging.
    server.reply("GET", "live", "/chatRecords", envelope({{"rows", 1}}));
    ASSERT_TRUE(ui.pullDown(screen->tableView()));
    settle();
    EXPECT_TRUE(screen->oneDItems()->items.empty());
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_FALSE(wrapper->hasMore());
    // The emptied list pages from its start again.
    wrapper->setHasMore(true);
    ASSERT_TRUE(ui.pullUp(screen->tableView()));
    settle();
    // After emptying, the next page must start at 0 and not continue from the 62 rows held before.
    EXPECT_EQ(requests("chatRecords").back().param("start"), "0");
}

TEST_F(ReplayScreensTest, LocalReplayIdsStayTextAndOnlyDownloadsPlay)
{
    const std::string file = downloaded("lesson-2.mp4");
    struct Case {
        const char* name;
        core::ValueMap query;
        std::string courseId;
        bool plays;
    };
    const std::filesystem::path outside = home() / "elsewhere.mp4";
    std::ofstream(outside) << "x";
    // Ids arrive as numbers or text and must reach the request as text: 1234 becomes "1234", a
    // long id keeps every digit, and an absent id sends "0". Any path outside the download folder,
    // including one that climbs out with "..", the folder itself, or no path, must make no engine.
    const Case cases[] = {
        {"number", {{"path", file}, {"courseId", 1234}}, "1234", true},
        {"long text id", {{"path", file}, {"courseId", "98765432109"}}, "98765432109", true},
        {"absent", {{"path", file}}, "0", true},
        {"file outside the downloads", {{"path", outside.string()}, {"courseId", "1"}}, "1", false},
        {"climbing out", {{"path", (LMFileManager::sharedInstance()->mp4FileDirectory() / ".." / ".." / "elsewhere.mp4").string()}}, "0", false},
        {"the folder itself", {{"path", LMFileManager::sharedInstance()->mp4FileDirectory().string()}}, "0", false},
        {"no path", {}, "0", false},
    };
    // Written out as an address, the route carries its texts in it.
    auto linked = std::dynamic_pointer_cast<LMLocalPlayerViewController>(
        URLAction::open("lm://local_player?path=" + net::percentEncode(file) + "&title=%E7%AC%AC1%E8%AF%BE&courseId=12&lessonId=3-4"));
    // The title in the address is percent-encoded and must reach the navigation bar decoded. The
    // ids must reach chatRecords exactly as written.
    ASSERT_TRUE(linked);
    settle();
    ASSERT_TRUE(engine());
    EXPECT_EQ(engine()->url, std::filesystem::canonical(file).string());
    EXPECT_EQ(linked->wNavigationItem()->title(), "第1课");
    ASSERT_FALSE(requests("chatRecords").empty());
    EXPECT_EQ(requests("chatRecords").back().param("courseId"), "12");
    EXPECT_EQ(requests("chatRecords").back().param("lessonId"), "3-4");
    quit(*linked);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        // Counting engines before opening shows whether this case made a new one, whatever earlier
        // cases left behind.
        const size_t before = engines->made.size();
        auto screen = open<LMLocalPlayerViewController>("lm://local_player", c.query);
        // The history request is sent even when the file is refused, which is why every case can
        // read its courseId.
        EXPECT_EQ(requests("chatRecords").at(0).param("courseId"), c.courseId);
        EXPECT_EQ(engines->made.size() > before, c.plays);
        EXPECT_EQ(screen->wNavigationItem()->title(), "") << "no title without one";
        advance(1); // the hint of a file that is not played goes
        quit(*screen);
    }
}

TEST_F(ReplayScreensTest, LocalReplaySavesThePositionAndOffersItAgain)
{
    // Positions are saved per URL, and the engine plays the canonical path, so the lookup below
    // needs the same form.
    const std::string file = std::filesystem::canonical(downloaded("lesson-3.mp4")).string();
    auto screen = open<LMLocalPlayerViewController>("lm://local_player", {{"path", file}, {"courseId", "7"}});
    const auto played = engine();
    played->length = 1200;
    played->reportLoadState(media::LoadState::Playable);
    // Three hundred seconds of play leave the counter at 300.
    advance(300);
    EXPECT_EQ(LMPlayBackTimeManager::manager()->playBackTime(), 300);

    showBars(*screen);
    // Back on an upright screen asks for confirmation before leaving, so the screen stays until
    // the confirmation is accepted.
    ASSERT_TRUE(ui.tap(screen->wNavigationItem()->leftBarButtonItem()->customView())) << ui.dumpTree();
    ui.playFramesUntilIdle();
    server.clearRequests();
    // A second to read the question, the video playing on.
    advance(1);
    ASSERT_TRUE(ui.tapText("确定"));
    ui.playFramesUntilIdle();
    settle();
    EXPECT_FALSE(onScreen(screen));
    EXPECT_EQ(played->calls.back(), "shutdown") << "the player ends with the screen";
    EXPECT_FALSE(lmtest::viewIn<media::VideoView>(screen->view())) << "and leaves the picture";
    EXPECT_TRUE(requests("leave").empty()) << "a download tells the host nothing";
    EXPECT_EQ(LMPlayBackTimeManager::manager()->playBackTime(), 0);
    // The saved position is 301: the 300 counted before the question, plus the second spent
    // reading it while playing on. The live counter is reset to 0.
    EXPECT_EQ(LMPlayBackTimeManager::manager()->readingPlaybackTimeWithUrl(file), 301);
    EXPECT_EQ(lmtest::eventsNamed("RecordQuitBtn").size(), 1u);

    auto again = open<LMLocalPlayerViewController>("lm://local_player", {{"path", file}, {"courseId", "7"}});
    engine()->reportLoadState(media::LoadState::Playable);
    advance(1); // the bar shows once the video moves
    const auto resume = livetest::Seen(*again).historyView();
    ASSERT_TRUE(resume);
    EXPECT_FALSE(resume->isHidden());
    // The 301 saved seconds read as 5:01 on the resume bar.
    EXPECT_EQ(resume->label()->text(), "上次观看到5:01");
    EXPECT_TRUE(ui.writePNG(home() / "local-replay.png"));
}

TEST_F(ReplayScreensTest, LocalReplayShowsNoNetworkAlerts)
{
    auto screen = open<LMLocalPlayerViewController>("lm://local_player", {{"path", downloaded("lesson-4.mp4")}});
    // The network goes and five seconds pass. A local file must still show no load-failure alert
    // and send no live entry request.
    net::Reachability::shared().setFakeStatus(net::ReachabilityStatus::NotReachable);
    advance(5);
    ui.playFramesUntilIdle();
    EXPECT_FALSE(ui.findText("数据加载失败"));
    EXPECT_TRUE(requests("validateAndEntry").empty());
    // An interrupted playback must log RecordBreak once, even on this offline-tolerant screen.
    engine()->reportPlaybackState(media::PlaybackState::Interrupted);
    EXPECT_EQ(lmtest::eventsNamed("RecordBreak").size(), 1u);
}

TEST_F(ReplayScreensTest, AtTheEndOfALocalReplayTimeAndSliderShowOnePosition)
{
    auto screen = open<LMLocalPlayerViewController>("lm://local_player", {{"path", downloaded("lesson-5.mp4")}});
    auto e = playing(600);
    // 480 of 600 seconds is 0.8 of the track, so the played bar must pass 0.7 of the slider's
    // width.
    advance(480);
    ui.playFramesUntilIdle();
    auto bar = livetest::Seen(*screen).bottomBar();
    auto slider = bar->progressSlider();
    ASSERT_GT(slider->minImageView()->frame().width(), slider->bounds().width() * 0.7) << "four fifths played";

    e->reportFinished();
    ui.playFramesUntilIdle();
    EXPECT_TRUE(ui.findText("视频已结束"));
    const double position = LMPlayBackTimeManager::manager()->playBackTime();
    // After the end, the slider's progress and the time counter must agree. The played bar's share
    // of the width must then be within 0.05 of position / 600.
    EXPECT_EQ(slider->progress(), position);
    const double shown = slider->minImageView()->frame().width() / slider->bounds().width();
    EXPECT_NEAR(shown, position / 600, 0.05) << "the played bar shows the position the time shows";
}

// The clip ends in full screen: its hint lies over the turned player and turns with it.
TEST_F(ReplayScreensTest, TheEndsHintInFullScreenTurnsWithThePlayer)
{
    auto screen = open<LMLocalPlayerViewController>("lm://local_player", {{"path", downloaded("lesson-5.mp4")}});
    auto e = playing(60);
    advance(5);
    showBars(*screen);
    const livetest::Seen seen(*screen);
    ASSERT_TRUE(ui.tap(seen.bottomBar()->fullScreenToggle()));
    ui.playFramesUntilIdle();
    ASSERT_TRUE(seen.fullScreen());
    e->reportFinished();
    ui.playFramesUntilIdle();
    auto hint = ui.findText("视频已结束");
    ASSERT_TRUE(hint);
    // Where a step along a view's own width goes on the screen.
    const auto across = [](const ui::View& v) { return v.convertPoint({1, 0}, nullptr) - v.convertPoint({0, 0}, nullptr); };
    const ui::Point player = across(*seen.playerView()), text = across(*hint);
    EXPECT_NEAR(text.x, player.x, 1e-6);
    EXPECT_NEAR(text.y, player.y, 1e-6) << "the hint reads along the turned player";
    const ui::Rect over = seen.playerView()->convertRect(seen.playerView()->bounds(), nullptr);
    // The hint's centre, taken in window coordinates, must fall inside the turned player's area.
    EXPECT_TRUE(over.contains(hint->convertPoint(hint->bounds().center(), nullptr)));
    // LM_SCREENSHOTS chooses where the picture is written. Without it, the test's home folder is
    // used.
    const char* dir = std::getenv("LM_SCREENSHOTS");
    EXPECT_TRUE(ui.writePNG(std::filesystem::path(dir ? dir : home().string()) / "end-hint-full-screen.png"));
}

// The back arrow is small: a tap a fingertip beside it is on it, in full screen (which it
// leaves) and upright (where it asks before leaving).
TEST_F(ReplayScreensTest, ATapBesideTheBackArrowIsOnIt)
{
    auto screen = open<LMLocalPlayerViewController>("lm://local_player", {{"path", downloaded("lesson-7.mp4")}});
    auto e = playing(60);
    advance(5);
    const livetest::Seen seen(*screen);
    auto back = screen->wNavigationItem()->leftBarButtonItem()->customView();
    ASSERT_TRUE(back);
    showBars(*screen);
    ASSERT_TRUE(ui.tap(seen.bottomBar()->fullScreenToggle()));
    ui.playFramesUntilIdle();
    ASSERT_TRUE(seen.fullScreen());
    showBars(*screen);
    // The point is 5 points left of the arrow, outside its bounds, at half its height. The tap
    // must still reach the arrow.
    ASSERT_TRUE(ui.tapAt(back->convertPoint({-5, back->bounds().height() / 2}, nullptr)));
    ui.playFramesUntilIdle();
    EXPECT_FALSE(seen.fullScreen()) << "back leaves full screen";
    showBars(*screen);
    // The same gap on the arrow's right side, now with the screen upright, must bring up the quit
    // confirmation.
    ASSERT_TRUE(ui.tapAt(back->convertPoint({back->bounds().width() + 5, back->bounds().height() / 2}, nullptr)));
    ui.playFramesUntilIdle();
    EXPECT_TRUE(ui.findText("确定要退出学习么?"));
}

// The clip ends while the quit confirmation is up: its one-second hint shows over the
// confirmation, and the first tap on "确定" still leaves.
TEST_F(ReplayScreensTest, AHintOverTheQuitConfirmationLetsTheFirstTapThrough)
{
    auto screen = open<LMLocalPlayerViewController>("lm://local_player", {{"path", downloaded("lesson-7.mp4")}});
    auto e = playing(60);
    advance(5);
    showBars(*screen);
    ASSERT_TRUE(ui.tap(screen->wNavigationItem()->leftBarButtonItem()->customView()));
    ui.playFramesUntilIdle();
    ASSERT_TRUE(ui.findText("确定要退出学习么?"));

    e->reportFinished();
    ui.playFramesUntilIdle();
    ASSERT_TRUE(ui.findText("视频已结束"));
    const char* dir = std::getenv("LM_SCREENSHOTS");
    EXPECT_TRUE(ui.writePNG(std::filesystem::path(dir ? dir : home().string()) / "hint-over-quit.png"));
    // The hint is shown over the confirmation, yet a single tap on 确定 must leave the screen.
    ASSERT_TRUE(ui.tapText("确定"));
    ui.playFramesUntilIdle();
    settle();
    EXPECT_FALSE(onScreen(screen)) << "the hint took the tap";
    EXPECT_EQ(lmtest::eventsNamed("RecordQuitConfirmBtn").size(), 1u);
}

TEST_F(ReplayScreensTest, TheSlidersThumbNeverCoversTheTimeText)
{
    auto screen = open<LMLocalPlayerViewController>("lm://local_player", {{"path", downloaded("lesson-6.mp4")}});
    // The clip is 8 seconds long, so the end shows as 0:08/0:08.
    auto e = playing(8);
    auto bar = livetest::Seen(*screen).bottomBar();
    auto slider = bar->progressSlider();
    // Thumb pixels are strongly green: green above 0.4 and well above red and blue. Text pixels
    // are grey: red above 0.35, with the channels within 0.08 of each other.
    auto thumbInk = [](const ui::Color& c) { return c.g > 0.4 && c.g > c.r + 0.25 && c.g > c.b + 0.1; };
    auto textInk = [](const ui::Color& c) { return c.r > 0.35 && std::abs(c.r - c.g) < 0.08 && std::abs(c.g - c.b) < 0.08; };
    struct Case {
        const char* name;
        std::function<void()> move;
        bool atEnd;
    };
    // The cases run in order on one screen, each moving on from the last. The clock goes to 4 and
    // then 8 seconds, the counter runs 2 seconds past the end, and then the thumb is dragged 300
    // points and pushed 30 by addOffSet.
    const Case cases[] = {
        {"the middle", [&] { advance(4); }, false},
        {"the end", [&] { advance(4); }, true},
        {"the counter past the end", [&] { advance(2); }, true},
        {"dragged past the end", [&] { ASSERT_TRUE(ui.pan(slider->thumbButton(), {300, 0})); }, true},
        {"moved past the end by a pan's steps", [&] { slider->addOffSet(30); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.move();
        ui.playFramesUntilIdle();
        showBars(*screen);
        if (c.atEnd) {
            EXPECT_EQ(bar->timeLabel()->attributedText().string(), "0:08/0:08");
        }
        // In the bar as drawn: the thumb right of the play button (whose icon is green too), the
        // text in the label's place (the buffered bar is grey too).
        const ui::Rect slid = slider->frame(), label = bar->timeLabel()->frame();
        // The thumb is looked for from the slider's left edge to the label's right edge, 42 points
        // down from the bar's top. This leaves out the play button to its left, which is green
        // too.
        const ui::Rect thumb = inkBox(*bar, {slid.x(), 0, label.maxX() - slid.x(), 42}, thumbInk);
        const ui::Rect text = inkBox(*bar, label, textInk);
        ASSERT_FALSE(thumb.isEmpty());
        ASSERT_FALSE(text.isEmpty());
        // The thumb must stay within the slider's frame and end before the first text pixel, even
        // when pushed past the end.
        EXPECT_LE(thumb.maxX(), slid.maxX()) << "the thumb stays on its track";
        EXPECT_LE(thumb.maxX(), text.x()) << "thumb and time text apart";
    }
    const char* dir = std::getenv("LM_SCREENSHOTS");
    EXPECT_TRUE(ui.writePNG(std::filesystem::path(dir ? dir : home().string()) / "replay-at-the-end.png"));
}

// MARK: schedule replay

namespace {

// The chapter row and its lesson rows. The lesson objects are shared between lessons and the
// chapter's subList.
struct Schedule {
    std::shared_ptr<LMCourseScheduleHeaderItem> chapter;
    std::vector<std::shared_ptr<LMCourseScheduleLessonItem>> lessons;
};

// Lesson n gets the title 第n课 and a record URL ending in ln.mp4. The chapter starts selected,
// which is the unfolded state whose rows the list shows.
Schedule makeSchedule(int count)
{
    Schedule s;
    s.chapter = std::make_shared<LMCourseScheduleHeaderItem>();
    s.chapter->title = "第一章";
    for (int i = 0; i < count; ++i) {
        auto row = std::make_shared<LMCourseScheduleLessonItem>();
        row->title = "第" + std::to_string(i + 1) + "课";
        row->lesson = std::make_shared<LMLessonModel>();
        row->lesson->videoUrl = "http://live.example.test/record/l" + std::to_string(i + 1) + ".mp4";
        s.lessons.push_back(row);
        s.chapter->subList.push_back(row);
    }
    s.chapter->setSelected(true);
    return s;
}

} // namespace

TEST_F(ReplayScreensTest, ScheduleReplayRowStatesAndLessonChoice)
{
    Schedule s = makeSchedule(3);
    // Rows are the chapter followed by its lessons. The screen adds a teachers row above them.
    auto rows = std::make_shared<WListTableViewController::Items>();
    rows->push_back(s.chapter);
    rows->insert(rows->end(), s.lessons.begin(), s.lessons.end());
    auto teachers = std::make_shared<std::vector<std::shared_ptr<LMTeacher>>>();
    for (const char* name : {"林老师", "王老师", "Amy"}) {
        auto t = std::make_shared<LMTeacher>();
        t->name = name;
        teachers->push_back(t);
    }
    int completed = 0;
    // complete is a callback the screen is expected to call once on leaving. The counter records
    // how many times it ran.
    auto screen = open<LMCourseSchedulePlayerController>("lm://player", {{"courseInfos", rows},
                                                                          {"teachers", teachers},
                                                                          {"playingItem", s.lessons[0]},
                                                                          {"title", "口语课"},
                                                                          {"complete", std::function<void()>([&] { ++completed; })}});
    ASSERT_TRUE(engine());
    EXPECT_EQ(engine()->url, "http://live.example.test/record/l1.mp4");
    EXPECT_EQ(screen->wNavigationItem()->title(), "第1课");
    EXPECT_EQ(s.lessons[0]->playStatus.get(), LMLessonPlayStatus::Playing);
    auto& list = screen->oneDItems()->items;
    ASSERT_EQ(list.size(), 5u) << "teachers row, chapter and three lessons";
    EXPECT_TRUE(std::dynamic_pointer_cast<LMPlayerTeacherItem>(list[0]));

    // The teachers row: three controls 14, 78 and 142 points from the left.
    auto cell = std::dynamic_pointer_cast<LMPlayerTeacherCell>(screen->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    cell->layoutIfNeeded();
    ASSERT_EQ(cell->teacherButtons().size(), 3u);
    EXPECT_EQ(cell->teacherButtons()[1]->frame().origin.x, 78);
    EXPECT_EQ(cell->teacherButtons()[2]->frame().origin.x, 142);

    // Another lesson plays it; the playing one changes nothing.
    ASSERT_TRUE(ui.tapRow(0, 3)) << ui.dumpTree();
    settle();
    advance(1);
    settle();
    EXPECT_EQ(s.lessons[0]->playStatus.get(), LMLessonPlayStatus::NotPlaying);
    EXPECT_EQ(s.lessons[1]->playStatus.get(), LMLessonPlayStatus::Playing);
    EXPECT_EQ(screen->wNavigationItem()->title(), "第2课");
    EXPECT_EQ(engine()->url, "http://live.example.test/record/l2.mp4");
    const size_t players = engines->made.size();
    // Tapping the lesson that is already playing must not make another engine.
    ASSERT_TRUE(ui.tapRow(0, 3)) << ui.dumpTree();
    advance(1);
    settle();
    EXPECT_EQ(engines->made.size(), players);

    // Pause and play show on the row.
    engine()->reportPlaybackState(media::PlaybackState::Playing);
    showBars(*screen);
    const auto play = livetest::Seen(*screen).bottomBar()->playButton();
    // The tap pauses, and the row reads Paused straight away. The engine then reports paused, so
    // the next tap plays again.
    ASSERT_TRUE(ui.tap(play));
    EXPECT_EQ(s.lessons[1]->playStatus.get(), LMLessonPlayStatus::Paused);
    engine()->reportPlaybackState(media::PlaybackState::Paused);
    ASSERT_TRUE(ui.tap(play));
    EXPECT_EQ(s.lessons[1]->playStatus.get(), LMLessonPlayStatus::Playing);

    // Folding the chapter at position 1 removes rows 2 to 4, unfolding brings them back.
    ASSERT_TRUE(ui.tapRow(0, 1)) << ui.dumpTree();
    EXPECT_FALSE(s.chapter->selected.get());
    EXPECT_EQ(list.size(), 2u);
    ASSERT_TRUE(ui.tapRow(0, 1)) << ui.dumpTree();
    EXPECT_TRUE(s.chapter->selected.get());
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[2], s.lessons[0]);
    EXPECT_TRUE(ui.writePNG(home() / "schedule-replay.png"));

    // The download takes the lesson's titles: its own and the course's.
    auto record = std::make_shared<LMRecordModel>();
    record->name = "l2.mp4";
    record->downloadUrl = server.url("cdn", "/files/l2.mp4");
    // The file is served but held after 100 bytes, so the download stays in the queue while the
    // test reads it.
    server.serveFile("cdn", "/files/l2.mp4", std::string(4000, 'v'), lmdemo::FileFaults::heldAfter(100));
    s.lessons[1]->lesson->recordInfo = record;
    // Moving to the first lesson and back opens lesson 2 again, now that its recordInfo is set.
    ASSERT_TRUE(ui.tapRow(0, 2)) << ui.dumpTree();
    ASSERT_TRUE(ui.tapRow(0, 3)) << ui.dumpTree();
    advance(1);
    settle();
    engine()->reportLoadState(media::LoadState::Playable);
    showBars(*screen);
    const auto& right = screen->wNavigationItem()->rightBarButtonItems();
    ASSERT_EQ(right.size(), 2u);
    // The second of the two right-hand bar items is the download control.
    ASSERT_TRUE(ui.tap(right[1]->customView()));
    ui.playFramesUntilIdle();
    const auto queued = LMDownloadManager::sharedInstance()->downloadingItems();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0]->title, "第2课");
    EXPECT_EQ(queued[0]->subTitle, "口语课");

    // Quitting: every row idle, the detail told once, no "leave".
    server.clearRequests();
    // Quitting must call complete once, leave every lesson NotPlaying, and send no leave request.
    quit(*screen);
    EXPECT_EQ(completed, 1);
    for (const auto& row : s.lessons)
        EXPECT_EQ(row->playStatus.get(), LMLessonPlayStatus::NotPlaying);
    EXPECT_FALSE(onScreen(screen));
    EXPECT_TRUE(requests("leave").empty());
}

TEST_F(ReplayScreensTest, ScheduleReplayTeardownCancelsAPendingReload)
{
    Schedule s = makeSchedule(1);
    auto rows = std::make_shared<WListTableViewController::Items>(WListTableViewController::Items{s.chapter, s.lessons[0]});
    auto screen = open<LMCourseSchedulePlayerController>("lm://player", {{"courseInfos", rows}, {"playingItem", s.lessons[0]}});
    // The network goes: the alert offers to reload a second after the tap, and the learner
    // quits before that.
    net::Reachability::shared().setFakeStatus(net::ReachabilityStatus::NotReachable);
    ui.playFramesUntilIdle();
    showBars(*screen);
    ASSERT_TRUE(ui.tapText("重新加载"));
    ui.tryPlayFramesUntilIdle(0.5); // the alert fades out, taking no touch meanwhile
    const size_t players = engines->made.size();
    ASSERT_TRUE(ui.tap(screen->wNavigationItem()->leftBarButtonItem()->customView()));
    ui.tryPlayFramesUntilIdle(0.5);
    // Pressed at once, before the retry: a finger would have to look at it first.
    ASSERT_TRUE(livetest::pressButton(ui, "确定")) << ui.dumpTree();
    // Two seconds pass the retry's one-second delay. Any player made after quitting would show in
    // the engine count.
    advance(2);
    settle();
    EXPECT_EQ(engines->made.size(), players) << "the retry died with the screen";
    EXPECT_EQ(s.lessons[0]->playStatus.get(), LMLessonPlayStatus::NotPlaying);
}

// Each case gets a fresh one-lesson schedule with a 6-second clip, and advancing 5 seconds puts it
// one second before the end. Whatever before did (drags, flicks, full-screen pans, a pan cut off
// by a failing load) must leave the screen taking taps once the clip ends.
TEST_F(ReplayScreensTest, AScheduleReplayTakesTapsAfterItsClipEnds)
{
    struct Case {
        const char* name;
        std::function<void(LMCourseSchedulePlayerController&)> before; // just before the clip ends
    };
    const Case cases[] = {
        {"no drag", [](LMCourseSchedulePlayerController&) {}},
        {"the list dragged", [&](LMCourseSchedulePlayerController& s) { ASSERT_TRUE(ui.pan(s.tableView(), {0, -200})); }},
        {"the list flicked twice", [&](LMCourseSchedulePlayerController& s) {
             ASSERT_TRUE(ui.pan(s.tableView(), {0, -150}, 2));
             ASSERT_TRUE(ui.pan(s.tableView(), {0, 150}, 2));
         }},
        {"the thumb dragged", [&](LMCourseSchedulePlayerController& s) {
             showBars(s);
             ASSERT_TRUE(ui.pan(livetest::Seen(s).bottomBar()->progressSlider()->thumbButton(), {40, 0}));
         }},
        {"a pan over the video in full screen", [&](LMCourseSchedulePlayerController& s) {
             showBars(s);
             ASSERT_TRUE(ui.tap(livetest::Seen(s).bottomBar()->fullScreenToggle()));
             ui.playFramesUntilIdle();
             ASSERT_TRUE(ui.pan(livetest::Seen(s).playerView(), {-60, 0}));
         }},
        {"a pan over the video while the clip fails", [&](LMCourseSchedulePlayerController& s) {
             showBars(s);
             ASSERT_TRUE(ui.tap(livetest::Seen(s).bottomBar()->fullScreenToggle()));
             ui.playFramesUntilIdle();
             auto area = livetest::Seen(s).playerView();
             const ui::Point from = area->convertPoint(area->bounds().center(), nullptr);
             // Drives one pointer by hand, so the load failure can arrive while the finger is
             // still down and a pan is in progress.
             ui::DisplayInput pointer(1);
             pointer.pointerPressed(from);
             for (int i = 1; i <= 5; ++i)
                 pointer.pointerMoved({from.x, from.y + 12.0 * i}); // along the turned video's width
             // The pan's image shows while the pointer moves. The load state then turns Unknown
             // before release.
             ASSERT_TRUE(ui.find<LMPanImageView>());
             engine()->reportLoadState(media::LoadState::Unknown);
             pointer.pointerReleased({from.x, from.y + 60});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Schedule sched = makeSchedule(1);
        auto rows = std::make_shared<WListTableViewController::Items>(WListTableViewController::Items{sched.chapter, sched.lessons[0]});
        auto screen = open<LMCourseSchedulePlayerController>("lm://player", {{"courseInfos", rows}, {"playingItem", sched.lessons[0]}});
        auto e = playing(6);
        advance(5);
        ui.playFramesUntilIdle();
        c.before(*screen);
        ui.playFramesUntilIdle();
        // As the engine ends a clip: stopped, then finished.
        e->reportPlaybackState(media::PlaybackState::Stopped);
        e->reportFinished();
        ui.playFramesUntilIdle();
        EXPECT_TRUE(ui.findText("视频已结束"));
        // 1.5 seconds after the end, the hint has gone.
        advance(1.5);
        ui.playFramesUntilIdle();
        // Default mode means no tracking loop, as a gesture still held would leave behind.
        EXPECT_EQ(core::RunLoop::main().currentMode(), core::Mode::Default) << "no gesture left under way";
        EXPECT_FALSE(ui.findText("视频已结束")) << "the hint leaves and stops holding the screen";
        EXPECT_FALSE(ui.find<LMPanImageView>()) << "nothing left over the video";

        // The video takes taps: the bars come and go, play starts the clip again.
        const livetest::Seen seen(*screen);
        // A tap on the video must flip the bars whichever state they were in, which shows the
        // video takes touches.
        const bool hidden = seen.barsHidden();
        ASSERT_TRUE(ui.tap(seen.playerView()));
        ui.playFramesUntilIdle();
        EXPECT_NE(seen.barsHidden(), hidden);
        showBars(*screen);
        e->calls.clear();
        ASSERT_TRUE(ui.tap(seen.bottomBar()->playButton()));
        // Only "play" may reach the engine, and it must not be preceded by a reload or a seek.
        EXPECT_EQ(e->calls, std::vector<std::string>{"play"});
        // Leaving asks first, as at any time.
        if (seen.fullScreen()) {
            ASSERT_TRUE(ui.tap(seen.bottomBar()->fullScreenToggle()));
            ui.playFramesUntilIdle();
        }
        quit(*screen);
        settle();
        EXPECT_FALSE(onScreen(screen));
    }
}

// Each new player and its counter run at the rate the side bar shows: a lesson opened after one
// played at 2x shows, plays and counts 1x; a lesson chosen on a screen showing 2x plays and
// counts 2x.
TEST_F(ReplayScreensTest, ANewPlayerAndItsCounterRunAtTheRateTheBarShows)
{
    auto counter = [] { return LMPlayBackTimeManager::manager()->playBackTime(); };
    auto faster = [&](LMLiveViewController& screen, int taps) {
        showBars(screen);
        for (int i = 0; i < taps; ++i)
            ASSERT_TRUE(ui.tap(livetest::Seen(screen).sideView()->rateButton()));
    };
    auto first = open<LMLocalPlayerViewController>("lm://local_player", {{"path", downloaded("lesson-8.mp4")}});
    playing(60);
    // Two taps on the rate button take the first player to 2x.
    faster(*first, 2);
    EXPECT_EQ(engine()->rate, 2);
    advance(2);
    quit(*first);

    const std::string file = std::filesystem::canonical(downloaded("lesson-9.mp4")).string();
    auto next = open<LMLocalPlayerViewController>("lm://local_player", {{"path", file}});
    auto e = playing(5);
    showBars(*next);
    const auto seen = livetest::Seen(*next);
    // The next local player must start back at 1x, on the button and in the engine.
    EXPECT_EQ(seen.sideView()->rateButton()->imageForState(ui::ControlState::Normal), ui::Image::named("1x"));
    EXPECT_EQ(e->rate, 1);
    // At 1x, 2.9 seconds reads as 0:02 of 0:05.
    advance(2.9);
    EXPECT_EQ(seen.bottomBar()->timeLabel()->attributedText().string(), "0:02/0:05");
    advance(1.1);
    quit(*next);
    // Where it was left: at 4.5 s, the quit question read for half a second after 4 s of play.
    EXPECT_EQ(LMPlayBackTimeManager::manager()->readingPlaybackTimeWithUrl(file), 4) << "the resume bar's time is where it was left";

    Schedule s = makeSchedule(2);
    auto rows = std::make_shared<WListTableViewController::Items>(WListTableViewController::Items{s.chapter, s.lessons[0], s.lessons[1]});
    auto schedule = open<LMCourseSchedulePlayerController>("lm://player", {{"courseInfos", rows}, {"playingItem", s.lessons[0]}});
    playing(60);
    faster(*schedule, 2);
    // Here 2x is chosen on the schedule screen before switching lessons, so the new lesson's
    // engine and side bar must keep 2x.
    ASSERT_TRUE(ui.tapText("第2课")) << ui.dumpTree();
    advance(1);
    settle();
    EXPECT_EQ(engine()->url, "http://live.example.test/record/l2.mp4");
    e = playing(60);
    EXPECT_EQ(livetest::Seen(*schedule).sideView()->rateButton()->imageForState(ui::ControlState::Normal), ui::Image::named("2x"));
    EXPECT_EQ(e->rate, 2);
    const double before = counter();
    advance(1);
    // At 2x, one second of clock adds 2 to the counter.
    EXPECT_EQ(counter() - before, 2);
    quit(*schedule);
}

// A tap on the bars acts on what it lands on and keeps them in sight: it is no tap on the
// picture, and their hiding waits again from it. The rate tapped twice a second apart while
// playing, then the bottom bar's time text (no control, still the bar's).
TEST_F(ReplayScreensTest, TapsOnTheBarsKeepThemShown)
{
    auto screen = open<LMLocalPlayerViewController>("lm://local_player", {{"path", downloaded("lesson-3.mp4")}});
    auto e = playing(600);
    // 3.5 seconds into play, the bars may have hidden, so showBars brings them back before the
    // taps.
    advance(3.5);
    showBars(*screen);
    const livetest::Seen seen(*screen);
    // The rate cycles from 1x to 1.5x and then 2x. The time label is no control, but a tap on it
    // must still count as a tap on the bar.
    const std::pair<std::shared_ptr<ui::View>, float> taps[] = {
        {seen.sideView()->rateButton(), 1.5f}, {seen.sideView()->rateButton(), 2.f}, {seen.bottomBar()->timeLabel(), 2.f}};
    for (const auto& [view, rate] : taps) {
        // Each tap comes one second after the last, so without a restart the hiding delay would
        // run out during the taps.
        ASSERT_TRUE(ui.tapAfter(1, view));
        ui.playFramesUntilIdle();
        EXPECT_EQ(e->rate, rate);
        EXPECT_FALSE(seen.barsHidden()) << "the tap went through to the picture, at rate " << rate;
    }
    // The bars are still shown 2.5 seconds after the last tap and hidden a second later, so the
    // hiding delay lies between 2.5 and 3.5 seconds from the last tap.
    advance(2.5);
    EXPECT_FALSE(seen.barsHidden()) << "the last tap put the hiding off";
    advance(1);
    EXPECT_TRUE(seen.barsHidden());
    quit(*screen);
}
