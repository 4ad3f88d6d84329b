#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "demo/LoopbackServer.h"
#include "platform/core/Json.h"

namespace lmdemo {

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

    // Missing or malformed files give no orders, no addresses and an empty survey.
    void load(const std::filesystem::path& dataDir);
    // Adds the routes; the server must be running.
    void serve(LoopbackServer& server);

    // Puts a new order first in the list, as the order services show it, and answers its id. The
    // members are those of the order list's elements; "orderId", "orderTime" (now) and "userId"
    // are filled when missing.
    std::string addOrder(core::Json order);
    // The order with that id, null when there is none.
    core::Json order(const std::string& orderId) const;
    core::Json orders() const;
    core::Json addresses() const;
    // The default address in the form an order carries it, null when there is none.
    core::Json defaultAddress() const;
    // Takes the coins an unpaid order costs (its price rounded up), with a record text naming the
    // order; false when the balance is too small. Without one every payment goes through.
    void setPayWithCoins(std::function<bool(int coins, const std::string& text)> pay);

private:
    core::Json orderList(const RecordedRequest& request) const;
    core::Json orderDetail(const RecordedRequest& request) const;
    core::Json submitOrder(const RecordedRequest& request);
    core::Json cancelOrder(const RecordedRequest& request);
    core::Json addAddress(const RecordedRequest& request);
    core::Json updateAddress(const RecordedRequest& request);
    core::Json deleteAddress(const RecordedRequest& request);
    core::Json* findOrder(const std::string& orderId);
    core::Json* findAddress(const std::string& addressId);
    void makeDefault(const std::string& addressId);

    mutable std::mutex m_mutex;
    core::Json m_orders = core::Json::array();
    core::Json m_addresses = core::Json::array();
    core::Json m_survey = core::Json::object();
    int64_t m_nextAddressId = 1;
    int64_t m_nextOrder = 1;
    std::function<bool(int, const std::string&)> m_payWithCoins;
};

} // namespace lmdemo
