/*
 * Keeps the store's configurable behaviour in one lock-guarded Settings record: products,
 * reachability, payment permission, answer delay and automatic outcome. Every read and write of
 * these settings goes through m_settings.with. Scheduled work is wrapped with the alive token
 * current at scheduling time, so a reset, which replaces that token, keeps older work from
 * running. verifyReceipt parses a JSON receipt and checks each item against the payment queue's
 * record of issued transactions.
 */
#include "platform/store/Storefront.h"

#include <algorithm>

#include "platform/core/Guard.h"
#include "platform/core/Json.h"
#include "platform/core/RunLoop.h"

namespace store {

namespace {
// Receipts listing more items than this are rejected whole, before any transaction is looked up.
constexpr size_t kMaxReceiptItems = 1000;
} // namespace

Storefront::Storefront() = default;

Storefront& Storefront::shared() { return core::ProcessLocal<Storefront>::get(); }

void Storefront::reset()
{
    // Restores the default Settings, including a fresh alive token, so tasks guarded by the
    // previous token no longer run.
    m_settings.reset();
}

void Storefront::setProducts(std::vector<Product> products)
{
    m_settings.with([&](Settings& s) { s.products = std::move(products); });
}

std::vector<Product> Storefront::products() const
{
    // Returns a copy taken under the lock, so callers never hold a reference into the guarded
    // settings.
    return m_settings.with([](const Settings& s) { return s.products; });
}

std::optional<Product> Storefront::product(const std::string& identifier) const
{
    return m_settings.with([&](const Settings& s) -> std::optional<Product> {
        // With duplicate identifiers in the list, the first matching product wins.
        auto found = std::find_if(s.products.begin(), s.products.end(), [&](const Product& p) { return p.productIdentifier == identifier; });
        return found == s.products.end() ? std::nullopt : std::optional<Product>(*found);
    });
}

void Storefront::setReachable(bool reachable)
{
    m_settings.with([&](Settings& s) { s.reachable = reachable; });
}

bool Storefront::isReachable() const
{
    return m_settings.with([](const Settings& s) { return s.reachable; });
}

void Storefront::setCanMakePayments(bool allowed)
{
    m_settings.with([&](Settings& s) { s.canMakePayments = allowed; });
}

bool Storefront::canMakePayments() const
{
    return m_settings.with([](const Settings& s) { return s.canMakePayments; });
}

void Storefront::setAnswerDelay(core::Seconds delay)
{
    // Negative delays clamp to zero; for example, -2 becomes 0, and schedule then posts the task
    // on the next main-loop turn.
    m_settings.with([&](Settings& s) { s.answerDelay = std::max(0.0, delay); });
}

void Storefront::setAutomaticOutcome(std::optional<Outcome> outcome)
{
    m_settings.with([&](Settings& s) { s.outcome = std::move(outcome); });
}

std::optional<Storefront::Outcome> Storefront::automaticOutcome() const
{
    return m_settings.with([](const Settings& s) { return s.outcome; });
}

bool Storefront::resolve(const std::string& transactionIdentifier, TransactionState state, std::optional<Error> error)
{
    // Only forwards to the default queue, whose updateTransaction returns false for an unknown,
    // finished or already settled transaction.
    return PaymentQueue::defaultQueue().updateTransaction(transactionIdentifier, state, std::move(error));
}

void Storefront::schedule(std::function<void()> task)
{
    scheduleAfter(m_settings.with([](const Settings& s) { return s.answerDelay; }), std::move(task));
}

void Storefront::scheduleAfter(core::Seconds delay, std::function<void()> task)
{
    const auto alive = m_settings.with([](const Settings& s) { return s.alive; });
    // A zero (or clamped) delay posts to the main run loop; a positive one goes through a timer.
    // Both paths guard the task with the same token.
    if (delay <= 0) {
        core::RunLoop::main().post(core::guarded(alive, [task = std::move(task)] { task(); }));
        return;
    }
    core::Timer::schedule(delay, false, core::guarded(alive, [task = std::move(task)](core::Timer&) { task(); }));
}

std::optional<std::vector<ReceiptItem>> Storefront::verifyReceipt(std::string_view receipt) const
{
    // An empty receipt or one over kMaxReceiptBytes (1 << 20 bytes) is refused without being
    // parsed.
    if (receipt.empty() || receipt.size() > kMaxReceiptBytes)
        return std::nullopt;
    auto parsed = core::parseJson(receipt);
    // Only a JSON object with an array under "inApp" is accepted.
    if (!parsed || !parsed->is_object() || !core::at(*parsed, "inApp").is_array())
        return std::nullopt;
    const auto& items = core::at(*parsed, "inApp");
    if (items.size() > kMaxReceiptItems)
        return std::nullopt;
    std::vector<ReceiptItem> proven;
    auto& queue = PaymentQueue::defaultQueue();
    for (const auto& item : items) {
        ReceiptItem one{core::asText(core::at(item, "transactionId")), core::asText(core::at(item, "productId")),
                        core::asInt(core::at(item, "quantity"))};
        auto issued = queue.issuedTransaction(one.transactionIdentifier);
        // One bad item rejects the whole receipt. Each item must name a transaction the queue
        // issued, with the same product and quantity, in state Purchased or Restored; a Failed or
        // Deferred one fails the check. An empty "inApp" array yields an empty list, not nullopt.
        if (!issued || issued->productIdentifier != one.productIdentifier || issued->quantity != one.quantity
            || (issued->state != TransactionState::Purchased && issued->state != TransactionState::Restored))
            return std::nullopt;
        proven.push_back(std::move(one));
    }
    return proven;
}

} // namespace store
