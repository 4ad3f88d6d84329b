#pragma once

#include "app/kit/WScrollViewController.h"

// The kit's sample scroll screen: 700 points of content with pull-to-refresh and load-more,
// each ending a second after it starts.
class WScrollViewControllerSample : public WScrollViewController {
public:
    bool enablePullToRefresh() const override { return true; }
    bool enableLoadMore() const override { return true; }
    void viewDidLoad() override;
    void scrollView_didTriggerPullToRefresh(ui::ScrollView& scrollView, WPRLMWrapper& wrapper) override;
    void scrollView_didTriggerLoadMore(ui::ScrollView& scrollView, WPRLMWrapper& wrapper) override;
};
