#pragma once
#include <memory>
#include "platform/core/Lifetime.h"
#include "platform/core/Observable.h"
#include "platform/ui/Button.h"

class PZPlayerProgressSlider;
class WLabel;

// The older player's tool bar: play button, slider, time text and full-screen button, whose
// taps toggle isRotated. maxValue, progress and cached pass to the slider.
// Main thread only.
class PZPlayerToolBar : public ui::View {
public:
    explicit PZPlayerToolBar(const ui::Rect& frame = {});

    bool isLive() const { return m_isLive; }
    void setIsLive(bool live);
    const core::Observable<bool>& isRotated() const { return m_isRotated; }
    void setIsRotated(bool rotated) { m_isRotated.set(rotated); }

    float maxValue() const;
    void setMaxValue(float v);
    float progress() const;
    void setProgress(float v);
    float cached() const;
    void setCached(float v);

    const std::shared_ptr<PZPlayerProgressSlider>& progressSlider() const { return m_slider; }
    const std::shared_ptr<ui::Button>& playButton() const { return m_playButton; }
    const std::shared_ptr<WLabel>& timeLabel() const { return m_timeLabel; }
    const std::shared_ptr<ui::Button>& fullScreenButton() const { return m_fullScreen; }

    void layoutSubviews() override;

private:
    bool m_isLive = false;
    core::Observable<bool> m_isRotated{false};
    std::shared_ptr<ui::Button> m_playButton;
    std::shared_ptr<PZPlayerProgressSlider> m_slider;
    std::shared_ptr<WLabel> m_timeLabel;
    std::shared_ptr<ui::Button> m_fullScreen;
    core::Lifetime m_lifetime;
};
