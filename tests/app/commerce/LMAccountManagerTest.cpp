/*
 * Tests the coin account manager against the commerce test server provided by CommerceTest. It
 * covers balance parsing and notification, dropping stale replies across sign-in changes, choosing
 * and price-sorting products, receipt verification, parsing coin records, and the purchase flow
 * through the store's payment queue. Each endpoint helper (balance, items, verify, records) is
 * given its replies in order and counts the requests it answered, and tests hold the clock until a
 * count or an outcome arrives. listen gathers purchase outcomes into outcomes through a
 * subscription tied to m_lifetime.
 */
#include "app/commerce/LMAccountManager.h"

#include "app/Classes/Session/WUser.h"
#include "platform/core/Base64.h"
#include "platform/core/ProcessState.h"
#include "testing/CommerceTestSupport.h"

using namespace commercetest;
using lmdemo::Reply;

namespace {

class LMAccountManagerTest : public CommerceTest {
protected:
    // Keeps the manager's product order, so tests also check the sort.
    std::vector<std::string> productIds() const
    {
        std::vector<std::string> out;
        for (const auto& p : LMAccountManager::sharedInstance()->products())
            out.push_back(p.productIdentifier);
        return out;
    }
    // Outcomes heard from now on.
    void listen()
    {
        // Adding the subscription to m_lifetime keeps it alive for the whole test; each call adds
        // another subscriber, so tests call listen once.
        m_lifetime += LMAccountManager::sharedInstance()->purchaseOutcomes().subscribe([this](const LMPurchaseOutcome& o) {
            outcomes.push_back(o.kind);
        });
    }
    // Kinds in the order they arrive; purchase tests clear this between cases.
    std::vector<LMPurchaseOutcome::Kind> outcomes;
    core::Lifetime m_lifetime;
};

} // namespace

TEST_F(LMAccountManagerTest, TheBalanceIsTheReplysWholeCoinsAndEveryReplyIsAnnounced)
{
    auto m = manager();
    // Cases: 12.9 gives 12, the string "30" gives 30, and -2.5 gives -2. 1e12 is too large and
    // gives 0. A missing balance, a null data field with an error, and a reply with no data at all
    // each give 0.
    const std::pair<core::Json, int> cases[] = {
        {core::Json{{"data", {{"balance", 12.9}}}}, 12},
        {core::Json{{"data", {{"balance", "30"}}}}, 30},
        {core::Json{{"data", {{"balance", -2.5}}}}, -2},
        {core::Json{{"data", {{"balance", 1e12}}}}, 0},
        {core::Json{{"data", core::Json::object()}}, 0},
        {core::Json{{"data", nullptr}, {"error", "未登录"}}, 0},
        {core::Json{{"error", "未登录"}}, 0},
    };
    for (const auto& [reply, coins] : cases) {
        // Starting each case at 77 shows that a reply yielding 0 overwrote the coin rather than
        // keeping the old value.
        m->setCoin(77);
        balance(reply);
        updateBalance();
        EXPECT_EQ(m->coin(), coins) << reply.dump();
    }

    std::vector<int> heard;
    // The subscriber hears the current value at once (0, left by the last case), then 5 after each
    // of the two updates, even though the value did not change.
    core::Subscription s = m->observeCoin().subscribe([&](const int& c) { heard.push_back(c); });
    balance(core::Json{{"data", {{"balance", 5}}}});
    updateBalance();
    updateBalance();
    EXPECT_EQ(heard, (std::vector<int>{0, 5, 5}));
    EXPECT_EQ(balance.requests().back().param("keyfrom").empty(), false) << "the empty parameter map carries the common fields";
}

TEST_F(LMAccountManagerTest, AFailedTransportKeepsTheBalanceAndRepliesFromBeforeASignInChangeAreDropped)
{
    auto m = manager();
    balance(core::Json{{"data", {{"balance", 42}}}});
    updateBalance();
    // noReply fails the transport itself, unlike the error replies above, which reset the coin.
    balance({noReply()});
    updateBalance();
    EXPECT_EQ(m->coin(), 42) << "the network failed, not the account";

    // A slow reply asked before the sign-in comes after the reply asked under it.
    Reply slow = Reply::json(core::Json{{"data", {{"balance", 42}}}});
    // The first queued reply (42) is slow; the second (7) answers the request made after the user
    // changes.
    slow.delay = 0.3;
    balance({slow, Reply::json(core::Json{{"data", {{"balance", 7}}}})});
    m->updateAccount();
    // Waits until the slow request is in flight before signing in, so the sign-in change lands
    // while that request is still unanswered.
    holdClockUntil([&] { return balance.answered() == 4; }); // the slow one is on the server
    // Changing the user asks for the balance again, and that request gets the reply of 7.
    WUser::sharedInstance()->setUserID(core::Json("20260001"));
    holdClockUntil([&] { return balance.answered() >= 5; });
    settle();
    // The slow 42 arrives after the 7 but belongs to the earlier account, so it is dropped.
    EXPECT_EQ(m->coin(), 7);

    // Another learner: a failure must not show the last one's coins.
    balance({noReply()});
    // Logging out changes the account, so this failure gives 0 instead of keeping 7, unlike the
    // transport failure earlier that kept 42.
    WUser::sharedInstance()->logout();
    holdClockUntil([&] { return balance.answered() >= 6; });
    settle();
    EXPECT_EQ(m->coin(), 0);
}

