#include "app/playback/player/PZPlayerProgressSlider.h"

#include <algorithm>
#include "app/kit/WHelpers.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"

namespace {
// The bars are a thin line across the middle of the slider, which is as high as the tool bar:
// bars of its full height drew a black slab over the bar.
constexpr double kBarHeight = 3;
} // namespace

PZPlayerProgressSlider::PZPlayerProgressSlider(const ui::Rect& frame) : ui::View(frame)
{
    setBackgroundColor(ui::Color::clear());
    m_track = std::make_shared<ui::View>();
    m_track->setBackgroundColor(WColorWithHex(0x000000));
    m_track->setUserInteractionEnabled(false);
    m_cursor = std::make_shared<ui::ImageView>(ui::Image::named("handle"));
    m_cursor->setContentMode(ui::ContentMode::Center);
    m_cursor->setUserInteractionEnabled(true);
    // The cursor lives inside this view, so a raw pointer cannot outlive it.
    m_cursor->addGestureRecognizer(std::make_shared<ui::PanGestureRecognizer>([this](ui::GestureRecognizer& g) { pan(g); }));
    m_played = std::make_shared<ui::ImageView>();
    m_played->setImage(ui::Image::filled(WColorWithHex(0x209C61)));
    m_buffered = std::make_shared<ui::ImageView>();
    m_buffered->setImage(ui::Image::filled(WColorWithHex(0x666666)));
    // Back to front: the track, what is buffered, what is played, and the cursor the finger takes.
    for (const std::shared_ptr<ui::View>& bar : {m_track, std::static_pointer_cast<ui::View>(m_buffered), std::static_pointer_cast<ui::View>(m_played)})
        bar->setUserInteractionEnabled(false);
    addSubview(m_track);
    addSubview(m_buffered);
    addSubview(m_played);
    addSubview(m_cursor);
    setClipsToBounds(false);
    m_lifetime += m_progress.subscribe([this](float) { placeBars(); });
    m_lifetime += m_cached.subscribe([this](float) { placeBars(); });
}

double PZPlayerProgressSlider::widthFor(float value) const
{
    return maxValue() > 0 ? bounds().size.width * value / maxValue() : 0;
}

void PZPlayerProgressSlider::placeBars()
{
    double H = bounds().size.height;
    const double top = (H - std::min(H, kBarHeight)) / 2, height = std::min(H, kBarHeight);
    m_track->setFrame({0, top, bounds().size.width, height});
    m_played->setFrame({0, top, widthFor(progress()), height});
    m_buffered->setFrame({0, top, widthFor(cached()), height});
    m_cursor->setBounds({0, 0, H, H});
    m_cursor->setCenter({m_played->frame().size.width, H / 2});
}

void PZPlayerProgressSlider::layoutSubviews()
{
    ui::View::layoutSubviews();
    placeBars();
}

void PZPlayerProgressSlider::pan(ui::GestureRecognizer& gesture)
{
    switch (gesture.state()) {
    case ui::GestureState::Began:
        m_panning = true;
        break;
    case ui::GestureState::Changed: {
        double W = bounds().size.width;
        double x = gesture.locationInView(this).x;
        double value = W > 0 ? x / W * maxValue() : 0;
        setProgress(float(std::clamp(value, 0.0, double(std::max(0.0f, maxValue())))));
        if (m_valueChanged) {
            auto fn = m_valueChanged;
            fn(progress());
        }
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
