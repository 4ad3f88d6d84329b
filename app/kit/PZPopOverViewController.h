#pragma once

#include <memory>

#include "app/kit/WViewController.h"

// The root screen of a pop-over window: a clear page with the content view in its middle.
// Main thread only.
class PZPopOverViewController : public WViewController {
public:
    void initWithView(std::shared_ptr<ui::View> view) { m_popView = std::move(view); }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    // Hides the window that shows this screen.
    void hide();

private:
    std::shared_ptr<ui::View> m_popView;
};
