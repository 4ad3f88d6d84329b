/*
 * Tests the player controls one at a time in a key window: LMPlayerProgressSlider's bar geometry
 * and drag clamping, the bottom bar's time text and layout, both bars' time text as drawn, the
 * side view's rate and back buttons, the resume bar and its timeout, the pan overlay's text and
 * arrows, and HitView's hit testing. UIDriver drives the taps and drags, and catalogtest reads
 * back the analytics events they log. The slider helper builds a 200 by 20 slider with a 16-point
 * thumb and collects every value it reports in reported. Drawing checks snapshot a view and read
 * pixel colours.
 */
#include <numeric>
#include <vector>

#include <gtest/gtest.h>
#include "app/kit/WLabel.h"
#include "app/playback/player/HitView.h"
#include "app/playback/player/LMPanImageView.h"
#include "app/playback/player/LMPlayerHistoryView.h"
#include "app/playback/player/LMPlayerProgressSlider.h"
#include "app/playback/player/LMPlayerToolBottomBar.h"
#include "app/playback/player/LMPlayerToolSideView.h"
#include "app/playback/player/PZPlayerProgressSlider.h"
#include "app/playback/player/PZPlayerToolBar.h"
#include "platform/core/PendingWork.h"
#include "platform/media/VideoView.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"
#include "testing/DiscoverTestSupport.h"

using catalogtest::Event;

namespace {

class PlayerControlsTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        // Analytics is started for each test so that taps on the controls can log events, which
        // the tests read through catalogtest.
        services::HostedAnalytics::shared().startWithAppKey("k", 0, "App Store");
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
    }

    // A slider 200 by 20 at (50, 100) in the window; its thumb image is 16 points wide.
    std::shared_ptr<LMPlayerProgressSlider> slider(float maxValue)
    {
        auto s = std::make_shared<LMPlayerProgressSlider>(ui::Rect{50, 100, 200, 20});
        s->setMaxValue(maxValue);
        // Every value the slider reports, from drags and from offsets alike, is appended to
        // reported.
        s->setValueChanged([this](LMPlayerProgressSlider&, float v) { reported.push_back(v); });
        window->addSubview(s);
        s->layoutIfNeeded();
        return s;
    }

    std::shared_ptr<ui::Window> window;
    std::vector<float> reported;
};

TEST_F(PlayerControlsTest, SliderPlacesItsBarsAndThumbByTheFormula)
{
    struct Case {
        float maxValue, progress, cached;
        double played, cachedWidth;
    } cases[] = {
        {100, 50, 25, 100, 56},  // 8 + 184 / 100 * 50; 8 + 192 / 100 * 25
        {100, 100, 100, 192, 200},
        {100, 250, 0, 192, 0},   // beyond the end: the thumb stops T/2 inside the end, off the time text
        {100, 0, 0, 8, 0},       // at the start: the bar and thumb stand at the formula's origin
        {0, 30, 30, 0, 0},       // no duration: no division, nothing moves
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxValue << " " << c.progress << " " << c.cached);
        auto s = slider(c.maxValue);
        s->setCachedProgress(c.cached);
        s->setProgress(c.progress);
        s->layoutIfNeeded();
        // The played bar's width and the thumb's centre share one value, so the thumb always sits
        // at the end of the played bar and is as tall as the slider.
        EXPECT_DOUBLE_EQ(s->minImageView()->frame().size.width, c.played);
        EXPECT_DOUBLE_EQ(s->thumbButton()->center().x, c.played);
        EXPECT_DOUBLE_EQ(s->thumbButton()->frame().size.height, 20);
        // A cached value of 0 draws no cached bar at all, while progress 0 still puts the played
        // bar at 8.
        EXPECT_DOUBLE_EQ(s->cachedImageView()->frame().size.width, c.cachedWidth);
        s->removeFromSuperview();
    }
}

