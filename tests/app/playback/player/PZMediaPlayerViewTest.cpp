/*
 * Exercises PZMediaPlayerView inside a key window: playing an address, the tool bar and loading
 * overlay that follow its player, how the progress slider draws, pan and drag seeking, and a demo
 * lesson played on the real engine. Most tests install the fake media engines, so each player the
 * view opens records its calls and lets the test set its length, buffered and position values or
 * make it report states. The view is 375 by 211 and is laid out in SetUp, and UIDriver sends the
 * taps, pans and drags.
 */
#include <gtest/gtest.h>
#include "app/kit/WLabel.h"
#include "app/playback/player/PZLoadingView.h"
#include "app/playback/player/PZMediaPlayer.h"
#include "app/playback/player/PZMediaPlayerView.h"
#include "app/playback/player/PZPanView.h"
#include "app/playback/player/PZPlayerProgressSlider.h"
#include "app/playback/player/PZPlayerToolBar.h"
#include "demo/DemoPlatform.h"
#include "platform/media/VideoView.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"
#include "testing/FakeMediaEngine.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"

namespace {

class PZMediaPlayerViewTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        view = PZMediaPlayerView::create({0, 0, 375, 211});
        window->addSubview(view);
        view->layoutIfNeeded();
    }

    void useFakeEngines() { engines = lmtest::installFakeMediaEngines(); }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<PZMediaPlayerView> view;
    std::shared_ptr<lmtest::FakeMediaEngines> engines;
    lmtest::UIDriver ui{nullptr};
};

TEST_F(PZMediaPlayerViewTest, PlaysAnAddressAndShutsDownThePlayerItReplaces)
{
    useFakeEngines();
    view->resume(); // no player yet: nothing happens
    view->pause();
    EXPECT_TRUE(engines->made.empty());

    view->playURLString("http://live.example.test/one.m3u8");
    auto first = engines->last();
    // playURLString prepares the new player and then plays it at once.
    EXPECT_EQ(first->calls, (std::vector<std::string>{"prepareToPlay", "play"}));
    auto firstView = view->mediaPlayer()->view();
    // The player's picture is the first subview, so views added later draw over it, and it fills
    // the view with aspect-fit scaling.
    EXPECT_EQ(view->subviews().front(), firstView);
    EXPECT_EQ(firstView->frame(), view->bounds());
    EXPECT_EQ(firstView->scalingMode(), media::ScalingMode::AspectFit);

    view->playURLString("http://live.example.test/two.m3u8");
    // Replacing the player stops and shuts down the old engine and takes its picture out of the
    // view.
    EXPECT_EQ(first->calls, (std::vector<std::string>{"prepareToPlay", "play", "stop", "shutdown"}));
    EXPECT_FALSE(firstView->superview());
    EXPECT_EQ(engines->last()->url, "http://live.example.test/two.m3u8");
    view->pause();
    EXPECT_EQ(engines->last()->calls.back(), "pause");
}

TEST_F(PZMediaPlayerViewTest, ToolBarLoadingOverlayAndPlayButtonFollowThePlayer)
{
    useFakeEngines();
    view->playURLString("/lessons/a.mp4");
    auto engine = engines->last();
    auto bar = view->playerToolBar();
    engine->length = 600;
    engine->buffered = 120;
    engine->position = 75;
    advance(1);
    EXPECT_EQ(bar->maxValue(), 600);
    EXPECT_EQ(bar->cached(), 120);
    EXPECT_EQ(bar->progress(), 75);
    EXPECT_EQ(bar->timeLabel()->attributedText().string(), "1:15/10:00");
    // The played bar is progress over duration times the slider's width: 75 / 600 is an eighth.
    EXPECT_EQ(bar->progressSlider()->progressImageView()->frame().size.width, bar->progressSlider()->frame().size.width / 8);

    auto loading = view->loadingView();
    engine->reportLoadState(media::LoadState::Stalled);
    // A repeated stall report still leaves one visible overlay with its spinning animation;
    // Playable then hides it and removes every animation on the spinner.
    engine->reportLoadState(media::LoadState::Stalled);
    EXPECT_FALSE(loading->isHidden());
    EXPECT_TRUE(loading->spinner()->layer().animationForKey("RotateAnimation"));
    engine->reportLoadState(media::LoadState::Playable);
    EXPECT_TRUE(loading->isHidden());
    EXPECT_FALSE(loading->spinner()->layer().hasAnimations());

    // The play button is selected while the player plays; a tap pauses and a second tap plays
    // again.
    EXPECT_TRUE(bar->playButton()->isSelected());
    ASSERT_TRUE(ui.tap(bar->playButton()));
    EXPECT_EQ(engine->calls.back(), "pause");
    EXPECT_FALSE(bar->playButton()->isSelected());
    ASSERT_TRUE(ui.tap(bar->playButton()));
    EXPECT_EQ(engine->calls.back(), "play");

    ASSERT_TRUE(ui.tap(bar->fullScreenButton()));
    // Going full screen sets isRotated and swaps the loading background and the button image for
    // their rotated forms.
    EXPECT_TRUE(view->isRotated().get());
    EXPECT_EQ(loading->bgView()->image(), ui::Image::named("loading_bg_h"));
    EXPECT_EQ(bar->fullScreenButton()->imageForState(ui::ControlState::Normal), ui::Image::named("video_icon_shrinks"));
}

