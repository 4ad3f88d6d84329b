/*
 * Builds the resume bar: a label with the last position, and a button that calls the stored
 * callback with that position and then fades the bar. create schedules fadeOut ten seconds later
 * with a strong capture, so the bar lives until then. fadeOut's animation closures likewise keep
 * the bar until it has left its parent.
 */
#include "app/playback/player/LMPlayerHistoryView.h"

#include <cmath>
#include "app/kit/WHelpers.h"
#include "app/kit/WLabel.h"
#include "app/playback/player/LMPlayerToolBottomBar.h"
#include "platform/core/Assert.h"
#include "platform/core/Dispatch.h"

std::shared_ptr<LMPlayerHistoryView> LMPlayerHistoryView::create(const ui::Rect& frame)
{
    auto bar = std::make_shared<LMPlayerHistoryView>(frame);
    core::DispatchQueue::mainQueue().after(10, [bar] { bar->fadeOut(); });
    return bar;
}

LMPlayerHistoryView::LMPlayerHistoryView(const ui::Rect& frame) : ui::View(frame)
{
    setBackgroundColor(WColorWithHexAlpha(0x222222, 0.9));
    m_label = std::make_shared<WLabel>();
    m_label->setFont(WSystemFont(14));
    m_label->setTextColor(WColorWithHex(0xFFFFFF));
    m_button = ui::Button::make(ui::ButtonType::Custom);
    m_button->setTitle("跳转播放", ui::ControlState::Normal);
    m_button->setTitleColor(WColorWithHex(0x09BC64), ui::ControlState::Normal);
    m_button->titleLabel()->setFont(WSystemFont(14));
    // The button lives inside this bar, so a raw pointer cannot outlive it.
    m_button->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
        if (!m_gotoHistory)
            return;
        // Copied before the call so that the callback can replace m_gotoHistory while it runs.
        auto fn = m_gotoHistory;
        fn(m_historyTime);
        fadeOut();
    });
    addSubview(m_label);
    addSubview(m_button);
}

void LMPlayerHistoryView::setHistoryTime(double seconds)
{
    LM_ASSERT_MAIN();
    m_historyTime = seconds;
    // Truncated toward zero, so 754.6 shows as 12:34, and NaN or infinity shows 0:00.
    // m_historyTime keeps the raw value for the jump.
    int whole = std::isfinite(seconds) ? int(std::clamp(seconds, -1e9, 1e9)) : 0;
    m_label->setText("上次观看到" + LMPlayerMinutesText(whole));
    setNeedsLayout();
}

void LMPlayerHistoryView::fadeOut()
{
    LM_ASSERT_MAIN();
    auto self = selfPtr();
    ui::View::animate(0.4, [self] { self->setAlpha(0); }, [self](bool) { self->removeFromSuperview(); });
}

void LMPlayerHistoryView::layoutSubviews()
{
    ui::View::layoutSubviews();
    double H = bounds().size.height;
    m_label->sizeToFit();
    // The label is left-aligned and the button right-aligned, each 20 points from its edge and
    // vertically centred.
    m_label->setCenter({20 + m_label->frame().size.width / 2, H / 2});
    m_button->sizeToFit();
    m_button->setCenter({bounds().size.width - 20 - m_button->frame().size.width / 2, H / 2});
}
