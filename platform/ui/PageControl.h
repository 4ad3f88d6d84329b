#pragma once

#include <memory>

#include "platform/ui/Control.h"

namespace ui {

// A row of dots, one per page, the current one marked; dots may be custom images. A tap
// left or right of the current dot moves one page that way and sends ValueChanged.
class PageControl : public Control {
public:
    explicit PageControl(const Rect& frame = {});

    int numberOfPages() const { return m_pages; }
    void setNumberOfPages(int n);
    int currentPage() const { return m_current; }
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return m_hidesForSinglePage; }
    void setHidesForSinglePage(bool h) { m_hidesForSinglePage = h, setNeedsDisplay(); }
    void setPageIndicatorTintColor(const Color& c) { m_tint = c, setNeedsDisplay(); }
    void setCurrentPageIndicatorTintColor(const Color& c) { m_currentTint = c, setNeedsDisplay(); }
    // Custom dots: an image for the other pages and one for the current page.
    void setDotImage(std::shared_ptr<Image> image) { m_dot = std::move(image), setNeedsDisplay(); }
    void setCurrentDotImage(std::shared_ptr<Image> image) { m_currentDot = std::move(image), setNeedsDisplay(); }
    void setDotSpacing(double spacing) { m_spacing = spacing, setNeedsDisplay(); }

    Size sizeForNumberOfPages(int pages) const;
    // Where each dot goes within the bounds (centred).
    Rect dotRect(int page) const;
    Size sizeThatFits(Size) const override { return sizeForNumberOfPages(m_pages); }
    void drawRect(GraphicsContext& ctx, const Rect& rect) override;

protected:
    void endTracking(const Touch* touch, const Event* event) override;

private:
    Size dotSize() const;

    int m_pages = 0;
    int m_current = 0;
    bool m_hidesForSinglePage = false;
    Color m_tint = Color::white().withAlpha(0.2);
    Color m_currentTint = Color::white();
    std::shared_ptr<Image> m_dot, m_currentDot;
    double m_spacing = 9;
};

} // namespace ui
