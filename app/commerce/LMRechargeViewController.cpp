/*
 * Drives the recharge screen from the opening URL to a finished purchase. initWithNavigatorURL
 * keeps an optional target price. viewDidLoad closes the screen at once when the account manager
 * knows no products; otherwise it subscribes to purchase outcomes and builds three sections: the
 * balance, one row per package and the tips. A package tap locks the navigation view, records the
 * product identifier and starts the purchase, and purchaseEnded matches each outcome against that
 * identifier, unlocks and reports. m_loading, m_purchasing and m_lockedView are shared by
 * showLoading, hideLoading, purchaseEnded and the destructor, and change together.
 */
#include "app/commerce/LMRechargeViewController.h"

#include <cmath>
#include <cstdio>

#include "app/Classes/Settings/LMContact.h"
#include "app/Classes/Settings/LMSettings.h"
#include "app/commerce/LMAccountCellItem.h"
#include "app/commerce/LMAccountTipCellItem.h"
#include "app/commerce/LMRechargeCellItem.h"
#include "app/kit/WHelpers.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/core/Json.h"
#include "platform/core/RunLoop.h"
#include "platform/store/PaymentQueue.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"

LM_REGISTER_CLASS(ui::ViewController, LMRechargeViewController);

namespace {

// A price is a number, or a text holding one; anything else, or a price below nothing, is none.
std::optional<double> priceFrom(const core::Value& value)
{
    double price;
    switch (value.type()) {
    case core::Value::Type::Integer:
    case core::Value::Type::Real:
        price = value.doubleValue();
        break;
    case core::Value::Type::Text: {
        const std::string text = value.text();
        char* end = nullptr;
        // The empty check is needed because strtod on an empty text leaves end at the start, which
        // is also the end, so the empty text would pass as 0; a trailing unit, as in "29.9x",
        // stops end short and gives none.
        price = std::strtod(text.c_str(), &end);
        if (text.empty() || end != text.c_str() + text.size())
            return std::nullopt;
        break;
    }
    default:
        return std::nullopt;
    }
    // Examples: "30" and 30 give 30, while "-1" and "inf" parse but fail this test and give none.
    return std::isfinite(price) && price >= 0 ? std::optional<double>(price) : std::nullopt;
}

} // namespace

LMRechargeViewController::~LMRechargeViewController()
{
    // Touches come back even when the screen goes mid-purchase.
    if (auto locked = m_lockedView.lock())
        locked->setUserInteractionEnabled(true);
}

void LMRechargeViewController::initWithNavigatorURL(const std::string& url, const core::ValueMap& query)
{
    LM_ASSERT_MAIN();
    WListTableViewController::initWithNavigatorURL(url, query);
    // Anything priceFrom rejects leaves no price, and then showRechargeAlert does nothing.
    m_courseSalePrice = priceFrom(core::at(query, "courseSalePrice"));
}

void LMRechargeViewController::viewDidLoad()
{
    WListTableViewController::viewDidLoad();
    auto table = tableView();
    table->setFrame(boundsUnderPZNavigationBar());
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setBackgroundColor(WColorWithHex(0xF0F0F0));

    auto manager = LMAccountManager::sharedInstance();
    const auto weak = weakSelf<LMRechargeViewController>();
    if (manager->products().empty()) {
        // Without packages the screen closes: a fresh fetch is requested, and the close is posted
        // to the main loop so it runs after viewDidLoad has returned. The navigation controller is
        // read before dismiss so that the hint can still find it. The early return leaves no
        // subscription, no rows and no cancel button.
        manager->updateProducts();
        // The hint goes over whatever shows once the screen has gone.
        core::RunLoop::main().post(core::guarded(weak, [this] {
            auto navigation = navigationController();
            dismiss();
            if (navigation)
                ProgressHUD::showHint(*navigation, "网络不好,请稍后充值", 0.8);
            else
                showHint("网络不好,请稍后充值", 0.8);
        }));
        return;
    }
    // The subscription lasts as long as m_lifetime, and the callback holds the screen only weakly.
    m_lifetime += manager->purchaseOutcomes().subscribe(core::guarded(weak, [this](const LMPurchaseOutcome& o) { purchaseEnded(o); }));

    Items packages;
    for (const auto& product : manager->products())
        packages.push_back(LMRechargeCellItem::itemWithProduct(product));
    // The section order is fixed: the balance, then the packages in the manager's product order,
    // then the tips.
    setItems({WTableSection::make(Items{std::make_shared<LMAccountCellItem>()}), WTableSection::make(std::move(packages)),
              WTableSection::make(Items{std::make_shared<LMAccountTipCellItem>(accountTip())})});

    m_cancelButton = ui::Button::make(ui::ButtonType::Custom);
    m_cancelButton->setTitle("取消", ui::ControlState::Normal);
    m_cancelButton->sizeToFit();
    m_cancelButton->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { dismiss(); }));
    wNavigationItem()->setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(m_cancelButton));

    // A price given in the route is checked once right away, so a balance that already covers it
    // is announced before any purchase.
    if (m_courseSalePrice)
        showRechargeAlert();
}

