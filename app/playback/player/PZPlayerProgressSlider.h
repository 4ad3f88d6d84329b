#pragma once
#include <functional>
#include <memory>
#include "platform/core/Lifetime.h"
#include "platform/core/Observable.h"
#include "platform/ui/ImageView.h"

namespace ui {
class GestureRecognizer;
}

// The older player's slider: a thin black track across its middle with the buffered and, over it,
// the played bar, and a cursor centred on the played bar's end that the learner drags. A drag reports its
// position, kept within 0 and maxValue, to valueChanged.
// Main thread only.
class PZPlayerProgressSlider : public ui::View {
public:
    explicit PZPlayerProgressSlider(const ui::Rect& frame = {});

    bool panning() const { return m_panning; }
    float maxValue() const { return m_maxValue.get(); }
    void setMaxValue(float v) { m_maxValue.set(v); }
    float progress() const { return m_progress.get(); }
    void setProgress(float v) { m_progress.set(v); }
    float cached() const { return m_cached.get(); }
    void setCached(float v) { m_cached.set(v); }
    const core::Observable<float>& maxValueObservable() const { return m_maxValue; }
    const core::Observable<float>& progressObservable() const { return m_progress; }

    const std::function<void(float)>& valueChanged() const { return m_valueChanged; }
    void setValueChanged(std::function<void(float)> fn) { m_valueChanged = std::move(fn); }

    const std::shared_ptr<ui::ImageView>& cursorImageView() const { return m_cursor; }
    const std::shared_ptr<ui::ImageView>& progressImageView() const { return m_played; }
    const std::shared_ptr<ui::ImageView>& cachedImageView() const { return m_buffered; }

    void layoutSubviews() override;

private:
    void pan(ui::GestureRecognizer& gesture);
    double widthFor(float value) const;
    void placeBars();

    bool m_panning = false;
    core::Observable<float> m_maxValue{0.0f};
    core::Observable<float> m_progress{0.0f};
    core::Observable<float> m_cached{0.0f};
    std::function<void(float)> m_valueChanged;
    std::shared_ptr<ui::View> m_track;
    std::shared_ptr<ui::ImageView> m_cursor;
    std::shared_ptr<ui::ImageView> m_played;
    std::shared_ptr<ui::ImageView> m_buffered;
    core::Lifetime m_lifetime;
};
