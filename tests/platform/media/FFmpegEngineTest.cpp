#include <cmath>
#include <fstream>
#include <map>
#include <gtest/gtest.h>
#include <cairo.h>
extern "C" {
#include <libavutil/cpu.h>
}
#include "demo/LoopbackServer.h"
#include "platform/core/File.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/ThreadName.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/VideoView.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"
#include "testing/MediaFiles.h"

namespace {

using media::MediaPlayer;
using media::PlaybackState;

// How many of the process's threads carry each name.
std::map<std::string, int> threadNames()
{
    std::map<std::string, int> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name))
            ++names[name];
    }
    return names;
}

class FFmpegEngineTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        m_finish = core::NotificationCenter::defaultCenter().addObserver(
            media::kPlaybackDidFinishNotification, nullptr, [this](const core::Notification& n) {
                ++finishes;
                reason = int(core::at(n.userInfo, "reason").intValue());
                error = core::at(n.userInfo, "error").text();
            });
    }

    std::shared_ptr<MediaPlayer> open(const std::string& url, const media::Options& options = media::Options::defaults())
    {
        auto p = std::make_shared<MediaPlayer>();
        if (!p->initWithContentURLString(url, options))
            return nullptr;
        p->view()->setFrame({0, 0, 160, 90});
        return p;
    }

    // Plays on the virtual clock in steps; the engine holds its clock while pictures are decoding.
    void playUntil(const std::function<bool()>& done, core::Seconds step = 0.05)
    {
        holdClockUntil([&] {
            advance(step);
            return done();
        }, 30);
    }

    std::filesystem::path video(const std::string& name, lmtest::VideoSpec spec = {})
    {
        auto path = home() / name;
        EXPECT_TRUE(lmtest::makeVideo(path, spec));
        return path;
    }

    int finishes = 0;
    int reason = -1;
    std::string error;
    core::Subscription m_finish;
};

TEST_F(FFmpegEngineTest, PlaysAFileToItsEndAndDrawsItsPictures)
{
    auto player = open(video("clip.mp4").string());
    ASSERT_TRUE(player);
    player->prepareToPlay();
    holdClockUntil([&] { return player->isPreparedToPlay(); });
    EXPECT_NEAR(player->duration(), 3.0, 0.1);

    player->play();
    playUntil([&] { return player->currentPlaybackTime() >= 1.0 && player->view()->frameImage(); });
    EXPECT_EQ(player->playbackState(), PlaybackState::Playing);
    // The clock may have caught up with the decoder (buffering); it plays on once pictures come.
    playUntil([&] { return player->loadState() & media::LoadState::Playable; }, 0.001);
    auto frame = player->view()->frameImage();
    // Fitted into 160 by 90 points at scale 2, proportions kept: 120 by 90 points.
    EXPECT_EQ(frame->pixelWidth(), 240);
    EXPECT_EQ(frame->pixelHeight(), 180);
    EXPECT_GT(frame->pixel(120, 90).r + frame->pixel(120, 90).g + frame->pixel(120, 90).b, 0.2);
    frame->writePNG(std::filesystem::path(::testing::TempDir()) / "engine-frame.png");

    playUntil([&] { return finishes > 0; });
    EXPECT_EQ(reason, int(media::FinishReason::PlaybackEnded));
    EXPECT_EQ(player->playbackState(), PlaybackState::Stopped);
    EXPECT_NEAR(player->currentPlaybackTime(), 3.0, 0.15);
    EXPECT_NEAR(player->playableDuration(), 3.0, 0.15);
}

