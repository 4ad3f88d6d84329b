#pragma once

#include <map>
#include <memory>
#include <optional>

#include "platform/ui/Control.h"

namespace ui {

// A value between a minimum and a maximum chosen by dragging the thumb: ValueChanged on every
// move while continuous, else once when the drag ends. setValue sends nothing.
class Slider : public Control {
public:
    explicit Slider(const Rect& frame = {});

    double value() const { return m_value; }
    void setValue(double value, bool animated = false);
    double minimumValue() const { return m_min; }
    void setMinimumValue(double v);
    double maximumValue() const { return m_max; }
    void setMaximumValue(double v);
    bool isContinuous() const { return m_continuous; }
    void setContinuous(bool c) { m_continuous = c; }
    void setThumbImage(std::shared_ptr<Image> image, unsigned state);
    std::shared_ptr<Image> thumbImageForState(unsigned state) const;
    // Unset, the played part of the track takes the slider's tint.
    Color minimumTrackTintColor() const { return m_minTint.value_or(tintColor()); }
    void setMinimumTrackTintColor(std::optional<Color> c) { m_minTint = c, setNeedsDisplay(); }
    void setMaximumTrackTintColor(const Color& c) { m_maxTint = c, setNeedsDisplay(); }

    virtual Rect trackRectForBounds(const Rect& bounds) const;
    virtual Rect thumbRectForBounds(const Rect& bounds, const Rect& track, double value) const;

    Size sizeThatFits(Size size) const override { return {bounds().width(), 31}; }
    void drawRect(GraphicsContext& ctx, const Rect& rect) override;

protected:
    bool beginTracking(const Touch& touch, const Event& event) override;
    bool continueTracking(const Touch& touch, const Event& event) override;
    void endTracking(const Touch* touch, const Event* event) override;

private:
    Size thumbSize() const;
    double valueAt(double x) const;

    double m_value = 0, m_min = 0, m_max = 1;
    bool m_continuous = true;
    bool m_changed = false;
    double m_grabOffset = 0;
    std::map<unsigned, std::shared_ptr<Image>> m_thumbs;
    std::optional<Color> m_minTint;
    Color m_maxTint = Color::gray(0.72);
};

} // namespace ui
