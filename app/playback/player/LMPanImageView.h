#pragma once
#include <memory>
#include "platform/core/Lifetime.h"
#include "platform/core/Observable.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/ImageView.h"

class LMPlayerProgressSlider;
class WLabel;

// The overlay shown while the learner pans over the video to seek: a rewind or fast-forward
// icon on a dark square and the bound slider's time text "position / duration".
//   pan->setProgressSlide(bottomBar->progressSlider());  pan->setType(LMPanImageView::Direction::Rewind);
// Main thread only. It binds to one slider for its whole life and holds it weakly.
class LMPanImageView : public ui::View {
public:
    explicit LMPanImageView(const ui::Rect& frame = {});

    // Which way the pan seeks, and so which icon shows.
    enum class Direction { Rewind, FastForward };
    Direction type() const { return m_type; }
    void setType(Direction type);
    std::shared_ptr<LMPlayerProgressSlider> progressSlide() const { return m_slider.lock(); }
    void setProgressSlide(const std::shared_ptr<LMPlayerProgressSlider>& slider);

    const std::shared_ptr<ui::ImageView>& panIcon() const { return m_panIcon; }
    const std::shared_ptr<WLabel>& timeLabel() const { return m_timeLabel; }

    // "m:ss" of the position (0 under one second, at most the duration) in green, " / ", the duration.
    static ui::AttributedString timeText(float progress, float maxValue);

    void layoutSubviews() override;

protected:
    // Shows the time of a slider's two values from now on; only the first binding counts.
    bool bind(const core::Observable<float>& maxValue, const core::Observable<float>& progress);

private:
    void showTime();

    Direction m_type = Direction::Rewind;
    std::shared_ptr<ui::ImageView> m_bgView;
    std::shared_ptr<ui::ImageView> m_panIcon;
    std::shared_ptr<WLabel> m_timeLabel;
    std::weak_ptr<LMPlayerProgressSlider> m_slider;
    bool m_bound = false;
    float m_maxValue = 1;
    float m_progress = 0;
    core::Lifetime m_lifetime;
};
