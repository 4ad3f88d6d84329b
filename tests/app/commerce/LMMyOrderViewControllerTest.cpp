/*
 * Exercises the my-orders list and its cards against a fake server. A list route built in SetUp
 * serves generated orders from a shared State that serve() rewrites, while each test answers the
 * pay, survey, answer and cancel calls itself. The tests cover paging in tens, the empty and
 * signed-out texts, the status each card shows, continuing a payment with coins or a recharge, the
 * cancel survey, and fast second taps. Helpers find the topmost card by window position, count
 * order rows apart from spacers, and read alert buttons. Calls to settle(), advance() and
 * playFramesUntilIdle() separate the steps.
 */
#include <limits>
#include <mutex>

#include "app/commerce/LMAccountManager.h"
#include "app/commerce/LMMyOrderCell.h"
#include "app/commerce/LMMyOrderViewController.h"
#include "app/commerce/LMOrderDetailViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "testing/OrderScreenTestSupport.h"
#include "testing/OrderTestSupport.h"

namespace {

using ordertest::orderJson;
using ordertest::Reply;
using ordertest::RouteTarget;

// Paths the fake server records requests under; requestCount and lastRequest look requests up by
// these.
const char* const kList = "/course/app/myOrder.json";
const char* const kSubmit = "/course/app/orderSubmit.json";
const char* const kSurvey = "/api/survey/get.jsonp";
const char* const kAnswer = "/api/survey/submit.jsonp";
const char* const kCancel = "/api/order/cancel.json";

class LMMyOrderViewControllerTest : public ordertest::OrderScreenTest {
protected:
    void SetUp() override
    {
        OrderScreenTest::SetUp();
        // The list serves m_count orders by offset and length, or fails while m_fail holds.
        server.route("GET", "course", kList, [state = m_state](const lmdemo::RecordedRequest& request) {
            // The lock is the one serve() takes, so a reply never reads a half-rewritten state. A
            // failure wins over a refusal, and a refusal wins over data.
            std::lock_guard lock(state->mutex);
            if (state->fail)
                return Reply::text("down", "text/plain", 500);
            if (!state->refusal.empty())
                return Reply::json({{"status", false}, {"data", nullptr}, {"error", state->refusal}});
            core::Json data = core::Json::array();
            // Prefixing "0" turns a missing parameter into 0 instead of making stoi throw; a
            // missing length then serves nothing.
            const int offset = std::stoi("0" + request.param("offset"));
            const int length = std::stoi("0" + request.param("length"));
            // Serves orders from offset up to min(count, offset + length) - 1. With 14 orders,
            // offset 10 and length 10, it returns ids 202612000010 to 202612000013.
            for (int i = offset; i < std::min(state->count, offset + length); ++i)
                data.push_back(orderJson(std::to_string(202612000000 + i), state->status));
            return Reply::json({{"status", true}, {"data", data}});
        });
    }
    // Rewrites all four fields at once. The empty default clears any earlier refusal, so every
    // call sets the whole reply shape.
    void serve(int count, bool fail = false, int status = 11, std::string refusal = {})
    {
        std::lock_guard lock(m_state->mutex);
        m_state->count = count;
        m_state->fail = fail;
        m_state->status = status;
        m_state->refusal = std::move(refusal);
    }
    std::shared_ptr<LMMyOrderViewController> openList() { return open<LMMyOrderViewController>("lm://my_order"); }
    // Pulls the list up past its end, as a learner asks for the next page.
    void loadMore(LMMyOrderViewController& screen)
    {
        // Scrolls to the last row: the offset is the content height minus the visible height,
        // clamped to 0 for a short list. The upward 250-point drag then pulls past the end.
        screen.hideLoading(false);
        auto table = screen.tableView();
        table->setContentOffset({0, std::max(0.0, table->contentSize().height - table->bounds().height())});
        ui.drag({187, 600}, {187, 350});
        settle();
        ui.playFramesUntilIdle();
    }
    void refresh(LMMyOrderViewController& screen)
    {
        // The list slides down, then loads.
        screen.prlmWrapper()->triggerPullToRefresh();
        ui.playFramesUntilIdle();
        settle();
        ui.playFramesUntilIdle();
    }
    // Picks the card highest in window coordinates instead of trusting the order findAll returns.
    std::shared_ptr<LMMyOrderCell> firstCard() const
    {
        auto cards = ui.findAll<LMMyOrderCell>();
        std::shared_ptr<LMMyOrderCell> top;
        for (auto& card : cards)
            if (!top || card->convertPoint({0, 0}, nullptr).y < top->convertPoint({0, 0}, nullptr).y)
                top = card;
        return top;
    }
    // The order cards the list holds, spacers left out.
    static size_t orderRows(LMMyOrderViewController& screen)
    {
        // Each card has a spacer row beside it, so 14 orders fill 28 rows and this counts 14.
        size_t n = 0;
        for (const auto& item : screen.oneDItems()->items)
            n += std::dynamic_pointer_cast<LMOrderItem>(item) ? 1 : 0;
        return n;
    }
    std::shared_ptr<ui::View> emptyText() const { return ui.findText("无订单信息"); }
    std::shared_ptr<ui::AlertView> alert() const { return ui.find<ui::AlertView>(); }
    std::vector<std::string> buttons(const ui::AlertView& alert) const
    {
        std::vector<std::string> out;
        for (int i = 0; i < alert.numberOfButtons(); ++i)
            out.push_back(alert.buttonTitleAtIndex(i));
        return out;
    }

private:
    // Holds the list route's reply shape. SetUp's lambda and serve() reach the same State through
    // m_state, so the route answers with what the test last served.
    struct State {
        std::mutex mutex;
        int count = 0;
        bool fail = false;
        int status = 11;
        // The site's words for a list it refuses (a session it does not know), else none.
        std::string refusal;
    };
    // Shared ownership keeps the State alive for as long as the route lambda holding a copy
    // exists.
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace

TEST_F(LMMyOrderViewControllerTest, PagesOfTenCountOrdersNotRowsAndAFailureKeepsTheList)
{
    struct Case {
        int orders;
        std::vector<int> offsetsAsked; // of the load-mores that follow the first page
        int offset;
        size_t rows;
        bool hasMore;
    };
    // Pages are ten long, and a full page still offers more. Ten orders ask one further page at
    // offset 10 that brings nothing, nine ask none, and 25 ask at 10 and 20. Every case ends with
    // no more pages and twice as many rows as orders.
    for (const auto& c : {Case{14, {10}, 14, 28, false}, Case{10, {10}, 10, 20, false}, Case{9, {}, 9, 18, false}, Case{25, {10, 20}, 25, 50, false}}) {
        SCOPED_TRACE(c.orders);
        serve(c.orders);
        server.clearRequests();
        auto screen = openList();
        for (size_t i = 0; i < c.offsetsAsked.size(); ++i) {
            // hasMore must be on before each pull, or the pull would load nothing.
            ASSERT_TRUE(screen->prlmWrapper()->hasMore());
            loadMore(*screen);
            EXPECT_EQ(lastRequest(kList).param("offset"), std::to_string(c.offsetsAsked[i]));
        }
        EXPECT_EQ(orderRows(*screen), size_t(c.offset));
        EXPECT_EQ(screen->oneDItems()->items.size(), c.rows);
        EXPECT_EQ(screen->prlmWrapper()->hasMore(), c.hasMore);
        EXPECT_EQ(lastRequest(kList).param("length"), "10");
        ASSERT_TRUE(ui.tapBack());
        ui.playFramesUntilIdle();
    }

    // A failed further page changes nothing but says so.
    serve(12);
    auto screen = openList();
    // The server fails only after the first 10 of 12 orders are in.
    serve(12, true);
    loadMore(*screen);
    EXPECT_EQ(hint(*screen), "网络请求失败，请检查网络");
    EXPECT_EQ(orderRows(*screen), 10u);
    EXPECT_EQ(screen->oneDItems()->items.size(), 20u);
    // The next try asks from where the list ends.
    serve(12);
    loadMore(*screen);
    // The retry asks from offset 10 again, since the failed page added nothing.
    EXPECT_EQ(lastRequest(kList).param("offset"), "10");
    EXPECT_EQ(orderRows(*screen), 12u);
}

TEST_F(LMMyOrderViewControllerTest, TheEmptyTextShowsOnlyWhileThereAreNoOrders)
{
    // A failure on the first load shows the network hint, no empty text and no further page.
    serve(0, true);
    auto screen = openList();
    EXPECT_EQ(hint(*screen), "网络请求失败，请检查网络");
    EXPECT_FALSE(emptyText()) << "a failure is no empty list";
    EXPECT_FALSE(screen->prlmWrapper()->hasMore());

    serve(0);
    refresh(*screen);
    EXPECT_TRUE(emptyText());

    serve(3);
    refresh(*screen);
    EXPECT_FALSE(emptyText()) << "gone once orders show";
    ui.playFramesUntilIdle();
    screenshot("my_orders");

    // A tap on a card opens its detail with the whole order number; a spacer does nothing.
    screen->hideLoading(false);
    // Row 1 is the first card's spacer; tapping it leaves the list on top.
    ASSERT_TRUE(ui.tapRow(0, 1));
    ui.playFramesUntilIdle();
    EXPECT_EQ(top(), screen);
    server.clearRequests();
    ASSERT_TRUE(ui.tapRow(0, 0));
    ui.playFramesUntilIdle();
    auto detail = std::dynamic_pointer_cast<LMOrderDetailViewController>(top());
    ASSERT_TRUE(detail);
    settle();
    ASSERT_EQ(requestCount("/course/app/order/detail.json"), 1u);
    // The detail asks for the order by its full twelve-digit number, 202612000000.
    EXPECT_EQ(lastRequest("/course/app/order/detail.json").param("id"), "202612000000");
}

TEST_F(LMMyOrderViewControllerTest, ASignedOutListAsksToSignInInsteadOfSayingThereAreNoOrders)
{
    // With no user id, and the site refusing with the sign-in text, that text takes the empty
    // label's place.
    WUser::sharedInstance()->setUserID(std::nullopt);
    serve(0, false, 11, "请先登录");
    auto screen = openList();
    EXPECT_TRUE(ui.findText("请先登录"));
    EXPECT_FALSE(emptyText());
    screenshot("my_orders_signed_out");

    // Signed in, the same label tells of an empty list.
    WUser::sharedInstance()->setUserID(core::Json("20260001"));
    // Signed in, with an empty list, the refresh shows the empty text and drops the sign-in text.
    serve(0);
    refresh(*screen);
    EXPECT_TRUE(emptyText());
    EXPECT_FALSE(ui.findText("请先登录"));
}

// After a cancellation the list slides its header in and out as it reloads; a card tapped while
// it slides opens as on a list at rest.
TEST_F(LMMyOrderViewControllerTest, ACardTappedWhileTheListReloadsAfterACancellationOpens)
{
    // Status 10 orders are unpaid, so their cards show the cancel button.
    serve(2, false, 10);
    auto screen = openList();
    server.reply("GET", "course", kSurvey, Reply::json({{"success", true}, {"question", "取消原因"}, {"choices", core::Json::array()}}));
    server.reply("GET", "course", kCancel, Reply::json({{"success", 1}}));
    screen->hideLoading(false);
    ASSERT_TRUE(ui.tap(firstCard()->cancelButton()));
    settle();
    ui.playFramesUntilIdle();
    // Waits 0.6 s on the survey before choosing, then clears requests, so only the reload that
    // follows the cancel is counted.
    advance(0.6);
    server.clearRequests();
    ASSERT_TRUE(ui.tapText("直接取消"));
    const core::Seconds cancelled = core::now();
    settle();
    // The header slides down, the list reloads, and the header starts sliding away.
    advance(0.35);
    settle();
    ASSERT_EQ(requestCount(kList), 1u);
    // Moves the clock to exactly 0.7 s after the choice, however long the settles took.
    advance(cancelled + 0.7 - core::now());
    ASSERT_TRUE(ui.tap(firstCard())) << "the card takes the tap 0.7 s after 直接取消";
    ui.playFramesUntilIdle();
    EXPECT_TRUE(std::dynamic_pointer_cast<LMOrderDetailViewController>(top()));
}

// Status 10 shows the pay and cancel buttons, and 11 shows the parcel button only when parcels
// exist. Statuses 12 and 0 show no button, and the unknown status 7 shows no text. The second
// status-10 case checks that a reused cell shows its buttons again.
TEST(LMMyOrderCellTest, EachStateShowsItsTextAndOnlyItsButtons)
{
    struct Case {
        int status;
        bool parcels;
        const char* text;
        bool express, pay;
    };
    auto cell = std::make_shared<LMMyOrderCell>();
    for (const auto& c : {Case{10, false, "未支付", false, true}, Case{11, true, "支付成功", true, false}, Case{11, false, "支付成功", false, false},
                          Case{12, true, "已取消", false, false}, Case{0, false, "已失效", false, false}, Case{10, false, "未支付", false, true},
                          Case{7, true, "", false, false}}) {
        SCOPED_TRACE(c.status);
        // One cell is reused across all cases, so prepareForReuse must undo the previous case. The
        // summary must keep three subviews instead of piling up.
        cell->prepareForReuse();
        cell->setTableViewCellItem(WObject::create<LMOrderItem>(orderJson("1", c.status, 399, c.parcels ? 1 : 0)));
        EXPECT_EQ(cell->statusLabel()->text(), c.text);
        EXPECT_EQ(!cell->expressInfoButton()->isHidden(), c.express);
        EXPECT_EQ(!cell->continueButton()->isHidden(), c.pay);
        EXPECT_EQ(!cell->cancelButton()->isHidden(), c.pay);
        EXPECT_EQ(cell->wapperView()->subviews().size(), 3u) << "the last order's summary only";
    }
}

TEST_F(LMMyOrderViewControllerTest, ContinuingPaysWithCoinsOrOpensTheRechargeScreen)
{
    // The recharge route goes to the recording stub, so opening it can be checked.
    WNavigator::navigator()->urlMap().add("lm://recharge", "RouteTarget");
    serve(1, false, 10);
    auto screen = openList();
    auto order = std::static_pointer_cast<LMOrderItem>(screen->oneDItems()->items[0]);
    // A price of 9.5 makes the alert ask for 10 coins, since the coin count is rounded up.
    order->payPrice = 9.5;
    auto manager = LMAccountManager::sharedInstance();
    settle();
    struct Case {
        int coins;
        Reply reply;
        const char* hint;
        bool submitted, refreshed;
    };
    Reply dropped = Reply::json({{"status", 1}});
    dropped.dropAfter = 0;
    // With 9 coins, confirming opens the recharge screen with the price and submits nothing. With
    // 10 coins, a refusal shows the site's error or the generic failure, and a dropped reply
    // counts as a failure. Only a success reloads the list and the balance, once each.
    for (const auto& c : {Case{9, Reply::json({{"status", 1}}), "", false, false}, Case{10, Reply::json({{"status", 0}, {"error", "订单已过期"}}), "订单已过期", true, false},
                          Case{10, Reply::json({{"status", 0}}), "支付失败", true, false}, Case{10, dropped, "支付失败", true, false},
                          Case{10, Reply::json({{"status", 1}}), "支付成功", true, true}}) {
        SCOPED_TRACE(c.coins);
        manager->setCoin(c.coins);
        server.reply("GET", "course", kSubmit, c.reply);
        server.clearRequests();
        RouteTarget::opened.clear();
        screen->hideLoading(false);
        ASSERT_TRUE(ui.tap(firstCard()->continueButton()));
        ui.playFramesUntilIdle();
        auto shown = alert();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->title(), "确定继续支付吗");
        EXPECT_EQ(shown->message(), "继续支付将扣除您10学习币");
        EXPECT_EQ(buttons(*shown), (std::vector<std::string>{"确定", "取消"}));
        shown->tapButtonAtIndex(0);
        settle();
        // A reload slides the list down first.
        ui.playFramesUntilIdle();
        settle();
        EXPECT_EQ(requestCount(kSubmit), c.submitted ? 1u : 0u);
        if (c.submitted)
            EXPECT_EQ(lastRequest(kSubmit).param("orderId"), order->orderId);
        else
            EXPECT_EQ(core::at(RouteTarget::opened.at(0).second, "courseSalePrice").doubleValue(), 9.5) << "the recharge screen asks the price";
        EXPECT_EQ(hint(*screen), c.hint);
        EXPECT_EQ(requestCount(kList), c.refreshed ? 1u : 0u);
        EXPECT_EQ(requestCount("/course/app/user/balance.json"), c.refreshed ? 1u : 0u);
        ui.playFramesUntilIdle();
        if (top() != screen) {
            ASSERT_TRUE(ui.tapBack());
        }
        ui.playFramesUntilIdle();
        // The reload replaces the list items, so the order is fetched again and its price reset
        // before the next case.
        order = std::static_pointer_cast<LMOrderItem>(screen->oneDItems()->items[0]);
        order->payPrice = 9.5;
    }
    // "取消" pays nothing.
    screen->hideLoading(false);
    ASSERT_TRUE(ui.tap(firstCard()->continueButton()));
    ui.playFramesUntilIdle();
    server.clearRequests();
    alert()->tapButtonAtIndex(1);
    settle();
    EXPECT_TRUE(server.requests().empty());
}

// A price from the server that is no amount a learner can pay is refused before any alert: the
// alert would otherwise ask for a wrapped or undefined number of coins.
TEST_F(LMMyOrderViewControllerTest, APriceThatIsNoPayableAmountIsRefusedWithAHint)
{
    serve(1, false, 10);
    auto screen = openList();
    settle();
    struct Case {
        double price;
        const char* message; // "" for the refusal hint
    };
    // 3e9, 1e300, NaN, infinity, -1 and 2147483648.5 are refused. Rounded up, 2147483648.5 becomes
    // 2147483649, above the largest 32-bit int, 2147483647. 999999999.01 rounds up to 1000000000
    // and is still asked, as is 0.
    const Case cases[] = {
        {3e9, ""},
        {1e300, ""},
        {std::numeric_limits<double>::quiet_NaN(), ""},
        {std::numeric_limits<double>::infinity(), ""},
        {-1, ""},
        {2147483648.5, ""},
        {999999999.01, "继续支付将扣除您1000000000学习币"},
        {0, "继续支付将扣除您0学习币"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.price);
        std::static_pointer_cast<LMOrderItem>(screen->oneDItems()->items[0])->payPrice = c.price;
        screen->hideLoading(false);
        ASSERT_TRUE(ui.tap(firstCard()->continueButton()));
        ui.playFramesUntilIdle();
        auto shown = alert();
        if (*c.message) {
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->message(), c.message);
            shown->tapButtonAtIndex(1);
            ui.playFramesUntilIdle();
        } else {
            EXPECT_FALSE(shown);
            EXPECT_EQ(hint(*screen), "订单金额有误，无法支付");
        }
    }
    // Neither a refused price nor a declined alert reaches the payment route.
    EXPECT_EQ(requestCount(kSubmit), 0u);
}