// The pictures' pixels are reused once a picture is gone, never while someone holds it: pictures
// kept from the start of a clip read the same at its end, and still differ from each other.
TEST_F(FFmpegEngineTest, APictureKeptReadsTheSameWhileLaterPicturesAreShown)
{
    auto player = open(video("clip.mp4", {.seconds = 2}).string());
    ASSERT_TRUE(player);
    auto pixels = [](const ui::Image& image) {
        cairo_surface_t* s = image.surface();
        cairo_surface_flush(s);
        return std::string(reinterpret_cast<const char*>(cairo_image_surface_get_data(s)),
                           size_t(cairo_image_surface_get_stride(s)) * size_t(cairo_image_surface_get_height(s)));
    };
    std::vector<std::pair<std::shared_ptr<ui::Image>, std::string>> kept;
    player->prepareToPlay();
    holdClockUntil([&] { return player->isPreparedToPlay(); });
    player->play();
    int shown = 0;
    std::shared_ptr<ui::Image> last;
    playUntil([&] {
        if (const auto& image = player->view()->frameImage(); image && image != last) {
            last = image;
            // Every third picture is kept; the others go as the next replaces them.
            if (shown++ % 3 == 0)
                kept.emplace_back(image, pixels(*image));
        }
        return finishes > 0;
    });
    ASSERT_GE(kept.size(), 3u);
    for (size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(pixels(*kept[i].first) == kept[i].second);
        if (i > 0) {
            EXPECT_FALSE(kept[i].second == kept[i - 1].second) << "the clip moves";
        }
    }
}

// Pictures are made at the size they show: in the pixels of the screen, or of the window the view
// was drawn in, which may have fewer; of an even width (the scaler's fast paths take no odd one),
// the nearest, so the view can still draw them pixel for pixel.
TEST_F(FFmpegEngineTest, PicturesAreMadeAtTheirShownSizeOfTheNearestEvenWidth)
{
    auto player = open(video("clip.mp4").string());
    ASSERT_TRUE(player);
    struct Case {
        const char* name;
        double screenScale, drawnAt; // drawnAt 0: not drawn yet
        ui::Rect view;
        int width, height;
    };
    const Case cases[] = {
        {"portrait", 2, 0, {0, 0, 375, 375 * 9 / 16.0}, 750, 422},
        {"full screen", 2, 0, {0, 0, 667, 375}, 1334, 750},
        {"full screen at one pixel a point (666.67 shown)", 1, 0, {0, 0, 667, 375}, 666, 375},
        {"portrait in a window of one pixel a point", 2, 1, {0, 0, 375, 375 * 9 / 16.0}, 376, 211},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Screen::main().setScale(c.screenScale);
        player->view()->setFrame(c.view);
        if (c.drawnAt > 0)
            player->view()->snapshot(c.drawnAt);
        const auto shape = static_cast<media::EngineClient&>(*player).engineFrameShape(1280, 720);
        EXPECT_EQ(shape.width, c.width);
        EXPECT_EQ(shape.height, c.height);
    }
}

// Full screen turns the player's view a quarter: its pictures are then made turned (the small
// source is turned before it is scaled) and read on the screen as the same frame drawn upright.
TEST_F(FFmpegEngineTest, APictureForAViewDrawnTurnedIsMadeTurnedAndReadsTheSame)
{
    const auto path = video("clip.mp4", {.seconds = 2, .width = 320, .height = 180});
    ui::Screen::main().setScale(2);
    auto paused = [&](const ui::Rect& frame) {
        auto player = open(path.string());
        player->view()->setFrame(frame);
        player->setScalingMode(media::ScalingMode::AspectFit);
        player->prepareToPlay();
        holdClockUntil([&] { return player->isPreparedToPlay(); });
        player->setCurrentPlaybackTime(1.0);
        return player;
    };
    // Prepared, a player may show its first picture before the seek's comes: the seek's is shown
    // by the time the player is no longer stalled (how soon depends on the cores the decoder has).
    const auto seekShown = [](const MediaPlayer& player) {
        return !(player.loadState() & media::LoadState::Stalled) && player.view()->frameImage() != nullptr;
    };
    auto upright = paused({0, 0, 667, 375});
    ASSERT_TRUE(upright->loadState() & media::LoadState::Stalled) << "a seek waits for its picture";
    playUntil([&] { return seekShown(*upright); });
    const auto expected = upright->view()->snapshot(2);

    auto turned = paused({0, 0, 667, 375});
    auto window = std::make_shared<ui::Window>();
    auto content = std::make_shared<ui::View>(ui::Rect{0, 0, 667, 375});
    content->setTransform(ui::AffineTransform::rotation(M_PI / 2));
    content->setCenter(window->bounds().center());
    window->addSubview(content);
    content->addSubview(turned->view());
    window->makeKeyAndVisible();
    // The first picture is made when the view first draws, for the turn it draws with.
    playUntil([&] { return window->snapshot(2) && seekShown(*turned); });
    ASSERT_EQ(turned->view()->frameQuarterTurns(), 1);
    EXPECT_EQ(turned->view()->frameImage()->pixelWidth(), 750);
    EXPECT_EQ(turned->view()->frameImage()->pixelHeight(), 1334);

    const auto shot = window->snapshot(2);
    double difference = 0;
    int samples = 0;
    for (int y = 8; y < 750; y += 37)
        for (int x = 8; x < 1334; x += 41) {
            const ui::Point p = turned->view()->convertPoint({(x + 0.5) / 2, (y + 0.5) / 2}, nullptr);
            const ui::Color a = expected->pixel(x, y), b = shot->pixel(int(p.x * 2), int(p.y * 2));
            difference += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
            ++samples;
        }
    // The scaler filters a turned source along the other axis: colours differ by rounding only.
    EXPECT_LT(difference / samples, 0.05) << "mean difference over " << samples << " pixels";
}

