#pragma once
#include <initializer_list>
#include <memory>
#include "platform/core/Lifetime.h"
#include "platform/core/Signal.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"

class LMPlayerProgressSlider;
class WLabel;

// The player's bottom bar: play/pause button, the progress slider, the time text
// "position/duration" and the full-screen toggle. In live mode only the toggle stays, on a
// clear background.
//   auto bar = std::make_shared<LMPlayerToolBottomBar>(frame);
//   m_lifetime += bar->fullScreenToggleSignal().subscribe([](auto&) { toggleFullScreen(); });
// Main thread only.
class LMPlayerToolBottomBar : public ui::View {
public:
    explicit LMPlayerToolBottomBar(const ui::Rect& frame = {});

    bool isLive() const { return m_isLive; }
    void setIsLive(bool live);
    bool rotated() const { return m_rotated; }
    void setRotated(bool rotated);

    const std::shared_ptr<ui::Button>& playButton() const { return m_playButton; }
    const std::shared_ptr<LMPlayerProgressSlider>& progressSlider() const { return m_slider; }
    const std::shared_ptr<WLabel>& timeLabel() const { return m_timeLabel; }
    const std::shared_ptr<ui::Button>& fullScreenToggle() const { return m_toggle; }
    core::Signal<core::Unit> fullScreenToggleSignal() const { return m_toggleTapped; }

    // "m:ss" of the position (within 0 and the duration) in white, "/m:ss" of the duration in grey.
    static ui::AttributedString timeText(float progress, float maxValue);

    void layoutSubviews() override;

private:
    bool m_isLive = false;
    bool m_rotated = false;
    std::shared_ptr<ui::Button> m_playButton;
    std::shared_ptr<LMPlayerProgressSlider> m_slider;
    std::shared_ptr<WLabel> m_timeLabel;
    std::shared_ptr<ui::Button> m_toggle;
    core::Subject<core::Unit> m_toggleTapped;
    core::Lifetime m_lifetime;
};

// "%d:%02d" of whole seconds: minutes without an hours field (3600 s is 60:00).
std::string LMPlayerMinutesText(int seconds);

// Parts both players' bars share: the play button (the pause image when selected), the round
// full-screen toggle and its images, and the live form (only the toggle, on a clear background).
std::shared_ptr<ui::Button> LMPlayerMakePlayButton();
std::shared_ptr<ui::Button> LMPlayerMakeFullScreenToggle();
void LMPlayerShowFullScreenImages(ui::Button& toggle, bool rotated);
void LMPlayerShowLiveForm(ui::View& bar, bool live, std::initializer_list<ui::View*> hidden);
