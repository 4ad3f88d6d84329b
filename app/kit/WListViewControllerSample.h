#pragma once

#include "app/kit/WListTableViewController.h"

// The kit's sample list: it refreshes itself once shown, reading one picture address per line
// of the bundle text "image_sample.txt" off the main thread, and shows a picture row per line a
// second later.
class WListViewControllerSample : public WListTableViewController {
public:
    bool enablePullToRefresh() const override { return true; }
    void viewDidLoad() override;
    void scrollView_didTriggerPullToRefresh(ui::ScrollView& scrollView, WPRLMWrapper& wrapper) override;
};
