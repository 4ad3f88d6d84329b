#include "demo/DemoOrders.h"

#include <cmath>

#include "demo/DemoPlatform.h"
#include "platform/core/Clock.h"
#include "platform/core/File.h"

namespace lmdemo {

namespace {

// An address text longer than this is refused before it is parsed.
constexpr size_t kMaxAddressInfo = 4096;
const char* const kAddressFields[] = {"name", "mobile", "province", "area", "city", "address"};

core::Json readJson(const std::filesystem::path& file, core::Json fallback)
{
    auto text = core::File::read(file);
    auto json = text ? core::parseJson(*text) : std::nullopt;
    return json && json->type() == fallback.type() ? std::move(*json) : std::move(fallback);
}

long long nowMillis() { return static_cast<long long>(core::now() * 1000); }

// The "addressInfo" parameter as an object, null when it is missing, too long or not one.
core::Json addressInfo(const RecordedRequest& request)
{
    const std::string text = request.param("addressInfo");
    if (text.empty() || text.size() > kMaxAddressInfo)
        return nullptr;
    auto json = core::parseJson(text);
    return json && json->is_object() ? std::move(*json) : core::Json(nullptr);
}

core::Json failure(const char* info) { return {{"success", 0}, {"info", info}}; }

std::string htmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text.substr(0, 64)) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string trackingPage(const std::string& company, const std::string& number)
{
    return "<html><head><meta charset=\"utf-8\"><title>快递查询</title></head><body>"
           "<h3>" + htmlEscaped(company) + " " + htmlEscaped(number) + "</h3>"
           "<p>已签收，签收人：本人</p><p>派送中，快递员正在为您派件</p><p>已到达目的地网点</p>"
           "<p>运输中，已发往目的地</p><p>已揽收</p></body></html>";
}

} // namespace

void DemoOrders::load(const std::filesystem::path& dataDir)
{
    std::lock_guard lock(m_mutex);
    m_orders = readJson(dataDir / "orders.json", core::Json::array());
    m_addresses = readJson(dataDir / "addresses.json", core::Json::array());
    m_survey = readJson(dataDir / "survey.json", core::Json::object());
    for (const auto& address : m_addresses)
        m_nextAddressId = std::max(m_nextAddressId, core::asInt64(core::at(address, "id")) + 1);
}

void DemoOrders::serve(LoopbackServer& server)
{
    auto json = [this](core::Json (DemoOrders::*handle)(const RecordedRequest&)) {
        return [this, handle](const RecordedRequest& request) { return Reply::json((this->*handle)(request)); };
    };
    auto constJson = [this](core::Json (DemoOrders::*handle)(const RecordedRequest&) const) {
        return [this, handle](const RecordedRequest& request) { return Reply::json((this->*handle)(request)); };
    };
    server.route("GET", "course", "/course/app/myOrder.json", constJson(&DemoOrders::orderList));
    server.route("GET", "course", "/course/app/order/detail.json", constJson(&DemoOrders::orderDetail));
    server.route("GET", "course", "/course/app/orderSubmit.json", json(&DemoOrders::submitOrder));
    server.route("GET", "course", "/api/survey/get.jsonp", [this](const RecordedRequest&) {
        std::lock_guard lock(m_mutex);
        return Reply::json(m_survey);
    });
    server.reply("GET", "course", "/api/survey/submit.jsonp", Reply::json({{"success", true}}));
    server.route("GET", "course", "/api/order/cancel.json", json(&DemoOrders::cancelOrder));

    // The public parcel-tracking page, with a made-up trace for any parcel.
    server.route("GET", "foreign", "/index_all.html", [](const RecordedRequest& request) {
        return Reply::text(trackingPage(request.param("type"), request.param("postid")), "text/html; charset=utf-8");
    });

    server.route("GET", "course", "/user/address/getUserAllAddress.json", [this](const RecordedRequest&) {
        return Reply::json({{"success", 1}, {"result", addresses()}});
    });
    server.route("GET", "course", "/user/address/addUserAddress.json", json(&DemoOrders::addAddress));
    server.route("GET", "course", "/user/address/updateUserAddress.json", json(&DemoOrders::updateAddress));
    server.route("GET", "course", "/user/address/deleteUserAddress.json", json(&DemoOrders::deleteAddress));
}

std::string DemoOrders::addOrder(core::Json order)
{
    if (!order.is_object())
        order = core::Json::object();
    const long long now = nowMillis();
    std::lock_guard lock(m_mutex);
    if (core::asText(core::at(order, "orderId")).empty())
        order["orderId"] = std::to_string(now) + std::to_string(100 + m_nextOrder++ % 900);
    if (!order.contains("orderTime"))
        order["orderTime"] = now;
    if (!order.contains("userId"))
        order["userId"] = "20260001";
    const std::string id = core::asText(order["orderId"]);
    m_orders.insert(m_orders.begin(), std::move(order));
    return id;
}

core::Json DemoOrders::order(const std::string& orderId) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& order : m_orders)
        if (core::asText(core::at(order, "orderId")) == orderId)
            return order;
    return nullptr;
}

core::Json DemoOrders::orders() const
{
    std::lock_guard lock(m_mutex);
    return m_orders;
}

core::Json DemoOrders::addresses() const
{
    std::lock_guard lock(m_mutex);
    return m_addresses;
}

core::Json DemoOrders::defaultAddress() const
{
    std::lock_guard lock(m_mutex);
    for (const auto& address : m_addresses)
        if (core::asBool(core::at(address, "default"))) {
            core::Json carried = address;
            carried.erase("time");
            return carried;
        }
    return nullptr;
}

