#pragma once

#include <memory>
#include <string>

#include "app/kit/WLabel.h"
#include "app/kit/WViewController.h"
#include "platform/ui/ScrollView.h"

// The terms of use and privacy page behind "lm://rules": the bundle text "rules.txt" in a
// scrolling label, its web addresses marked as links. A missing text leaves the page empty.
// Main thread only.
class PZRulesViewController : public WViewController {
public:
    std::string title() const override { return "使用条款和隐私政策"; }
    bool hasPZNavigationBar() const override { return true; }
    bool hideNavigationBar() const override { return true; }
    bool autoGenerateBackBarButtonItem() const override { return true; }

    void viewDidLoad() override;

private:
    std::shared_ptr<WLabel> m_label;
    std::shared_ptr<ui::ScrollView> m_scrollView;
};
