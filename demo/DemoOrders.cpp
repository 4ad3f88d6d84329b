/*
 * Keeps the demo's orders and delivery addresses in memory under one mutex and serves the order,
 * survey, parcel-tracking and address services on the loopback server. load reads the data files
 * and places every time relative to the demo's start, so a relaunch tells the same story. Paying
 * runs in three steps: claim the order and its courses under the lock, debit the coins with the
 * lock released, then take the lock again to release the claim and settle. Readers see each order
 * through asOf, which hides parcels not yet handed over. Services that may change the data report
 * a success through m_changed, and state and restore carry the whole set as one JSON value.
 */
#include "demo/DemoOrders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "demo/DemoClock.h"
#include "demo/DemoPlatform.h"
#include "demo/DemoText.h"
#include "platform/core/Clock.h"
#include "platform/core/File.h"

namespace lmdemo {

namespace {

// An address text longer than this is refused before it is parsed.
constexpr size_t kMaxAddressInfo = 4096;
// The fields addAddress copies from the request and updateAddress overwrites when the request
// gives them non-empty.
const char* const kAddressFields[] = {"name", "mobile", "province", "area", "city", "address"};

// Gives the file's JSON only when it parses and has the fallback's type. An orders.json holding an
// object instead of an array gives the empty array.
core::Json readJson(const std::filesystem::path& file, core::Json fallback)
{
    auto text = core::File::read(file);
    auto json = text ? core::parseJson(*text) : std::nullopt;
    return json && json->type() == fallback.type() ? std::move(*json) : std::move(fallback);
}

// The demo clock in whole milliseconds, truncated.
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

// The refusal shape of the address and cancel services; its success 0 keeps serve's wrapper from
// calling m_changed.
core::Json failure(const char* info) { return {{"success", 0}, {"info", info}}; }

// More than any order costs, and well within an int of coins.
constexpr double kMostCoins = 1e7;
// itemType values (course, package) and status values (lapsed, unpaid, paid); cancelOrder writes
// status 12 directly.
constexpr int kCourseOrder = 1, kPackageOrder = 2, kLapsed = 0, kUnpaid = 10, kPaid = 11;
// Tracking numbers of the parcels the demo sends count on from here, past those of the data.
constexpr long long kFirstParcel = 1428706000000LL;
const char* const kSignedOut = "请先登录";

// The courses an order is for: its course, or every course of its package.
std::vector<std::pair<std::string, std::string>> coursesOf(const core::Json& order)
{
    // An order of any other itemType gives an empty list, so it counts toward no course as owned
    // or under payment.
    std::vector<std::pair<std::string, std::string>> out;
    const core::Json& item = core::at(order, "item");
    if (core::asInt(core::at(order, "itemType")) == kCourseOrder)
        out.emplace_back(core::asText(core::at(order, "itemId")), core::asText(core::at(item, "courseTitle")));
    else if (core::asInt(core::at(order, "itemType")) == kPackageOrder)
        for (const auto& course : core::asArray(core::at(item, "courses")))
            out.emplace_back(core::asText(core::at(course, "courseId")), core::asText(core::at(course, "courseTitle")));
    return out;
}

// What an order bought, by name: its package or its course.
std::string itemTitle(const core::Json& order)
{
    const core::Json& item = core::at(order, "item");
    const std::string package = core::asText(core::at(item, "packageTitle"));
    // An empty packageTitle falls back to the courseTitle.
    return package.empty() ? core::asText(core::at(item, "courseTitle")) : package;
}

// Ids of the courses an order is for, the empty ones left out.
std::vector<std::string> courseIdsOf(const core::Json& order)
{
    std::vector<std::string> ids;
    for (const auto& [id, title] : coursesOf(order))
        if (!id.empty())
            ids.push_back(id);
    return ids;
}

// Local time to the minute, as the tracking page shows each step.
std::string dateTime(double seconds) { return localText(seconds, "yyyy-MM-dd HH:mm"); }

// An order's number: the minute it was placed, local time, then a four-digit serial
// ("2026121320150018").
std::string orderNumber(double placedMillis, int64_t serial)
{
    // serial % 10000 keeps the serial to four digits plus the terminator inside 8 bytes. Serial 18
    // gives "0018", and so does serial 10018.
    char number[8];
    std::snprintf(number, sizeof number, "%04d", int(serial % 10000));
    // An order placed at 20:15 local time with serial 18 ends in "20150018", after the date
    // digits.
    return localText(placedMillis / 1000, "yyyyMMddHHmm") + number;
}

// A courier's day: parcels are collected, carried and delivered from `opens` (minutes after
// midnight) until 20:00, local time.
constexpr int kCourierDayEnds = 20 * 60;

// The first moment from `at` on within a courier's day that opens at `opens`.
core::Seconds onDuty(core::Seconds at, int opens)
{
    // With opens at 09:00 (540 minutes): 07:30 moves to 09:00 that day, 21:00 (1260, past 1200)
    // moves to 09:00 the next day, and 14:00 stays as it is.
    const int minute = minuteOfDay(at);
    if (minute < opens)
        return localMoment(at, 0, opens);
    if (minute >= kCourierDayEnds)
        return localMoment(at, 1, opens);
    return at;
}

// One line of a parcel's tracking: when it happened and what the courier's record says.
struct ParcelStep {
    core::Seconds at;
    std::string what;
};

// The warehouse hands parcels to the courier from 09:00 on a courier's day.
constexpr int kHandOverOpens = 9 * 60;

// A parcel's way from the warehouse to the order's address, each step on a courier's day after
// the one before: collected at its hand-over (the time the order screen gives), carried to the
// city, out for delivery and signed for.
std::vector<ParcelStep> parcelSteps(double sent, const std::string& destination, const std::string& city, const std::string& receiver)
{
    // hoursAfter counts from the step before, and onDuty moves each result into that step's
    // courier day. Sent Monday 19:00: +3 h is 22:00, past 20:00, so Tuesday 08:00; +14 h is 22:00,
    // so Wednesday 08:00; +1.5 h is 09:30; +2.5 h is 12:00.
    const struct {
        double hoursAfter;
        int opens;
        std::string what;
    } steps[] = {{0, kHandOverOpens, "【北京市】快件已揽收"},
                 {3, 8 * 60, "【北京转运中心】快件已发往" + destination},
                 {14, 8 * 60, "【" + destination + "】快件已到达" + city + "转运中心"},
                 {1.5, 8 * 60 + 30, "【" + destination + "】快件正在派送中，派送员：刘师傅"},
                 {2.5, 8 * 60 + 30, "【" + destination + "】快件已签收，签收人：" + receiver}};
    std::vector<ParcelStep> way;
    // Starting from the hand-over time makes the first step, 0 hours after at 09:00, land exactly
    // on it when sent was placed with onDuty.
    core::Seconds at = sent;
    for (const auto& step : steps) {
        at = onDuty(at + step.hoursAfter * 3600, step.opens);
        way.push_back({at, step.what});
    }
    return way;
}

// An order as its screens show it at `now`: a parcel appears at its hand-over, so the order
// speaks of its materials as sent only once the courier has them.
core::Json asOf(core::Json order, core::Seconds now)
{
    // The order is taken by value, so the stored order keeps every parcel. Only the copy returned
    // to the screens loses them.
    auto parcels = order.find("expressInfo");
    if (parcels == order.end() || !parcels->is_array())
        return order;
    // Drops each parcel whose sendTime lies after now, as the courier does not have it yet.
    parcels->erase(std::remove_if(parcels->begin(), parcels->end(),
                                  [&](const core::Json& parcel) { return core::asDouble(core::at(parcel, "sendTime")) / 1000 > now; }),
                   parcels->end());
    // With no parcel left, the order shows no materials sent. An order paid before 09:00 shows
    // none until its hand-over.
    if (parcels->empty()) {
        order.erase(parcels);
        order["expressage"] = false;
    }
    return order;
}

} // namespace

// Turns each order's "ago" and "paidAfter" minutes into absolute times, numbers the orders in file
// order, and places parcels on courier days. An order without "paidAfter" gets payTime 0.
void DemoOrders::load(const std::filesystem::path& dataDir, core::Seconds start,
                      const std::function<core::Seconds(const std::string&)>& courseStart)
{
    core::Json orders = readJson(dataDir / "orders.json", core::Json::array());
    int64_t serial = 0;
    for (auto& order : orders) {
        if (!order.is_object())
            continue;
        // With "ago" 90, the order was placed 90 minutes before the demo's start.
        const double placed = start - core::asDouble(core::at(order, "ago")) * 60;
        order["orderTime"] = static_cast<long long>(placed * 1000);
        // The serial is incremented before use, so the first order ends in 0001. m_nextOrder
        // continues from serial + 1 for orders added later.
        order["orderId"] = orderNumber(placed * 1000, ++serial);
        // Expires 48 hours after it was placed.
        order["expireTime"] = static_cast<long long>((placed + 48 * 3600) * 1000);
        const bool paid = order.contains("paidAfter");
        const double payTime = paid ? placed + core::asDouble(order["paidAfter"]) * 60 : 0;
        order["payTime"] = static_cast<long long>(payTime * 1000);
        order.erase("ago");
        order.erase("paidAfter");
        if (order.contains("expressInfo") && order["expressInfo"].is_array())
            for (auto& parcel : order["expressInfo"])
                if (parcel.is_object()) {
                    // A parcel with sentAfter 600 on an order paid at 23:00 gives 09:00 the next
                    // morning, since 09:00 is past 20:00 and is moved by onDuty.
                    const core::Seconds sent = onDuty(payTime + core::asDouble(core::at(parcel, "sentAfter")) * 60, kHandOverOpens);
                    parcel["sendTime"] = static_cast<long long>(sent * 1000);
                    parcel.erase("sentAfter");
                }
        // courseStart may be empty. Only items that list "courses" (the packages) get each
        // course's start time, in milliseconds.
        if (courseStart && order.contains("item") && order["item"].is_object() && order["item"].contains("courses") &&
            order["item"]["courses"].is_array())
            for (auto& course : order["item"]["courses"])
                if (course.is_object())
                    course["courseStartTime"] = static_cast<long long>(courseStart(core::asText(core::at(course, "courseId"))) * 1000);
    }
    // Newest first, as the order services list them.
    std::stable_sort(orders.begin(), orders.end(), [](const core::Json& a, const core::Json& b) {
        return core::asDouble(core::at(a, "orderTime")) > core::asDouble(core::at(b, "orderTime"));
    });
    // Parsing and placing happen before the lock is taken. The lock covers only the swap into the
    // members.
    std::lock_guard lock(m_mutex);
    m_orders = std::move(orders);
    m_nextOrder = serial + 1;
    m_addresses = readJson(dataDir / "addresses.json", core::Json::array());
    m_survey = readJson(dataDir / "survey.json", core::Json::object());
    // The page template with the placeholders trackingPage fills, used when the data has no
    // tracking.html.
    m_trackingPage = core::File::read(dataDir / "web" / "tracking.html").value_or("<html><body>{company} {number} {item} {destination}{steps}</body></html>");
    // New address ids continue past the highest one in the file, so an added address never takes
    // an id already used.
    for (const auto& address : m_addresses)
        m_nextAddressId = std::max(m_nextAddressId, core::asInt64(core::at(address, "id")) + 1);
}

void DemoOrders::serve(LoopbackServer& server)
{
    // The services that may change the orders or addresses.
    auto json = [this](core::Json (DemoOrders::*handle)(const RecordedRequest&)) {
        return [this, handle](const RecordedRequest& request) {
            const core::Json answer = (this->*handle)(request);
            // A refused service changed nothing, and waits for no payment under way to keep it.
            if (m_changed && (core::asInt(core::at(answer, "success")) == 1 || core::asInt(core::at(answer, "status")) == 1))
                m_changed();
            return Reply::json(answer);
        };
    };
    // Read-only services go through here and never call m_changed.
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
    // The survey submission is always answered with success and stores nothing.
    server.reply("GET", "course", "/api/survey/submit.jsonp", Reply::json({{"success", true}}));
    server.route("GET", "course", "/api/order/cancel.json", json(&DemoOrders::cancelOrder));

    // The parcel-tracking site's page of a parcel: its way as far as it has come by now.
    server.route("GET", "foreign", "/index_all.html", [this](const RecordedRequest& request) {
        // The parcel number is cut to 64 characters, and the page is drawn as of the demo clock
        // now.
        return Reply::text(trackingPage(request.param("postid").substr(0, 64), core::now()), "text/html; charset=utf-8");
    });
    server.route("GET", "course", "/user/address/getUserAllAddress.json", [this](const RecordedRequest& request) {
        // The list service's answer for a session it does not know.
        if (!m_signedIn(request))
            return Reply::json({{"success", 2}, {"info", kSignedOut}});
        return Reply::json({{"success", 1}, {"result", addresses()}});
    });
    server.route("GET", "course", "/user/address/addUserAddress.json", json(&DemoOrders::addAddress));
    server.route("GET", "course", "/user/address/updateUserAddress.json", json(&DemoOrders::updateAddress));
    server.route("GET", "course", "/user/address/deleteUserAddress.json", json(&DemoOrders::deleteAddress));
}

// m_changed runs after the lock is released, so the callback can call members that take m_mutex,
// such as state().
std::string DemoOrders::addOrder(core::Json order)
{
    std::string id;
    {
        std::lock_guard lock(m_mutex);
        id = addLocked(std::move(order));
    }
    if (m_changed)
        m_changed();
    return id;
}

// The caller holds m_mutex. A non-object becomes an empty order, and missing time, number and user
// are filled in. The order is inserted at the front, keeping newest first as load sorted them.
std::string DemoOrders::addLocked(core::Json order)
{
    if (!order.is_object())
        order = core::Json::object();
    const long long now = nowMillis();
    if (!order.contains("orderTime"))
        order["orderTime"] = now;
    if (core::asText(core::at(order, "orderId")).empty())
        order["orderId"] = orderNumber(core::asDouble(order["orderTime"]), m_nextOrder++);
    if (!order.contains("userId"))
        order["userId"] = "20260001";
    const std::string id = core::asText(order["orderId"]);
    m_orders.insert(m_orders.begin(), std::move(order));
    return id;
}

// Looks up the first parcel with this tracking number over all orders, and an empty number matches
// none. A parcel whose hand-over lies ahead breaks out to the next order, so it ends on the
// not-found page like an unknown number.
std::string DemoOrders::trackingPage(const std::string& number, core::Seconds now) const
{
    std::string page;
    std::lock_guard lock(m_mutex);
    page = m_trackingPage;
    for (const auto& order : m_orders)
        for (const auto& parcel : core::asArray(core::at(order, "expressInfo"))) {
            if (number.empty() || core::asText(core::at(parcel, "logisticId")) != number)
                continue;
            // The parcel's way from the warehouse to the order's address, as far as it has come.
            const core::Json& address = core::at(order, "address");
            // An address without a city shows a generic place name instead.
            const std::string city = core::asText(core::at(address, "city")).empty() ? std::string("收件地")
                                                                                      : core::asText(core::at(address, "city"));
            const std::string destination = core::asText(core::at(address, "province")) + city;
            const double sent = core::asDouble(core::at(parcel, "sendTime")) / 1000;
            // The courier knows a parcel only from its hand-over on.
            if (sent > now)
                break;
            // Newest first; the newest stands out.
            std::string shown;
            for (const auto& step : parcelSteps(sent, destination, city, core::asText(core::at(address, "name")))) {
                // Steps that lie after now are cut off, so the page shows the way only as far as
                // it has come.
                if (step.at > now)
                    break;
                shown = "<div class=\"step\"><p class=\"what\">" + htmlEscaped(step.what) + "</p><p class=\"when\">" + dateTime(step.at) +
                        "</p></div>\n" + shown;
            }
            // Only the first (newest) step's opening tag gets the extra "now" class.
            if (!shown.empty())
                shown.replace(0, std::string("<div class=\"step\"").size(), "<div class=\"step now\"");
            return filledWith(page, {{"company", htmlEscaped(core::asText(core::at(parcel, "company")))},
                                         {"number", htmlEscaped(number)},
                                         {"item", htmlEscaped(core::asText(core::at(parcel, "item")))},
                                         {"destination", htmlEscaped(destination)},
                                         {"steps", shown}});
        }
    // The page for a number no handed-over parcel carries.
    return filledWith(page, {{"company", "快递查询"},
                                 {"number", htmlEscaped(number)},
                                 {"item", "未查到该运单的物流信息"},
                                 {"destination", "—"},
                                 {"steps", "<div class=\"step now\"><p class=\"what\">请核对快递公司与运单号后再查询</p></div>"}});
}

// Returns a copy seen through asOf at this moment, or null when no order has that number.
core::Json DemoOrders::order(const std::string& orderId) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& order : m_orders)
        if (core::asText(core::at(order, "orderId")) == orderId)
            return asOf(order, core::now());
    return nullptr;
}