void LMRechargeViewController::didSelectObject(const std::shared_ptr<WTableViewCellItem>& object, ui::TableView&, const std::optional<ui::IndexPath>&)
{
    LM_ASSERT_MAIN();
    auto package = std::dynamic_pointer_cast<LMRechargeCellItem>(object);
    // One purchase at a time, whatever reaches the row while one runs.
    if (!package || m_loading)
        return;
    // Checked on each tap, before the overlay, so a refusal leaves touches enabled.
    if (!store::PaymentQueue::canMakePayments()) {
        std::make_shared<ui::AlertView>("", "由于您的账户原因，暂无法购买", std::weak_ptr<ui::AlertViewDelegate>(), "确定")->show();
        return;
    }
    showLoading(true);
    // Recorded before recharge, so an outcome delivered during that call already matches.
    m_purchasing = package->product().productIdentifier;
    LMAccountManager::sharedInstance()->recharge(package->product());
}

void LMRechargeViewController::purchaseEnded(const LMPurchaseOutcome& outcome)
{
    // Another purchase (one from an earlier launch, one a parent approved) only changes the balance.
    if (!m_loading || outcome.productIdentifier != m_purchasing) {
        // showRechargeAlert itself does nothing when no price is set.
        if (outcome.kind == LMPurchaseOutcome::Verified)
            showRechargeAlert();
        return;
    }
    // Every kind hides the overlay and restores touches; only the follow-up differs.
    switch (outcome.kind) {
    case LMPurchaseOutcome::Verified:
        hideLoading(true);
        showRechargeAlert();
        break;
    case LMPurchaseOutcome::Unverified:
        hideLoading(true);
        showAlert("交易提醒", unverifiedMessage(), "好的");
        break;
    case LMPurchaseOutcome::Failed:
        hideLoading(true);
        showAlert("交易提醒", "无法连接到iTunes Store，请稍后重试", "知道了");
        break;
    case LMPurchaseOutcome::Cancelled:
    case LMPurchaseOutcome::Restored:
        hideLoading(true);
        break;
    case LMPurchaseOutcome::Deferred:
        // It may take a parent's approval; the coins arrive by themselves once it is given.
        hideLoading(true);
        showHint("购买正在等待批准，批准后学习币将自动到账", 2);
        break;
    }
}

std::string LMRechargeViewController::unverifiedMessage()
{
    return "您的交易已成功，充值系统正在入账，请稍后查看自己的学习币。如有疑问请咨询客服热线" + LMContact::hotline();
}

void LMRechargeViewController::showRechargeAlert()
{
    LM_ASSERT_MAIN();
    if (!m_courseSalePrice)
        return;
    // Compared in float: a price of 30 with 12 coins gives the alert with 18.00, and 30 coins or
    // more skips it.
    const float price = float(*m_courseSalePrice);
    const int coin = LMAccountManager::sharedInstance()->coin();
    if (price > float(coin)) {
        char message[128];
        std::snprintf(message, sizeof message, "您本次充值需要支付%.2f元", double(price - float(coin)));
        showAlert("充值提醒", message, "知道了");
        return;
    }
    // The price is dropped before the enough alert shows, so later verified outcomes raise no
    // second alert.
    m_courseSalePrice.reset();
    auto alert = std::make_shared<ui::AlertView>("充值提醒", "您已充值足够的钱，快去报名吧！", std::weak_ptr<ui::AlertViewDelegate>(), "继续充值",
                                                 std::vector<std::string>{"去报名"});
    const auto weak = weakSelf<LMRechargeViewController>();
    alert->setClickHandler(core::guarded(weak, [this](ui::AlertView&, int index) {
        // Index 1 closes the screen; any other index keeps it open.
        if (index == 1)
            dismiss();
    }));
    alert->show();
}

void LMRechargeViewController::showAlert(const std::string& title, const std::string& message, const std::string& button)
{
    std::make_shared<ui::AlertView>(title, message, std::weak_ptr<ui::AlertViewDelegate>(), button)->show();
}

ui::AttributedString LMRechargeViewController::accountTip() const
{
    LM_ASSERT_MAIN();
    const ui::Color colour = WColorWithHexAlpha(0x000000, 0.54);
    ui::AttributedString tip = WAttributedString("说明\n", WSystemFont(16), colour, WParagraphStyleWithLineSpacing(12));
    std::string lines;
    for (const auto& line : LMSettings::shared().texts("rechargeTips"))
        lines += (lines.empty() ? "" : "\n") + line;
    tip.append(WAttributedString(lines, WSystemFont(12), colour, WParagraphStyleWithLineSpacing(8)));
    return tip;
}

void LMRechargeViewController::showLoading(bool animated)
{
    LM_ASSERT_MAIN();
    WListTableViewController::showLoading(std::nullopt, animated);
    m_loading = true;
    // Without a navigation controller only the overlay and m_loading change, and nothing is
    // locked.
    if (auto navigation = navigationController()) {
        // The weak reference lets hideLoading and the destructor re-enable exactly this view
        // without keeping it alive.
        m_lockedView = navigation->view();
        navigation->view()->setUserInteractionEnabled(false);
    }
}

void LMRechargeViewController::hideLoading(bool animated)
{
    LM_ASSERT_MAIN();
    WListTableViewController::hideLoading(animated);
    m_loading = false;
    if (auto locked = m_lockedView.lock())
        locked->setUserInteractionEnabled(true);
    // Cleared so that a second hide or the destructor has nothing left to unlock.
    m_lockedView.reset();
}
