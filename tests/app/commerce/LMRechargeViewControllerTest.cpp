#include "app/commerce/LMRechargeViewController.h"

#include "app/Classes/Settings/LMContact.h"
#include "app/commerce/LMAccountCellItem.h"
#include "app/commerce/LMAccountTipCellItem.h"
#include "app/commerce/LMRechargeCellItem.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ProgressHUD.h"
#include "testing/CommerceTestSupport.h"

using namespace commercetest;
using lmdemo::Reply;

namespace {

// Helpers compare the default payment queue's size before and after a tap rather than its absolute
// size, since deferred or unverified transactions from earlier steps stay queued.
class LMRechargeViewControllerTest : public CommerceScreenTest {
protected:
    // The recharge screen on top, once the manager knows the store's packages.
    std::shared_ptr<LMRechargeViewController> open(core::ValueMap query = {}, int coins = 0)
    {
        // The balance reply is queued before the route opens so the balance the screen fetches
        // agrees with the coins set on the manager just below.
        balance(core::Json{{"data", {{"balance", coins}}}});
        manager()->setCoin(coins);
        // Opened without animation; the frames that follow let the push finish before top<> reads
        // the stack.
        URLAction::openWithQuery("lm://recharge", query, false);
        ui.playFramesUntilIdle();
        return top<LMRechargeViewController>();
    }
    std::string alertText() const
    {
        auto alert = ui.find<ui::AlertView>();
        // Title and message are joined with "|" so one comparison covers both: a title-less alert
        // gives "|message", no alert gives "".
        return alert ? alert->title() + "|" + alert->message() : std::string();
    }
    void closeAlert(int index = 0)
    {
        if (auto alert = ui.find<ui::AlertView>())
            alert->tapButtonAtIndex(index);
        // Frames run even without an alert so that a dismissal's navigation settles.
        ui.playFramesUntilIdle();
    }
    static std::string hint(ui::ViewController& screen)
    {
        auto hud = ui::ProgressHUD::HUDForView(screen.view());
        return hud ? hud->detailsLabelText() : std::string();
    }
    // Taps the package row of product; true when the store got a payment.
    bool buy(const store::Product& product)
    {
        auto screen = top<LMRechargeViewController>();
        // Section 1 holds the package rows; at(1) throws if the screen has fewer sections.
        const auto& packages = screen->items().at(1)->items;
        for (size_t i = 0; i < packages.size(); ++i)
            if (std::static_pointer_cast<LMRechargeCellItem>(packages[i])->product().productIdentifier == product.productIdentifier) {
                const size_t before = store::PaymentQueue::defaultQueue().transactions().size();
                ui.tapRow(1, int(i));
                ui.playFramesUntilIdle();
                return store::PaymentQueue::defaultQueue().transactions().size() > before;
            }
        // Also false when no row carries the product.
        return false;
    }
    // The alert a verified purchase that leaves the balance at coins brings up, "" for none: the
    // screen checks the price it still has to reach.
    std::string alertAfterAPurchase(int coins)
    {
        // Both replies answer requests the screen makes only after the store reports the purchase,
        // so they are queued first.
        verify(core::Json{{"status", 1}});
        balance(core::Json{{"data", {{"balance", coins}}}});
        if (!buy(kOne))
            return "no purchase";
        store::Storefront::shared().resolve(lastTransaction(), store::TransactionState::Purchased);
        // The screen stops holding touches once verification and the balance refresh end, which is
        // when any alert is up.
        ui.playFramesUntil([&] { return !held(); });
        return alertText();
    }
    // While a purchase runs the screen takes no touch anywhere.
    bool held() const { return !navigation()->view()->isUserInteractionEnabled(); }
    // back() needs a non-empty queue, so this is only read after a successful buy.
    std::string lastTransaction() const { return store::PaymentQueue::defaultQueue().transactions().back()->transactionIdentifier(); }
};

} // namespace

