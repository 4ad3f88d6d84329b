/*
 * Serves course sign-ups on the "course" host: the sign-up summary, paid sign-ups and free
 * sign-ups. Course data and ownership come from DemoCourses, and each accepted sign-up becomes an
 * order through DemoOrders::signUp, which for a paid course also takes the coin debit set here.
 * DemoPlatform::serveSignUp loads the courses that carry materials, sets the debit and session
 * check, then registers the routes. m_mutex guards the materials set and the debit function, which
 * request threads read while serving.
 */
#include "demo/DemoSignUp.h"

#include <cmath>

#include "demo/DemoOrders.h"
#include "demo/DemoPlatform.h"
#include "platform/core/Clock.h"
#include "demo/DemoCourses.h"
#include "platform/core/File.h"

namespace lmdemo {

namespace {

// A sign-up text longer than this is refused before it is parsed.
constexpr size_t kMaxSignUpText = 8192;

// Empty or oversized text and anything that parses to a non-object all give null, so callers only
// test is_object.
core::Json signUpText(const std::string& text)
{
    if (text.empty() || text.size() > kMaxSignUpText)
        return nullptr;
    auto json = core::parseJson(text);
    return json && json->is_object() ? std::move(*json) : core::Json(nullptr);
}

// Paid sign-up replies use "status" and "error"; free ones use "success" and "info".
core::Json refused(const char* error) { return {{"status", 0}, {"error", error}}; }
core::Json freeRefused(const char* info) { return {{"success", 0}, {"info", info}}; }

} // namespace

void DemoSignUp::load(const std::filesystem::path& dataDir)
{
    std::lock_guard lock(m_mutex);
    // The ids under "materials" are courses sent with printed materials, which need a delivery
    // address; a missing or malformed file leaves the set as it was.
    auto text = core::File::read(dataDir / "signup.json");
    auto json = text ? core::parseJson(*text) : std::nullopt;
    if (json)
        for (const auto& id : core::asArray(core::at(*json, "materials")))
            m_materials.insert(core::asText(id));
}

void DemoSignUp::serve(LoopbackServer& server)
{
    server.route("POST", "course", "/course/app/pay.json", [this](const RecordedRequest& request) { return Reply::json(summary(request)); });
    server.route("GET", "course", "/course/app/appPaySubmit.json",
                 [this](const RecordedRequest& request) { return Reply::json(paidSubmit(request)); });
    server.route("POST", "course", "/pay/freeSubmit/*", [this](const RecordedRequest& request) { return Reply::json(freeSubmit(request)); });
}

void DemoSignUp::setDebit(std::function<bool(int, const std::string&)> debit)
{
    std::lock_guard lock(m_mutex);
    m_debit = std::move(debit);
}

void DemoSignUp::setSessionCheck(std::function<bool(const RecordedRequest&)> signedIn) { m_signedIn.set(std::move(signedIn)); }

bool DemoSignUp::signedUp(const std::string& courseId) const
{
    return m_courses.bought(courseId);
}

core::Json DemoSignUp::course(const std::string& courseId) const
{
    return m_courses.detail(courseId, false);
}

core::Json DemoSignUp::summary(const RecordedRequest& request) const
{
    const std::string id = request.formValue("courseId");
    const core::Json data = course(id);
    if (!data.is_object() || data.empty())
        return {{"data", nullptr}, {"error", "课程不存在"}};
    bool materials = false;
    {
        std::lock_guard lock(m_mutex);
        materials = m_materials.count(id) > 0;
    }
    // "address" tells the client whether this course needs a delivery address with its sign-up.
    return {{"data",
             {{"courseImgUrl", core::at(data, "courseAppImage")},
              {"courseTitle", core::at(data, "courseTitle")},
              {"courseSalePrice", core::asDouble(core::at(data, "courseSalePrice"))},
              {"address", materials}}},
            {"error", nullptr}};
}

core::Json DemoSignUp::paidSubmit(const RecordedRequest& request)
{
    const std::string id = request.param("courseId");
    const core::Json data = course(id);
    const core::Json text = signUpText(request.param("json"));
    // Checks run in a fixed order (course, session, phone, price, already owned, address), so a
    // learner who is not signed in hears that before any form problem.
    if (!data.is_object() || data.empty())
        return refused("课程不存在");
    if (!m_signedIn(request))
        return refused("请先登录");
    if (!text.is_object() || core::asText(core::at(text, "mobile")).empty())
        return refused("请先绑定手机号");
    const double price = core::asDouble(core::at(data, "courseSalePrice"));
    // The price the learner saw must be the course's price now.
    if (std::fabs(core::asDouble(core::at(text, "price")) - price) > 0.001)
        return refused("课程价格已变化，请刷新后重试");
    bool materials = false;
    std::function<bool(int, const std::string&)> debit;
    {
        std::lock_guard lock(m_mutex);
        materials = m_materials.count(id) > 0;
        // The debit is copied under the lock and called outside it, so a slow debit does not hold
        // up other requests.
        debit = m_debit;
    }
    if (signedUp(id))
        return refused("您已报名该课程");
    if (materials && !core::at(text, "address").is_object())
        return refused("请先设定收货地址");
    const std::string title = core::asText(core::at(data, "courseTitle"));
    // Coins charged are the price rounded up, so 99.5 costs 100; the address goes on the order
    // only for a course with materials.
    const std::string error = m_orders.signUp(id, newOrder(id, data, materials ? core::at(text, "address") : core::Json()),
                                              static_cast<int>(std::ceil(price)), "报名：" + title, debit);
    if (!error.empty())
        return {{"status", 0}, {"error", error}};
    return {{"status", 1}, {"error", ""}};
}

core::Json DemoSignUp::freeSubmit(const RecordedRequest& request)
{
    // "/pay/freeSubmit/<id>.json"
    std::string id = request.path.substr(std::string("/pay/freeSubmit/").size());
    // "/pay/freeSubmit/301.json" gives "301"; a path without the suffix is used as is.
    if (id.size() > 5 && id.ends_with(".json"))
        id.resize(id.size() - 5);
    const core::Json data = course(id);
    if (!data.is_object() || data.empty())
        return freeRefused("课程不存在");
    // A course with any positive price must go through the paid sign-up.
    if (core::asDouble(core::at(data, "courseSalePrice")) > 0)
        return freeRefused("该课程需要付费报名");
    if (!m_signedIn(request))
        return freeRefused("请先登录");
    const core::Json text = signUpText(request.formValue("json"));
    if (!text.is_object() || core::asText(core::at(text, "mobile")).empty())
        return freeRefused("请先绑定手机号");
    // A free sign-up debits nothing, so it passes zero coins, no text and no debit function.
    const std::string error = m_orders.signUp(id, newOrder(id, data, nullptr), 0, {}, {});
    if (!error.empty())
        return {{"success", 0}, {"info", error}};
    return {{"success", 1}, {"info", ""}};
}

core::Json DemoSignUp::newOrder(const std::string& courseId, const core::Json& data, const core::Json& address)
{
    // The sale price is recorded as both the price paid and the sale price.
    const double price = core::asDouble(core::at(data, "courseSalePrice"));
    core::Json order = {
        {"itemId", courseId},
        {"itemType", 1},
        {"orderType", 1},
        {"item",
         {{"courseTitle", core::at(data, "courseTitle")},
          {"courseImage", core::at(data, "courseAppImage")},
          {"coursePeriod", core::asInt(core::at(data, "coursePeriod"))}}},
        {"payPrice", price},
        {"salePrice", price},
        {"status", 10},
        {"expressage", false},
    };
    // Printed materials go out to the address confirmed with the sign-up.
    if (address.is_object())
        order["address"] = address;
    return order;
}

void DemoPlatform::serveSignUp()
{
    // Materials are loaded and both callbacks set before the routes exist, so no request sees them
    // unset.
    m_signUp.load(m_dataDir);
    m_signUp.setDebit([this](int coins, const std::string& text) { return m_coins->debit(coins, text); });
    m_signUp.setSessionCheck([this](const RecordedRequest& request) { return signedIn(request); });
    m_signUp.serve(m_server);
}

} // namespace lmdemo
