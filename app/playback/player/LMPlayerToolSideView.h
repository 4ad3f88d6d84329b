#pragma once
#include <array>
#include <functional>
#include <memory>
#include "platform/ui/Button.h"

// The side bar of recorded lessons: the playback-rate button, which cycles 1x, 1.5x, 2x, and the
// button that jumps back 10 seconds.
//   side->setSetRate([](float rate) { player->setCurrentPlaybackRate(rate); });
// Main thread only.
class LMPlayerToolSideView : public ui::View {
public:
    explicit LMPlayerToolSideView(const ui::Rect& frame = {});

    int rateIndex() const { return m_rateIndex; }
    void setSetRate(std::function<void(float)> fn) { m_setRate = std::move(fn); }
    void setBackToPlay(std::function<void()> fn) { m_backToPlay = std::move(fn); }
    const std::shared_ptr<ui::Button>& rateButton() const { return m_rateButton; }
    const std::shared_ptr<ui::Button>& backButton() const { return m_backButton; }

    static constexpr std::array<float, 3> kRates{1.0f, 1.5f, 2.0f};

    ui::Size intrinsicContentSize() const override { return {42, 96}; }
    void layoutSubviews() override;

private:
    void rateTapped();
    void backTapped();

    int m_rateIndex = 0;
    std::function<void(float)> m_setRate;
    std::function<void()> m_backToPlay;
    std::shared_ptr<ui::Button> m_rateButton;
    std::shared_ptr<ui::Button> m_backButton;
};