TEST_F(LMRechargeViewControllerTest, ShowsTheBalanceThePackagesByPriceAndTheExplanation)
{
    auto screen = open({}, 12);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), "充值");
    // Three sections: the account row, the packages, the explanation tip.
    ASSERT_EQ(screen->items().size(), 3u);
    EXPECT_TRUE(std::dynamic_pointer_cast<LMAccountCellItem>(screen->items()[0]->items.at(0)));
    std::vector<std::string> packages;
    for (const auto& item : screen->items()[1]->items)
        packages.push_back(std::static_pointer_cast<LMRechargeCellItem>(item)->product().localizedTitle);
    // Packages come ordered by price, lowest first.
    EXPECT_EQ(packages, (std::vector<std::string>{"10学习币", "60学习币", "300学习币"}));
    EXPECT_TRUE(ui.findText("¥6.00"));
    EXPECT_TRUE(ui.findText("账户余额12学习币"));
    // The balance label follows the manager's coin count without reopening the screen.
    LMAccountManager::sharedInstance()->setCoin(42);
    EXPECT_TRUE(ui.findText("账户余额42学习币"));
    auto tip = std::dynamic_pointer_cast<LMAccountTipCellItem>(screen->items()[2]->items.at(0));
    ASSERT_TRUE(tip);
    // "说明" is 6 bytes in UTF-8, so the newline makes 7.
    EXPECT_EQ(tip->tip.string().substr(0, 7), "说明\n");
    EXPECT_NE(tip->tip.string().find("* 充值金额不能退回，请谅解"), std::string::npos);
    EXPECT_FALSE(alertText().size()) << "no price, no alert";

    // The threshold sits at 2: 1.99 still maps to coin1 and 2.0 maps to coin2.
    const std::pair<double, const char*> coins[] = {{1.0, "coin1"}, {1.99, "coin1"}, {2.0, "coin2"}, {30, "coin2"}};
    for (const auto& [price, image] : coins)
        EXPECT_EQ(LMRechargeCellItem::imageNameForPrice(price), image) << price;

    ASSERT_TRUE(ui.tapText("取消"));
    ui.playFramesUntilIdle();
    EXPECT_NE(navigation()->topViewController(), screen);
}

TEST_F(LMRechargeViewControllerTest, APriceToReachTellsWhatIsMissingOrThatTheBalanceIsEnough)
{
    struct Case {
        core::Value price;
        int coins;
        std::string alert;
        bool priceKept;
    };
    // Missing amount is price minus coins: 30 − 12 = 18.00 and 29.9 − 12 = 17.90. A numeric string
    // counts as a price, and coins at or above it give the enough message and drop the price. A
    // non-numeric or negative price shows nothing.
    const Case cases[] = {
        {30, 12, "充值提醒|您本次充值需要支付18.00元", true},
        {29.9, 12, "充值提醒|您本次充值需要支付17.90元", true},
        {"30", 30, "充值提醒|您已充值足够的钱，快去报名吧！", false},
        {30, 31, "充值提醒|您已充值足够的钱，快去报名吧！", false},
        {"thirty", 0, "", false},
        {-5, 0, "", false},
    };
    for (const auto& c : cases) {
        auto screen = open({{"courseSalePrice", c.price}}, c.coins);
        EXPECT_EQ(alertText(), c.alert) << c.price.text();
        closeAlert();
        // The alert comes back after a purchase only while the price is still unmet, since a
        // reached price has already been dropped.
        EXPECT_EQ(alertAfterAPurchase(c.coins), c.priceKept ? c.alert : "") << c.price.text();
        closeAlert();
        ASSERT_TRUE(ui.tapText("取消"));
        ui.playFramesUntilIdle();
    }

    // A price written into the route's address counts as well.
    URLAction::open("lm://recharge?courseSalePrice=30");
    ui.playFramesUntilIdle();
    EXPECT_EQ(alertText(), "充值提醒|您本次充值需要支付30.00元");
    closeAlert();
    ASSERT_TRUE(ui.tapText("取消"));
    ui.playFramesUntilIdle();

    // "去报名" goes back.
    auto screen = open({{"courseSalePrice", 30}}, 30);
    // Index 1 is the enough alert's "去报名" button.
    closeAlert(1);
    EXPECT_NE(navigation()->topViewController(), screen);
}

TEST_F(LMRechargeViewControllerTest, AVerifiedPurchaseEndsTheLoadingAndChecksThePriceAgain)
{
    auto screen = open({{"courseSalePrice", 30}}, 12);
    closeAlert();
    verify(core::Json{{"status", 1}});
    balance(core::Json{{"data", {{"balance", 42}}}});
    ASSERT_TRUE(buy(kThirty));
    // While held, the cancel tap is ignored and the screen stays on top.
    EXPECT_TRUE(held()) << "no touch while the purchase runs";
    ui.tapText("取消");
    ui.playFramesUntilIdle();
    EXPECT_EQ(navigation()->topViewController(), screen);

    store::Storefront::shared().resolve(lastTransaction(), store::TransactionState::Purchased);
    ui.playFramesUntil([&] { return !held(); });
    EXPECT_EQ(alertText(), "充值提醒|您已充值足够的钱，快去报名吧！");
    EXPECT_TRUE(ui.findText("账户余额42学习币"));
    // A verified transaction is finished and leaves the queue.
    EXPECT_TRUE(store::PaymentQueue::defaultQueue().transactions().empty());
    closeAlert();

    // The price reached is dropped: a purchase now only ends the loading.
    ASSERT_TRUE(buy(kOne));
    store::Storefront::shared().resolve(lastTransaction(), store::TransactionState::Purchased);
    ui.playFramesUntil([&] { return !held(); });
    EXPECT_EQ(alertText(), "");
}