void DemoOrders::setPayWithCoins(std::function<bool(int, const std::string&)> pay)
{
    std::lock_guard lock(m_mutex);
    m_payWithCoins = std::move(pay);
}

core::Json DemoOrders::orderList(const RecordedRequest& request) const
{
    const long long offset = std::max<long long>(0, core::leadingInteger(request.param("offset")));
    const long long length = std::clamp<long long>(core::leadingInteger(request.param("length")), 0, 50);
    std::lock_guard lock(m_mutex);
    core::Json page = core::Json::array();
    for (long long i = offset; i < offset + length && i < static_cast<long long>(m_orders.size()); ++i)
        page.push_back(m_orders[size_t(i)]);
    return {{"status", true}, {"data", std::move(page)}};
}

core::Json DemoOrders::orderDetail(const RecordedRequest& request) const
{
    core::Json found = order(request.param("id"));
    if (found.is_null())
        return {{"data", nullptr}, {"error", "订单不存在"}};
    return {{"data", std::move(found)}, {"error", nullptr}};
}

core::Json* DemoOrders::findOrder(const std::string& orderId)
{
    for (auto& order : m_orders)
        if (!orderId.empty() && core::asText(core::at(order, "orderId")) == orderId)
            return &order;
    return nullptr;
}

core::Json DemoOrders::submitOrder(const RecordedRequest& request)
{
    std::function<bool(int, const std::string&)> pay;
    int coins = 0;
    std::string text;
    {
        std::lock_guard lock(m_mutex);
        core::Json* order = findOrder(request.param("orderId"));
        if (!order || core::asInt(core::at(*order, "status")) != 10)
            return {{"status", 0}, {"error", "订单状态已变更，请刷新后重试"}};
        coins = static_cast<int>(std::ceil(core::asDouble(core::at(*order, "payPrice"))));
        const core::Json& item = core::at(*order, "item");
        std::string title = core::asText(core::at(item, "packageTitle"));
        text = "支付订单《" + (title.empty() ? core::asText(core::at(item, "courseTitle")) : title) + "》";
        pay = m_payWithCoins;
    }
    // Outside the lock: the coin account has its own.
    if (pay && !pay(coins, text))
        return {{"status", 0}, {"error", "学习币余额不足"}};
    std::lock_guard lock(m_mutex);
    core::Json* order = findOrder(request.param("orderId"));
    if (!order)
        return {{"status", 0}, {"error", "订单不存在"}};
    (*order)["status"] = 11;
    (*order)["payTime"] = nowMillis();
    return {{"status", 1}, {"data", *order}};
}

core::Json DemoOrders::cancelOrder(const RecordedRequest& request)
{
    std::lock_guard lock(m_mutex);
    core::Json* order = findOrder(request.param("orderid"));
    if (!order || core::asInt(core::at(*order, "status")) != 10)
        return failure("订单无法取消");
    (*order)["status"] = 12;
    return {{"success", 1}};
}

core::Json* DemoOrders::findAddress(const std::string& addressId)
{
    for (auto& address : m_addresses)
        if (!addressId.empty() && core::asText(core::at(address, "id")) == addressId)
            return &address;
    return nullptr;
}

void DemoOrders::makeDefault(const std::string& addressId)
{
    for (auto& address : m_addresses)
        address["default"] = core::asText(core::at(address, "id")) == addressId;
}

core::Json DemoOrders::addAddress(const RecordedRequest& request)
{
    core::Json info = addressInfo(request);
    if (info.is_null() || core::asText(core::at(info, "name")).empty() || core::asText(core::at(info, "address")).empty())
        return failure("地址信息不完整");
    std::lock_guard lock(m_mutex);
    if (m_addresses.size() >= kMaxAddresses)
        return failure("收货地址已达上限");
    core::Json address = {{"id", std::to_string(m_nextAddressId++)}};
    for (const char* field : kAddressFields)
        address[field] = core::asText(core::at(info, field));
    address["zip"] = "";
    address["default"] = false;
    address["time"] = "";
    m_addresses.push_back(address);
    if (core::asBool(core::at(info, "default")) || m_addresses.size() == 1)
        makeDefault(address["id"]);
    return {{"success", 1}};
}

core::Json DemoOrders::updateAddress(const RecordedRequest& request)
{
    core::Json info = addressInfo(request);
    if (info.is_null())
        return failure("地址信息不完整");
    std::lock_guard lock(m_mutex);
    const std::string id = core::asText(core::at(info, "id"));
    core::Json* address = findAddress(id);
    if (!address)
        return failure("地址不存在");
    for (const char* field : kAddressFields)
        if (!core::asText(core::at(info, field)).empty())
            (*address)[field] = core::asText(core::at(info, field));
    if (request.param("setDefault") == "true")
        makeDefault(id);
    return {{"success", 1}};
}

core::Json DemoOrders::deleteAddress(const RecordedRequest& request)
{
    std::lock_guard lock(m_mutex);
    const std::string id = request.param("addressId");
    for (auto it = m_addresses.begin(); it != m_addresses.end(); ++it)
        if (!id.empty() && core::asText(core::at(*it, "id")) == id) {
            m_addresses.erase(it);
            return {{"success", 1}};
        }
    return failure("地址不存在");
}

void DemoPlatform::serveOrders()
{
    if (m_coins)
        m_orders.setPayWithCoins([coins = m_coins.get()](int amount, const std::string& text) { return coins->debit(amount, text); });
    m_orders.serve(m_server);
}

} // namespace lmdemo
