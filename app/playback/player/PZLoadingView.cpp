/*
 * Builds the loading overlay: a dimmed view with a full-size background picture and a centred
 * spinner, whose turning is tied to visibility through setHidden. Layout keeps the spinner centred
 * and the picture filling the bounds.
 */
#include "app/playback/player/PZLoadingView.h"

#include <cmath>
#include <numbers>
#include "app/kit/WHelpers.h"
#include "platform/core/Assert.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"

namespace {
const char* const kRotateKey = "RotateAnimation";
}

PZLoadingView::PZLoadingView(const ui::Rect& frame) : ui::View(frame)
{
    setBackgroundColor(WColorWithHexAlpha(0x222222, 0.7));
    m_spinner = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 45, 45});
    m_spinner->setImage(ui::Image::named("loading"));
    m_bgView = std::make_shared<ui::ImageView>(ui::Image::named("loading_bg_v"));
    m_bgView->setContentMode(ui::ContentMode::ScaleAspectFill);
    addSubview(m_spinner);
    addSubview(m_bgView);
    // The background picture is added after the spinner, so the spinner is raised again to stay
    // visible above it.
    bringSubviewToFront(m_spinner.get());
}

void PZLoadingView::setHidden(bool hidden)
{
    LM_ASSERT_MAIN();
    ui::View::setHidden(hidden);
    if (hidden) {
        m_spinner->layer().removeAllAnimations();
    } else if (!m_spinner->layer().animationForKey(kRotateKey)) {
        auto turn = ui::LayerAnimation::basic("transform.rotation.z", -std::numbers::pi, std::numbers::pi, 1.0,
                                              std::pow(2.0, 63));
        m_spinner->layer().addAnimation(*turn, kRotateKey);
    }
}

void PZLoadingView::layoutSubviews()
{
    ui::View::layoutSubviews();
    m_spinner->setCenter({bounds().size.width / 2, bounds().size.height / 2});
    m_bgView->setFrame(bounds());
}