core::Json DemoOrders::orders() const
{
    // now is read once, so every order in the list is judged at the same moment.
    const core::Seconds now = core::now();
    std::lock_guard lock(m_mutex);
    core::Json shown = core::Json::array();
    for (const auto& order : m_orders)
        shown.push_back(asOf(order, now));
    return shown;
}

core::Json DemoOrders::addresses() const
{
    std::lock_guard lock(m_mutex);
    return m_addresses;
}

// The first address marked default, without its "time" field, or null when none is marked.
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

// Replaces the check under the session mutex, so requests running on other threads read either the
// old check or the new one.
void SessionCheck::set(std::function<bool(const RecordedRequest&)> check)
{
    std::lock_guard lock(m_mutex);
    m_check = std::move(check);
}

bool SessionCheck::operator()(const RecordedRequest& request) const
{
    // The function is copied under the lock and called outside it. A check that takes other locks
    // never runs while m_mutex is held, and an unset check gives false.
    std::function<bool(const RecordedRequest&)> check;
    {
        std::lock_guard lock(m_mutex);
        check = m_check;
    }
    return check && check(request);
}

core::Json DemoOrders::state() const
{
    std::lock_guard lock(m_mutex);
    // The stored orders as they are, not through asOf, so parcels not yet handed over are kept.
    return {{"orders", m_orders},
            {"addresses", m_addresses},
            {"nextOrder", m_nextOrder},
            {"nextAddressId", m_nextAddressId},
            {"nextParcel", m_nextParcel}};
}

