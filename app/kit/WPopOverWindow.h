#pragma once

#include <memory>
#include <vector>

#include "app/kit/PZPopOverViewController.h"
#include "platform/ui/Window.h"

// A window at alert level, dimmed, whose root screen shows a content view in its middle.
// Unhiding fades it in over 0.4 s and keeps it in the list of shown windows (which keeps it
// alive); hiding drops it at once. While the relative screen's view is hidden it neither shows
// nor hides.
//   auto pop = WPopOverWindow::create(card);  pop->setHidden(false);
// Main thread only.
class WPopOverWindow : public ui::Window {
public:
    static std::shared_ptr<WPopOverWindow> create(std::shared_ptr<ui::View> view = nullptr);
    WPopOverWindow();
    // Keeps the view, then builds the root screen around it.
    void initWithView(std::shared_ptr<ui::View> view);

    const std::shared_ptr<ui::View>& view() const { return m_view; }
    std::shared_ptr<ui::ViewController> relativeViewController() const { return m_relativeViewController.lock(); }
    void setRelativeViewController(const std::shared_ptr<ui::ViewController>& screen) { m_relativeViewController = screen; }
    std::shared_ptr<PZPopOverViewController> viewController() const { return m_viewController.lock(); }
    void setViewController(const std::shared_ptr<PZPopOverViewController>& screen) { m_viewController = screen; }

    // The windows shown now.
    static std::vector<std::shared_ptr<WPopOverWindow>>& windows();

    void setHidden(bool hidden) override;

private:
    std::shared_ptr<ui::View> m_view;
    std::weak_ptr<ui::ViewController> m_relativeViewController;
    std::weak_ptr<PZPopOverViewController> m_viewController;
};
