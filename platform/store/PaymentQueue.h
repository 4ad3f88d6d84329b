#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/ProcessState.h"
#include "platform/store/Product.h"

namespace store {

// What the learner asked to buy.
struct Payment {
    std::string productIdentifier;
    int quantity = 1;
    static Payment withProduct(const Product& product) { return {product.productIdentifier, 1}; }
};

// Values as the store reports them.
enum class TransactionState { Purchasing = 0, Purchased = 1, Failed = 2, Restored = 3, Deferred = 4 };

// One payment on its way through the store. The queue owns its state; observers read it.
class PaymentTransaction {
public:
    const std::string& transactionIdentifier() const { return m_identifier; }
    const Payment& payment() const { return m_payment; }
    TransactionState transactionState() const { return m_state; }
    // Set when the state is Failed.
    const std::optional<Error>& error() const { return m_error; }
    // Wall-clock seconds of the last change.
    core::Seconds transactionDate() const { return m_date; }
    bool isFinished() const { return m_finished; }

private:
    friend class PaymentQueue;
    std::string m_identifier;
    Payment m_payment;
    TransactionState m_state = TransactionState::Purchasing;
    std::optional<Error> m_error;
    core::Seconds m_date = 0;
    bool m_finished = false;
};

using Transactions = std::vector<std::shared_ptr<PaymentTransaction>>;

class PaymentQueue;

// Hears every change of the queue's transactions.
class PaymentTransactionObserver {
public:
    virtual ~PaymentTransactionObserver() = default;
    virtual void paymentQueue_updatedTransactions(PaymentQueue& queue, const Transactions& transactions) = 0;
    virtual void paymentQueue_removedTransactions(PaymentQueue& queue, const Transactions& transactions) {}
};

// The store's queue of payments. A payment becomes a transaction that moves from purchasing to
// purchased, failed, restored or deferred (and from deferred on once approved) as the store
// decides (see Storefront); it stays in the queue, across restarts of the process, until the app
// finishes it. Finish a purchase only once its content is delivered: an unfinished one comes
// back to every observer that registers, at the next launch too.
//   PaymentQueue::defaultQueue().addTransactionObserver(self);   // unfinished ones come again
//   PaymentQueue::defaultQueue().addPayment(Payment::withProduct(product));
//   ... observer: if (tx->transactionState() == TransactionState::Purchased) deliver, then
//       PaymentQueue::defaultQueue().finishTransaction(tx);
// Observers hear of changes on a later turn of the main loop, in the order they registered, and
// are held weakly. The queue keeps its transactions in "StoreKit/transactions.json" under the
// app's Library folder, and the app's receipt (appStoreReceipt()) beside it: the purchases not
// yet finished. Main thread only, except issuedTransaction(). A process reset forgets observers
// and reloads the stored transactions on next use.
class PaymentQueue {
public:
    static PaymentQueue& defaultQueue();
    // Whether this device may pay (see Storefront::setCanMakePayments).
    static bool canMakePayments();

    // Registering again does nothing; the unfinished transactions are told to the new observer.
    void addTransactionObserver(const std::shared_ptr<PaymentTransactionObserver>& observer);
    void removeTransactionObserver(const PaymentTransactionObserver& observer);
    void addPayment(const Payment& payment);
    // Removes a transaction that has an outcome; one still purchasing or deferred is kept (false).
    bool finishTransaction(const std::shared_ptr<PaymentTransaction>& transaction);
    // The unfinished transactions, oldest first.
    Transactions transactions() const;

    // The store's side (Storefront): moves a transaction on and tells the observers. False for
    // an unknown, finished or already settled transaction.
    bool updateTransaction(const std::string& identifier, TransactionState state, std::optional<Error> error = {});

    // A transaction the store issued, finished or not, as the store's own records keep it (the
    // latest few hundred). Any thread.
    struct Issued {
        std::string productIdentifier;
        int quantity = 1;
        TransactionState state = TransactionState::Purchasing;
        core::Seconds date = 0;
    };
    std::optional<Issued> issuedTransaction(const std::string& identifier) const;

    static std::filesystem::path storePath();

private:
    friend struct core::ProcessAccess;
    struct State;
    PaymentQueue();
    void reset();
    void load();
    // Writes the transactions and the receipt.
    void save();
    // Tells the observers (or only `only`) on a later turn.
    void notify(const Transactions& changed, const std::shared_ptr<PaymentTransactionObserver>& only, bool removed);

    std::shared_ptr<State> m_state;
};

// Where the app's receipt lives, and its bytes: a record of the purchases not yet finished,
// which the store checks (Storefront::verifyReceipt). Nullopt before the first purchase or when
// the file is unreadable or implausibly large.
std::filesystem::path appStoreReceiptPath();
std::optional<std::string> appStoreReceipt();

} // namespace store