TEST_F(LMAccountManagerTest, ProductsComeFromTheServersListOrTheBuiltInOnesSortedByPrice)
{
    // The store knows five products. The built-in order expected below (kOne, kSix, the one priced
    // 12, kThirty) shows a sort by price, and "com.example.other" at 3 is not among the built-in
    // products.
    store::Storefront::shared().setProducts({kThirty, kOne, kSix, {"com.example.other", "x", "", 3}, {"com.sorvik.morvane.six", "y", "", 12}});
    struct Case {
        const char* name;
        Reply reply;
        std::vector<std::string> products;
    };
    const Case cases[] = {
        {"the server's list, a repeat and an unknown id", Reply::json(core::Json{{"data", {kSix.productIdentifier, "com.example.other", kSix.productIdentifier, "gone"}}}),
         {"com.example.other", kSix.productIdentifier}},
        {"no list: the built-in ones", Reply::json(core::Json{{"data", nullptr}}), {kOne.productIdentifier, kSix.productIdentifier, "com.sorvik.morvane.six", kThirty.productIdentifier}},
        {"a failed request: the built-in ones", noReply(), {kOne.productIdentifier, kSix.productIdentifier, "com.sorvik.morvane.six", kThirty.productIdentifier}},
        {"an empty list: nothing", Reply::json(core::Json{{"data", core::Json::array()}}), {}},
    };
    auto m = manager();
    for (const auto& c : cases) {
        items({c.reply});
        const int before = items.answered();
        // Each case starts from kOne alone, so the result shows replacement rather than leftovers
        // from the previous case.
        m->setProducts({kOne});
        m->updateProducts();
        // Waits for this case's own reply by comparing against the count taken before the request.
        holdClockUntil([&] { return items.answered() > before; });
        settle();
        EXPECT_EQ(productIds(), c.products) << c.name;
        EXPECT_TRUE(items.requests().back().query.empty()) << "the product list goes without parameters";
    }

    // With the store unreachable, the server's list cannot be matched to store products, and the
    // empty list from the last case stays.
    store::Storefront::shared().setReachable(false);
    items(core::Json{{"data", {kSix.productIdentifier}}});
    m->updateProducts();
    holdClockUntil([&] { return items.answered() == 6; });
    settle();
    EXPECT_TRUE(productIds().empty()) << "a failed store request keeps what was there";
}

TEST_F(LMAccountManagerTest, TheServerTakesAReceiptOnlyWithStatusOne)
{
    auto m = manager();
    // Only status 1, whether a number or the string "1", is accepted. Status 0, status 2, a
    // missing status, a transport failure, and status 1 sent with HTTP 500 are all refused.
    const std::pair<Reply, bool> cases[] = {
        {Reply::json(core::Json{{"status", 1}}), true},   {Reply::json(core::Json{{"status", "1"}}), true},
        {Reply::json(core::Json{{"status", 0}}), false},  {Reply::json(core::Json{{"status", 2}}), false},
        {Reply::json(core::Json::object()), false},       {noReply(), false},
        {Reply::json(core::Json{{"status", 1}}, 500), false},
    };
    for (const auto& [reply, accepted] : cases) {
        verify({reply});
        std::optional<bool> result;
        // The receipt starts with a control byte, so the check below shows it is Base64-encoded
        // byte for byte.
        m->verifyReceipt(std::string("\x01receipt"), [&](bool ok) { result = ok; });
        holdClockUntil([&] { return result.has_value(); });
        EXPECT_EQ(*result, accepted) << reply.body;
    }
    const auto sent = verify.requests().back();
    // The form field wraps the Base64 receipt in JSON written with " : " spacing; the common
    // keyfrom field is sent as well.
    EXPECT_EQ(sent.formValue("receiptJson"), "{\"receipt\" : \"" + core::Base64::encode("\x01receipt") + "\"}");
    EXPECT_FALSE(sent.formValue("keyfrom").empty());
    // With no receipt, the JSON still has the key, with an empty string as its value.
    EXPECT_EQ(LMAccountManager::receiptJson(std::nullopt), "{\"receipt\" : \"\"}");
}