TEST_F(PlayerControlsTest, DragAndOffsetReportPositionsKeptWithinTheDuration)
{
    auto s = slider(100);
    lmtest::UIDriver ui(window);
    std::vector<Event> expectedLog{{"RecordDragBar", ""}};
    // Drag the thumb from the start to the middle, then far past both ends.
    ASSERT_TRUE(ui.drag({58, 110}, {150, 110}));
    EXPECT_NEAR(reported.back(), 50, 0.01);
    EXPECT_FALSE(s->panning());
    // Past the right end the value clamps to 100.
    ASSERT_TRUE(ui.drag({150, 110}, {400, 110}));
    EXPECT_FLOAT_EQ(reported.back(), 100);
    EXPECT_DOUBLE_EQ(s->thumbButton()->center().x, 192); // T/2 inside the end
    // Starting on the thumb at 50 + 192 and ending left of the slider clamps to 0; each of the
    // three drags logged one RecordDragBar event.
    ASSERT_TRUE(ui.drag({242, 110}, {0, 110}));
    EXPECT_FLOAT_EQ(reported.back(), 0);
    EXPECT_EQ(catalogtest::eventsNamed("RecordDragBar").size(), 3u);

    int signals = 0;
    // The signal counts only the two offsets below; setProgress on its own does not fire it.
    auto sub = s->valueChangeSignal().subscribe([&](auto&) { ++signals; });
    s->setProgress(90);
    // 90 + 30 clamps to 100, and the played bar stays within the slider's 200 points.
    s->addOffSet(30);
    EXPECT_FLOAT_EQ(reported.back(), 100);
    EXPECT_FLOAT_EQ(s->progress(), 100);
    EXPECT_LE(s->minImageView()->frame().size.width, 200);
    s->addOffSet(-500);
    EXPECT_FLOAT_EQ(reported.back(), 0);
    EXPECT_EQ(signals, 2);

    // No duration, or no track wider than the thumb: the position is 0, never a division by zero.
    s->setMaxValue(0);
    s->addOffSet(10);
    EXPECT_FLOAT_EQ(reported.back(), 0);
    s->setMaxValue(100);
    // At 16 points wide the track is no wider than the thumb.
    s->setFrame({50, 100, 16, 20});
    ASSERT_TRUE(ui.drag({58, 110}, {300, 110}));
    EXPECT_FLOAT_EQ(reported.back(), 0);
}