// A still lesson decodes to the same picture again and again: it is scaled once while it plays,
// and again only when the view changes size.
TEST_F(FFmpegEngineTest, AStillPictureIsMadeOnceUntilTheViewChanges)
{
    auto player = open(video("slide.mp4", {.seconds = 3, .width = 320, .height = 180, .audio = false, .still = true}).string());
    player->play();
    playUntil([&] { return player->view()->frameImage() != nullptr; });
    const auto first = player->view()->frameImage();
    int made = 0;
    playUntil([&] {
        made += player->view()->frameImage() != first;
        return player->currentPlaybackTime() >= 1.5;
    });
    EXPECT_EQ(made, 0) << "pictures made again for the same picture";

    player->view()->setFrame({0, 0, 320, 180});
    playUntil([&] { return player->view()->frameImage() != first || player->currentPlaybackTime() >= 2.5; });
    EXPECT_NE(player->view()->frameImage(), first);
    EXPECT_EQ(player->view()->frameImage()->pixelWidth(), 320 * int(ui::Screen::main().scale()));
}

// The main loop follows a player only while it has something to follow: a paused player whose
// picture is shown, or one played to its end, leaves it no timer, so a window showing either
// sleeps instead of waking a hundred times a second.
TEST_F(FFmpegEngineTest, APausedOrFinishedPlayerLeavesTheLoopNothingToWakeFor)
{
    auto& loop = core::RunLoop::main();
    const size_t idle = loop.pendingTimerCount();
    auto player = open(video("clip.mp4").string());
    player->prepareToPlay();
    playUntil([&] { return player->view()->frameImage() != nullptr; });
    playUntil([&] { return loop.pendingTimerCount() == idle; });
    EXPECT_EQ(loop.pendingTimerCount(), idle) << "prepared, its first picture shown";

    player->play();
    playUntil([&] { return player->currentPlaybackTime() >= 1.0; });
    EXPECT_GT(loop.pendingTimerCount(), idle) << "playing follows the clock";
    player->pause();
    playUntil([&] { return loop.pendingTimerCount() == idle; });
    EXPECT_EQ(loop.pendingTimerCount(), idle) << "paused";

    player->setCurrentPlaybackTime(0.5);
    EXPECT_GT(loop.pendingTimerCount(), idle) << "a seek waits for its picture";
    player->play();
    playUntil([&] { return finishes > 0; });
    advance(0.1);
    loop.runUntilIdle();
    EXPECT_EQ(loop.pendingTimerCount(), idle) << "played to its end";
    EXPECT_EQ(reason, int(media::FinishReason::PlaybackEnded));
}

// The worker names itself, and the codec's threads inherit its name: none carries the name of the
// thread that made the player. The codec starts threads of its own only where it may use more
// than one core, so on one core only the worker is sure to be there.
TEST_F(FFmpegEngineTest, TheDecodersOwnThreadsCarryTheDecodersName)
{
    const auto path = video("clip.mp4");
    auto before = threadNames();
    auto player = open(path.string());
    player->prepareToPlay();
    holdClockUntil([&] { return player->isPreparedToPlay(); });
    auto during = threadNames();
    if (av_cpu_count() > 1)
        EXPECT_GT(during["media-decode"], 1) << "the worker and the codec's threads, " << av_cpu_count() << " cores";
    else
        EXPECT_GE(during["media-decode"], 1) << "the worker, on one core";
    EXPECT_EQ(during[core::currentThreadName()], before[core::currentThreadName()]);
}

