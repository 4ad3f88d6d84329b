#pragma once

#include <string>

#include "app/kit/WViewController.h"

// The about page behind "lm://about": the application picture, the slogan with the course
// site's host, the current version, and the terms and legal notice.
// Main thread only.
class PZAboutViewController : public WViewController {
public:
    PZAboutViewController();

    std::string title() const override { return "关于Morvane"; }
    bool hasPZNavigationBar() const override { return true; }
    bool hideNavigationBar() const override { return true; }
    bool autoGenerateBackBarButtonItem() const override { return true; }

    void viewDidLoad() override;

private:
    // 20 points up on screens no taller than 480 points.
    double m_offSet = 0;
};
