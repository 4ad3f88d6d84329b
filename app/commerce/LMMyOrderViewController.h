#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/commerce/LMMyOrdersModel.h"
#include "app/kit/WLabel.h"
#include "app/kit/WListTableViewController.h"

// My orders at "lm://my_order": the learner's orders ten at a time as cards, each followed by a
// spacer, newest first. A tap on a card opens its detail; a card's "refresh" (after a payment or
// a cancel) reloads from the first page. An empty first page shows "无订单信息".
//   URLAction::open("lm://my_order");
// Main thread only. A refresh supersedes the requests before it: their replies are dropped.
class LMMyOrderViewController : public WListTableViewController {
public:
    std::string title() const override { return "我的订单"; }
    bool autoGenerateBackBarButtonItem() const override { return true; }
    bool enablePullToRefresh() const override { return true; }
    bool enableLoadMore() const override { return true; }

    void viewDidLoad() override;
    void scrollView_didTriggerPullToRefresh(ui::ScrollView& scrollView, WPRLMWrapper& driver) override;
    void scrollView_didTriggerLoadMore(ui::ScrollView& scrollView, WPRLMWrapper& driver) override;
    void didSelectObject(const std::shared_ptr<WTableViewCellItem>& object, ui::TableView& tableView,
                         const std::optional<ui::IndexPath>& indexPath) override;
    void handleActionForCell(WTableViewCell& cell, const core::Value& object, const std::string& info) override;

private:
    void load(bool firstPage);
    // The page's orders, or nullopt when the reply is missing or has no "status".
    static std::optional<Items> page(const std::optional<core::Json>& reply);
    // The centred text of a first page without orders.
    static std::string emptyText(const core::Json& reply);
    void showEmptyLabel(bool show, const std::string& text = {});

    // The orders listed so far; the next page starts here.
    int m_offset = 0;
    // Declared for the reply's page record; the screen reads the reply itself.
    std::shared_ptr<LMMyOrdersModel> m_ordersModel;
    Items m_orders;
    std::shared_ptr<WLabel> m_emptyLabel;
    uint64_t m_generation = 0;
};