TEST_F(PlayerControlsTest, BottomBarTimeTextAndLayout)
{
    struct Case {
        float progress, maxValue;
        const char* text;
    } cases[] = {
        {75.4f, 3600, "1:15/60:00"}, {45, 45, "0:45/0:45"}, {200, 100, "1:40/1:40"},
        {-5, 100, "0:00/1:40"},      {0.9f, 59.9f, "0:00/0:59"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LMPlayerToolBottomBar::timeText(c.progress, c.maxValue).string(), c.text);

    auto bar = std::make_shared<LMPlayerToolBottomBar>(ui::Rect{0, 0, 375, 42});
    EXPECT_EQ(bar->timeLabel()->attributedText().string(), "0:00/0:01");
    bar->progressSlider()->setMaxValue(600);
    bar->progressSlider()->setProgress(61);
    EXPECT_EQ(bar->timeLabel()->attributedText().string(), "1:01/10:00");
    bar->layoutIfNeeded();
    // On a 375 by 42 bar the play button is 42 square at 10.5, the slider runs from 62 across
    // 199.5 points, the toggle is 30 square at 337 and centred vertically, and the time label
    // fills the 75.5 points between the slider's end at 261.5 and the toggle.
    EXPECT_EQ(bar->playButton()->frame(), (ui::Rect{10.5, 0, 42, 42}));
    EXPECT_EQ(bar->progressSlider()->frame(), (ui::Rect{62, 0, 375 - 52.5 - 18 - 105, 42}));
    EXPECT_EQ(bar->fullScreenToggle()->frame(), (ui::Rect{337, 6, 30, 30}));
    EXPECT_EQ(bar->timeLabel()->frame().x(), 62 + 199.5);
    EXPECT_EQ(bar->timeLabel()->frame().size.width, 337 - 261.5);

    int toggles = 0;
    auto sub = bar->fullScreenToggleSignal().subscribe([&](auto&) { ++toggles; });
    window->addSubview(bar);
    lmtest::UIDriver ui(window);
    ASSERT_TRUE(ui.tap(bar->fullScreenToggle()));
    EXPECT_EQ(toggles, 1);

    // Live hides everything but the toggle and clears the background; rotated swaps the toggle's
    // image.
    bar->setIsLive(true);
    EXPECT_TRUE(bar->progressSlider()->isHidden() && bar->playButton()->isHidden() && bar->timeLabel()->isHidden());
    EXPECT_FALSE(bar->fullScreenToggle()->isHidden());
    EXPECT_EQ(bar->backgroundColor(), ui::Color::clear());
    bar->setRotated(true);
    EXPECT_EQ(bar->fullScreenToggle()->imageForState(ui::ControlState::Normal), ui::Image::named("video_icon_shrinks"));
}

// Both player bars draw their time text centred in the room between the slider and the toggle:
// the text's ink, found on the drawn bar, sits under the label's centre.
TEST_F(PlayerControlsTest, BothBarsDrawTheirTimeCentredUnderTheLabel)
{
    auto bottom = std::make_shared<LMPlayerToolBottomBar>(ui::Rect{0, 0, 375, 42});
    bottom->progressSlider()->setMaxValue(600);
    bottom->progressSlider()->setProgress(20);
    auto top = std::make_shared<PZPlayerToolBar>(ui::Rect{0, 100, 375, 42});
    top->progressSlider()->setMaxValue(600);
    top->progressSlider()->setProgress(20);
    struct Case {
        const char* name;
        std::shared_ptr<ui::View> bar;
        std::shared_ptr<WLabel> label;
    };
    for (const Case& c : {Case{"bottom bar", bottom, bottom->timeLabel()}, Case{"tool bar", top, top->timeLabel()}}) {
        SCOPED_TRACE(c.name);
        window->addSubview(c.bar);
        lmtest::UIDriver ui(window);
        // Waits for pending work and then for idle frames, so the label's text and layout are
        // final before the snapshot.
        ui.playFramesUntil([] { return core::PendingWork::count() == 0; });
        ui.playFramesUntilIdle();
        EXPECT_EQ(c.label->attributedText().string(), "0:20/10:00");
        const ui::Rect frame = c.label->frame();
        const auto shot = c.bar->snapshot(1);
        ASSERT_TRUE(shot);
        // Ink: light pixels (white and grey text) on the dark bar.
        int first = -1, last = -1;
        // For each column of the label, the first pixel whose red is above 0.4 marks the column as
        // ink; the first and last ink columns bound the drawn text.
        for (int x = int(frame.minX()); x < int(frame.maxX()); ++x)
            for (int y = int(frame.minY()); y < int(frame.maxY()); ++y)
                if (shot->pixel(x, y).r > 0.4) {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
        ASSERT_GE(first, 0) << "no text drawn";
        // The midpoint of the ink columns, with the last column counted inclusively, must fall
        // within 2 points of the label's centre.
        EXPECT_NEAR((first + last + 1) / 2.0, frame.center().x, 2) << "ink " << first << ".." << last << " in " << ui::toString(frame);
        c.bar->removeFromSuperview();
    }
}

TEST_F(PlayerControlsTest, RateButtonCyclesAndBackButtonJumps)
{
    auto side = std::make_shared<LMPlayerToolSideView>(ui::Rect{0, 0, 42, 96});
    window->addSubview(side);
    side->layoutIfNeeded();
    lmtest::UIDriver ui(window);
    // Both buttons are 40 square and 1 point in from the sides of the 42-wide view, the back
    // button 38 points below the rate button.
    EXPECT_EQ(side->rateButton()->frame(), (ui::Rect{1, 9, 40, 40}));
    EXPECT_EQ(side->backButton()->frame(), (ui::Rect{1, 47, 40, 40}));

    // Without callbacks the image still cycles and nothing is logged.
    ASSERT_TRUE(ui.tap(side->rateButton()));
    // The rate cycles 1, 1.5, 2 and back to 1; this tap moved it from 1 to 1.5.
    EXPECT_EQ(side->rateButton()->imageForState(ui::ControlState::Normal), ui::Image::named("15x"));
    ASSERT_TRUE(ui.tap(side->backButton()));
    EXPECT_TRUE(catalogtest::events().empty());

    std::vector<float> rates;
    int backs = 0;
    side->setSetRate([&](float r) { rates.push_back(r); });
    side->setBackToPlay([&] { ++backs; });
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(ui.tap(side->rateButton()));
    ASSERT_TRUE(ui.tap(side->backButton()));
    // From 1.5 the three taps give 2, 1 and 1.5; each logs RecordSpeedBtn with the rate printed as
    // a float, and the back button logs Record10sBtn.
    EXPECT_EQ(rates, (std::vector<float>{2, 1, 1.5}));
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(catalogtest::events(), (std::vector<Event>{{"RecordSpeedBtn", "2.000000x"}, {"RecordSpeedBtn", "1.000000x"},
                                                         {"RecordSpeedBtn", "1.500000x"}, {"Record10sBtn", ""}}));
}

TEST_F(PlayerControlsTest, ResumeBarShowsItsTimeAndLeavesAfterTenSeconds)
{
    auto area = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 211});
    window->addSubview(area);
    lmtest::UIDriver ui(window);

    auto idle = LMPlayerHistoryView::create({0, 75, 208, 34});
    idle->setHistoryTime(125.9);
    // 125.9 s shows as 2:05 because the seconds are truncated.
    EXPECT_EQ(lmtest::UIDriver::textOf(*idle->label()), "上次观看到2:05");
    area->addSubview(idle);
    ASSERT_TRUE(ui.tap(idle->button())); // no gotoHistory: ignored
    // The bar is still on screen at 10 s and is gone 0.4 s later.
    advance(10);
    EXPECT_TRUE(idle->superview());
    advance(0.4);
    EXPECT_FALSE(idle->superview());

    std::vector<double> jumps;
    auto tapped = LMPlayerHistoryView::create({0, 75, 208, 34});
    tapped->setHistoryTime(75);
    tapped->setGotoHistory([&](double t) { jumps.push_back(t); });
    area->addSubview(tapped);
    // A tap hands the stored time to gotoHistory once, and the bar leaves 0.4 s later.
    ASSERT_TRUE(ui.tap(tapped->button()));
    EXPECT_EQ(jumps, std::vector<double>{75});
    advance(0.4);
    EXPECT_FALSE(tapped->superview());
    advance(10); // the later fade of a bar that has left changes nothing
    EXPECT_EQ(jumps.size(), 1u);
}

