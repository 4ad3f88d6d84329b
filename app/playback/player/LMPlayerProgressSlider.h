#pragma once
#include <functional>
#include <memory>
#include "platform/core/Observable.h"
#include "platform/core/Signal.h"
#include "platform/ui/ImageView.h"

namespace ui {
class GestureRecognizer;
}

// The player's progress slider, in seconds: a played bar that ends at the thumb's centre, a
// buffered bar, and a thumb the learner drags. Every position the learner chooses, by drag or
// by addOffSet (a pan over the video), goes to valueChanged and valueChangeSignal at once, kept
// within 0 and maxValue.
//   slider->setMaxValue(duration);  slider->setProgress(position);
//   slider->setValueChanged([](LMPlayerProgressSlider&, float seconds) { seek(seconds); });
// Main thread only.
class LMPlayerProgressSlider : public ui::View {
public:
    using ValueChanged = std::function<void(LMPlayerProgressSlider&, float)>;

    explicit LMPlayerProgressSlider(const ui::Rect& frame = {});

    bool panning() const { return m_panning; }
    float maxValue() const { return m_maxValue.get(); }
    void setMaxValue(float value) { m_maxValue.set(value); }
    float progress() const { return m_progress.get(); }
    // Stores, announces "progress" and asks for layout.
    void setProgress(float progress);
    float cachedProgress() const { return m_cachedProgress; }
    void setCachedProgress(float value) { m_cachedProgress = value; }

    // "progress" and "maxValue": the current value at once, then every announced one.
    const core::Observable<float>& progressObservable() const { return m_progress; }
    const core::Observable<float>& maxValueObservable() const { return m_maxValue; }

    const ValueChanged& valueChanged() const { return m_valueChanged; }
    void setValueChanged(ValueChanged fn) { m_valueChanged = std::move(fn); }
    core::Signal<core::Unit> valueChangeSignal() const { return m_valueChange; }

    // Moves the position by seconds and reports it like a drag.
    void addOffSet(double seconds);
    void progressDidChange(float progress);

    const std::shared_ptr<ui::ImageView>& thumbButton() const { return m_thumb; }
    const std::shared_ptr<ui::ImageView>& minImageView() const { return m_played; }
    const std::shared_ptr<ui::ImageView>& cachedImageView() const { return m_cached; }

    void layoutSubviews() override;
    void drawRect(ui::GraphicsContext& ctx, const ui::Rect& rect) override;

private:
    void pan(ui::GestureRecognizer& gesture);
    double thumbImageWidth() const;
    // The played bar and the thumb for the current progress, when a maximum is known.
    void placePlayedBar();
    float clamped(double progress) const;

    bool m_panning = false;
    core::Observable<float> m_maxValue{1.0f};
    core::Observable<float> m_progress{0.0f};
    float m_cachedProgress = 0;
    core::Subject<core::Unit> m_valueChange;
    ValueChanged m_valueChanged;
    std::shared_ptr<ui::ImageView> m_thumb;
    std::shared_ptr<ui::ImageView> m_played;
    std::shared_ptr<ui::ImageView> m_cached;
};
