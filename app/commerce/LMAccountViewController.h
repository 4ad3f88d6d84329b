#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/commerce/LMAccountSectionView.h"
#include "app/commerce/LMAccountView.h"
#include "app/kit/WListTableViewController.h"

// The study-coin account behind "lm://account": the balance with its recharge button over two
// tabs of coin records, recharges and consumptions. The records load on a pull, on a tab switch
// and whenever the balance is read again; only the latest load's reply is shown, so a reply for
// the tab left behind never fills the other tab.
//   URLAction::open("lm://account");
// Main thread only.
class LMAccountViewController : public WListTableViewController {
public:
    std::string title() const override { return "账户余额"; }
    bool hasPZNavigationBar() const override { return true; }
    bool hideNavigationBar() const override { return true; }
    bool enablePullToRefresh() const override { return true; }
    bool enableDragBack() const override { return true; }
    bool autoGenerateBackBarButtonItem() const override { return true; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void scrollView_didTriggerPullToRefresh(ui::ScrollView& scrollView, WPRLMWrapper& driver) override;

private:
    std::shared_ptr<ui::View> m_headerView;
    std::shared_ptr<LMAccountView> m_accountView;
    std::shared_ptr<LMAccountSectionView> m_sectionView;
    // 0 recharge records, 1 consumption records.
    uint64_t m_type = 0;
    // Counts loads; a reply is shown only while its load is the latest.
    uint64_t m_generation = 0;
};
