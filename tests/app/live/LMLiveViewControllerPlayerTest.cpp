// The live screen's video and the controls over it: play, seek and rate, the counter and the
// resume bar, the bars that hide and fade back, and the optimise and download buttons.

#include "tests/app/live/LMLiveViewControllerFixture.h"

TEST_F(LMLiveViewControllerTest, PlayerControlsCounterAndResumeBar)
{
    LMPlayBackTimeManager::manager()->initPlaybackTimeWithUrl("http://live.example.test/record/s1.mp4");
    LMPlayBackTimeManager::manager()->recordingPlaybackTime(125, "http://live.example.test/record/s1.mp4");
    entry(entryValue(false));
    open();
    auto counter = LMPlayBackTimeManager::manager();
    auto e = engine();
    e->reportLoadState(media::LoadState::Stalled);
    ASSERT_TRUE(seen().loadingView());
    EXPECT_FALSE(seen().loadingView()->isHidden()) << "loading until playable";
    e->length = 600;
    e->reportLoadState(media::LoadState::Playable);
    EXPECT_TRUE(seen().loadingView()->isHidden());
    ASSERT_TRUE(seen().historyView());
    EXPECT_FALSE(ui.findText("上次观看到2:05")) << "hidden until the counter runs";
    advance(1);
    EXPECT_EQ(counter->playBackTime(), 1);
    EXPECT_TRUE(ui.findText("上次观看到2:05"));

    // Play button: pauses video and counter, then plays both again.
    e->reportPlaybackState(media::PlaybackState::Playing);
    showBars();
    ASSERT_TRUE(ui.tap(seen().bottomBar()->playButton()));
    EXPECT_EQ(e->calls.back(), "pause");
    EXPECT_FALSE(counter->isTicking());
    ASSERT_TRUE(ui.tap(seen().bottomBar()->playButton()));
    EXPECT_EQ(e->calls.back(), "play");
    EXPECT_TRUE(counter->isTicking());

    // Back ten seconds, and the rate.
    for (auto [at, to] : {std::pair{7.0, 0.0}, std::pair{42.0, 32.0}}) {
        showBars();
        counter->setPlayBackTime(at);
        ASSERT_TRUE(ui.tap(seen().sideView()->backButton()));
        EXPECT_EQ(counter->playBackTime(), to);
        EXPECT_EQ(e->position, to);
    }
    showBars();
    ASSERT_TRUE(ui.tap(seen().sideView()->rateButton()));
    EXPECT_EQ(e->rate, 1.5f);
    EXPECT_EQ(counter->rate(), 1.5f);

    // A pan seeks only in full screen: 40 points right add 20 seconds.
    counter->setPlayBackTime(100);
    ui.playFramesUntilIdle();
    ui.pan(seen().playerView(), {40, 0});
    ui.playFramesUntilIdle();
    EXPECT_EQ(counter->playBackTime(), 100);
    toggleFullScreen();
    ASSERT_TRUE(fullScreen(*screen));
    counter->setPlayBackTime(100);
    // Full screen turns the content: 40 points along the video's own width.
    auto player = seen().playerView();
    const ui::Point along = player->convertPoint({40, 0}, nullptr) - player->convertPoint({0, 0}, nullptr);
    ui.pan(player, along);
    ui.playFramesUntilIdle();
    EXPECT_NEAR(counter->playBackTime(), 120, 1);
    EXPECT_FALSE(ui.find<LMPanImageView>()) << "the pan has ended";

    // An interruption is logged, the end says so.
    e->reportPlaybackState(media::PlaybackState::Interrupted);
    EXPECT_EQ(lmtest::eventsNamed("RecordBreak").size(), 1u);
    e->reportFinished();
    EXPECT_FALSE(counter->isPlaying());
}

TEST_F(LMLiveViewControllerTest, LeavingTheForegroundPausesAndReturningResumesBoth)
{
    entry(entryValue(true));
    open();
    auto e = engine();
    e->reportLoadState(media::LoadState::Playable);
    auto& center = core::NotificationCenter::defaultCenter();
    center.post(ui::ApplicationWillResignActiveNotification, nullptr);
    EXPECT_EQ(e->calls.back(), "pause");
    EXPECT_FALSE(LMPlayBackTimeManager::manager()->isTicking());
    center.post(ui::ApplicationDidBecomeActiveNotification, nullptr);
    EXPECT_EQ(e->calls.back(), "play");
    EXPECT_TRUE(LMPlayBackTimeManager::manager()->isTicking()) << "the counter goes on with the video";
    // Resumed once: becoming active again plays nothing more.
    const size_t calls = e->calls.size();
    center.post(ui::ApplicationDidBecomeActiveNotification, nullptr);
    EXPECT_EQ(e->calls.size(), calls);
}

