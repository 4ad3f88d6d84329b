/*
 * Keeps the learner's coin balance, the store's coin packages and purchase checks in one
 * process-wide object. init asks for the product list and registers for sign-in values and store
 * transactions. Each sign-in value bumps m_signIn and reads the balance again. Balance replies are
 * filtered by the sign-in and request counters. Purchased transactions join a deque and are
 * checked one at a time: verifyNext starts the head, verifyHead sends the receipt, and didVerify
 * retries once, then finishes the transaction or leaves it and moves on. Every outcome goes out on
 * m_outcomes.
 */
#include "app/commerce/LMAccountManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/Classes/Session/WUser.h"
#include "app/Classes/Settings/LMSettings.h"
#include "platform/core/Assert.h"
#include "platform/core/Base64.h"
#include "platform/core/CheckedInteger.h"
#include "platform/core/Guard.h"
#include "platform/core/Json.h"
#include "platform/core/ProcessState.h"

namespace {

constexpr const char* kRecordsError = "网络不好，请稍后再试";

} // namespace

std::shared_ptr<LMAccountManager> LMAccountManager::sharedInstance()
{
    return core::ProcessLocal<core::LazyShared<LMAccountManager>, core::DependsOn<core::LazyShared<WUser>, store::PaymentQueue>>::get().get([] {
        auto manager = std::make_shared<LMAccountManager>();
        // init runs on the new instance before any caller receives it.
        manager->init();
        return manager;
    });
}

void LMAccountManager::init()
{
    m_manager = LMHTTPManager::courseManager();
    updateProducts();
    auto weak = weakSelf<LMAccountManager>();
    // Every value, signed in or out, starts a new sign-in count. Replies to requests made under
    // the previous count are then dropped.
    m_lifetime += WUser::sharedInstance()->isLoginedSignal().subscribe(core::guarded(weak, [this](bool) {
        ++m_signIn;
        updateAccount();
    }));
    // m_manager is set before this, since a handed-over transaction is checked through it.
    store::PaymentQueue::defaultQueue().addTransactionObserver(std::static_pointer_cast<LMAccountManager>(shared_from_this()));
}

int LMAccountManager::balanceFrom(const core::Json& data)
{
    // For example, a balance of 12.9 yields 12, and 3e10 yields 0.
    const core::Json& balance = core::at(data, "balance");
    // Cut towards zero; a balance the coin count cannot hold is no balance, as a missing one.
    return core::checkedInteger<int>(core::asDouble(balance)).value_or(0);
}

void LMAccountManager::updateAccount() { updateAccountWithBlock(nullptr); }

void LMAccountManager::updateAccountWithBlock(std::function<void()> block)
{
    LM_ASSERT_MAIN();
    // Both counters are captured now. At reply time, a sign-in change in between, or a later
    // request already shown, marks this reply as stale.
    const uint64_t signIn = m_signIn;
    const uint64_t request = ++m_balanceRequests;
    auto weak = weakSelf<LMAccountManager>();
    m_manager->GET("user/balance.json", core::Json::object(),
                   [weak, signIn, request, block = std::move(block)](auto&, const std::optional<core::Json>& reply,
                                                                     const std::optional<net::Error>& error) {
                       // For example, requests 4 and 5 go out and 5 answers first and is shown, so
                       // m_balanceShown becomes 5. The reply to 4 then fails request > 5 and is
                       // dropped.
                       if (auto self = weak.lock(); self && signIn == self->m_signIn && request > self->m_balanceShown) {
                           if (!error) {
                               // A success records which request and which sign-in count the shown
                               // balance belongs to.
                               self->m_balanceShown = request;
                               self->m_balanceSignIn = signIn;
                               self->setCoin(balanceFrom(core::at(reply.value_or(core::Json()), "data")));
                           } else if (self->m_balanceSignIn != signIn && self->coin() != 0) {
                               // The balance kept belongs to the learner before the sign-in change.
                               self->setCoin(0);
                           }
                       }
                       // This sits outside the stale check, so a waiting caller is released even
                       // when the reply was dropped or the manager is gone.
                       if (block)
                           block();
                   });
}