TEST_F(LMAccountManagerTest, RecordsOfEitherTypeWithTheirTimesAndErrors)
{
    auto m = manager();
    struct Case {
        uint64_t type;
        core::Json reply;
        size_t count;
        std::optional<std::string> error;
    };
    // Type 5 is sent as "1", just as type 1 is. An error reply with no data gives the fixed
    // message "网络不好，请稍后再试". A data object that is not an array, sent with an error, passes on the
    // server's own error text.
    const Case cases[] = {
        // The clock stands in November 2023: a record of 2022 says its year.
        {0, {{"data", {{{"coinNum", 50}, {"time", 1700000000000}}, {{"coinNum", 6}, {"time", 1700100000000}}, {{"coinNum", 1}, {"time", 1671000000000}}}}},
         3, std::nullopt},
        {5, {{"data", core::Json::array()}}, 0, std::nullopt},
        {1, {{"error", "未登录"}}, 0, "网络不好，请稍后再试"},
        {1, {{"data", core::Json::object()}, {"error", "稍后再试"}}, 0, "稍后再试"},
    };
    for (const auto& c : cases) {
        records(c.reply);
        std::optional<std::vector<std::shared_ptr<LMRecordCellItem>>> got;
        std::optional<std::string> error;
        m->getRecordWithType(c.type, [&](const auto& list, const auto& e) {
            got = list;
            error = e;
        });
        holdClockUntil([&] { return got.has_value(); });
        EXPECT_EQ(got->size(), c.count) << c.reply.dump();
        EXPECT_EQ(error, c.error) << c.reply.dump();
        // Type 0 is sent as "0"; any other type is sent as "1".
        EXPECT_EQ(records.requests().back().param("type"), c.type == 0 ? "0" : "1");
        if (c.count == 3) {
            EXPECT_EQ(got->at(0)->coinNum, 50);
            // Times within the current year show as month/day hour:minute, while a time from
            // another year also shows its year first.
            EXPECT_EQ(got->at(0)->timeStr, "11/15 06:13");
            EXPECT_EQ(got->at(1)->timeStr, "11/16 10:00");
            EXPECT_EQ(got->at(2)->timeStr, "2022/12/14 14:40");
        }
    }
}

TEST_F(LMAccountManagerTest, APurchaseIsFinishedOnlyOnceTheServerTookItsReceipt)
{
    auto m = manager();
    listen();
    auto& queue = store::PaymentQueue::defaultQueue();
    auto& storefront = store::Storefront::shared();
    struct Case {
        const char* name;
        std::vector<Reply> verifyReplies;
        LMPurchaseOutcome::Kind outcome;
        bool finished;
        int checks;
    };
    // Verify replies are used in order. A refused purchase is checked exactly twice and then left
    // unfinished, with the outcome Unverified.
    const Case cases[] = {
        {"taken at once", {Reply::json(core::Json{{"status", 1}})}, LMPurchaseOutcome::Verified, true, 1},
        {"taken on the retry", {Reply::json(core::Json{{"status", 0}}), Reply::json(core::Json{{"status", 1}})}, LMPurchaseOutcome::Verified, true, 2},
        {"refused twice", {noReply(), Reply::json(core::Json{{"status", 0}})}, LMPurchaseOutcome::Unverified, false, 2},
    };
    for (const auto& c : cases) {
        // Finishes any transaction left by the previous case, so the queue's emptiness below
        // reflects only this case.
        for (const auto& tx : queue.transactions())
            queue.finishTransaction(tx);
        outcomes.clear();
        verify(c.verifyReplies);
        // The balance read after a verified purchase returns 60.
        balance(core::Json{{"data", {{"balance", 60}}}});
        const int checksBefore = verify.answered();
        const std::string id = pay(kSix);
        // pay returns the transaction id; no outcome is told until the store resolves that
        // transaction.
        EXPECT_TRUE(outcomes.empty()) << c.name << ": still purchasing";
        storefront.resolve(id, store::TransactionState::Purchased);
        holdClockUntil([&] { return !outcomes.empty(); });
        EXPECT_EQ(outcomes, std::vector{c.outcome}) << c.name;
        EXPECT_EQ(verify.answered() - checksBefore, c.checks) << c.name;
        EXPECT_EQ(queue.transactions().empty(), c.finished) << c.name;
        if (c.outcome == LMPurchaseOutcome::Verified) {
            EXPECT_EQ(m->coin(), 60) << c.name << ": the balance is read before the outcome is told";
        }
        // What went to the server is the receipt proving the purchase.
        const auto sent = core::parseJson(verify.requests().back().formValue("receiptJson")).value();
        const auto receipt = core::Base64::decode(core::asText(sent["receipt"])).value();
        const auto proven = storefront.verifyReceipt(receipt);
        ASSERT_TRUE(proven && proven->size() == 1) << c.name;
        EXPECT_EQ(proven->at(0).transactionIdentifier, id);
    }
}

