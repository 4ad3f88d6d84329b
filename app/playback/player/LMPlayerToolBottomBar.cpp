/*
 * Builds the player's bottom bar and the helpers it shares with other bars: the minutes text, the
 * play button, the round full-screen toggle with its images, and the live form. The bar subscribes
 * to the slider's progress and maxValue observables and rewrites the time label through timeText
 * when either changes. It forwards toggle taps to fullScreenToggleSignal. layoutSubviews places
 * the play button, slider, time label and toggle from left to right.
 */
#include "app/playback/player/LMPlayerToolBottomBar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include "app/kit/WHelpers.h"
#include "app/kit/WLabel.h"
#include "app/playback/player/LMPlayerProgressSlider.h"
#include "platform/core/Assert.h"
#include "platform/ui/Image.h"

namespace {
const ui::Color kBarColor = WColorWithHexAlpha(0x222222, 0.9);
}

std::string LMPlayerMinutesText(int seconds)
{
    char buf[32];
    // Minutes are not wrapped into hours, so 3725 gives "62:05".
    std::snprintf(buf, sizeof buf, "%d:%02d", seconds / 60, seconds % 60);
    return buf;
}

std::shared_ptr<ui::Button> LMPlayerMakePlayButton()
{
    auto button = ui::Button::make(ui::ButtonType::Custom);
    button->setImage(ui::Image::named("icon_video_play_pressed"), ui::ControlState::Normal);
    button->setImage(ui::Image::named("icon_video_pause"), ui::ControlState::Selected);
    return button;
}

std::shared_ptr<ui::Button> LMPlayerMakeFullScreenToggle()
{
    auto toggle = ui::Button::make(ui::ButtonType::Custom);
    toggle->setFrame({0, 0, 30, 30});
    // Half of the 30-point side, so the clipped toggle is a circle.
    toggle->layer().setCornerRadius(15);
    toggle->setClipsToBounds(true);
    toggle->setBackgroundColor(kBarColor);
    LMPlayerShowFullScreenImages(*toggle, false);
    return toggle;
}

void LMPlayerShowFullScreenImages(ui::Button& toggle, bool rotated)
{
    toggle.setImage(ui::Image::named(rotated ? "video_icon_shrinks" : "ico_fullScreen"), ui::ControlState::Normal);
    toggle.setImage(ui::Image::named(rotated ? "video_icon_shrinks_pressed" : "ico_fullScreen_pressed"), ui::ControlState::Highlighted);
}

void LMPlayerShowLiveForm(ui::View& bar, bool live, std::initializer_list<ui::View*> hidden)
{
    // Each listed view is hidden when live and unhidden otherwise, so setIsLive(false) restores
    // them.
    for (auto* view : hidden)
        view->setHidden(live);
    bar.setBackgroundColor(live ? ui::Color::clear() : kBarColor);
}

LMPlayerToolBottomBar::LMPlayerToolBottomBar(const ui::Rect& frame) : ui::View(frame)
{
    setBackgroundColor(kBarColor);
    m_playButton = LMPlayerMakePlayButton();
    m_timeLabel = std::make_shared<WLabel>();
    m_timeLabel->setTextAlignment(ui::TextAlignment::Center);
    m_toggle = LMPlayerMakeFullScreenToggle();
    // The toggle lives inside this bar, so a raw pointer cannot outlive it.
    m_toggle->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { m_toggleTapped.sendNext(); });
    m_slider = std::make_shared<LMPlayerProgressSlider>();
    addSubview(m_playButton);
    addSubview(m_timeLabel);
    addSubview(m_toggle);
    addSubview(m_slider);
    // The duration often lands after the first position; a paused player sends no position after it.
    m_lifetime += m_slider->progressObservable().subscribe([this](float v) {
        m_timeLabel->setAttributedText(timeText(v, m_slider->maxValue()));
    });
    m_lifetime += m_slider->maxValueObservable().subscribe([this](float v) {
        m_timeLabel->setAttributedText(timeText(m_slider->progress(), v));
    });
}

ui::AttributedString LMPlayerToolBottomBar::timeText(float progress, float maxValue)
{
    int c = std::isfinite(progress) ? int(std::clamp(std::floor(double(progress)), -1e9, 1e9)) : 0;
    int m = std::isfinite(maxValue) ? int(std::clamp(std::floor(double(maxValue)), 0.0, 1e9)) : 0;
    // The duration is floored and kept at 0 or above, and the position is floored and capped by
    // it. So 95.7 over 90.2 gives "1:30/1:30", and -2 gives "0:00".
    int s = c <= 0 ? 0 : std::min(c, m);
    auto text = WAttributedString(LMPlayerMinutesText(s), WSystemFont(9), WColorWithHex(0xFFFFFF));
    text.append(WAttributedString("/" + LMPlayerMinutesText(m), WSystemFont(9), WColorWithHex(0x888888)));
    return text;
}

void LMPlayerToolBottomBar::setIsLive(bool live)
{
    LM_ASSERT_MAIN();
    m_isLive = live;
    LMPlayerShowLiveForm(*this, live, {m_slider.get(), m_playButton.get(), m_timeLabel.get()});
}

void LMPlayerToolBottomBar::setRotated(bool rotated)
{
    LM_ASSERT_MAIN();
    m_rotated = rotated;
    LMPlayerShowFullScreenImages(*m_toggle, rotated);
}

void LMPlayerToolBottomBar::layoutSubviews()
{
    ui::View::layoutSubviews();
    double W = bounds().size.width, H = bounds().size.height;
    // The button is an H-sized square whose centre stays at x 31.5 for any height; with H 44 it
    // starts at 9.5.
    m_playButton->setFrame({19 - (H - 25) / 2, 0, H, H});
    auto play = m_playButton->frame();
    double sliderX = play.origin.x + play.size.width / 2 + 12.5 + 18;
    // With W 375 and H 44 the slider starts at 62 and is 198.5 wide, leaving 123 to its right. The
    // width never goes below 0.
    m_slider->setFrame({sliderX, 0, std::max(0.0, W - (play.origin.x + play.size.width) - 18 - 105), H});
    m_toggle->setCenter({W - 8 - 15, H / 2});
    auto slider = m_slider->frame();
    double left = slider.origin.x + slider.size.width;
    // The time label fills the gap between the slider's end and the toggle, which is 260.5 to 337
    // in that example.
    m_timeLabel->setFrame({left, 0, std::max(0.0, m_toggle->frame().origin.x - left), H});
}