TEST_F(LMLiveViewControllerTest, BarsHideThreeSecondsAfterTheLastTouch)
{
    entry(entryValue(true));
    open(kLesson, true);
    // A drag over the picture: a touch that, unlike a tap, leaves the bars as they are.
    const auto touch = [&] { ASSERT_TRUE(ui.pan(seen().playerView(), {0, 30})); };
    advance(2);
    touch();
    advance(2.5);
    EXPECT_FALSE(seen().barsHidden()) << "the touch put the first hiding off";
    touch();
    advance(2.9);
    EXPECT_FALSE(seen().barsHidden()) << "and the next one put it off again";
    advance(0.1);
    EXPECT_TRUE(seen().barsHidden());
    advance(0.5);
    loop().runUntilIdle();
    EXPECT_TRUE(screen->pzNavigationBar()->isHidden());
    EXPECT_TRUE(seen().bottomBar()->isHidden());

    // A tap shows them again, the side bar staying hidden in live mode.
    ASSERT_TRUE(ui.tap(seen().playerView()));
    EXPECT_FALSE(seen().barsHidden());
    EXPECT_FALSE(screen->pzNavigationBar()->isHidden());
    EXPECT_TRUE(seen().sideView()->isHidden());
    advance(0.5);
    EXPECT_EQ(screen->pzNavigationBar()->alpha(), 1);

    // A recorded lesson shows its slider, and a drag of it counts as a touch too.
    entry(entryValue(false));
    reenter();
    engine()->length = 600;
    engine()->reportLoadState(media::LoadState::Playable);
    showBars();
    EXPECT_FALSE(seen().sideView()->isHidden());
    advance(2);
    ASSERT_TRUE(ui.pan(seen().bottomBar()->progressSlider()->thumbButton(), {30, 0}));
    advance(2.8);
    EXPECT_FALSE(seen().barsHidden()) << "the drag put the hiding off";
    advance(0.4);
    EXPECT_TRUE(seen().barsHidden());
}

namespace {
// Stands in for the network optimisation screen: keeps what the live screen handed it.
class OptimizeProbe : public WViewController {
public:
    void initWithNavigatorURL(const std::string& url, const core::ValueMap& query) override
    {
        lastQuery = query;
        last = std::static_pointer_cast<OptimizeProbe>(shared_from_this());
    }
    static inline core::ValueMap lastQuery;
    static inline std::weak_ptr<OptimizeProbe> last;
};
} // namespace

LM_REGISTER_CLASS(ui::ViewController, OptimizeProbe);

TEST_F(LMLiveViewControllerTest, OptimisedAddressesReplayTheStreamAndDownloadsNeedARecord)
{
    WNavigator::navigator()->urlMap().add("lm://optimize_network", "OptimizeProbe");
    entry(entryValue(false));
    open();
    engine()->reportLoadState(media::LoadState::Playable);
    ASSERT_EQ(screen->wNavigationItem()->rightBarButtonItems().size(), 2u) << "recorded mode: optimise, then download";
    auto optimize = std::dynamic_pointer_cast<ui::Button>(barButton(0));
    ASSERT_TRUE(optimize);
    EXPECT_EQ(optimize->currentTitle(), "优化网络");

    for (const auto& [addresses, title, opened] :
         {std::tuple{std::optional<std::vector<std::string>>{{"10.0.0.9", "10.0.0.8"}}, "网络已优化",
                     "http://10.0.0.9/live.example.test/record/s1.mp4?wsiphost=local"},
          std::tuple{std::optional<std::vector<std::string>>{}, "优化网络", "http://10.0.0.9/live.example.test/record/s1.mp4?wsiphost=local"}}) {
        SCOPED_TRACE(title);
        showBars();
        ASSERT_TRUE(ui.tap(optimize));
        ui.playFramesUntilIdle();
        const size_t players = engines->made.size();
        auto probe = OptimizeProbe::last.lock();
        ASSERT_TRUE(probe);
        EXPECT_FALSE(core::at(OptimizeProbe::lastQuery, "isLive").boolValue());
        auto complete = core::at(OptimizeProbe::lastQuery, "complete").callback<void(bool, std::optional<std::vector<std::string>>,
                                                                                          std::shared_ptr<ui::ViewController>)>();
        ASSERT_TRUE(complete);
        complete(true, addresses, probe);
        EXPECT_EQ(optimize->currentTitle(), title);
        ui.playFramesUntilIdle();
        advance(0.5);
        loop().runUntilIdle();
        EXPECT_TRUE(onScreen()) << "the optimisation screen is closed";
        // A new player for the lesson's own address, rewritten once: the second round would
        // rewrite the first round's address again if the screen had kept that one.
        EXPECT_EQ(engines->made.size(), players + 1) << "the stream starts again from the start";
        EXPECT_EQ(engine()->url, opened);
    }

    // No record: nothing to download.
    showBars();
    ASSERT_TRUE(ui.tap(barButton(1)));
    EXPECT_EQ(lmtest::eventsNamed("LiveDownloadBtn").size(), 1u);
    EXPECT_TRUE(ui.findText("暂不提供下载"));
}

