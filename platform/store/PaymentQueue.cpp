#include "platform/store/PaymentQueue.h"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "platform/core/Assert.h"
#include "platform/core/File.h"
#include "platform/core/Json.h"
#include "platform/core/Paths.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Uuid.h"
#include "platform/store/Storefront.h"

namespace store {

namespace {

// The store's own records keep this many finished transactions for receipt checks.
constexpr size_t kKeptFinished = 300;
// Larger files are not ours: left unread.
constexpr uintmax_t kMaxStoreFile = 4u << 20;

std::optional<std::string> readBounded(const std::filesystem::path& path, uintmax_t limit)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > limit)
        return std::nullopt;
    return core::File::read(path);
}

bool settled(TransactionState state) { return state == TransactionState::Purchased || state == TransactionState::Failed || state == TransactionState::Restored; }
bool paidFor(TransactionState state) { return state == TransactionState::Purchased || state == TransactionState::Restored; }

} // namespace

struct PaymentQueue::State {
    // Every transaction the store keeps, oldest first; the unfinished ones are the queue.
    Transactions all;
    std::vector<std::weak_ptr<PaymentTransactionObserver>> observers;
    std::once_flag loaded;
    bool everPurchased = false;
    // Guards `all` against issuedTransaction() from other threads.
    mutable std::mutex mutex;
};

PaymentQueue::PaymentQueue() : m_state(std::make_shared<State>()) {}

void PaymentQueue::reset() { m_state = std::make_shared<State>(); }

PaymentQueue& PaymentQueue::defaultQueue()
{
    auto& queue = core::ProcessLocal<PaymentQueue, core::DependsOn<Storefront>>::get();
    std::call_once(queue.m_state->loaded, [&] { queue.load(); });
    return queue;
}

bool PaymentQueue::canMakePayments() { return Storefront::shared().canMakePayments(); }

std::filesystem::path PaymentQueue::storePath() { return core::Paths::library() / "StoreKit" / "transactions.json"; }

std::filesystem::path appStoreReceiptPath() { return core::Paths::library() / "StoreKit" / "receipt"; }

std::optional<std::string> appStoreReceipt() { return readBounded(appStoreReceiptPath(), kMaxReceiptBytes); }

void PaymentQueue::load()
{
    auto text = readBounded(storePath(), kMaxStoreFile);
    auto stored = text ? core::parseJson(*text) : std::nullopt;
    if (!stored)
        return;
    auto& state = *m_state;
    state.everPurchased = core::asBool(core::at(*stored, "everPurchased"));
    for (const auto& record : core::asArray(core::at(*stored, "transactions"))) {
        auto tx = std::make_shared<PaymentTransaction>();
        tx->m_identifier = core::asText(core::at(record, "id"));
        tx->m_payment = {core::asText(core::at(record, "product")), std::max(1, core::asInt(core::at(record, "quantity")))};
        const int value = core::asInt(core::at(record, "state"));
        if (tx->m_identifier.empty() || value < 0 || value > 4)
            continue;
        tx->m_state = TransactionState(value);
        if (record.contains("errorCode"))
            tx->m_error = Error{Error::Code(core::asInt(core::at(record, "errorCode"))), core::asText(core::at(record, "errorText"))};
        tx->m_date = core::asDouble(core::at(record, "date"));
        tx->m_finished = core::asBool(core::at(record, "finished"));
        std::lock_guard g(state.mutex);
        state.all.push_back(std::move(tx));
    }
    // A purchase the store was still handling when the process ended goes on.
    if (auto outcome = Storefront::shared().automaticOutcome())
        for (const auto& tx : transactions())
            if (tx->m_state == TransactionState::Purchasing)
                Storefront::shared().scheduleAfter(outcome->delay, [id = tx->m_identifier, o = *outcome] {
                    PaymentQueue::defaultQueue().updateTransaction(id, o.state, o.error);
                });
}

void PaymentQueue::save()
{
    auto& state = *m_state;
    core::Json list = core::Json::array();
    core::Json receipt = core::Json::array();
    for (const auto& tx : state.all) {
        core::Json record{{"id", tx->m_identifier},
                          {"product", tx->m_payment.productIdentifier},
                          {"quantity", tx->m_payment.quantity},
                          {"state", int(tx->m_state)},
                          {"date", tx->m_date},
                          {"finished", tx->m_finished}};
        if (tx->m_error) {
            record["errorCode"] = int(tx->m_error->code);
            record["errorText"] = tx->m_error->localizedDescription;
        }
        list.push_back(std::move(record));
        if (!tx->m_finished && paidFor(tx->m_state))
            receipt.push_back({{"transactionId", tx->m_identifier},
                               {"productId", tx->m_payment.productIdentifier},
                               {"quantity", tx->m_payment.quantity},
                               {"purchaseDate", int64_t(tx->m_date * 1000)}});
    }
    core::File::writeAtomically(storePath(), core::toJsonText(core::Json{{"everPurchased", state.everPurchased}, {"transactions", list}}));
    if (state.everPurchased)
        core::File::writeAtomically(appStoreReceiptPath(), core::toJsonText(core::Json{{"inApp", receipt}}));
}

