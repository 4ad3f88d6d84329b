/*
 * Builds the side panel: a rate button at the top and a back button at the bottom, each 40 points
 * square, centred and 9 points from its edge. A rate tap cycles m_rateIndex through the three
 * images and, when a setRate callback is set, logs the new rate and passes it on. A back tap logs
 * and calls backToPlay when it is set.
 */
#include "app/playback/player/LMPlayerToolSideView.h"

#include <cstdio>
#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/WHelpers.h"
#include "platform/ui/Image.h"

namespace {
const char* const kRateImages[] = {"1x", "15x", "2x"};
}

LMPlayerToolSideView::LMPlayerToolSideView(const ui::Rect& frame) : ui::View(frame)
{
    setBackgroundColor(WColorWithHexAlpha(0x222222, 0.9));
    m_rateButton = ui::Button::make(ui::ButtonType::Custom);
    m_rateButton->setImage(ui::Image::named(kRateImages[0]), ui::ControlState::Normal);
    m_backButton = ui::Button::make(ui::ButtonType::Custom);
    m_backButton->setImage(ui::Image::named("回看"), ui::ControlState::Normal);
    // Both buttons live inside this view, so a raw pointer cannot outlive it.
    m_rateButton->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { rateTapped(); });
    m_backButton->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { backTapped(); });
    addSubview(m_rateButton);
    addSubview(m_backButton);
}

void LMPlayerToolSideView::layoutSubviews()
{
    ui::View::layoutSubviews();
    double W = bounds().size.width, H = bounds().size.height;
    m_rateButton->setFrame({(W - 40) / 2, 9, 40, 40});
    m_backButton->setFrame({(W - 40) / 2, H - 9 - 40, 40, 40});
}

void LMPlayerToolSideView::rateTapped()
{
    // Cycles 0, 1, 2, 0; the image changes even when no callback is set.
    m_rateIndex = m_rateIndex < 2 ? m_rateIndex + 1 : 0;
    m_rateButton->setImage(ui::Image::named(kRateImages[m_rateIndex]), ui::ControlState::Normal);
    if (!m_setRate)
        return;
    float rate = kRates[size_t(m_rateIndex)];
    char label[32];
    // %f prints six decimals, so a rate of 2 is logged as "2.000000x".
    std::snprintf(label, sizeof label, "%fx", double(rate));
    PZLogManager::log("RecordSpeedBtn", std::string(label));
    // The copy lets the callback replace m_setRate while it runs.
    auto fn = m_setRate;
    fn(rate);
}

void LMPlayerToolSideView::backTapped()
{
    if (!m_backToPlay)
        return;
    PZLogManager::log("Record10sBtn");
    auto fn = m_backToPlay;
    fn();
}
