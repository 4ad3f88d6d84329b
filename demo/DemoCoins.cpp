/*
 * Keeps the demo learner's coin account and serves it on the course host. The constructor reads
 * the balance, the store's packages and the past records from a JSON file, and place() can later
 * re-date those records. debit() and creditPurchase() change the account under m_mutex and call
 * the change callback after the lock is released. state(), validState() and restore() carry the
 * account between runs. serveCoins() routes the balance, package, record and receipt requests to
 * this object, and credits a purchase only after the Storefront has verified its receipt.
 */
#include "demo/DemoCoins.h"

#include <algorithm>
#include <climits>

#include "demo/DemoPlatform.h"
#include "platform/core/Base64.h"
#include "platform/core/Clock.h"
#include "platform/core/File.h"
#include "platform/core/Log.h"
#include "platform/store/Storefront.h"

namespace lmdemo {

namespace {
// The demo keeps the latest records only.
constexpr size_t kMaxRecords = 500;
} // namespace

// Runs before any server thread can see the object, so it takes no lock. An unreadable or
// unparsable file leaves a zero balance with no packages and no records.
DemoCoins::DemoCoins(const std::filesystem::path& dataFile)
{
    auto text = core::File::read(dataFile);
    auto data = text ? core::parseJson(*text) : std::nullopt;
    if (!data)
        return;
    // A negative balance in the file is read as 0, which keeps the invariant that validState()
    // checks.
    m_balance = std::max(0, core::asInt(core::at(*data, "balance")));
    for (const auto& p : core::asArray(core::at(*data, "products")))
        m_packages.push_back({store::Product{core::asText(core::at(p, "id")), core::asText(core::at(p, "title")), "",
                                             core::asDouble(core::at(p, "price"))},
                              core::asInt(core::at(p, "coins"))});
    // Recharges happened "ago" minutes before the demo starts, each of a package the store sells;
    // spendings name their coins and text.
    const double now = core::now();
    // Records are dated from this moment until place() moves them.
    m_placedAt = now;
    // Packages are read before records, because a recharge record takes its coins from the package
    // it names.
    for (const auto& r : core::asArray(core::at(*data, "records"))) {
        // "ago" is in minutes and times are in milliseconds. For example, ago 90 gives now − 5400
        // s, then ×1000.
        const int64_t time = int64_t((now - core::asDouble(core::at(r, "ago")) * 60) * 1000);
        // Any type other than 0 becomes a consumption record (type 1) with the file's own coin
        // count and text.
        if (core::asInt(core::at(r, "type")) != 0) {
            m_records.push_back({1, core::asInt(core::at(r, "coinNum")), time, core::asText(core::at(r, "text"))});
            continue;
        }
        // A recharge naming a product that is not among the packages is dropped rather than kept
        // with 0 coins.
        if (const int coins = packageCoins(core::asText(core::at(r, "product"))); coins > 0)
            m_records.push_back({0, coins, time, "充值"});
    }
}

// Takes no lock; callers either hold m_mutex or run in the constructor. If two packages share an
// identifier, the first one wins.
int DemoCoins::packageCoins(const std::string& productIdentifier) const
{
    auto package = std::find_if(m_packages.begin(), m_packages.end(),
                                [&](const Package& p) { return p.product.productIdentifier == productIdentifier; });
    return package == m_packages.end() ? 0 : package->coins;
}

// Shifts every record by the distance from the previous placing. If start is an hour after
// construction, each time grows by 3,600,000 ms. A second call shifts relative to the first, not
// to construction.
void DemoCoins::place(core::Seconds start)
{
    std::lock_guard g(m_mutex);
    const int64_t shift = int64_t((start - m_placedAt) * 1000);
    for (auto& r : m_records)
        r.time += shift;
    m_placedAt = start;
}

// The balance is left alone here. addRecord() puts the record at the front, and the sort then
// restores newest-first order by time, with equal times keeping their current order.
void DemoCoins::recordSpending(int amount, int64_t timeMs, const std::string& text)
{
    std::lock_guard g(m_mutex);
    addRecord({1, amount, timeMs, text});
    // Newest first, whatever order the history came in.
    std::stable_sort(m_records.begin(), m_records.end(), [](const Record& a, const Record& b) { return a.time > b.time; });
}

// Relies on newest-first order: the first recharge found is the latest one. When there is none, 0
// is returned and *amount is not touched.
int64_t DemoCoins::latestRecharge(int* amount) const
{
    std::lock_guard g(m_mutex);
    for (const auto& r : m_records)
        if (r.type == 0) {
            if (amount)
                *amount = r.coinNum;
            return r.time;
        }
    return 0;
}

int DemoCoins::balance() const
{
    std::lock_guard g(m_mutex);
    return m_balance;
}

// The caller holds m_mutex. New records go first, and once the cap is passed the last one is
// dropped.
void DemoCoins::addRecord(Record record)
{
    m_records.insert(m_records.begin(), std::move(record));
    if (m_records.size() > kMaxRecords)
        m_records.pop_back();
}

// Zero, negative and over-balance amounts are refused before anything changes. The callback runs
// after the lock is released, so it may call state() without deadlocking on the non-recursive
// mutex.
bool DemoCoins::debit(int amount, const std::string& text)
{
    {
        std::lock_guard g(m_mutex);
        if (amount <= 0 || amount > m_balance)
            return false;
        m_balance -= amount;
        addRecord({1, amount, int64_t(core::now() * 1000), text});
    }
    if (m_changed)
        m_changed();
    return true;
}

// Refuses unknown packages, quantities outside 1..kMostOfAPackage, and transactions already
// credited.
bool DemoCoins::creditPurchase(const std::string& transactionIdentifier, const std::string& productIdentifier, int quantity)
{
    {
        std::lock_guard g(m_mutex);
        const int coins = packageCoins(productIdentifier);
        // The overflow test is done in 64 bits against the room left below INT_MAX. With a balance
        // of INT_MAX−100, 2 packages of 60 coins need 120, so the purchase is refused.
        if (coins <= 0 || quantity < 1 || quantity > kMostOfAPackage || m_credited.count(transactionIdentifier) ||
            int64_t(coins) * quantity > INT_MAX - m_balance)
            return false;
        // Bounded, as the world keeps them: one is forgotten to make room.
        if (m_credited.size() >= kMaxCredited)
            m_credited.erase(m_credited.begin());
        // m_credited is an ordered set, so the entry erased above is the smallest identifier, not
        // the oldest one.
        m_credited.insert(transactionIdentifier);
        // Cannot overflow, given the check above.
        m_balance += coins * quantity;
        // The records list coins only: several of a package are a record each, so each reads as one
        // the store sells.
        for (int i = 0; i < quantity; ++i)
            addRecord({0, coins, int64_t(core::now() * 1000), "充值"});
    }
    if (m_changed)
        m_changed();
    return true;
}

// The credited identifiers come out as a JSON array in set order.
core::Json DemoCoins::state() const
{
    std::lock_guard g(m_mutex);
    core::Json records = core::Json::array();
    for (const auto& r : m_records)
        records.push_back({{"type", r.type}, {"coinNum", r.coinNum}, {"time", r.time}, {"text", r.text}});
    return {{"balance", m_balance}, {"records", std::move(records)}, {"credited", m_credited}};
}

// Static and lock-free, since it reads only its argument. whole() rejects fractions and values
// outside [least, most]. A record's time may be any integer, but its type must be 0 or 1.
bool DemoCoins::validState(const core::Json& state)
{
    auto whole = [](const core::Json& v, int64_t least, int64_t most) {
        return v.is_number_integer() && v.get<int64_t>() >= least && v.get<int64_t>() <= most;
    };
    const core::Json& records = core::at(state, "records");
    const core::Json& credited = core::at(state, "credited");
    if (!whole(core::at(state, "balance"), 0, INT_MAX) || !records.is_array() || records.size() > kMaxRecords || !credited.is_array() ||
        credited.size() > kMaxCredited)
        return false;
    for (const auto& r : records)
        if (!whole(core::at(r, "type"), 0, 1) || !whole(core::at(r, "coinNum"), 0, INT_MAX) ||
            !core::at(r, "time").is_number_integer() || !core::at(r, "text").is_string())
            return false;
    return std::all_of(credited.begin(), credited.end(), [](const core::Json& id) { return id.is_string(); });
}

// Parses outside the lock and swaps the result in under it. Packages and m_placedAt stay as they
// were, and the change callback is not called.
void DemoCoins::restore(const core::Json& state)
{
    std::vector<Record> records;
    for (const auto& r : core::asArray(core::at(state, "records")))
        records.push_back({core::asInt(core::at(r, "type")), core::asInt(core::at(r, "coinNum")), core::asInt64(core::at(r, "time")),
                           core::asText(core::at(r, "text"))});
    std::set<std::string> credited;
    for (const auto& id : core::asArray(core::at(state, "credited")))
        credited.insert(core::asText(id));
    std::lock_guard g(m_mutex);
    m_balance = core::asInt(core::at(state, "balance"));
    m_records = std::move(records);
    m_credited = std::move(credited);
}

// Keeps the stored newest-first order and leaves out the type field, since the caller asked for
// one type.
core::Json DemoCoins::records(int type) const
{
    std::lock_guard g(m_mutex);
    core::Json list = core::Json::array();
    for (const auto& r : m_records)
        if (r.type == type)
            list.push_back({{"coinNum", r.coinNum}, {"time", r.time}, {"text", r.text}});
    return list;
}

std::vector<store::Product> DemoCoins::products() const
{
    std::lock_guard g(m_mutex);
    std::vector<store::Product> out;
    for (const auto& p : m_packages)
        out.push_back(p.product);
    return out;
}

// Locks through products() only, so it must not be called with m_mutex held.
std::vector<std::string> DemoCoins::productIdentifiers() const
{
    std::vector<std::string> out;
    for (const auto& p : products())
        out.push_back(p.productIdentifier);
    return out;
}

// Registers the coin routes on the course host. The storefront sells exactly the packages read
// from the data file.
void DemoPlatform::serveCoins()
{
    auto& storefront = store::Storefront::shared();
    storefront.setProducts(m_coins->products());
    // The learner confirms every purchase after a moment.
    storefront.setAutomaticOutcome(store::Storefront::Outcome{store::TransactionState::Purchased, {}, 1.5});

    auto signedIn = [this](const RecordedRequest& request) { return this->signedIn(request); };
    // A signed-out balance request gets an error with an empty data object, while the record route
    // below answers with null data.
    m_server.route("GET", "course", "/course/app/user/balance.json", [this, signedIn](const RecordedRequest& request) {
        if (!signedIn(request))
            return Reply::json(core::Json{{"data", core::Json::object()}, {"error", "请先登录"}});
        return Reply::json(core::Json{{"data", {{"balance", m_coins->balance()}}}});
    });
    m_server.route("GET", "course", "/course/app/pay/items.json",
                   [this](const RecordedRequest&) { return Reply::json(core::Json{{"data", m_coins->productIdentifiers()}}); });
    m_server.route("GET", "course", "/course/app/user/goldCoinRecord.json", [this, signedIn](const RecordedRequest& request) {
        if (!signedIn(request))
            return Reply::json(core::Json{{"data", nullptr}, {"error", "请先登录"}});
        // "0" asks for recharges; any other value, or none, asks for consumptions.
        return Reply::json(core::Json{{"data", m_coins->records(request.param("type") == "0" ? 0 : 1)}});
    });
    // The receipt goes to the store for its check; each purchase it proves is credited once.
    m_server.route("POST", "course", "/course/app/pay/receiptVerify.json", [this, signedIn](const RecordedRequest& request) {
        // Each step yields nullopt on failure: unparsable form JSON, bad Base64, or a receipt the
        // store rejects. All three end in status 0, as does a signed-out request.
        auto body = core::parseJson(request.formValue("receiptJson"));
        auto receipt = body ? core::Base64::decode(core::asText(core::at(*body, "receipt"))) : std::nullopt;
        auto proven = receipt ? store::Storefront::shared().verifyReceipt(*receipt) : std::nullopt;
        if (!signedIn(request) || !proven)
            return Reply::json(core::Json{{"status", 0}});
        // Transactions already credited are refused quietly by creditPurchase(), so status stays 1
        // when a receipt is sent again.
        for (const auto& item : *proven)
            if (m_coins->creditPurchase(item.transactionIdentifier, item.productIdentifier, item.quantity))
                core::log("demo: credited a coin purchase");
        return Reply::json(core::Json{{"status", 1}});
    });
}

} // namespace lmdemo