void PaymentQueue::notify(const Transactions& changed, const std::shared_ptr<PaymentTransactionObserver>& only, bool removed)
{
    if (changed.empty())
        return;
    std::weak_ptr<State> weakState = m_state;
    std::weak_ptr<PaymentTransactionObserver> target = only;
    const bool toOne = bool(only);
    core::RunLoop::main().post([this, weakState, target, toOne, changed, removed] {
        auto state = weakState.lock();
        if (!state)
            return;
        std::vector<std::weak_ptr<PaymentTransactionObserver>> observers = toOne ? std::vector{target} : state->observers;
        for (const auto& weak : observers) {
            auto observer = weak.lock();
            // An observer removed since the change was made hears nothing more.
            const bool registered = std::any_of(state->observers.begin(), state->observers.end(),
                                                [&](const auto& o) { return o.lock() == observer; });
            if (!observer || !registered)
                continue;
            if (removed)
                observer->paymentQueue_removedTransactions(*this, changed);
            else
                observer->paymentQueue_updatedTransactions(*this, changed);
        }
    });
}

void PaymentQueue::addTransactionObserver(const std::shared_ptr<PaymentTransactionObserver>& observer)
{
    LM_ASSERT_MAIN();
    if (!observer)
        return;
    auto& observers = m_state->observers;
    std::erase_if(observers, [](const auto& o) { return o.expired(); });
    if (std::any_of(observers.begin(), observers.end(), [&](const auto& o) { return o.lock() == observer; }))
        return;
    observers.push_back(observer);
    notify(transactions(), observer, false);
}

void PaymentQueue::removeTransactionObserver(const PaymentTransactionObserver& observer)
{
    LM_ASSERT_MAIN();
    std::erase_if(m_state->observers, [&](const auto& o) {
        auto strong = o.lock();
        return !strong || strong.get() == &observer;
    });
}

void PaymentQueue::addPayment(const Payment& payment)
{
    LM_ASSERT_MAIN();
    auto tx = std::make_shared<PaymentTransaction>();
    tx->m_identifier = core::Uuid::generate();
    tx->m_payment = payment;
    tx->m_payment.quantity = std::max(1, payment.quantity);
    tx->m_date = core::now();
    {
        std::lock_guard g(m_state->mutex);
        m_state->all.push_back(tx);
    }
    save();
    notify({tx}, nullptr, false);

    auto& storefront = Storefront::shared();
    const std::string id = tx->m_identifier;
    std::optional<Error> refusal;
    if (!storefront.canMakePayments())
        refusal = Error{Error::PaymentNotAllowed, "此设备不允许付款"};
    else if (!storefront.product(payment.productIdentifier))
        refusal = Error{Error::ProductNotAvailable, "项目不可用"};
    if (refusal) {
        storefront.schedule([id, refusal] { PaymentQueue::defaultQueue().updateTransaction(id, TransactionState::Failed, refusal); });
        return;
    }
    if (auto outcome = storefront.automaticOutcome())
        storefront.scheduleAfter(outcome->delay, [id, o = *outcome] { PaymentQueue::defaultQueue().updateTransaction(id, o.state, o.error); });
}

bool PaymentQueue::updateTransaction(const std::string& identifier, TransactionState newState, std::optional<Error> error)
{
    LM_ASSERT_MAIN();
    auto& state = *m_state;
    auto found = std::find_if(state.all.begin(), state.all.end(), [&](const auto& tx) { return tx->m_identifier == identifier; });
    if (found == state.all.end())
        return false;
    auto tx = *found;
    if (tx->m_finished || settled(tx->m_state) || newState == tx->m_state)
        return false;
    {
        std::lock_guard g(state.mutex);
        tx->m_state = newState;
        tx->m_error = newState == TransactionState::Failed ? std::optional<Error>(error.value_or(Error{})) : std::nullopt;
        tx->m_date = core::now();
        if (paidFor(newState))
            state.everPurchased = true;
    }
    save();
    notify({tx}, nullptr, false);
    return true;
}

bool PaymentQueue::finishTransaction(const std::shared_ptr<PaymentTransaction>& transaction)
{
    LM_ASSERT_MAIN();
    auto& state = *m_state;
    if (!transaction || transaction->m_finished)
        return false;
    // The queue's own object, should the caller hold a copy from before a reload.
    auto found = std::find_if(state.all.begin(), state.all.end(),
                              [&](const auto& tx) { return tx->m_identifier == transaction->m_identifier; });
    if (found == state.all.end() || (*found)->m_finished || !settled((*found)->m_state))
        return false;
    auto tx = *found;
    {
        std::lock_guard g(state.mutex);
        tx->m_finished = true;
        transaction->m_finished = true;
        // Forget the oldest finished ones beyond what the records keep.
        size_t finished = std::count_if(state.all.begin(), state.all.end(), [](const auto& t) { return t->m_finished; });
        for (auto it = state.all.begin(); finished > kKeptFinished && it != state.all.end();) {
            if ((*it)->m_finished) {
                it = state.all.erase(it);
                --finished;
            } else {
                ++it;
            }
        }
    }
    save();
    notify({tx}, nullptr, true);
    return true;
}

Transactions PaymentQueue::transactions() const
{
    LM_ASSERT_MAIN();
    Transactions out;
    for (const auto& tx : m_state->all)
        if (!tx->m_finished)
            out.push_back(tx);
    return out;
}

std::optional<PaymentQueue::Issued> PaymentQueue::issuedTransaction(const std::string& identifier) const
{
    auto state = m_state;
    std::lock_guard g(state->mutex);
    for (const auto& tx : state->all)
        if (tx->m_identifier == identifier)
            return Issued{tx->m_payment.productIdentifier, tx->m_payment.quantity, tx->m_state, tx->m_date};
    return std::nullopt;
}

} // namespace store