// Accepts a state only with arrays of objects within kMaxOrders and kMaxAddresses, a price of 0 to
// kMostCoins on every order, and each counter an integer from 1 to below 2^40.
bool DemoOrders::validState(const core::Json& state)
{
    auto objects = [](const core::Json& list, size_t most) {
        return list.is_array() && list.size() <= most &&
               std::all_of(list.begin(), list.end(), [](const core::Json& one) { return one.is_object(); });
    };
    auto counter = [&](const char* key) {
        const core::Json& v = core::at(state, key);
        return v.is_number_integer() && v.get<int64_t>() >= 1 && v.get<int64_t>() < (int64_t(1) << 40);
    };
    // A price is turned into whole coins when the order is paid: it must be one.
    auto priced = [](const core::Json& order) {
        const double price = core::asDouble(core::at(order, "payPrice"));
        return std::isfinite(price) && price >= 0 && price <= kMostCoins;
    };
    const core::Json& orders = core::at(state, "orders");
    return objects(orders, kMaxOrders) && std::all_of(orders.begin(), orders.end(), priced) &&
           objects(core::at(state, "addresses"), kMaxAddresses) && counter("nextOrder") && counter("nextAddressId") && counter("nextParcel");
}

// Takes the values as they stand, with no check of its own; validState is the check for them.
void DemoOrders::restore(const core::Json& state)
{
    std::lock_guard lock(m_mutex);
    m_orders = core::at(state, "orders");
    m_addresses = core::at(state, "addresses");
    m_nextOrder = core::asInt64(core::at(state, "nextOrder"));
    m_nextAddressId = core::asInt64(core::at(state, "nextAddressId"));
    m_nextParcel = core::asInt64(core::at(state, "nextParcel"));
}