std::optional<std::set<std::string>> LMAccountManager::productIdentifiersFrom(const core::Json& data)
{
    // A non-array returns nullopt, and updateProducts then falls back to the settings list. An
    // array whose entries all read as empty text gives an empty set, which is sent to the store as
    // it is.
    if (!data.is_array())
        return std::nullopt;
    std::set<std::string> ids;
    for (const auto& id : data)
        if (const std::string text = core::asText(id); !text.empty())
            ids.insert(text);
    return ids;
}

void LMAccountManager::updateProducts()
{
    LM_ASSERT_MAIN();
    auto weak = weakSelf<LMAccountManager>();
    m_manager->GET("pay/items.json", core::Json(), LMEnvelopeHandler(core::guarded(weak, [this](auto&, const core::Json& data, auto&) {
                       auto ids = productIdentifiersFrom(data);
                       if (!ids) {
                           const auto builtIn = LMSettings::shared().texts("productIds");
                           ids = std::set<std::string>(builtIn.begin(), builtIn.end());
                       }
                       auto request = store::ProductsRequest::make(std::move(*ids));
                       // This manager is the delegate, so the store's answer arrives in
                       // productsRequest_didReceiveResponse.
                       request->setDelegate(std::static_pointer_cast<LMAccountManager>(shared_from_this()));
                       request->start();
                   })));
}

void LMAccountManager::productsRequest_didReceiveResponse(store::ProductsRequest&, const store::ProductsResponse& response)
{
    LM_ASSERT_MAIN();
    auto products = response.products;
    // A stable sort keeps the store's order among packages of equal price.
    std::stable_sort(products.begin(), products.end(),
                     [](const store::Product& a, const store::Product& b) { return float(a.price) < float(b.price); });
    setProducts(std::move(products));
}

void LMAccountManager::recharge(const store::Product& product)
{
    LM_ASSERT_MAIN();
    store::PaymentQueue::defaultQueue().addPayment(store::Payment::withProduct(product));
}

std::string LMAccountManager::receiptJson(const std::optional<std::string>& receipt)
{
    // A missing receipt encodes as empty text, giving {"receipt" : ""}. Base64 output holds no
    // quote or backslash, so plain concatenation stays valid JSON.
    return "{\"receipt\" : \"" + core::Base64::encode(receipt.value_or("")) + "\"}";
}

void LMAccountManager::verifyReceipt(const std::optional<std::string>& receipt, std::function<void(bool)> complete)
{
    LM_ASSERT_MAIN();
    m_manager->POST("pay/receiptVerify.json", core::Json{{"receiptJson", receiptJson(receipt)}},
                    [complete = std::move(complete)](auto&, const std::optional<core::Json>& reply, const std::optional<net::Error>& error) {
                        // A receipt counts as accepted only with no transport error, a reply
                        // present, and a "status" that reads as 1.
                        const bool accepted = !error && reply && core::asInt(core::at(*reply, "status")) == 1;
                        if (complete)
                            complete(accepted);
                    });
}

void LMAccountManager::getRecordWithType(uint64_t type, RecordsCallback complete)
{
    LM_ASSERT_MAIN();
    // Only 0 or 1 goes out; for example, type 7 is sent as 1.
    m_manager->GET("user/goldCoinRecord.json", core::Json{{"type", type == 0 ? 0 : 1}},
                   LMEnvelopeHandler([complete = std::move(complete)](auto&, const core::Json& data, const std::optional<std::string>& error) {
                       if (!complete)
                           return;
                       // Null data is reported with the fixed network message and no records,
                       // whatever error the envelope gave.
                       if (data.is_null()) {
                           complete({}, std::string(kRecordsError));
                           return;
                       }
                       // Data that cannot be mapped to records gives an empty list, passed on with
                       // the envelope's error.
                       complete(WObject::arrayWithDicionaryArray<LMRecordCellItem>(data).value_or(std::vector<std::shared_ptr<LMRecordCellItem>>{}),
                                error);
                   }));
}

void LMAccountManager::paymentQueue_updatedTransactions(store::PaymentQueue&, const store::Transactions& transactions)
{
    LM_ASSERT_MAIN();
    for (const auto& transaction : transactions) {
        // Purchasing needs nothing yet. Deferred is reported but not finished.
        switch (transaction->transactionState()) {
        case store::TransactionState::Purchasing:
            break;
        case store::TransactionState::Purchased:
            completeTransaction(transaction);
            break;
        case store::TransactionState::Failed:
            failedTransaction(transaction);
            break;
        case store::TransactionState::Restored:
            restoreTransaction(transaction);
            break;
        case store::TransactionState::Deferred:
            emit(LMPurchaseOutcome::Deferred, transaction);
            break;
        }
    }
}

