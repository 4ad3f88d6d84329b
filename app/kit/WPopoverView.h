#pragma once

#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

// A full-screen view over the key window that shows a content view in its middle. It starts
// hidden; unhiding adds it to the key window and fades it in over 0.4 s, hiding removes it at
// once. Subclasses that answer blurryBackground get a blurred snapshot of the screen behind.
//   auto pop = WPopoverView::create(card);  pop->setHidden(false);
// Main thread only.
class WPopoverView : public ui::View {
public:
    // The frame is always the screen's bounds.
    static std::shared_ptr<WPopoverView> create(std::shared_ptr<ui::View> view = nullptr);
    WPopoverView();
    // Two-phase: the hooks of a subclass answer here.
    virtual void initWithView(std::shared_ptr<ui::View> view);

    const std::shared_ptr<ui::View>& view() const { return m_view; }
    const std::shared_ptr<ui::ImageView>& bgView() const { return m_bgView; }
    virtual bool blurryBackground() const { return false; }

    void setHidden(bool hidden) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::View> m_view;
    std::shared_ptr<ui::ImageView> m_bgView;
    std::shared_ptr<ui::View> m_overlay;
};