// The four outcomes cover cancellation, a store error, a deferred payment and a refused
// verification. Each has to release the held screen and show its own alert or hint.
TEST_F(LMRechargeViewControllerTest, EachWayAPurchaseEndsReleasesTheScreenWithItsOwnWord)
{
    auto screen = open();
    struct Case {
        const char* name;
        store::TransactionState state;
        std::optional<store::Error> error;
        std::vector<Reply> verifyReplies;
        std::string alert;
        std::string hint;
    };
    const Case cases[] = {
        {"cancelled by the learner", store::TransactionState::Failed, store::Error{store::Error::PaymentCancelled, ""}, {}, "", ""},
        {"store failure", store::TransactionState::Failed, store::Error{store::Error::NetworkFailure, ""}, {}, "交易提醒|无法连接到iTunes Store，请稍后重试", ""},
        {"deferred", store::TransactionState::Deferred, std::nullopt, {}, "", "购买正在等待批准，批准后学习币将自动到账"},
        {"refused twice", store::TransactionState::Purchased, std::nullopt, {Reply::json(core::Json{{"status", 0}})},
         "交易提醒|您的交易已成功，充值系统正在入账，请稍后查看自己的学习币。如有疑问请咨询客服热线" + LMContact::hotline(), ""},
    };
    for (const auto& c : cases) {
        if (!c.verifyReplies.empty())
            verify(c.verifyReplies);
        ASSERT_TRUE(buy(kSix)) << c.name;
        store::Storefront::shared().resolve(lastTransaction(), c.state, c.error);
        ui.playFramesUntil([&] { return !held(); });
        EXPECT_FALSE(held()) << c.name;
        EXPECT_EQ(alertText(), c.alert) << c.name;
        EXPECT_EQ(hint(*screen), c.hint) << c.name;
        closeAlert();
        // Three seconds let any hint HUD time out before the next case reads hints.
        advance(3);
        ui.playFramesUntilIdle();
    }
    // The deferred one and the refused one wait in the queue; the store's failures are finished.
    EXPECT_EQ(store::PaymentQueue::defaultQueue().transactions().size(), 2u);
}

TEST_F(LMRechargeViewControllerTest, TwoTapsWithin50msOnAPackageBuyItOnce)
{
    open({}, 12);
    verify(core::Json{{"status", 1}});
    ASSERT_TRUE(ui.doubleTap(ui.findText("10学习币")));
    ui.playFramesUntilIdle();
    ASSERT_EQ(store::PaymentQueue::defaultQueue().transactions().size(), 1u);
    store::Storefront::shared().resolve(lastTransaction(), store::TransactionState::Purchased);
    ui.playFramesUntil([&] { return !held(); });
    EXPECT_TRUE(store::PaymentQueue::defaultQueue().transactions().empty());
    EXPECT_EQ(verify.answered(), 1);
}

TEST_F(LMRechargeViewControllerTest, WithoutPackagesItAsksTheStoreAgainAndCloses)
{
    // An empty package list makes the screen close at once, leave its hint on the navigation view
    // and ask for the packages a second time.
    items(core::Json{{"data", core::Json::array()}});
    auto screen = open();
    ASSERT_FALSE(screen) << "the screen closed at once";
    EXPECT_EQ(hint(*navigation()), "网络不好,请稍后充值");
    EXPECT_EQ(items.answered(), 2) << "the packages were asked for again";
}

TEST_F(LMRechargeViewControllerTest, ADeviceThatMayNotPayIsToldSoAndNothingLoads)
{
    auto screen = open();
    // Payments are refused after the screen opened, so the tap adds no transaction, shows a
    // title-less alert and never holds the screen.
    store::Storefront::shared().setCanMakePayments(false);
    EXPECT_FALSE(buy(kSix));
    EXPECT_EQ(alertText(), "|由于您的账户原因，暂无法购买");
    EXPECT_FALSE(held());
}
