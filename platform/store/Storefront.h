#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Locked.h"
#include "platform/core/ProcessState.h"
#include "platform/store/PaymentQueue.h"
#include "platform/store/Product.h"

namespace store {

// The largest receipt read from the device or verified.
inline constexpr size_t kMaxReceiptBytes = 1u << 20;

// One purchase a receipt proves.
struct ReceiptItem {
    std::string transactionIdentifier;
    std::string productIdentifier;
    int quantity = 1;
};

// The store itself, as the stand-in plays it: the products it sells, whether it can be reached,
// whether this device may pay, and how each payment ends. Tests and the demo platform set it up
// and drive it; the app only reaches it through ProductsRequest and PaymentQueue.
//   auto& store = Storefront::shared();
//   store.setProducts({{"com.example.one", "6学习币", "", 6}});
//   store.setAutomaticOutcome(Storefront::Outcome{TransactionState::Purchased, {}, 1.5});
//   // or, with no automatic outcome, a test decides each payment:
//   store.resolve(queue.transactions().front()->transactionIdentifier(), TransactionState::Purchased);
// It also answers a server's check of a receipt (verifyReceipt), from any thread. Everything
// else is main-thread. A process reset brings back the defaults: no products, reachable,
// payments allowed, no automatic outcome, answers on the next turn of the main loop.
class Storefront {
public:
    static Storefront& shared();

    void setProducts(std::vector<Product> products);
    std::vector<Product> products() const;
    std::optional<Product> product(const std::string& identifier) const;

    // Unreachable, products requests fail.
    void setReachable(bool reachable);
    bool isReachable() const;
    void setCanMakePayments(bool allowed);
    bool canMakePayments() const;
    // How long the store takes to answer a products request (virtual-clock seconds).
    void setAnswerDelay(core::Seconds delay);

    // What becomes of a new payment (and of one still purchasing when the queue is loaded)
    // after delay; nullopt leaves each payment purchasing until resolve().
    struct Outcome {
        TransactionState state = TransactionState::Purchased;
        std::optional<Error> error;
        core::Seconds delay = 0;
    };
    void setAutomaticOutcome(std::optional<Outcome> outcome);
    std::optional<Outcome> automaticOutcome() const;
    // The learner confirms or cancels, a parent approves a deferred purchase, the store fails.
    bool resolve(const std::string& transactionIdentifier, TransactionState state, std::optional<Error> error = {});

    // The purchases a receipt proves, each one the store issued and charged for; nullopt for a
    // receipt it did not make (malformed, too large, naming a purchase it never charged).
    std::optional<std::vector<ReceiptItem>> verifyReceipt(std::string_view receipt) const;

    // Runs task on the main loop after the answer delay, unless the process is reset first.
    void schedule(std::function<void()> task);
    // Runs task on the main loop after delay, unless the process is reset first.
    void scheduleAfter(core::Seconds delay, std::function<void()> task);

private:
    friend struct core::ProcessAccess;
    Storefront();
    void reset();

    struct Settings {
        std::vector<Product> products;
        bool reachable = true;
        bool canMakePayments = true;
        core::Seconds answerDelay = 0;
        std::optional<Outcome> outcome;
        // Work scheduled before a reset checks this token, which a reset replaces.
        std::shared_ptr<int> alive = std::make_shared<int>(0);
    };
    core::Locked<Settings> m_settings;
};

} // namespace store