TEST_F(PZMediaPlayerViewTest, TheSliderDrawsALineAcrossTheBarNotASlab)
{
    auto slider = std::make_shared<PZPlayerProgressSlider>(ui::Rect{0, 0, 200, 40});
    slider->setMaxValue(100);
    slider->setProgress(25);
    slider->setCached(60);
    slider->layoutIfNeeded();
    // At scale 1, pixel coordinates equal the slider's points.
    auto picture = slider->snapshot(1);
    ASSERT_TRUE(picture);
    const int mid = picture->pixelHeight() / 2;
    const auto near = [](const ui::Color& a, const ui::Color& b) {
        return std::abs(a.r - b.r) < 0.02 && std::abs(a.g - b.g) < 0.02 && std::abs(a.b - b.b) < 0.02 && std::abs(a.a - b.a) < 0.02;
    };
    struct Case {
        int x, y;
        ui::Color colour;
        const char* what;
    };
    // With maximum 100 across 200 points, progress 25 and cached 60 put x 20 in the played part, x
    // 80 in the buffered part only and x 150 on bare track; row 4 lies above the line.
    const Case cases[] = {
        {20, mid, ui::Color::hex(0x209C61), "played, over the buffered bar"},
        {80, mid, ui::Color::hex(0x666666), "buffered"},
        {150, mid, ui::Color::black(), "the track"},
        {150, 4, ui::Color::clear(), "the tool bar shows above the line"},
        {20, 4, ui::Color::clear(), "and above the played bar"},
    };
    for (const auto& c : cases) {
        const ui::Color seen = picture->pixel(c.x, c.y);
        EXPECT_TRUE(near(seen, c.colour)) << c.what << ": " << seen.r << " " << seen.g << " " << seen.b << " " << seen.a;
    }
    EXPECT_EQ(slider->subviews().back(), slider->cursorImageView()) << "the cursor is on top, where the finger takes it";
}

TEST_F(PZMediaPlayerViewTest, PansSeekWithinTheMediaOnlyWhilePlaying)
{
    useFakeEngines();
    view->playURLString("/lessons/a.mp4");
    auto engine = engines->last();
    engine->length = 600;
    advance(1);
    auto bar = view->playerToolBar();
    bar->setProgress(100);

    // A fifth of the width moves a tenth of the duration: 60 s.
    ASSERT_TRUE(ui.pan(view, {75, 0}));
    // A pan of 75 of 375 points, a fifth of the width, seeks a tenth of 600 s: 60 s past the
    // position 100 set on the bar, so 160.
    EXPECT_EQ(engine->calls.back(), "seek 160.000000");
    EXPECT_FALSE(view->panView()->superview());
    EXPECT_EQ(view->panView()->type(), LMPanImageView::Direction::FastForward);
    // A pan far past the start clamps the seek to 0.
    ASSERT_TRUE(ui.pan(view, {-2000, 0}));
    EXPECT_EQ(engine->calls.back(), "seek 0.000000");
    EXPECT_EQ(view->panView()->type(), LMPanImageView::Direction::Rewind);

    // Dragging the cursor past the end stops at the duration.
    auto slider = bar->progressSlider();
    // The drag starts at the cursor's centre in window points and ends beyond the slider's right
    // end.
    ASSERT_TRUE(ui.drag(slider->convertPoint(slider->cursorImageView()->center(), window.get()), {370, 190}));
    EXPECT_EQ(engine->calls.back(), "seek 600.000000");

    // Playback stops during a pan: the overlay still leaves when the finger lifts.
    const ui::Point mid = view->convertPoint(view->bounds().center(), window.get());
    window->sendTouch(ui::TouchPhase::Began, mid);
    window->sendTouch(ui::TouchPhase::Moved, mid + ui::Point{40, 0});
    EXPECT_TRUE(view->panView()->superview());
    view->pause();
    // Touches are sent one by one here so that pause can fall between the move and the lift.
    window->sendTouch(ui::TouchPhase::Ended, mid + ui::Point{40, 0});
    EXPECT_FALSE(view->panView()->superview());
    view->resume();

    size_t calls = engine->calls.size();
    view->pause();
    ASSERT_TRUE(ui.pan(view, {75, 0}));
    view->resume();
    view->setIsLive(true);
    ASSERT_TRUE(ui.pan(view, {75, 0}));
    // Pans seek nothing while paused or on a live stream, so only the pause and the resume were
    // called; live also hides the slider and clears the bar's background.
    EXPECT_EQ(engine->calls.size(), calls + 2); // the pause and the resume, no seek
    EXPECT_TRUE(bar->progressSlider()->isHidden());
    EXPECT_EQ(bar->backgroundColor(), ui::Color::clear());
}

TEST_F(PZMediaPlayerViewTest, ADemoLessonPlaysInTheEngineAndItsPicturesAreDrawn)
{
    lmdemo::DemoPlatform demo;
    demo.start();
    ASSERT_FALSE(demo.lessonRecords().empty());
    // No fake engines here: the lesson's download address plays on the real engine.
    view->playURLString(core::asText(demo.lessonRecords()[0]["downloadUrl"]));
    auto player = view->mediaPlayer();
    ASSERT_TRUE(player);
    // Steps the clock by 0.05 s until two seconds have played and a decoded frame is on show,
    // giving up after the limit of 30.
    holdClockUntil([&] {
        advance(0.05);
        return player->currentPlaybackTime() >= 2 && player->view()->frameImage();
    }, 30);
    // Paused, the picture stays and the bar still hears the times every second.
    view->pause();
    holdClockUntil([&] {
        advance(0.05);
        return view->loadingView()->isHidden() && view->playerToolBar()->maxValue() > 5;
    });
    EXPECT_FALSE(view->playerToolBar()->playButton()->isSelected());
    window->layoutIfNeeded();
    // The laid-out window is written as a PNG to the test temp directory.
    ASSERT_TRUE(ui.writePNG(std::filesystem::path(::testing::TempDir()) / "older-player-view.png"));
}

} // namespace