TEST_F(LMMyOrderViewControllerTest, CancellingAsksTheSurveyAndCountsOnlyASuccessTheSiteReports)
{
    serve(2, false, 10);
    auto screen = openList();
    // The survey offers three choices, with ids 7, 8 and 9.
    server.reply("GET", "course", kSurvey,
                 Reply::json({{"success", true}, {"question", "取消原因"},
                              {"choices", {{{"choiceId", 7}, {"choice", "不想买了"}}, {{"choiceId", 8}, {"choice", "价格贵（有优惠再买）"}}, {{"choiceId", 9}, {"choice", "其他"}}}}}));
    server.reply("GET", "course", kAnswer, Reply::json({{"success", true}}));
    auto window = ui::Window::keyWindow();
    // The survey adds one recogniser to the key window while it is up; the count taken before it
    // opens is the baseline.
    const size_t recognisers = window->gestureRecognizers().size();
    auto survey = [&] {
        screen->hideLoading(false);
        server.clearRequests();
        EXPECT_TRUE(ui.tap(firstCard()->cancelButton()));
        settle();
        ui.playFramesUntilIdle();
        return alert();
    };

    struct Case {
        int button;
        Reply cancel;
        const char* hint;
        bool refreshed;
    };
    // Button 2 answers with a choice, and the cancel succeeds. Button 0 skips the answer, and a
    // success of 0 or a reply without success fails the cancel and reloads nothing.
    for (const auto& c : {Case{2, Reply::json({{"success", 1}}), "取消成功", true}, Case{0, Reply::json({{"success", 0}}), "取消失败", false},
                          Case{0, Reply::json({{"info", "x"}}), "取消失败", false}}) {
        SCOPED_TRACE(c.button);
        server.reply("GET", "course", kCancel, c.cancel);
        auto shown = survey();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->title(), "取消原因");
        // The first button cancels without answering, and a choice's parenthesised remark is left
        // off its button title.
        EXPECT_EQ(buttons(*shown), (std::vector<std::string>{"直接取消", "不想买了", "价格贵", "其他"}));
        EXPECT_EQ(window->gestureRecognizers().size(), recognisers + 1);
        if (c.button == 2)
            screenshot("cancel_survey");
        // The id is read before the card is given another order, so the later requests must still
        // carry the id from when the survey opened.
        const std::string id = std::static_pointer_cast<LMOrderItem>(firstCard()->tableViewCellItem())->orderId;
        // The card may show another order by the time the survey is answered.
        firstCard()->setTableViewCellItem(WObject::create<LMOrderItem>(orderJson("999", 10)));
        shown->tapButtonAtIndex(c.button);
        settle();
        ui.playFramesUntilIdle();
        settle();
        EXPECT_EQ(window->gestureRecognizers().size(), recognisers) << "the recogniser goes with the survey";
        if (c.button > 0) {
            ASSERT_EQ(requestCount(kAnswer), 1u);
            EXPECT_EQ(lastRequest(kAnswer).param("surveyId"), id);
            // The choice sent is the button's index as text, not the choice's id, and the survey
            // id is the order id.
            EXPECT_EQ(lastRequest(kAnswer).param("choice"), std::to_string(c.button));
        }
        EXPECT_EQ(lastRequest(kCancel).param("orderid"), id);
        EXPECT_EQ(hint(*screen), c.hint);
        EXPECT_EQ(requestCount(kList), c.refreshed ? 1u : 0u);
        ui.playFramesUntilIdle();
    }

    // A lost survey answer cancels nothing and says so.
    Reply lost = Reply::json({{"success", true}});
    lost.dropAfter = 0;
    server.reply("GET", "course", kAnswer, lost);
    {
        auto shown = survey();
        ASSERT_TRUE(shown);
        shown->tapButtonAtIndex(1);
        settle();
        ui.playFramesUntilIdle();
        EXPECT_EQ(requestCount(kAnswer), 1u);
        EXPECT_EQ(requestCount(kCancel), 0u);
        EXPECT_EQ(hint(*screen), "取消失败");
        EXPECT_EQ(requestCount(kList), 0u);
    }
    // Restores a working answer route for the close-by-tap case.
    server.reply("GET", "course", kAnswer, Reply::json({{"success", true}}));

    // A tap beside the survey closes it and cancels nothing.
    auto shown = survey();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(ui.tapAt({20, 640}));
    ui.playFramesUntilIdle();
    EXPECT_FALSE(alert());
    // Closing by a tap removes the recogniser, just as answering does.
    EXPECT_EQ(window->gestureRecognizers().size(), recognisers);
    EXPECT_EQ(requestCount(kCancel), 0u);

    // A failed survey request shows the network-check hint and opens no alert.
    server.reply("GET", "course", kSurvey, Reply::text("", "text/plain", 500));
    EXPECT_FALSE(survey());
    EXPECT_EQ(hint(*screen), "请检查网络");
}