void DemoOrders::setSessionCheck(std::function<bool(const RecordedRequest&)> signedIn) { m_signedIn.set(std::move(signedIn)); }

// The caller holds m_mutex. The distinct course ids of paid orders, in the order first met; a
// package counts for each of its courses.
std::vector<std::string> DemoOrders::ownedLocked() const
{
    std::vector<std::string> owned;
    for (const auto& order : m_orders)
        if (core::asInt(core::at(order, "status")) == kPaid)
            for (const auto& [id, title] : coursesOf(order))
                if (!id.empty() && std::find(owned.begin(), owned.end(), id) == owned.end())
                    owned.push_back(id);
    return owned;
}

std::vector<std::string> DemoOrders::ownedCourses() const
{
    std::lock_guard lock(m_mutex);
    return ownedLocked();
}

// ownedCourses takes the lock itself, so this must not be called with m_mutex held.
bool DemoOrders::owns(const std::string& courseId) const
{
    const auto owned = ownedCourses();
    return std::find(owned.begin(), owned.end(), courseId) != owned.end();
}

// The earliest payTime among paid orders that include the course, in seconds, or 0 when none does.
core::Seconds DemoOrders::boughtAt(const std::string& courseId) const
{
    std::lock_guard lock(m_mutex);
    core::Seconds first = 0;
    for (const auto& order : m_orders)
        if (core::asInt(core::at(order, "status")) == kPaid)
            for (const auto& [id, title] : coursesOf(order))
                if (id == courseId) {
                    const core::Seconds paid = core::asDouble(core::at(order, "payTime")) / 1000;
                    first = first == 0 ? paid : std::min(first, paid);
                }
    return first;
}

