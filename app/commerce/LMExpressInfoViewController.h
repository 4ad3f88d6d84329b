#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/commerce/LMCourseWapperView.h"
#include "app/commerce/LMExpressInfo.h"
#include "app/commerce/LMOrderItem.h"
#include "app/commerce/LMOrderItemInfo.h"
#include "app/kit/WLabel.h"
#include "app/kit/WListTableViewController.h"
#include "platform/ui/ImageView.h"

using LMExpressList = std::vector<std::shared_ptr<LMExpressInfo>>;

// The one row of parcel tracking: what was ordered, when the materials went to the carrier, and
// one line per parcel with its carrier and tracking number.
class LMExpressItem : public WTableViewCellItem {
public:
    std::shared_ptr<LMOrderItemInfo> itemInfo;
    LMExpressList expresses;

    std::string cellClass() const override { return "LMExpressCell"; }
    double heightForTableView(ui::TableView&) override;
};

class LMExpressCell : public WTableViewCell {
public:
    LMExpressCell();

    const std::shared_ptr<LMCourseWapperView>& wapperView() const { return m_wapperView; }
    const std::shared_ptr<WLabel>& timeLabel() const { return m_timeLabel; }
    // The parcel labels of the item shown, in order.
    const std::vector<std::shared_ptr<WLabel>>& parcelLabels() const { return m_parcelLabels; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;
    void setSelected(bool, bool) override {}
    void setHighlighted(bool, bool) override {}

    // The carrier's public tracking page for a parcel: https, each query value escaped.
    static std::string trackingURL(const LMExpressInfo& parcel);

private:
    std::shared_ptr<LMCourseWapperView> m_wapperView;
    std::shared_ptr<ui::View> m_line;
    std::shared_ptr<WLabel> m_deliveryLabel;
    std::shared_ptr<WLabel> m_timeLabel;
    std::shared_ptr<ui::ImageView> m_expressImageView;
    std::vector<std::shared_ptr<WLabel>> m_parcelLabels;
    std::vector<std::shared_ptr<ui::View>> m_parcelViews;
};

// Parcel tracking at "lm://express_info" ("expresses": the order's parcels, "itemInfo": its
// item). It shows what the query gave and sends nothing.
//   LMExpressInfoViewController::openForOrder(*order);
// Main thread only.
class LMExpressInfoViewController : public WListTableViewController {
public:
    std::string title() const override { return "资料寄送查询"; }
    bool autoGenerateBackBarButtonItem() const override { return true; }

    // Opens the screen for an order's parcels and item.
    static void openForOrder(const LMOrderItem& order);

    void initWithNavigatorURL(const std::string& url, const core::ValueMap& query) override;
    void viewDidLoad() override;

private:
    std::shared_ptr<LMOrderItemInfo> m_itemInfo;
    LMExpressList m_expresses;
};