TEST_F(LMMyOrderViewControllerTest, TwoTapsWithin50msOnCancelAskTheSurveyOnce)
{
    serve(1, false, 10);
    auto screen = openList();
    settle();
    // The survey's answer waits until the second tap is in.
    Reply held = Reply::json({{"success", true}, {"question", "取消原因"}, {"choices", core::Json::array()}});
    held.holdAfter = 0;
    server.reply("GET", "course", kSurvey, held);
    server.reply("GET", "course", kCancel, Reply::json({{"info", "x"}}));
    screen->hideLoading(false);
    server.clearRequests();
    const auto card = firstCard();
    ASSERT_TRUE(card);
    // The taps are 0.05 s apart, while the held survey reply is released only afterwards.
    ASSERT_TRUE(ui.doubleTap(card->cancelButton(), 0.05, [&] { return requestCount(kSurvey) == 1; }));
    server.release();
    settle();
    ui.playFramesUntilIdle();
    EXPECT_EQ(requestCount(kSurvey), 1u);
    ASSERT_TRUE(ui.tapText("直接取消"));
    settle();
    ui.playFramesUntilIdle();
    EXPECT_EQ(requestCount(kCancel), 1u);
    // The cancel button must be enabled again once the cancel's reply is in.
    EXPECT_TRUE(card->cancelButton()->isEnabled()) << "the answer gives the button back";
}