void DemoOrders::setPayWithCoins(std::function<bool(int, const std::string&)> pay)
{
    std::lock_guard lock(m_mutex);
    m_payWithCoins = std::move(pay);
}

core::Json DemoOrders::orderList(const RecordedRequest& request) const
{
    if (!m_signedIn(request))
        return {{"status", false}, {"data", nullptr}, {"error", kSignedOut}};
    // A negative offset counts as 0, and length is clamped to 0 to 50. Offset 10 and length 5 over
    // 12 orders give indices 10 and 11.
    const long long offset = std::max<long long>(0, core::leadingInteger(request.param("offset")));
    const long long length = std::clamp<long long>(core::leadingInteger(request.param("length")), 0, 50);
    std::lock_guard lock(m_mutex);
    core::Json page = core::Json::array();
    for (long long i = offset; i < offset + length && i < static_cast<long long>(m_orders.size()); ++i)
        page.push_back(asOf(m_orders[size_t(i)], core::now()));
    return {{"status", true}, {"data", std::move(page)}};
}

core::Json DemoOrders::orderDetail(const RecordedRequest& request) const
{
    if (!m_signedIn(request))
        return {{"data", nullptr}, {"error", kSignedOut}};
    // order() takes the lock itself, so this service holds none.
    core::Json found = order(request.param("id"));
    if (found.is_null())
        return {{"data", nullptr}, {"error", "订单不存在"}};
    return {{"data", std::move(found)}, {"error", nullptr}};
}

