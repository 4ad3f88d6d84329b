#pragma once

#include <memory>

#include "app/kit/WViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

// The one-picture guide the launch opens once per version ("lm://new_guide"): the bundle's
// "guide.jpg" over the whole screen and one button that closes it. No bar, no drag-back: only
// the button closes it. Main thread only.
class WNewGuideViewController : public WViewController {
public:
    bool hasPZNavigationBar() const override { return false; }
    bool hideNavigationBar() const override { return true; }
    bool enableDragBack() const override { return false; }


    void viewDidLoad() override;
    void enterAction() { dismiss(); }

private:
    std::shared_ptr<ui::ImageView> m_guideImageView;
    std::shared_ptr<ui::Button> m_enterButton;
};
