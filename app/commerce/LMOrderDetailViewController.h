#pragma once

#include <memory>
#include <string>

#include "app/commerce/LMOrderItem.h"
#include "app/kit/WListTableViewController.h"

// The order detail at "lm://order_detail" ("orderId"): the order as one long row, loaded on
// pull. A failed or refused load keeps the row shown and says so.
//   URLAction::openWithQuery("lm://order_detail", {{"orderId", order->orderId}}, true);
// Main thread only.
class LMOrderDetailViewController : public WListTableViewController {
public:
    std::string title() const override { return "我的订单"; }
    bool autoGenerateBackBarButtonItem() const override { return true; }
    bool enablePullToRefresh() const override { return true; }

    void initWithNavigatorURL(const std::string& url, const core::ValueMap& query) override;
    void viewDidLoad() override;
    void scrollView_didTriggerPullToRefresh(ui::ScrollView& scrollView, WPRLMWrapper& driver) override;

private:
    // Kept as the text it came as: order numbers are longer than 32 bits hold.
    std::string m_orderId;
    std::shared_ptr<LMOrderItem> m_detailItem;
};