// The caller holds m_mutex. An empty id matches nothing, and the pointer is good only until
// m_orders next changes.
core::Json* DemoOrders::findOrder(const std::string& orderId)
{
    for (auto& order : m_orders)
        if (!orderId.empty() && core::asText(core::at(order, "orderId")) == orderId)
            return &order;
    return nullptr;
}

// Refuses when the order or any of its courses is already under payment. A sign-up passes an empty
// id and claims its courses only, so a sign-up and an order for the same course exclude each
// other.
bool DemoOrders::claimLocked(const std::string& orderId, const std::vector<std::string>& courses)
{
    if (m_payingOrders.count(orderId) || std::any_of(courses.begin(), courses.end(), [&](const auto& id) { return m_payingCourses.count(id) > 0; }))
        return false;
    if (!orderId.empty())
        m_payingOrders.insert(orderId);
    m_payingCourses.insert(courses.begin(), courses.end());
    return true;
}

// Erasing an id that was never claimed, such as the sign-up's empty one, leaves the sets as they
// were.
void DemoOrders::releaseLocked(const std::string& orderId, const std::vector<std::string>& courses)
{
    m_payingOrders.erase(orderId);
    for (const auto& id : courses)
        m_payingCourses.erase(id);
}

// The caller holds m_mutex and has already taken the coins.
void DemoOrders::settleLocked(core::Json& order, int coins)
{
    const long long now = nowMillis();
    order["status"] = kPaid;
    order["payTime"] = now;
    order["payMethod"] = DemoOrders::kPaidWithCoins;
    // What the order shows is what was taken.
    order["payPrice"] = coins;
    // Printed materials go to the address the order carries, handed over at once on a courier's
    // day, else when the next one begins.
    const bool materials = core::at(order, "address").is_object();
    order["expressage"] = materials;
    order.erase("expressInfo");
    if (materials) {
        char number[24];
        // "SF" and 13 digits: with m_nextParcel 1 the number is SF1428706000001, and the counter
        // moves on for the next parcel.
        std::snprintf(number, sizeof number, "SF%013lld", kFirstParcel + m_nextParcel++);
        // A title that already speaks of its lectures names them by itself.
        const std::string title = "《" + itemTitle(order) + "》";
        // "《Title》" becomes "《Title》讲义" unless the title already contains 讲义.
        const std::string item = title.find("讲义") == std::string::npos ? title + "讲义" : title;
        order["expressInfo"] =
            core::Json::array({{{"logisticId", number}, {"item", item}, {"company", "顺丰速运"},
                                                   {"sendTime", static_cast<long long>(onDuty(now / 1000.0, kHandOverOpens) * 1000)}}});
    }
    // An order left unpaid for a course owned now could only be refused: it lapses.
    const auto owned = ownedLocked();
    for (auto& other : m_orders) {
        // Unpaid orders whose payment is under way are skipped. Their own settle decides them.
        if (core::asInt(core::at(other, "status")) != kUnpaid || m_payingOrders.count(core::asText(core::at(other, "orderId"))))
            continue;
        for (const auto& [id, title] : coursesOf(other))
            if (std::find(owned.begin(), owned.end(), id) != owned.end()) {
                other["status"] = kLapsed;
                break;
            }
    }
}

