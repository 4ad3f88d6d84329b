/*
 * Shows the account screen: a fixed header of balance panel and tabs above a table of coin
 * records. viewDidLoad builds the header and subscribes to the tab and the coin value, and both
 * start a reload. Each pull-to-refresh load bumps m_generation and fetches the records of m_type.
 * Its reply replaces the table's two sections only if no later load began meanwhile.
 * viewDidLayoutSubviews sizes the header from the screen width and gives the table what is left
 * below.
 */
#include "app/commerce/LMAccountViewController.h"

#include "app/commerce/LMAccountManager.h"
#include "app/commerce/LMRecordHeaderCellItem.h"
#include "app/kit/WHelpers.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"

LM_REGISTER_CLASS(ui::ViewController, LMAccountViewController);

void LMAccountViewController::viewDidLoad()
{
    WListTableViewController::viewDidLoad();
    // Tab and state start from recharge records, which matches the tab set just below.
    m_type = 0;
    m_headerView = std::make_shared<ui::View>();
    m_accountView = LMAccountView::create();
    m_sectionView = LMAccountSectionView::create();
    m_headerView->addSubview(m_accountView);
    m_headerView->addSubview(m_sectionView);
    view()->addSubview(m_headerView);
    m_sectionView->setType(0);

    auto table = tableView();
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setBackgroundColor(WColorWithHex(0xF0F0F0));
    // Lays out once right away, so the header and table have frames before the first layout pass.
    viewDidLayoutSubviews();

    const auto weak = weakSelf<LMAccountViewController>();
    // A tab switch records the new type before reloading, because the load reads m_type when it
    // starts.
    m_lifetime += m_sectionView->observeType().subscribe(core::guarded(weak, [this](const uint64_t& type) {
        m_type = type;
        reloadThroughPullToRefresh();
    }));
    // A changed balance means new records, so the open tab reloads too.
    m_lifetime += LMAccountManager::sharedInstance()->observeCoin().subscribe(
        core::guarded(weak, [this](const int&) { reloadThroughPullToRefresh(); }));
}

void LMAccountViewController::viewDidLayoutSubviews()
{
    WListTableViewController::viewDidLayoutSubviews();
    // Layout can run before viewDidLoad has built the header; then only the base layout applies.
    if (!m_headerView)
        return;
    const ui::Rect bounds = view()->bounds();
    const double w = ui::Screen::main().size().width;
    const double top = pzNavigationBarHeight();
    // Header height is the 256-point balance panel plus the 50-point tabs on a 375-point design,
    // scaled by screen width; on a 375 screen that is 306.
    m_headerView->setFrame({0, top, bounds.width(), w * 306 / 375});
    m_accountView->setFrame({0, 0, bounds.width(), w * 256 / 375});
    m_sectionView->setFrame({0, w * 256 / 375, bounds.width(), w * 50 / 375});
    const double tableTop = top + w * 306 / 375;
    // The table starts under the navigation bar and the header. Its height is clamped at zero for
    // views shorter than that.
    tableView()->setFrame({0, tableTop, bounds.width(), std::max(0.0, bounds.height() - tableTop)});
}

void LMAccountViewController::scrollView_didTriggerPullToRefresh(ui::ScrollView&, WPRLMWrapper&)
{
    LM_ASSERT_MAIN();
    // Pre-incremented and captured, so the reply can tell whether it still belongs to the latest
    // load.
    const uint64_t generation = ++m_generation;
    const auto weak = weakSelf<LMAccountViewController>();
    LMAccountManager::sharedInstance()->getRecordWithType(
        m_type, core::guarded(weak, [this, generation](const std::vector<std::shared_ptr<LMRecordCellItem>>& records,
                                                       const std::optional<std::string>& error) {
            // A newer load (another tab, a new balance) is on its way and ends the refresh.
            if (generation != m_generation)
                return;
            if (error)
                showHint(*error, 1);
            // Copies the record items into the table's generic item list.
            Items rows(records.begin(), records.end());
            // Two sections: a header row titled for the current tab, then one row per record. An
            // empty reply leaves only the header row.
            setItems({WTableSection::make(Items{LMRecordHeaderCellItem::itemWithTitle(m_type == 0 ? "充值" : "消费")}),
                      WTableSection::make(std::move(rows))});
            prlmWrapper()->didFinishRefreshing();
        }));
}
