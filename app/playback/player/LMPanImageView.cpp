/*
 * Draws the seek overlay: a background image filling the view, with the direction icon centred on
 * it and the time text below. setProgressSlide hands a slider's maxValue and progress observables
 * to bind, whose subscriptions cache each value and rebuild the label through showTime and
 * timeText. setType swaps the icon. Only the first successful bind takes effect, and its
 * subscriptions end with m_lifetime.
 */
#include "app/playback/player/LMPanImageView.h"

#include <algorithm>
#include <cmath>
#include "app/kit/WHelpers.h"
#include "app/kit/WLabel.h"
#include "app/playback/player/LMPlayerProgressSlider.h"
#include "app/playback/player/LMPlayerToolBottomBar.h"
#include "platform/core/Assert.h"
#include "platform/ui/Image.h"

namespace {

// Clamps, then truncates toward zero, so 75.9 gives 75 and -0.5 gives 0. NaN and infinities give 0
// rather than reaching the cast.
int wholeSeconds(float v)
{
    return std::isfinite(v) ? int(std::clamp(double(v), -1e9, 1e9)) : 0;
}

} // namespace

LMPanImageView::LMPanImageView(const ui::Rect& frame) : ui::View(frame)
{
    m_bgView = std::make_shared<ui::ImageView>(ui::Image::named("video_sqare"));
    m_panIcon = std::make_shared<ui::ImageView>(ui::Image::named("icon_video_REW"));
    m_timeLabel = std::make_shared<WLabel>();
    addSubview(m_bgView);
    m_bgView->addSubview(m_panIcon);
    m_bgView->addSubview(m_timeLabel);
}

void LMPanImageView::setType(Direction type)
{
    LM_ASSERT_MAIN();
    if (type == m_type)
        return;
    m_type = type;
    m_panIcon->setImage(ui::Image::named(type == Direction::FastForward ? "icon_video_FF" : "icon_video_REW"));
    setNeedsLayout();
}

void LMPanImageView::setProgressSlide(const std::shared_ptr<LMPlayerProgressSlider>& slider)
{
    LM_ASSERT_MAIN();
    // The slider is kept only when bind accepts it, so a second slider leaves the first one as
    // progressSlide.
    if (slider && bind(slider->maxValueObservable(), slider->progressObservable()))
        m_slider = slider;
}

bool LMPanImageView::bind(const core::Observable<float>& maxValue, const core::Observable<float>& progress)
{
    if (m_bound)
        return false;
    m_bound = true;
    // The label lives inside this view and the subscriptions end with it; they hold no slider.
    m_lifetime += maxValue.subscribe([this](float v) {
        m_maxValue = v;
        showTime();
    });
    m_lifetime += progress.subscribe([this](float v) {
        m_progress = v;
        showTime();
    });
    return true;
}

void LMPanImageView::showTime()
{
    m_timeLabel->setAttributedText(timeText(m_progress, m_maxValue));
    setNeedsLayout();
}

ui::AttributedString LMPanImageView::timeText(float progress, float maxValue)
{
    // Positions under one second show 0, and later ones are capped at the duration. Progress 75.9
    // with max 300 gives "1:15 / 5:00", and progress 320 gives "5:00 / 5:00".
    int p = wholeSeconds(progress), m = wholeSeconds(maxValue);
    int s = p >= 1 ? std::min(p, m) : 0;
    auto text = WAttributedString(LMPlayerMinutesText(s), WBoldSystemFont(13), WColorWithHex(0x209C61));
    text.append(WAttributedString(" / ", WBoldSystemFont(16), WColorWithHex(0xFFFFFF)));
    text.append(WAttributedString(LMPlayerMinutesText(m), WBoldSystemFont(13), WColorWithHex(0xFFFFFF)));
    return text;
}

void LMPanImageView::layoutSubviews()
{
    ui::View::layoutSubviews();
    m_bgView->setFrame(bounds());
    m_panIcon->sizeToFit();
    m_panIcon->setCenter({bounds().size.width / 2, bounds().size.height / 2});
    m_timeLabel->sizeToFit();
    auto icon = m_panIcon->frame();
    // The label's centre sits half its height plus 8 below the icon's bottom, which leaves an
    // 8-point gap between them.
    m_timeLabel->setCenter({bounds().size.width / 2, icon.origin.y + icon.size.height + 8 + m_timeLabel->frame().size.height / 2});
}
