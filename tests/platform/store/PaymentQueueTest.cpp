/*
 * Tests the store's payment queue and product requests against the shared Storefront, whose
 * products, reachability, answer delay, outcomes and payment permission each test sets. SetUp
 * loads two products and registers a Recorder as transaction observer. drain runs the loop until
 * idle and takes the recorder's log. purchase adds a payment and returns the new transaction's
 * identifier. Transactions are then settled with Storefront::resolve or an automatic outcome, and
 * the log shows in order what observers heard. Receipts come from appStoreReceipt and are checked
 * with Storefront::verifyReceipt.
 */
#include "platform/store/PaymentQueue.h"

#include "platform/core/File.h"
#include "platform/core/Json.h"
#include "platform/core/ProcessState.h"
#include "platform/store/Storefront.h"
#include "testing/Fresh.h"

using namespace store;

namespace {

// The two products SetUp loads into the storefront; expectations refer to them by identifier.
const Product kSix{"com.example.six", "60学习币", "", 6};
const Product kThirty{"com.example.thirty", "300学习币", "", 30};

// Records what the queue tells it, one entry per transaction: "<state> <product>" or "removed <product>".
class Recorder : public PaymentTransactionObserver, public ProductsRequestDelegate {
public:
    // Each state is logged as its integer value. As the tests resolve them, 1 is Purchased, 2
    // Failed and 4 Deferred, so "1 com.example.six" means the six purchase was charged.
    void paymentQueue_updatedTransactions(PaymentQueue&, const Transactions& txs) override
    {
        for (const auto& tx : txs) {
            log.push_back(std::to_string(int(tx->transactionState())) + " " + tx->payment().productIdentifier);
            // Kept so purchase can return the identifier of the transaction just added, and tests
            // can finish it or read its state and error.
            last = tx;
        }
    }
    void paymentQueue_removedTransactions(PaymentQueue&, const Transactions& txs) override
    {
        for (const auto& tx : txs)
            log.push_back("removed " + tx->payment().productIdentifier);
    }
    void productsRequest_didReceiveResponse(ProductsRequest&, const ProductsResponse& response) override
    {
        for (const auto& p : response.products)
            log.push_back("product " + p.productIdentifier);
        for (const auto& id : response.invalidProductIdentifiers)
            log.push_back("invalid " + id);
    }
    // The numeric code is logged so a test can build the expected line with
    // std::to_string(Error::...).
    void request_didFailWithError(ProductsRequest&, const Error& error) override { log.push_back("failed " + std::to_string(error.code)); }
    void requestDidFinish(ProductsRequest&) override { log.push_back("finish"); }

