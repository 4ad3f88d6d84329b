#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Json.h"
#include "platform/store/Product.h"

namespace lmdemo {

// The demo learner's study coins: the balance, the recharge and consumption records, the coin
// packages the demo store sells and the purchases already credited. Read from the data folder's
// "coins.json" (an empty account without it; records dated "ago" minutes before construction, or
// before the start place() names); changes live as long as the object, and state() and restore()
// carry them from one run to the next.
//   coins.debit(68, "报名《高考数学压轴题专项突破》");   // false when the balance is short
// Thread-safe: the loopback server's handlers run on its threads.
class DemoCoins {
public:
    explicit DemoCoins(const std::filesystem::path& dataFile);

    // Dates the data folder's records from start in place of the time of construction.
    void place(core::Seconds start);

    int balance() const;
    // Spends amount coins with a consumption record; false, and nothing spent, for an amount
    // that is not positive or above the balance.
    bool debit(int amount, const std::string& text);
    // Adds the coins of a purchase once per store transaction; false when it was credited before
    // or names no package.
    bool creditPurchase(const std::string& transactionIdentifier, const std::string& productIdentifier, int quantity);
    // A spending of the past: a consumption record at that time, the balance unchanged (the data
    // folder's balance is the one after it).
    void recordSpending(int amount, int64_t timeMs, const std::string& text);
    // The time (ms) of the newest recharge and its coins; 0 without one.
    int64_t latestRecharge(int* amount = nullptr) const;
    // The records of a type (0 recharges, 1 consumptions), newest first, as the course API sends them.
    core::Json records(int type) const;

    // The packages as the store describes them, and their identifiers.
    std::vector<store::Product> products() const;
    std::vector<std::string> productIdentifiers() const;

    // Called after coins are spent or credited, outside the lock. Set before the coins are served.
    void setOnChange(std::function<void()> changed) { m_changed = std::move(changed); }
    // The balance, the records and the purchases credited, as the demo's world keeps them.
    core::Json state() const;
    // Whether a kept state has the shape state() gives, within the records and purchases kept.
    static bool validState(const core::Json& state);
    // Takes a state validState() accepted in place of the balance, records and purchases held.
    void restore(const core::Json& state);

private:
    struct Package {
        store::Product product;
        int coins = 0;
    };
    struct Record {
        int type = 0;
        int coinNum = 0;
        int64_t time = 0;
        std::string text;
    };
    void addRecord(Record record);
    // The coins of a package the store sells, 0 for any other.
    int packageCoins(const std::string& productIdentifier) const;

    // Most of one package a purchase buys.
    static constexpr int kMostOfAPackage = 10;
    // Purchases remembered as credited: far more than a person makes in a demo.
    static constexpr size_t kMaxCredited = 10000;

    mutable std::mutex m_mutex;
    int m_balance = 0;
    std::vector<Package> m_packages;
    std::vector<Record> m_records;
    std::set<std::string> m_credited;
    double m_placedAt = 0; // the time the data folder's records are dated from
    std::function<void()> m_changed;
};

} // namespace lmdemo