TEST_F(PlayerControlsTest, PanOverlayFollowsOneSlider)
{
    struct Case {
        float progress, maxValue;
        const char* text;
    } cases[] = {{0.5f, 90, "0:00 / 1:30"}, {61.7f, 90, "1:01 / 1:30"}, {200, 90, "1:30 / 1:30"}, {-3, 90, "0:00 / 1:30"}};
    for (const auto& c : cases)
        EXPECT_EQ(LMPanImageView::timeText(c.progress, c.maxValue).string(), c.text);

    auto first = std::make_shared<LMPlayerProgressSlider>();
    auto second = std::make_shared<LMPlayerProgressSlider>();
    auto pan = std::make_shared<LMPanImageView>(ui::Rect{0, 0, 100, 100});
    pan->setProgressSlide(first);
    // Only the first slider is followed: the second setProgressSlide and later changes to the
    // second slider leave the text as the first slider gives it.
    pan->setProgressSlide(second);
    first->setMaxValue(600);
    first->setProgress(125);
    second->setProgress(3);
    EXPECT_EQ(pan->timeLabel()->attributedText().string(), "2:05 / 10:00");
    EXPECT_EQ(pan->progressSlide(), first);

    pan->setType(LMPanImageView::Direction::FastForward);
    EXPECT_EQ(pan->panIcon()->image(), ui::Image::named("icon_video_FF"));
    pan->setType(LMPanImageView::Direction::Rewind);
    EXPECT_EQ(pan->panIcon()->image(), ui::Image::named("icon_video_REW"));
}

