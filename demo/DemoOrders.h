#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "demo/LoopbackServer.h"
#include "platform/core/Clock.h"
#include "platform/core/Json.h"

namespace lmdemo {

// Whether a request carries the learner's session, as the platform tells: without a check set,
// nobody is signed in. Thread-safe.
class SessionCheck {
public:
    void set(std::function<bool(const RecordedRequest&)> check);
    bool operator()(const RecordedRequest& request) const;

private:
    mutable std::mutex m_mutex;
    std::function<bool(const RecordedRequest&)> m_check;
};

// The demo learner's orders and delivery addresses, kept in memory from "orders.json",
// "addresses.json" and "survey.json" of the data folder, and the course services that read and
// change them: the order list and detail, paying an unpaid order with study coins, the cancel
// survey and cancelling, and the address list, add, update, set-default and delete.
//   DemoOrders orders;  orders.load(dir);  orders.serve(server);
//   orders.addOrder({{"itemId", "1024"}, {"status", 11}, ...});   // a sign-up's new order
// Thread-safe: the server's threads and the program may call it at once.
class DemoOrders {
public:
    // Most addresses one learner may keep.
    static constexpr size_t kMaxAddresses = 20;
    // Most orders a kept world holds: a course is signed up for once, so far more than there are.
    static constexpr size_t kMaxOrders = 1000;
    // The payment method of an order paid with study coins: none of the four methods the order
    // screens name, so none is claimed.
    static constexpr int kPaidWithCoins = 4;

    // Missing or malformed files give no orders, no addresses and an empty survey. An order was
    // placed "ago" minutes before start, paid "paidAfter" minutes later (unpaid without), and its
    // parcels sent "sentAfter" minutes after the payment (or the next working hour); it lapses 48
    // hours after it was placed. A
    // package's courses start when courseStart (seconds, 0 unknown) says.
    void load(const std::filesystem::path& dataDir, core::Seconds start = core::now(),
              const std::function<core::Seconds(const std::string& courseId)>& courseStart = {});
    // Adds the routes; the server must be running.
    void serve(LoopbackServer& server);

    // Puts a new order first in the list, as the order services show it, and answers its id. The
    // members are those of the order list's elements; "orderId", "orderTime" (now) and "userId"
    // are filled when missing.
    std::string addOrder(core::Json order);
    // The parcel-tracking page of a parcel number: its steps up to `now`, each on a courier's day
    // (08:00 to 20:00 local time), the first at its hand-over; a page saying nothing is known for
    // another number or one not handed over yet.
    std::string trackingPage(const std::string& number, core::Seconds now) const;
    // The order with that id as its screens show it now (a parcel from its hand-over on), null
    // when there is none; orders() likewise.
    core::Json order(const std::string& orderId) const;
    core::Json orders() const;
    core::Json addresses() const;
    // The default address in the form an order carries it, null when there is none.
    core::Json defaultAddress() const;
    // Takes the coins an unpaid order costs (its price rounded up), with a record text naming the
    // order; false when the balance is too small. Without one every payment goes through.
    void setPayWithCoins(std::function<bool(int coins, const std::string& text)> pay);
    // A sign-up's payment of a course: debit takes the coins (none when coins is 0), then the
    // course's own unpaid order is paid, or, without one, `order` (the members of a new course
    // order: item, prices, the address when materials go out) is added paid. Answers "" when done,
    // else why not: the course is the learner's, or being paid for, or the coins are short.
    std::string signUp(const std::string& courseId, core::Json order, int coins, const std::string& text,
                       const std::function<bool(int, const std::string&)>& debit);
    // Whether a request carries the learner's session: every order and address service answers
    // only such a request. Without one nobody is signed in.
    void setSessionCheck(std::function<bool(const RecordedRequest&)> signedIn);
    // Called after every order or address service that did what it was asked, and after
    // addOrder() and a sign-up, outside the lock. Set before serve().
    void setOnChange(std::function<void()> changed) { m_changed = std::move(changed); }
    // While held, no payment is halfway (its coins taken, its order not yet paid), so what is read
    // of the orders and the coins meanwhile agrees. Taken before any lock of the orders or the
    // coins; the thread holding it may take it again.
    std::unique_lock<std::recursive_mutex> settled() const { return std::unique_lock(m_settling); }
    // The orders and addresses with the numbers new ones take next, as the demo's world keeps them.
    core::Json state() const;
    // Whether a kept state has the shape state() gives: lists of objects within bounds.
    static bool validState(const core::Json& state);
    // Takes a state validState() accepted in place of the orders and addresses held; the survey
    // and the tracking page stay those load() read.
    void restore(const core::Json& state);

    // The courses the learner owns, latest order first: those of paid course orders and the
    // courses of paid packages.
    std::vector<std::string> ownedCourses() const;
    bool owns(const std::string& courseId) const;
    // When the learner's standing paid order for the course (or a package holding it) was paid,
    // in seconds; 0 when the learner does not own it.
    core::Seconds boughtAt(const std::string& courseId) const;

private:
    core::Json orderList(const RecordedRequest& request) const;
    core::Json orderDetail(const RecordedRequest& request) const;
    core::Json submitOrder(const RecordedRequest& request);
    core::Json cancelOrder(const RecordedRequest& request);
    core::Json addAddress(const RecordedRequest& request);
    core::Json updateAddress(const RecordedRequest& request);
    core::Json deleteAddress(const RecordedRequest& request);
    core::Json* findOrder(const std::string& orderId);
    std::string addLocked(core::Json order);
    std::vector<std::string> ownedLocked() const;
    // A payment holds its order and courses from its checks until it is marked, so a second
    // payment of any of them meanwhile is refused, not charged: false when one is held already.
    bool claimLocked(const std::string& orderId, const std::vector<std::string>& courses);
    void releaseLocked(const std::string& orderId, const std::vector<std::string>& courses);
    // Marks an order paid with the coins taken, sends its materials when it carries an address,
    // and lapses every other unpaid order for a course the learner owns now.
    void settleLocked(core::Json& order, int coins);
    std::string settleSignUp(const std::string& courseId, core::Json order, int coins, const std::string& text,
                             const std::function<bool(int, const std::string&)>& debit);
    core::Json* findAddress(const std::string& addressId);
    void makeDefault(const std::string& addressId);

    mutable std::recursive_mutex m_settling;
    mutable std::mutex m_mutex;
    core::Json m_orders = core::Json::array();
    core::Json m_addresses = core::Json::array();
    core::Json m_survey = core::Json::object();
    std::string m_trackingPage;
    int64_t m_nextAddressId = 1;
    int64_t m_nextOrder = 1;
    int64_t m_nextParcel = 1;
    std::set<std::string> m_payingOrders, m_payingCourses;
    std::function<bool(int, const std::string&)> m_payWithCoins;
    SessionCheck m_signedIn;
    std::function<void()> m_changed;
};

} // namespace lmdemo