void LMAccountManager::completeTransaction(const std::shared_ptr<store::PaymentTransaction>& transaction)
{
    LM_ASSERT_MAIN();
    // The queue tells a new observer again of what it was told before: one check per purchase.
    const auto& id = transaction->transactionIdentifier();
    // A transaction already waiting or being checked is matched by identifier and not queued
    // twice.
    if (std::any_of(m_toVerify.begin(), m_toVerify.end(), [&](const auto& t) { return t->transactionIdentifier() == id; }))
        return;
    m_toVerify.push_back(transaction);
    // A check starts here only when none is running; otherwise the transaction waits its turn.
    verifyNext();
}

void LMAccountManager::verifyNext()
{
    // m_verifying stays true from here until didVerify's next step pops the head.
    if (m_verifying || m_toVerify.empty())
        return;
    m_verifying = true;
    verifyHead(false);
}

void LMAccountManager::verifyHead(bool retry)
{
    // Each check sends the app's current receipt. The head transaction only decides which outcome
    // is emitted and which transaction is finished.
    auto transaction = m_toVerify.front();
    auto weak = weakSelf<LMAccountManager>();
    verifyReceipt(store::appStoreReceipt(), core::guarded(weak, [this, transaction, retry](bool accepted) {
                      didVerify(transaction, accepted, retry);
                  }));
}

void LMAccountManager::reVerifyReceipt()
{
    LM_ASSERT_MAIN();
    // With no check running this does nothing. During a check it sends a second request for the
    // same head.
    if (m_verifying && !m_toVerify.empty())
        verifyHead(true);
}

void LMAccountManager::didVerify(const std::shared_ptr<store::PaymentTransaction>& transaction, bool accepted, bool retry)
{
    // After a first refusal, one second try is made, and its result comes back with retry true.
    // Refused then accepted gives Verified; refused twice gives Unverified.
    if (!accepted && !retry) {
        reVerifyReceipt();
        return;
    }
    auto weak = weakSelf<LMAccountManager>();
    // next pops the head and starts the following one; each path calls it only after its outcome
    // is sent.
    auto next = core::guarded(weak, [this] {
        m_toVerify.pop_front();
        m_verifying = false;
        verifyNext();
    });
    if (!accepted) {
        // Left unfinished: the queue hands it over again at the next launch.
        emit(LMPurchaseOutcome::Unverified, transaction);
        next();
        return;
    }
    // The transaction is finished before the balance refresh, so an accepted purchase is not
    // handed over again even if the refresh fails.
    store::PaymentQueue::defaultQueue().finishTransaction(transaction);
    // Verified waits for the balance reply, so when that read succeeds, listeners see it after
    // coin holds the new balance.
    updateAccountWithBlock(core::guarded(weak, [this, transaction, next]() mutable {
        emit(LMPurchaseOutcome::Verified, transaction);
        next();
    }));
}

void LMAccountManager::failedTransaction(const std::shared_ptr<store::PaymentTransaction>& transaction)
{
    LM_ASSERT_MAIN();
    store::PaymentQueue::defaultQueue().finishTransaction(transaction);
    // Cancelled applies only when the error's code is PaymentCancelled; a missing error counts as
    // Failed.
    const bool cancelled = transaction->error() && transaction->error()->code == store::Error::PaymentCancelled;
    emit(cancelled ? LMPurchaseOutcome::Cancelled : LMPurchaseOutcome::Failed, transaction);
}

void LMAccountManager::restoreTransaction(const std::shared_ptr<store::PaymentTransaction>& transaction)
{
    LM_ASSERT_MAIN();
    // A restored transaction is finished with no receipt check.
    store::PaymentQueue::defaultQueue().finishTransaction(transaction);
    emit(LMPurchaseOutcome::Restored, transaction);
}

void LMAccountManager::emit(LMPurchaseOutcome::Kind kind, const std::shared_ptr<store::PaymentTransaction>& transaction)
{
    // Only the product identifier goes out with the kind.
    m_outcomes.sendNext(LMPurchaseOutcome{kind, transaction->payment().productIdentifier});
}