// The drawn overlay points the way of the pan: a forward pan (type 1) shows arrows pointing
// right, whose ink is tallest at their left edges; a backward pan the mirror picture.
TEST_F(PlayerControlsTest, PanOverlayArrowsPointTheWayOfThePan)
{
    auto pan = std::make_shared<LMPanImageView>(ui::Rect{0, 0, 155, 130});
    window->addSubview(pan);
    for (const auto type : {LMPanImageView::Direction::FastForward, LMPanImageView::Direction::Rewind}) {
        SCOPED_TRACE(int(type));
        pan->setType(type);
        pan->layoutIfNeeded();
        const ui::Rect icon = pan->panIcon()->frame();
        const auto shot = pan->snapshot(2);
        ASSERT_TRUE(shot);
        // White ink per pixel column of the icon.
        std::vector<int> ink;
        // The snapshot is at scale 2, so the icon's points are doubled to get pixel columns.
        for (int x = int(icon.minX() * 2); x < int(icon.maxX() * 2); ++x) {
            int n = 0;
            for (int y = int(icon.minY() * 2); y < int(icon.maxY() * 2); ++y) {
                const ui::Color c = shot->pixel(x, y);
                // A pixel counts as ink when it is nearly white and mostly opaque.
                n += c.r > 0.8 && c.g > 0.8 && c.b > 0.8 && c.a > 0.5;
            }
            // Columns before the first ink are skipped and trailing empty ones are trimmed below,
            // so the quarters cover only the drawn arrows.
            if (n > 0 || !ink.empty())
                ink.push_back(n);
        }
        while (!ink.empty() && ink.back() == 0)
            ink.pop_back();
        ASSERT_GT(ink.size(), 8u) << "no arrows drawn";
        const size_t quarter = ink.size() / 4;
        const int left = std::accumulate(ink.begin(), ink.begin() + long(quarter), 0);
        const int right = std::accumulate(ink.end() - long(quarter), ink.end(), 0);
        // The first and last quarters of the inked columns are compared; the side holding the
        // arrows' tall edges must carry more than one and a half times the other side's ink.
        if (type == LMPanImageView::Direction::FastForward)
            EXPECT_GT(left, right * 3 / 2) << "a forward pan shows arrows pointing left";
        else
            EXPECT_GT(right, left * 3 / 2) << "a backward pan shows arrows pointing right";
    }
}

TEST_F(PlayerControlsTest, PlayerAreaAnswersForTheVideoButNotForItsBars)
{
    auto area = std::make_shared<HitView>(ui::Rect{0, 0, 375, 211});
    auto video = std::make_shared<media::VideoView>(area->bounds());
    auto bar = std::make_shared<LMPlayerToolBottomBar>(ui::Rect{0, 169, 375, 42});
    area->addSubview(video);
    area->addSubview(bar);
    window->addSubview(area);
    window->layoutIfNeeded();
    // A point over the video answers with the HitView itself rather than the video view inside it,
    // while the bar's button still answers for itself.
    EXPECT_EQ(window->hitTest({100, 50}), area);
    EXPECT_EQ(window->hitTest(bar->convertPoint(bar->playButton()->center(), window.get())), bar->playButton());
}

} // namespace