TEST_F(LMMyOrderViewControllerTest, TwoTapsWithin50msOnConfirmPayOnce)
{
    // Enough coins, also once the balance the list asks for on opening is in (else "确定" opens
    // the recharge screen over the list).
    server.reply("GET", "course", "/course/app/user/balance.json", Reply::json({{"status", true}, {"data", {{"balance", 1000}}}}));
    serve(1, false, 10);
    auto screen = openList();
    settle();
    LMAccountManager::sharedInstance()->setCoin(1000);
    // The payment's answer waits until the second tap is in.
    Reply held = Reply::json({{"status", 1}});
    held.holdAfter = 0;
    server.reply("GET", "course", kSubmit, held);
    screen->hideLoading(false);
    server.clearRequests();
    ASSERT_TRUE(ui.tap(firstCard()->continueButton()));
    ui.playFramesUntilIdle();
    ASSERT_TRUE(alert());
    // Although 确定 is tapped twice, only one submit may be recorded.
    ASSERT_TRUE(ui.doubleTap(ui.findText("确定"), 0.05, [&] { return requestCount(kSubmit) == 1; }));
    server.release();
    settle();
    ui.playFramesUntilIdle();
    settle();
    EXPECT_EQ(requestCount(kSubmit), 1u);
    EXPECT_EQ(hint(*screen), "支付成功");
    // After the success the list reloads and shows its one order again.
    EXPECT_EQ(orderRows(*screen), 1u) << "the list shows the orders again";
}