TEST_F(LMLiveViewControllerTest, TheDownloadButtonWithARecordOpensTheDownloadCentre)
{
    auto& map = WNavigator::navigator()->urlMap();
    map.add("lm://download_center", "OptimizeProbe");
    const std::string bytes(4000, 'v');
    server.serveFile("cdn", "/files/done.mp4", bytes);
    server.serveFile("cdn", "/files/next.mp4", bytes);
    auto manager = LMDownloadManager::sharedInstance();
    const auto record = [&](const std::string& name) {
        auto r = std::make_shared<LMRecordModel>();
        r->name = name;
        r->downloadUrl = server.url("cdn", "/files/" + name);
        r->size = int64_t(bytes.size());
        return r;
    };
    auto done = record("done.mp4");
    ASSERT_TRUE(manager->addOperationWithRecordInfo(done, "", ""));
    ASSERT_TRUE(ui.playFramesUntil([&] { return manager->hasDownloaded("done.mp4"); }));
    // A lesson on its way: the server holds its file part-way.
    server.serveFile("cdn", "/files/busy.mp4", bytes, lmdemo::FileFaults::heldAfter(100));
    auto busy = record("busy.mp4");
    ASSERT_TRUE(manager->addOperationWithRecordInfo(busy, "", ""));
    ASSERT_TRUE(manager->isDownloading("busy.mp4"));

    struct Case {
        std::shared_ptr<LMRecordModel> record;
        int status;
    };
    const Case cases[] = {{done, 2}, {busy, 3}, {record("next.mp4"), 3}};
    entry(entryValue(false));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record->name);
        open({{"courseID", "1024"}, {"lesson", "1"}, {"subLesson", "2"}, {"recordInfo", c.record}, {"title", "第1课"}, {"subTitle", "口语"}});
        auto e = engine();
        e->reportLoadState(media::LoadState::Playable);
        e->reportPlaybackState(media::PlaybackState::Playing);
        OptimizeProbe::lastQuery.clear();
        showBars();
        ASSERT_TRUE(ui.tap(barButton(1)));
        ui.playFramesUntilIdle();
        EXPECT_EQ(core::at(OptimizeProbe::lastQuery, "status").intValue(), c.status);
        EXPECT_EQ(e->calls.back(), "pause");
        EXPECT_FALSE(LMPlayBackTimeManager::manager()->isTicking());
        EXPECT_TRUE(manager->hasDownloaded(c.record->name) || manager->isDownloading(c.record->name)) << "queued when new";
        const auto downloading = manager->downloadingItems();
        EXPECT_LE(std::count_if(downloading.begin(), downloading.end(), [&](const auto& op) { return op->fileName() == c.record->name; }), 1)
            << "never queued twice";
        // A download that ends says so; back from the download centre once its hint has gone,
        // then out of the class.
        if (c.record != busy) {
            ASSERT_TRUE(ui.playFramesUntil([&] { return manager->hasDownloaded(c.record->name); }));
        }
        screen->navigationController()->popViewControllerAnimated(false);
        advance(2);
        ui.playFramesUntilIdle();
        quit();
        ui.playFramesUntilIdle();
    }
}

// The bars coming back into sight take their taps: a control tapped while they fade in answers,
// and the bars stay. The navigation bar's buttons over a recorded lesson that has ended, and the
// full-screen toggle over a live class just entered, each tapped 0.15 s and 0.3 s into the fade.
TEST_F(LMLiveViewControllerTest, ControlsFadingBackIntoSightTakeTheirTap)
{
    WNavigator::navigator()->urlMap().add("lm://optimize_network", "OptimizeProbe");
    struct Case {
        const char* name;
        bool live;
        std::function<std::shared_ptr<ui::View>()> control;
        std::function<bool()> answered;
    };
    const Case cases[] = {
        {"download", false, [&] { return barButton(1); }, [&] { return ui.findText("暂不提供下载") != nullptr; }},
        {"optimise", false, [&] { return barButton(0); }, [&] { return OptimizeProbe::last.lock() != nullptr; }},
        {"full screen", true, [&] { return seen().bottomBar()->fullScreenToggle(); }, [&] { return fullScreen(*screen); }},
    };
    for (const auto& c : cases)
        for (const core::Seconds into : {0.15, 0.3}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(into));
            OptimizeProbe::last.reset();
            entry(entryValue(c.live));
            open();
            auto e = engine();
            e->length = 5;
            e->reportLoadState(media::LoadState::Playable);
            e->reportPlaybackState(media::PlaybackState::Playing);
            if (!c.live) {
                e->reportPlaybackState(media::PlaybackState::Stopped);
                e->reportFinished();
            }
            advance(3.5);
            ui.playFramesUntilIdle();
            ASSERT_TRUE(seen().barsHidden());

            ASSERT_TRUE(ui.tap(seen().playerView()));
            advance(into);
            const auto control = c.control();
            ASSERT_TRUE(control);
            ASSERT_TRUE(ui.tapAt(control->convertPoint(control->bounds().center(), nullptr)));
            ui.playFramesUntilIdle();
            EXPECT_TRUE(c.answered()) << ui.dumpTree();
            EXPECT_FALSE(seen().barsHidden()) << "the tap went through to the picture";

            if (auto probe = OptimizeProbe::last.lock())
                probe->navigationController()->popViewControllerAnimated(false);
            if (fullScreen(*screen))
                toggleFullScreen();
            advance(2);
            ui.playFramesUntilIdle();
            quit();
            ui.playFramesUntilIdle();
        }
}