// Checks the order and claims it under the lock, debits with the lock released, then settles under
// the lock. Status 1 returns the paid order as the screens see it.
core::Json DemoOrders::submitOrder(const RecordedRequest& request)
{
    if (!m_signedIn(request))
        return {{"status", 0}, {"error", kSignedOut}};
    const std::string orderId = request.param("orderId");
    std::function<bool(int, const std::string&)> pay;
    std::vector<std::string> courses;
    int coins = 0;
    std::string text;
    {
        std::lock_guard lock(m_mutex);
        core::Json* order = findOrder(orderId);
        if (!order || core::asInt(core::at(*order, "status")) != kUnpaid)
            return {{"status", 0}, {"error", "订单状态已变更，请刷新后重试"}};
        // A course is bought once: an order for one the learner owns is not charged again.
        const auto owned = ownedLocked();
        for (const auto& [id, title] : coursesOf(*order))
            if (std::find(owned.begin(), owned.end(), id) != owned.end())
                return {{"status", 0}, {"error", "您已拥有课程《" + title + "》，无需重复购买"}};
        courses = courseIdsOf(*order);
        if (!claimLocked(orderId, courses))
            return {{"status", 0}, {"error", "订单正在支付中，请勿重复提交"}};
        // A fractional price rounds up: 99.5 takes 100 coins, and settleLocked shows 100 as the
        // price.
        coins = static_cast<int>(std::ceil(core::asDouble(core::at(*order, "payPrice"))));
        text = "支付订单《" + itemTitle(*order) + "》";
        pay = m_payWithCoins;
    }
    // Outside the lock, as the coin account has its own; the claim keeps a second payment out.
    const auto settling = settled();
    // With nothing to pay or no payer installed, the order counts as paid without a debit.
    const bool taken = coins <= 0 || !pay || pay(coins, text);
    std::lock_guard lock(m_mutex);
    // The claim is released whatever the debit gave, so a failed payment leaves the order open to
    // be tried again.
    releaseLocked(orderId, courses);
    // Looked up again, because while the lock was released the pointer found earlier may have
    // stopped pointing at the order.
    core::Json* order = findOrder(orderId);
    if (!taken)
        return {{"status", 0}, {"error", "学习币余额不足"}};
    if (!order)
        return {{"status", 0}, {"error", "订单不存在"}};
    settleLocked(*order, coins);
    return {{"status", 1}, {"data", asOf(*order, core::now())}};
}

// m_changed runs only when nothing was refused, which is the empty string.
std::string DemoOrders::signUp(const std::string& courseId, core::Json order, int coins, const std::string& text,
                               const std::function<bool(int, const std::string&)>& debit)
{
    std::string refused = settleSignUp(courseId, std::move(order), coins, text, debit);
    if (refused.empty() && m_changed)
        m_changed();
    return refused;
}

std::string DemoOrders::settleSignUp(const std::string& courseId, core::Json order, int coins, const std::string& text,
                                     const std::function<bool(int, const std::string&)>& debit)
{
    // A sign-up claims its course under no order id.
    const std::vector<std::string> courses{courseId};
    {
        std::lock_guard lock(m_mutex);
        const auto owned = ownedLocked();
        if (std::find(owned.begin(), owned.end(), courseId) != owned.end())
            return "您已报名该课程";
        if (!claimLocked({}, courses))
            return "正在报名，请勿重复提交";
    }
    const auto settling = settled();
    const bool taken = coins <= 0 || !debit || debit(coins, text);
    std::lock_guard lock(m_mutex);
    releaseLocked({}, courses);
    if (!taken)
        return "学习币余额不足";
    // One standing order per course: the sign-up pays the course's unpaid order when there is one.
    auto standing = std::find_if(m_orders.begin(), m_orders.end(), [&](const core::Json& o) {
        return core::asInt(core::at(o, "itemType")) == kCourseOrder && core::asText(core::at(o, "itemId")) == courseId &&
               core::asInt(core::at(o, "status")) == kUnpaid;
    });
    // addLocked inserts at the front, so begin() is the new order.
    if (standing == m_orders.end()) {
        addLocked(std::move(order));
        standing = m_orders.begin();
    } else if (core::at(order, "address").is_object()) {
        (*standing)["address"] = order["address"];
    } else {
        standing->erase("address");
    }
    settleLocked(*standing, coins);
    return {};
}