    std::vector<std::string> log;
    std::shared_ptr<PaymentTransaction> last;
};

class PaymentQueueTest : public lmtest::Fresh {
protected:
    // Fresh::SetUp runs first. Products are loaded before any purchase so an unknown identifier
    // can fail as ProductNotAvailable. The recorder is added before any payment so it hears every
    // update.
    void SetUp() override
    {
        Fresh::SetUp();
        Storefront::shared().setProducts({kSix, kThirty});
        queue().addTransactionObserver(recorder);
    }
    static PaymentQueue& queue() { return PaymentQueue::defaultQueue(); }
    // Notifications reach observers only while the loop runs, so the loop goes idle first.
    // std::exchange then hands back the gathered log and leaves it empty for the next step.
    std::vector<std::string> drain()
    {
        loop().runUntilIdle();
        return std::exchange(recorder->log, {});
    }
    // The Purchasing update delivered during drain sets recorder->last. Its identifier is what
    // Storefront::resolve takes later.
    std::string purchase(const Product& product)
    {
        queue().addPayment(Payment::withProduct(product));
        drain();
        return recorder->last->transactionIdentifier();
    }
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

} // namespace

TEST_F(PaymentQueueTest, ProductsRequestAnswersKnownAndUnknownIdentifiersWithNoOneHoldingIt)
{
    // Answers come two simulated seconds after start. Dropping the only handle right after start
    // still lets the answer arrive, so a started request keeps itself alive.
    Storefront::shared().setAnswerDelay(2);
    auto request = ProductsRequest::make({"com.example.six", "com.example.gone"});
    request->setDelegate(recorder);
    request->start();
    request.reset();
    EXPECT_TRUE(drain().empty());
    advance(2);
    // A known identifier is listed as a product, an unknown one as invalid, and finish comes last.
    EXPECT_EQ(drain(), (std::vector<std::string>{"product com.example.six", "invalid com.example.gone", "finish"}));

    // With the store unreachable, the request reports NetworkFailure and still ends with finish.
    Storefront::shared().setReachable(false);
    request = ProductsRequest::make({"com.example.six"});
    request->setDelegate(recorder);
    request->start();
    advance(2);
    EXPECT_EQ(drain(), (std::vector<std::string>{"failed " + std::to_string(Error::NetworkFailure), "finish"}));

    // This request has already answered, so starting it again adds nothing; the check below covers
    // both this and the cancelled request.
    request->start(); // one answer per request
    request = ProductsRequest::make({"com.example.six"});
    request->setDelegate(recorder);
    request->start();
    // A cancelled request tells its delegate nothing, not even finish.
    request->cancel();
    advance(2);
    EXPECT_TRUE(drain().empty());
}

TEST_F(PaymentQueueTest, APurchaseStaysInTheQueueAndTheReceiptUntilFinished)
{
    EXPECT_FALSE(appStoreReceipt()) << "no receipt before the first purchase";
    const std::string id = purchase(kSix);
    EXPECT_EQ(recorder->last->transactionState(), TransactionState::Purchasing);
    // finishTransaction returns false and leaves the transaction queued while it is Purchasing.
    EXPECT_FALSE(queue().finishTransaction(recorder->last)) << "a purchase still running cannot be finished";

    // resolve returns true only for the first settlement; the Failed attempt below is refused.
    ASSERT_TRUE(Storefront::shared().resolve(id, TransactionState::Purchased));
    EXPECT_EQ(drain(), (std::vector<std::string>{"1 com.example.six"}));
    EXPECT_FALSE(Storefront::shared().resolve(id, TransactionState::Failed)) << "a settled purchase stays settled";
    const auto receipt = appStoreReceipt();
    ASSERT_TRUE(receipt);
    // The receipt lists exactly the one charged purchase, with its transaction and product
    // identifiers.
    auto proven = Storefront::shared().verifyReceipt(*receipt);
    ASSERT_TRUE(proven);
    ASSERT_EQ(proven->size(), 1u);
    EXPECT_EQ(proven->at(0).transactionIdentifier, id);
    EXPECT_EQ(proven->at(0).productIdentifier, "com.example.six");

    // Finishing removes the transaction from the queue and empties the receipt's inApp array. The
    // store still verifies the older receipt text.
    ASSERT_TRUE(queue().finishTransaction(recorder->last));
    EXPECT_EQ(drain(), (std::vector<std::string>{"removed com.example.six"}));
    EXPECT_TRUE(queue().transactions().empty());
    EXPECT_EQ(core::parseJson(*appStoreReceipt()).value()["inApp"], core::Json::array());
    EXPECT_TRUE(Storefront::shared().verifyReceipt(*receipt)) << "the store still knows a purchase it charged for";
}

TEST_F(PaymentQueueTest, UnfinishedTransactionsComeBackToANewObserverAndAfterARestart)
{
    const std::string paid = purchase(kSix);
    const std::string waiting = purchase(kThirty);
    Storefront::shared().resolve(paid, TransactionState::Purchased);
    Storefront::shared().resolve(waiting, TransactionState::Deferred);
    drain();
    // transactions() keeps the order of the payments, so back() is the deferred thirty purchase.
    EXPECT_FALSE(queue().finishTransaction(queue().transactions().back())) << "a deferred purchase has no outcome yet";

    auto late = std::make_shared<Recorder>();
    // Added twice, yet each unfinished transaction is replayed to it once. The recorder added in
    // SetUp hears nothing new.
    queue().addTransactionObserver(late);
    queue().addTransactionObserver(late);
    loop().runUntilIdle();
    EXPECT_EQ(late->log, (std::vector<std::string>{"1 com.example.six", "4 com.example.thirty"}));
    EXPECT_TRUE(drain().empty()) << "only the new observer hears them again";

    // The process ends before the app finished anything.
    const std::string receipt = appStoreReceipt().value();
    // resetAll stands for a restart. Products are set again as SetUp does, and the new observer is
    // replayed both unfinished transactions with the same receipt.
    core::ProcessState::resetAll();
    Storefront::shared().setProducts({kSix, kThirty});
    auto next = std::make_shared<Recorder>();
    queue().addTransactionObserver(next);
    loop().runUntilIdle();
    EXPECT_EQ(next->log, (std::vector<std::string>{"1 com.example.six", "4 com.example.thirty"}));
    EXPECT_EQ(appStoreReceipt(), receipt);
    EXPECT_TRUE(Storefront::shared().verifyReceipt(receipt));

    // A parent approves the deferred one.
    next->log.clear();
    // Only the approved transaction is reported. After everything is finished, a further restart
    // brings nothing back.
    ASSERT_TRUE(Storefront::shared().resolve(waiting, TransactionState::Purchased));
    loop().runUntilIdle();
    EXPECT_EQ(next->log, (std::vector<std::string>{"1 com.example.thirty"}));
    for (const auto& tx : queue().transactions())
        queue().finishTransaction(tx);
    core::ProcessState::resetAll();
    EXPECT_TRUE(PaymentQueue::defaultQueue().transactions().empty());
}

TEST_F(PaymentQueueTest, PaymentsTheStoreRefusesFailAndAutomaticOutcomesFollowTheClock)
{
    struct Case {
        const char* name;
        bool allowed;
        Product product;
        Error::Code code;
    };
    // Each case fails a purchase at once, without resolve, with its own error code. The unknown
    // product's identifier is not among the storefront's products.
    const Case cases[] = {
        {"payments not allowed", false, kSix, Error::PaymentNotAllowed},
        {"unknown product", true, Product{"com.example.gone", "", "", 1}, Error::ProductNotAvailable},
    };
    for (const auto& c : cases) {
        Storefront::shared().setCanMakePayments(c.allowed);
        EXPECT_EQ(PaymentQueue::canMakePayments(), c.allowed);
        purchase(c.product);
        ASSERT_EQ(recorder->last->transactionState(), TransactionState::Failed) << c.name;
        EXPECT_EQ(recorder->last->error()->code, c.code) << c.name;
        // A failed transaction can be finished. drain then clears its removal from the log before
        // the next case.
        EXPECT_TRUE(queue().finishTransaction(recorder->last));
        drain();
    }

    // The first case turned payments off, so they are turned back on before the timed case.
    Storefront::shared().setCanMakePayments(true);
    // Every purchase now fails with PaymentCancelled three seconds after it is added. At 2.9 s
    // nothing has happened, and the further 0.1 s reaches the 3 s mark.
    Storefront::shared().setAutomaticOutcome(Storefront::Outcome{TransactionState::Failed, Error{Error::PaymentCancelled, "cancelled"}, 3});
    purchase(kSix);
    advance(2.9);
    EXPECT_TRUE(drain().empty());
    advance(0.1);
    EXPECT_EQ(drain(), (std::vector<std::string>{"2 com.example.six"}));
    EXPECT_EQ(recorder->last->error()->code, Error::PaymentCancelled);
}

TEST_F(PaymentQueueTest, ReceiptsTheStoreDidNotMakeAreRefused)
{
    const std::string id = purchase(kSix);
    const std::string failed = purchase(kThirty);
    Storefront::shared().resolve(id, TransactionState::Purchased);
    Storefront::shared().resolve(failed, TransactionState::Failed);
    drain();
    // Builds one inApp entry of a receipt. The quantity defaults to 1, which the valid receipt at
    // the end uses.
    auto item = [](const std::string& tx, const std::string& product, int quantity = 1) {
        return core::Json{{"transactionId", tx}, {"productId", product}, {"quantity", quantity}};
    };
    // Each entry departs from the accepted receipt in one respect. The last one is 2u << 20 =
    // 2,097,152 spaces.
    const std::pair<const char*, std::string> refused[] = {
        {"empty", ""},
        {"not JSON", "receipt"},
        {"no purchases member", R"({"in":[]})"},
        {"unknown transaction", core::toJsonText({{"inApp", {item("forged", "com.example.six")}}})},
        {"other product", core::toJsonText({{"inApp", {item(id, "com.example.thirty")}}})},
        {"other quantity", core::toJsonText({{"inApp", {item(id, "com.example.six", 5)}}})},
        {"never charged", core::toJsonText({{"inApp", {item(failed, "com.example.thirty")}}})},
        {"too large", std::string(2u << 20, ' ')},
    };
    for (const auto& [name, receipt] : refused)
        EXPECT_FALSE(Storefront::shared().verifyReceipt(receipt)) << name;
    // A receipt built by hand from a charged transaction's identifiers is accepted. Verification
    // goes by its contents, not by whether appStoreReceipt produced the text.
    EXPECT_TRUE(Storefront::shared().verifyReceipt(core::toJsonText({{"inApp", {item(id, "com.example.six")}}})));
}
