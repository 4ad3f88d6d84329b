#include "platform/store/Storefront.h"

#include <algorithm>

#include "platform/core/Guard.h"
#include "platform/core/Json.h"
#include "platform/core/RunLoop.h"

namespace store {

namespace {
constexpr size_t kMaxReceipt = 1u << 20;
constexpr size_t kMaxReceiptItems = 1000;
} // namespace

Storefront::Storefront() = default;

Storefront& Storefront::shared() { return core::ProcessLocal<Storefront>::get(); }

void Storefront::reset()
{
    std::lock_guard g(m_mutex);
    m_products.clear();
    m_reachable = true;
    m_canMakePayments = true;
    m_answerDelay = 0;
    m_outcome.reset();
    m_alive = std::make_shared<int>(0);
}

void Storefront::setProducts(std::vector<Product> products)
{
    std::lock_guard g(m_mutex);
    m_products = std::move(products);
}

std::vector<Product> Storefront::products() const
{
    std::lock_guard g(m_mutex);
    return m_products;
}

std::optional<Product> Storefront::product(const std::string& identifier) const
{
    std::lock_guard g(m_mutex);
    auto found = std::find_if(m_products.begin(), m_products.end(), [&](const Product& p) { return p.productIdentifier == identifier; });
    return found == m_products.end() ? std::nullopt : std::optional<Product>(*found);
}

void Storefront::setReachable(bool reachable)
{
    std::lock_guard g(m_mutex);
    m_reachable = reachable;
}

bool Storefront::isReachable() const
{
    std::lock_guard g(m_mutex);
    return m_reachable;
}

void Storefront::setCanMakePayments(bool allowed)
{
    std::lock_guard g(m_mutex);
    m_canMakePayments = allowed;
}

bool Storefront::canMakePayments() const
{
    std::lock_guard g(m_mutex);
    return m_canMakePayments;
}

void Storefront::setAnswerDelay(core::Seconds delay)
{
    std::lock_guard g(m_mutex);
    m_answerDelay = std::max(0.0, delay);
}

void Storefront::setAutomaticOutcome(std::optional<Outcome> outcome)
{
    std::lock_guard g(m_mutex);
    m_outcome = std::move(outcome);
}

std::optional<Storefront::Outcome> Storefront::automaticOutcome() const
{
    std::lock_guard g(m_mutex);
    return m_outcome;
}

bool Storefront::resolve(const std::string& transactionIdentifier, TransactionState state, std::optional<Error> error)
{
    return PaymentQueue::defaultQueue().updateTransaction(transactionIdentifier, state, std::move(error));
}

void Storefront::schedule(std::function<void()> task)
{
    core::Seconds delay;
    {
        std::lock_guard g(m_mutex);
        delay = m_answerDelay;
    }
    scheduleAfter(delay, std::move(task));
}

void Storefront::scheduleAfter(core::Seconds delay, std::function<void()> task)
{
    std::shared_ptr<int> alive;
    {
        std::lock_guard g(m_mutex);
        alive = m_alive;
    }
    if (delay <= 0) {
        core::RunLoop::main().post(core::guarded(alive, [task = std::move(task)] { task(); }));
        return;
    }
    core::Timer::schedule(delay, false, core::guarded(alive, [task = std::move(task)](core::Timer&) { task(); }));
}

std::optional<std::vector<ReceiptItem>> Storefront::verifyReceipt(std::string_view receipt) const
{
    if (receipt.empty() || receipt.size() > kMaxReceipt)
        return std::nullopt;
    auto parsed = core::parseJson(receipt);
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
        if (!issued || issued->productIdentifier != one.productIdentifier || issued->quantity != one.quantity
            || (issued->state != TransactionState::Purchased && issued->state != TransactionState::Restored))
            return std::nullopt;
        proven.push_back(std::move(one));
    }
    return proven;
}

} // namespace store