core::Json DemoOrders::cancelOrder(const RecordedRequest& request)
{
    if (!m_signedIn(request))
        return failure(kSignedOut);
    std::lock_guard lock(m_mutex);
    // This service reads the id from "orderid", in lower case.
    core::Json* order = findOrder(request.param("orderid"));
    // Only an unpaid order not under payment can be cancelled.
    if (!order || core::asInt(core::at(*order, "status")) != kUnpaid || m_payingOrders.count(request.param("orderid")))
        return failure("订单无法取消");
    (*order)["status"] = 12;
    return {{"success", 1}};
}

// The caller holds m_mutex. An empty id matches nothing.
core::Json* DemoOrders::findAddress(const std::string& addressId)
{
    for (auto& address : m_addresses)
        if (!addressId.empty() && core::asText(core::at(address, "id")) == addressId)
            return &address;
    return nullptr;
}

// Marks the matching address as the only default. An id matching no address clears every default.
void DemoOrders::makeDefault(const std::string& addressId)
{
    for (auto& address : m_addresses)
        address["default"] = core::asText(core::at(address, "id")) == addressId;
}

core::Json DemoOrders::addAddress(const RecordedRequest& request)
{
    if (!m_signedIn(request))
        return failure(kSignedOut);
    core::Json info = addressInfo(request);
    if (info.is_null() || core::asText(core::at(info, "name")).empty() || core::asText(core::at(info, "address")).empty())
        return failure("地址信息不完整");
    std::lock_guard lock(m_mutex);
    // The limit is checked under the lock, so two requests at once cannot pass it together.
    if (m_addresses.size() >= kMaxAddresses)
        return failure("收货地址已达上限");
    // Ids are handed out as text from the counter and never reused.
    core::Json address = {{"id", std::to_string(m_nextAddressId++)}};
    for (const char* field : kAddressFields)
        address[field] = core::asText(core::at(info, field));
    address["zip"] = "";
    address["default"] = false;
    address["time"] = "";
    m_addresses.push_back(address);
    // The first address saved becomes the default whatever the request says.
    if (core::asBool(core::at(info, "default")) || m_addresses.size() == 1)
        makeDefault(address["id"]);
    return {{"success", 1}};
}

core::Json DemoOrders::updateAddress(const RecordedRequest& request)
{
    if (!m_signedIn(request))
        return failure(kSignedOut);
    core::Json info = addressInfo(request);
    if (info.is_null())
        return failure("地址信息不完整");
    std::lock_guard lock(m_mutex);
    const std::string id = core::asText(core::at(info, "id"));
    core::Json* address = findAddress(id);
    if (!address)
        return failure("地址不存在");
    // A field the request leaves empty keeps its old value, so an address is never blanked field
    // by field.
    for (const char* field : kAddressFields)
        if (!core::asText(core::at(info, field)).empty())
            (*address)[field] = core::asText(core::at(info, field));
    // Only the "setDefault" parameter, exactly "true", changes the default. A "default" inside
    // addressInfo is not read here.
    if (request.param("setDefault") == "true")
        makeDefault(id);
    return {{"success", 1}};
}

core::Json DemoOrders::deleteAddress(const RecordedRequest& request)
{
    if (!m_signedIn(request))
        return failure(kSignedOut);
    std::lock_guard lock(m_mutex);
    const std::string id = request.param("addressId");
    // Removing the default address leaves the others with no default.
    for (auto it = m_addresses.begin(); it != m_addresses.end(); ++it)
        if (!id.empty() && core::asText(core::at(*it, "id")) == id) {
            m_addresses.erase(it);
            return {{"success", 1}};
        }
    return failure("地址不存在");
}

void DemoPlatform::serveOrders()
{
    // The session check and the payer are set before the services are routed, so a handler never
    // runs with either unset.
    m_orders.setSessionCheck([this](const RecordedRequest& request) { return signedIn(request); });
    // Without a coin account, no payer is set, and submitOrder settles orders without a debit.
    if (m_coins)
        m_orders.setPayWithCoins([coins = m_coins.get()](int amount, const std::string& text) { return coins->debit(amount, text); });
    m_orders.serve(m_server);
}

} // namespace lmdemo