TEST_F(LMAccountManagerTest, StoreFailuresCancellationsAndDeferralsAreToldApart)
{
    manager();
    listen();
    auto& storefront = store::Storefront::shared();
    // Cancellation maps to Cancelled, while every other store error maps to Failed.
    const std::pair<store::Error::Code, LMPurchaseOutcome::Kind> failures[] = {
        {store::Error::PaymentCancelled, LMPurchaseOutcome::Cancelled},
        {store::Error::NetworkFailure, LMPurchaseOutcome::Failed},
        {store::Error::Unknown, LMPurchaseOutcome::Failed},
    };
    for (const auto& [code, kind] : failures) {
        outcomes.clear();
        storefront.resolve(pay(kOne), store::TransactionState::Failed, store::Error{code, ""});
        // Failures are settled without a server call, so running the loop until idle is enough.
        loop().runUntilIdle();
        EXPECT_EQ(outcomes, std::vector{kind}) << code;
        EXPECT_TRUE(store::PaymentQueue::defaultQueue().transactions().empty()) << "failed purchases are finished";
    }

    outcomes.clear();
    verify(core::Json{{"status", 1}});
    const std::string id = pay(kOne);
    // A deferred payment reports Deferred first; when the same id is later purchased, it reports
    // Verified as a second outcome.
    storefront.resolve(id, store::TransactionState::Deferred);
    loop().runUntilIdle();
    EXPECT_EQ(outcomes, std::vector{LMPurchaseOutcome::Deferred});
    storefront.resolve(id, store::TransactionState::Purchased);
    holdClockUntil([&] { return outcomes.size() == 2; });
    EXPECT_EQ(outcomes.back(), LMPurchaseOutcome::Verified);
}

TEST_F(LMAccountManagerTest, TwoPurchasesAtOnceAreCheckedInTurn)
{
    manager();
    listen();
    verify(core::Json{{"status", 1}});
    // The store resolves every payment as Purchased by itself, without a resolve call.
    store::Storefront::shared().setAutomaticOutcome(store::Storefront::Outcome{store::TransactionState::Purchased, {}, 1});
    LMAccountManager::sharedInstance()->recharge(kOne);
    LMAccountManager::sharedInstance()->recharge(kSix);
    loop().runUntilIdle();
    advance(1);
    holdClockUntil([&] { return outcomes.size() == 2; });
    EXPECT_EQ(outcomes, (std::vector{LMPurchaseOutcome::Verified, LMPurchaseOutcome::Verified}));
    // One verification per purchase and both transactions finished, with both outcomes Verified.
    EXPECT_EQ(verify.answered(), 2);
    EXPECT_TRUE(store::PaymentQueue::defaultQueue().transactions().empty());
}

TEST_F(LMAccountManagerTest, APurchaseLeftUncheckedByAnEndedProcessIsCheckedAtTheNextLaunch)
{
    manager();
    Reply held = Reply::json(core::Json{{"status", 1}});
    // The server holds this answer until release, so the verification never completes before the
    // process state is reset.
    held.holdAfter = 0;
    verify({held});
    store::Storefront::shared().resolve(pay(kThirty), store::TransactionState::Purchased);
    // Waits until the verify request has reached the server.
    holdClockUntil([&] { return !verify.requests().empty(); });

    // The process ends while the server holds its answer.
    core::ProcessState::resetAll();
    // Reattaches the client and restores the products and replies, as a new launch would start
    // with them.
    server.attachClient();
    store::Storefront::shared().setProducts({kOne, kSix, kThirty});
    verify(core::Json{{"status", 1}});
    balance(core::Json{{"data", {{"balance", 300}}}});
    // The purchased but unverified transaction is still in the queue after the reset.
    ASSERT_EQ(store::PaymentQueue::defaultQueue().transactions().size(), 1u);
    // Getting the manager again picks up the queued transaction; the test waits for it to be
    // verified and finished and for the balance of 300 to be read.
    auto m = LMAccountManager::sharedInstance();
    holdClockUntil([&] { return store::PaymentQueue::defaultQueue().transactions().empty(); });
    holdClockUntil([&] { return m->coin() == 300; });
    // Releases the first held answer so the server is not left waiting.
    server.release();
}
