#pragma once

#include "platform/ui/View.h"

namespace ui {

enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

// A turning wheel of twelve spokes: startAnimating adds a repeating rotation under the key
// "rotation" and shows it; stopAnimating removes it and hides the view when asked to.
class ActivityIndicatorView : public View {
public:
    explicit ActivityIndicatorView(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);

    ActivityIndicatorStyle style() const { return m_style; }
    void setStyle(ActivityIndicatorStyle style);
    const Color& color() const { return m_color; }
    void setColor(const Color& c) { m_color = c, setNeedsDisplay(); }
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool h);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }

    Size sizeThatFits(Size) const override;
    Size intrinsicContentSize() const override { return sizeThatFits({}); }
    void drawRect(GraphicsContext& ctx, const Rect& rect) override;

private:
    ActivityIndicatorStyle m_style;
    Color m_color;
    bool m_hidesWhenStopped = true;
    bool m_animating = false;
};

} // namespace ui
