#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/commerce/LMRecordCellItem.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/kit/WObject.h"
#include "platform/core/Lifetime.h"
#include "platform/core/Observable.h"
#include "platform/core/Signal.h"
#include "platform/store/PaymentQueue.h"
#include "platform/store/Product.h"

// How a purchase ended, as the recharge screen tells the learner.
struct LMPurchaseOutcome {
    enum Kind {
        Verified,   // the server took the receipt and the balance was read again
        Unverified, // paid, but the server took the receipt neither time; tried again next launch
        Failed,     // the store could not take the payment
        Cancelled,  // the learner backed out
        Restored,
        Deferred, // waits for someone's approval; it ends later, maybe after this screen
    };
    Kind kind = Verified;
    std::string productIdentifier;
};

// The learner's study-coin account: the balance, the store's coin packages, purchases and their
// receipt check, and the coin records. Made at launch and kept for the process.
//   m_lifetime += LMAccountManager::sharedInstance()->observeCoin().subscribe(show);
//   LMAccountManager::sharedInstance()->updateAccountWithBlock([] { ... });
// The balance is read again on every sign-in value and on demand; a reply from before a sign-in
// change, or older than one already shown, is dropped, and a failed transport keeps the last
// balance. The manager is the process's observer of the store's payment queue: a paid purchase is
// finished only once the server took its receipt (one retry), so one left unfinished, by a
// refusal or a process that ended, is checked again at the next launch. Purchases are checked one
// at a time. Main thread only.
class LMAccountManager : public WObject, public store::ProductsRequestDelegate, public store::PaymentTransactionObserver {
public:
    using RecordsCallback = std::function<void(const std::vector<std::shared_ptr<LMRecordCellItem>>& records,
                                               const std::optional<std::string>& error)>;

    static std::shared_ptr<LMAccountManager> sharedInstance();

    int coin() const { return m_coin.get(); }
    // Observers hear every assignment, an unchanged balance included.
    void setCoin(int coin) { m_coin.set(coin); }
    core::Signal<int> observeCoin() const { return m_coin; }
    // Ascending by price; empty until the store has answered.
    const std::vector<store::Product>& products() const { return m_products; }
    void setProducts(std::vector<store::Product> products) { m_products = std::move(products); }

    void updateAccount();
    // block runs once after the reply, also a failed or dropped one.
    void updateAccountWithBlock(std::function<void()> block);
    // The server's product identifiers, or the built-in ones, asked of the store.
    void updateProducts();
    void productsRequest_didReceiveResponse(store::ProductsRequest& request, const store::ProductsResponse& response) override;
    // Adds a payment of one package to the store's queue; the outcome comes through purchaseOutcomes().
    void recharge(const store::Product& product);
    // Sends the receipt (nullopt: there is none) to the server; complete(true) when it took it.
    void verifyReceipt(const std::optional<std::string>& receipt, std::function<void(bool accepted)> complete);
    // All records of one type: 0 recharges, anything else consumptions. complete runs once.
    void getRecordWithType(uint64_t type, RecordsCallback complete);

    // One value per purchase outcome.
    core::Signal<LMPurchaseOutcome> purchaseOutcomes() const { return m_outcomes; }

    void paymentQueue_updatedTransactions(store::PaymentQueue& queue, const store::Transactions& transactions) override;
    void completeTransaction(const std::shared_ptr<store::PaymentTransaction>& transaction);
    void failedTransaction(const std::shared_ptr<store::PaymentTransaction>& transaction);
    void restoreTransaction(const std::shared_ptr<store::PaymentTransaction>& transaction);
    // The one second check of the purchase being checked.
    void reVerifyReceipt();

    // The numeric balance of a balance reply's "data": its "balance" cut to an integer, 0 without.
    static int balanceFrom(const core::Json& data);
    // The product identifiers of a product list reply's "data", nullopt when it holds no list.
    static std::optional<std::set<std::string>> productIdentifiersFrom(const core::Json& data);
    // The receipt as the server reads it: {"receipt" : "<base64>"}.
    static std::string receiptJson(const std::optional<std::string>& receipt);

private:
    void init();
    void verifyNext();
    // The check of the purchase at the head of the line; retry is the one second try.
    void verifyHead(bool retry);
    void didVerify(const std::shared_ptr<store::PaymentTransaction>& transaction, bool accepted, bool retry);
    void emit(LMPurchaseOutcome::Kind kind, const std::shared_ptr<store::PaymentTransaction>& transaction);

    core::Observable<int> m_coin{0};
    std::vector<store::Product> m_products;
    std::shared_ptr<LMHTTPManager> m_manager;
    core::Subject<LMPurchaseOutcome> m_outcomes;
    // Sign-in values seen; a balance reply counts only under the one it was asked in.
    uint64_t m_signIn = 0;
    uint64_t m_balanceRequests = 0;
    uint64_t m_balanceShown = 0;
    // The sign-in value the shown balance was read under.
    uint64_t m_balanceSignIn = 0;
    // Paid purchases waiting for their check, the head being checked.
    std::deque<std::shared_ptr<store::PaymentTransaction>> m_toVerify;
    bool m_verifying = false;
    core::Lifetime m_lifetime;
};
