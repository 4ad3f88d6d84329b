#pragma once

#include <functional>
#include <memory>

#include "platform/ui/NavigationController.h"

// The navigation controller screens are pushed on: drag-back from the left edge for screens
// that allow it, and the bar shown or hidden as the root screen asks when popping to it.
// Main thread only.
class WNavigationController : public ui::NavigationController, public ui::NavigationControllerDelegate {
public:
    // Makes the controller its own navigation delegate; call after construction.
    void init();

    void pushViewController(std::shared_ptr<ui::ViewController> controller, bool animated) override;
    std::vector<std::shared_ptr<ui::ViewController>> popToRootViewControllerAnimated(bool animated) override;

    void navigationController_didShowViewController(ui::NavigationController&, ui::ViewController& shown, bool animated) override;
    bool gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;
};
