#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/commerce/LMAccountManager.h"
#include "app/kit/WListTableViewController.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"

// The recharge screen behind "lm://recharge": the balance, one row per coin package of the store
// and an explanation. A tap on a package buys it; the screen holds every touch while the
// purchase runs and shows how it ended. Opened with "courseSalePrice" (the price of a course or
// an order), it tells how much is still missing, or, once the balance reaches the price, offers
// to go back and sign up. With no packages known it asks the store again and closes.
//   URLAction::openWithQuery("lm://recharge", {{"courseSalePrice", 30}});
// Purchases are checked and finished by LMAccountManager, which outlives the screen; the screen
// only follows their outcomes. Main thread only.
class LMRechargeViewController : public WListTableViewController {
public:
    void initWithNavigatorURL(const std::string& url, const core::ValueMap& query) override;
    void viewDidLoad() override;

    std::string title() const override { return "充值"; }
    bool hasPZNavigationBar() const override { return true; }
    bool hideNavigationBar() const override { return true; }

    // Taps on package rows only.
    void didSelectObject(const std::shared_ptr<WTableViewCellItem>& object, ui::TableView& tableView,
                         const std::optional<ui::IndexPath>& indexPath) override;

    ~LMRechargeViewController() override;

private:
    ui::AttributedString accountTip() const;
    // With a price to reach: how much is missing, or that the balance is enough now.
    void showRechargeAlert();
    // The loading overlay, and no touches anywhere in the navigation while it shows.
    void showLoading(bool animated);
    void hideLoading(bool animated);
    void purchaseEnded(const LMPurchaseOutcome& outcome);
    void showAlert(const std::string& title, const std::string& message, const std::string& button);
    // The text of the retry-failure alert, which ends with the service line.
    static std::string unverifiedMessage();

    // The price still to reach; dropped once the balance reaches it.
    std::optional<double> m_courseSalePrice;
    std::shared_ptr<ui::Button> m_cancelButton;
    bool m_loading = false;
    // The package the learner is buying while loading.
    std::string m_purchasing;
    // The view that stopped taking touches while a purchase runs.
    std::weak_ptr<ui::View> m_lockedView;
};
