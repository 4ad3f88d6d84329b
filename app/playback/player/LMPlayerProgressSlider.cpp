#include "app/playback/player/LMPlayerProgressSlider.h"

#include <algorithm>
#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/WHelpers.h"
#include "platform/core/Assert.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

LMPlayerProgressSlider::LMPlayerProgressSlider(const ui::Rect& frame) : ui::View(frame)
{
    setBackgroundColor(ui::Color::clear());
    // Both bars start with no width at the left edge.
    m_cached = std::make_shared<ui::ImageView>();
    m_cached->setImage(ui::Image::filled(WColorWithHex(0x666666)));
    m_played = std::make_shared<ui::ImageView>();
    m_played->setImage(ui::Image::filled(WColorWithHex(0x209C61)));
    m_thumb = std::make_shared<ui::ImageView>(ui::Image::named("handle"));
    m_thumb->sizeToFit();
    m_thumb->setContentMode(ui::ContentMode::Center);
    m_thumb->setUserInteractionEnabled(true);
    // The thumb lives inside this view, so a raw pointer cannot outlive it.
    m_thumb->addGestureRecognizer(std::make_shared<ui::PanGestureRecognizer>([this](ui::GestureRecognizer& g) { pan(g); }));
    addSubview(m_cached);
    addSubview(m_played);
    addSubview(m_thumb);
    setNeedsLayout();
}

void LMPlayerProgressSlider::setProgress(float progress)
{
    LM_ASSERT_MAIN();
    m_progress.set(progress);
    setNeedsLayout();
}

double LMPlayerProgressSlider::thumbImageWidth() const
{
    auto image = m_thumb->image();
    return image ? image->size().width : 0;
}

float LMPlayerProgressSlider::clamped(double progress) const
{
    double top = std::max(0.0f, maxValue());
    return float(std::clamp(progress, 0.0, top));
}

void LMPlayerProgressSlider::placePlayedBar()
{
    double W = bounds().size.width, H = bounds().size.height, T = thumbImageWidth();
    if (maxValue() <= 0)
        return; // no length known: the bar stays where it was
    double P = T / 2 + (W - T) / maxValue() * progress();
    // The thumb stops where the track ends: a position past the duration (the counter runs on
    // until the player reports its end) must not push it over the time text beside the slider.
    P = std::min(P, std::max(W - T / 2, 0.0));
    if (P <= 0)
        P = 0;
    m_played->setFrame({0, H / 2 - 1, P, 2});
    m_thumb->setCenter({P, H / 2});
}

void LMPlayerProgressSlider::layoutSubviews()
{
    ui::View::layoutSubviews();
    if (m_panning)
        return;
    double W = bounds().size.width, H = bounds().size.height, T = thumbImageWidth();
    m_thumb->setBounds({0, 0, H, H});
    // A position back at the start is placed too: the bar shows what the time shows.
    if (maxValue() > 0)
        placePlayedBar();
    m_thumb->setCenter({m_played->frame().origin.x + m_played->frame().size.width, H / 2});
    if (maxValue() * m_cachedProgress != 0 && maxValue() > 0) {
        double C = std::min(T / 2 + (W - T / 2) / maxValue() * m_cachedProgress, W);
        m_cached->setFrame({0, H / 2 - 1, std::max(0.0, C), 2});
    }
}

void LMPlayerProgressSlider::drawRect(ui::GraphicsContext& ctx, const ui::Rect&)
{
    ctx.setFillColor(ui::Color::hex(0x000000));
    ctx.fillRect({0, bounds().size.height / 2 - 1, bounds().size.width, 2});
}

void LMPlayerProgressSlider::progressDidChange(float)
{
    LM_ASSERT_MAIN();
    if (m_valueChanged) {
        auto fn = m_valueChanged;
        fn(*this, progress());
    }
    m_valueChange.sendNext();
}

void LMPlayerProgressSlider::pan(ui::GestureRecognizer& gesture)
{
    switch (gesture.state()) {
    case ui::GestureState::Began:
        PZLogManager::log("RecordDragBar");
        m_panning = true;
        break;
    case ui::GestureState::Changed: {
        double W = bounds().size.width, H = bounds().size.height, T = thumbImageWidth();
        double x = std::max(std::min(gesture.locationInView(this).x, W - T / 2), T / 2);
        // A slider no wider than its thumb has no track to choose on.
        double value = W - T > 0 ? (x - T / 2) / (W - T) * maxValue() : 0;
        m_progress.set(clamped(value), core::Notify::Never);
        m_thumb->setBounds({0, 0, H, H});
        progressDidChange(progress());
        placePlayedBar();
        break;
    }
    case ui::GestureState::Ended:
    case ui::GestureState::Cancelled:
        m_panning = false;
        break;
    default:
        break;
    }
}

void LMPlayerProgressSlider::addOffSet(double seconds)
{
    LM_ASSERT_MAIN();
    double H = bounds().size.height;
    m_thumb->setBounds({0, 0, H, H});
    setProgress(clamped(double(progress()) + seconds));
    progressDidChange(progress());
    placePlayedBar();
}
