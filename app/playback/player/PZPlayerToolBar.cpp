/*
 * Builds and lays out the older tool bar: play button, slider, time label and full-screen toggle.
 * Values flow one way. The value setters forward to the slider, and the slider's progress
 * observable redraws the time label. The toggle flips m_isRotated, whose subscription swaps the
 * toggle's pictures. In live mode the slider, play button and label go to LMPlayerShowLiveForm.
 */
#include "app/playback/player/PZPlayerToolBar.h"

#include "app/kit/WHelpers.h"
#include "app/kit/WLabel.h"
#include "app/playback/player/LMPlayerToolBottomBar.h"
#include "app/playback/player/PZPlayerProgressSlider.h"
#include "platform/core/Assert.h"
#include "platform/ui/Image.h"

PZPlayerToolBar::PZPlayerToolBar(const ui::Rect& frame) : ui::View(frame)
{
    setBackgroundColor(WColorWithHexAlpha(0x222222, 0.9));
    m_playButton = LMPlayerMakePlayButton();
    m_slider = std::make_shared<PZPlayerProgressSlider>();
    m_timeLabel = std::make_shared<WLabel>();
    m_timeLabel->setTextAlignment(ui::TextAlignment::Center);
    m_fullScreen = LMPlayerMakeFullScreenToggle();
    // The button lives inside this bar, so a raw pointer cannot outlive it.
    m_fullScreen->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { setIsRotated(!m_isRotated.get()); });
    addSubview(m_playButton);
    addSubview(m_slider);
    addSubview(m_timeLabel);
    addSubview(m_fullScreen);
    // The slider keeps its values within 0 and the duration, so the bottom bar's text serves.
    m_lifetime += m_slider->progressObservable().subscribe([this](float v) {
        // The label is rebuilt on each progress change, reading maxValue at that moment. A
        // maxValue change alone does not redraw it.
        m_timeLabel->setAttributedText(LMPlayerToolBottomBar::timeText(v, m_slider->maxValue()));
    });
    m_lifetime += m_isRotated.subscribe([this](bool rotated) { LMPlayerShowFullScreenImages(*m_fullScreen, rotated); });
}

float PZPlayerToolBar::maxValue() const { return m_slider->maxValue(); }
void PZPlayerToolBar::setMaxValue(float v) { m_slider->setMaxValue(v); }
float PZPlayerToolBar::progress() const { return m_slider->progress(); }
void PZPlayerToolBar::setProgress(float v) { m_slider->setProgress(v); }
float PZPlayerToolBar::cached() const { return m_slider->cached(); }
void PZPlayerToolBar::setCached(float v) { m_slider->setCached(v); }

void PZPlayerToolBar::setIsLive(bool live)
{
    LM_ASSERT_MAIN();
    m_isLive = live;
    // m_isLive is stored before the shared helper reshapes the bar, so isLive() already reads the
    // new value.
    LMPlayerShowLiveForm(*this, live, {m_slider.get(), m_playButton.get(), m_timeLabel.get()});
}

void PZPlayerToolBar::layoutSubviews()
{
    ui::View::layoutSubviews();
    double W = bounds().size.width, H = bounds().size.height;
    m_playButton->setFrame({19, 0, H, H});
    double sliderX = 19 + H + 18;
    // Worked example: height 42 and width 375. The slider starts at 19 + 42 + 18 = 79 and is 375 −
    // 123 − 79 = 173 wide. The 123 points on the right hold the label and the toggle.
    m_slider->setFrame({sliderX, 0, std::max(0.0, W - 123 - sliderX), H});
    m_fullScreen->setFrame({W - 8 - 30, (H - 30) / 2, 30, 30});
    double left = sliderX + m_slider->frame().size.width;
    // In the same example the toggle sits at 375 − 38 = 337. The label runs from 252 to 337, 85
    // wide. Both widths are kept at zero or more on narrow bars.
    m_timeLabel->setFrame({left, 0, std::max(0.0, m_fullScreen->frame().origin.x - left), H});
}