TEST_F(FFmpegEngineTest, SeeksWhilePausedAndPlaysOnFromThere)
{
    auto player = open(video("clip.mp4", {.seconds = 4}).string());
    player->prepareToPlay();
    holdClockUntil([&] { return player->isPreparedToPlay(); });
    player->setCurrentPlaybackTime(3.0);
    playUntil([&] { return player->view()->frameImage() != nullptr; });
    EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), 3.0);

    player->play();
    auto started = core::now();
    playUntil([&] { return finishes > 0; });
    // About one second of media was left; the clock waits while the decoder catches up, never skips.
    EXPECT_GE(core::now() - started, 0.9);
    EXPECT_EQ(reason, int(media::FinishReason::PlaybackEnded));

    // A seek past the end stops at the end.
    player->setCurrentPlaybackTime(99);
    EXPECT_NEAR(player->currentPlaybackTime(), 4.0, 0.1);
}

TEST_F(FFmpegEngineTest, BrokenMediaFailsWithItsReason)
{
    auto cut = video("cut.mp4", {.seconds = 6, .width = 320, .height = 240});
    lmtest::truncateFile(cut, 0.5);
    auto noIndex = video("noindex.mp4", {.faststart = false});
    lmtest::truncateFile(noIndex, 0.6);
    auto text = home() / "notes.mp4";
    std::ofstream(text) << "these are not the pictures you are looking for\n";

    struct Case {
        std::filesystem::path path;
        const char* inError;
    } cases[] = {{cut, "cut short"}, {noIndex, "cannot"}, {text, "cannot"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        finishes = 0;
        error.clear();
        auto player = open(c.path.string());
        player->prepareToPlay();
        player->play();
        playUntil([&] { return finishes > 0; }, 0.5);
        EXPECT_EQ(reason, int(media::FinishReason::PlaybackError));
        EXPECT_NE(error.find(c.inError), std::string::npos) << error;
        EXPECT_EQ(player->error(), error);
        EXPECT_EQ(player->playbackState(), PlaybackState::Stopped);
        EXPECT_EQ(player->loadState(), media::LoadState::Unknown);
    }
}

TEST_F(FFmpegEngineTest, RefusesOtherProtocols)
{
    for (const char* url : {"", "ftp://example.test/a.mp4", "concat:/a.mp4|/b.mp4", "data:video/mp4;base64,AAAA"})
        EXPECT_FALSE(open(url)) << url;
    EXPECT_TRUE(open("file:///tmp/x.mp4"));
}

TEST_F(FFmpegEngineTest, SendsItsHeadersToTheServerAndRefusesUnservedHosts)
{
    std::string bytes = core::File::read(video("clip.mp4", {.seconds = 1})).value_or("");
    lmdemo::LoopbackServer server;
    server.start();
    server.serveFile("cdn", "/lesson.mp4", bytes);

    auto options = media::Options::defaults();
    options.setFormatOption("headers", "Referer: http://live.example.test\r\n");
    options.setFormatOption("user-agent", "SorvikCourse/iPhone");
    for (bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "https" : "http");
        server.clearRequests();
        finishes = 0;
        auto player = open(server.url("cdn", "/lesson.mp4", secure), options);
        player->prepareToPlay();
        player->play();
        playUntil([&] { return finishes > 0; });
        EXPECT_EQ(reason, int(media::FinishReason::PlaybackEnded)) << error;
        auto requests = server.requests("cdn", "/lesson.mp4");
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests[0].headers.get("Referer"), "http://live.example.test");
        EXPECT_EQ(requests[0].headers.get("User-Agent"), "SorvikCourse/iPhone");
    }

    finishes = 0;
    auto away = open("http://elsewhere.example.com/lesson.mp4");
    away->prepareToPlay();
    playUntil([&] { return finishes > 0; });
    EXPECT_EQ(reason, int(media::FinishReason::PlaybackError));
    EXPECT_NE(error.find("not served"), std::string::npos) << error;
}

} // namespace