// The survey's answer is in before a fast second tap lands where "取消订单" was: the tall survey
// is fading in there, and it takes no touch until it has appeared.
TEST_F(LMMyOrderViewControllerTest, ASecondTapWhileTheSurveyFadesInChoosesNothing)
{
    serve(1, false, 10);
    auto screen = openList();
    settle();
    core::Json choices = core::Json::array();
    // Eight choices make the survey tall enough to cover the spot where the cancel button was.
    for (int i = 0; i < 8; ++i)
        choices.push_back({{"choiceId", i}, {"choice", "原因" + std::to_string(i)}});
    server.reply("GET", "course", kSurvey, Reply::json({{"success", true}, {"question", "取消原因"}, {"choices", choices}}));
    server.reply("GET", "course", kAnswer, Reply::json({{"success", true}}));
    server.reply("GET", "course", kCancel, Reply::json({{"success", 1}}));
    screen->hideLoading(false);
    server.clearRequests();
    const auto card = firstCard();
    ASSERT_TRUE(card);
    // The button's centre in window coordinates is kept, because the final hit test looks at that
    // spot.
    const ui::Point point = card->cancelButton()->convertPoint(card->cancelButton()->bounds().center(), nullptr);
    std::shared_ptr<ui::AlertView> shown;
    // The taps are 0.15 s apart; the predicate stores the alert once it exists.
    ASSERT_TRUE(ui.doubleTap(card->cancelButton(), 0.15, [&] { return (shown = alert()) != nullptr; }));
    settle();
    ui.playFramesUntilIdle();
    EXPECT_EQ(requestCount(kAnswer), 0u);
    EXPECT_EQ(requestCount(kCancel), 0u);
    EXPECT_EQ(hint(*screen), "");
    ASSERT_EQ(alert(), shown) << "the survey stays up, unanswered";
    auto under = ui::Window::keyWindow()->hitTest(point);
    // The hit test at the old button centre must find a view inside the survey other than the
    // survey itself, so a choice lay under the second tap, yet nothing was chosen.
    EXPECT_TRUE(under && under->isDescendantOf(shown.get()) && under != shown) << "a choice lies where the button was";
}
