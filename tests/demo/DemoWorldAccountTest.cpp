// The learner's account on the demo world: what a sign-up or a payment makes theirs and costs,
// signed in or out, and the phone bound to it.

#include "testing/DemoWorldFixture.h"

TEST_F(DemoWorldTest, SignUpsPaymentsAndCancellationsShowOnEveryScreenAtOnce)
{
    signIn();
    const std::map<std::string, bool> start = {{"1024", true},  {"1025", true},  {"1026", false},
                                               {"1027", false}, {"1028", false}, {"1029", true}};
    for (const auto& [id, bought] : start)
        expectAgreement(id, bought);
    int coins = balance();
    const Json phone = {{"mobile", "13800138000"}};

    // A free sign-up: one more learner, nothing spent.
    const int before = core::asInt(seen("1026").card["userNum"]);
    EXPECT_EQ(site("POST", "pay/freeSubmit/1026.json", {{"json", phone.dump()}})["success"], 1);
    expectAgreement("1026", true);
    EXPECT_EQ(core::asInt(seen("1026").card["userNum"]), before + 1);
    EXPECT_EQ(balance(), coins);

    // A paid sign-up spends the price.
    Json paid = phone;
    paid["price"] = core::asText(seen("1028").detail["courseSalePrice"]);
    EXPECT_EQ(site("GET", "course/app/appPaySubmit.json", {{"courseId", "1028"}, {"json", paid.dump()}})["status"], 1);
    expectAgreement("1028", true);
    EXPECT_EQ(balance(), coins - 199);
    coins -= 199;

    // Paying the unpaid order of a course makes it the learner's.
    const std::string order = unpaidOrder("1027");
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(core::asInt(course("orderSubmit.json", {{"orderId", order}})["status"]), 1);
    expectAgreement("1027", true);
    EXPECT_EQ(balance(), coins - 399);
    coins -= 399;

    // Cancelling an unpaid order changes no course and no balance; a paid one cannot be cancelled.
    const std::string package = unpaidOrder("5001");
    ASSERT_FALSE(package.empty());
    EXPECT_EQ(core::asInt(site("GET", "api/order/cancel.json", {{"orderid", package}})["success"]), 1);
    const core::Json cancelled = demo.orders().order(package);
    EXPECT_EQ(core::asInt(cancelled["status"]), 12);
    for (const auto& one : cancelled["item"]["courses"])
        expectOwned(core::asText(one["courseId"]), false);
    EXPECT_EQ(core::asInt(site("GET", "api/order/cancel.json", {{"orderid", order}})["success"]), 0);
    for (const auto& [id, bought] : start)
        expectAgreement(id, true);
    EXPECT_EQ(balance(), coins);

    // Signed up already: no second order.
    EXPECT_EQ(site("POST", "pay/freeSubmit/1026.json", {{"json", phone.dump()}})["info"], "您已报名该课程");
}

TEST_F(DemoWorldTest, SignedOutNothingIsOwnedAndTheLearnersRecordsAreRefused)
{
    for (const char* id : {"1024", "1025", "1026", "1027", "1028", "1029"}) {
        SCOPED_TRACE(id);
        const Seen s = seen(id);
        EXPECT_EQ(core::asInt(s.card["isBuy"]), 0) << "the card";
        EXPECT_EQ(core::asInt(s.detail["isBuy"]), 0) << "the detail";
        EXPECT_FALSE(s.inMyCourses);
        EXPECT_FALSE(s.paidOrder);
    }
    EXPECT_EQ(core::asText(course("mycourse.json")["error"]), "请先登录");
    const Json orders = course("myOrder.json", {{"offset", 0}, {"length", 10}});
    EXPECT_FALSE(core::asBool(orders["status"]));
    EXPECT_FALSE(orders["data"].is_array()) << "no order is listed";
    EXPECT_EQ(core::asText(course("order/detail.json", {{"id", unpaidOrder("1027")}})["error"]), "请先登录");
    EXPECT_EQ(core::asText(course("user/balance.json")["error"]), "请先登录");
    EXPECT_EQ(core::asText(course("msg.json", {{"len", 10}})["error"]), "请先登录");
    EXPECT_NE(core::asInt(site("GET", "user/address/getUserAllAddress.json", Json::object())["success"]), 1);

    // Nothing is bought or paid without a session.
    const Json text = {{"mobile", "13800138000"}, {"price", "199"}};
    EXPECT_EQ(core::asText(site("GET", "course/app/appPaySubmit.json", {{"courseId", "1028"}, {"json", text.dump()}})["error"]), "请先登录");
    EXPECT_EQ(core::asText(course("orderSubmit.json", {{"orderId", unpaidOrder("1027")}})["error"]), "请先登录");
    EXPECT_EQ(core::asText(site("GET", "api/order/cancel.json", {{"orderid", unpaidOrder("1027")}})["info"]), "请先登录");
    EXPECT_FALSE(demo.courses().bought("1028"));

    // The same replies with the session are the learner's; the number signed up is everyone's.
    std::map<std::string, std::string> countsOut;
    for (const auto& id : demo.courses().courseIds())
        countsOut[id] = core::asText(core::at(course("detail.json", {{"courseId", id}}), "data")["userNum"]);
    signIn();
    expectAgreement("1024", true);
    expectAgreement("1028", false);
    for (const auto& [id, count] : countsOut)
        EXPECT_EQ(core::asText(core::at(course("detail.json", {{"courseId", id}}), "data")["userNum"]), count) << id;
}

TEST_F(DemoWorldTest, ACourseIsChargedOnceAndAPackageOwnsItsCourses)
{
    signIn();
    int coins = balance();
    // One standing order per course: signing up pays the course's unpaid order, no second one.
    const std::string standing = unpaidOrder("1027");
    ASSERT_FALSE(standing.empty());
    const size_t orders = demo.orders().orders().size();
    const Json text = {{"mobile", "13800138000"}, {"price", "399"}, {"address", demo.orders().defaultAddress()}};
    EXPECT_EQ(site("GET", "course/app/appPaySubmit.json", {{"courseId", "1027"}, {"json", text.dump()}})["status"], 1);
    coins -= 399;
    EXPECT_EQ(balance(), coins);
    EXPECT_EQ(demo.orders().orders().size(), orders);
    EXPECT_EQ(core::asInt(demo.orders().order(standing)["status"]), 11);
    EXPECT_TRUE(unpaidOrder("1027").empty()) << "no order left to continue paying";
    EXPECT_EQ(site("GET", "course/app/appPaySubmit.json", {{"courseId", "1027"}, {"json", text.dump()}})["error"], "您已报名该课程");
    EXPECT_EQ(balance(), coins);
    int paid = 0;
    for (const auto& order : demo.orders().orders())
        paid += core::asText(order["itemId"]) == "1027" && core::asInt(order["status"]) == 11;
    EXPECT_EQ(paid, 1);

    // Paying a package makes each of its courses the learner's, on every screen, and an order
    // left unpaid for one of them lapses: paying it could only be refused.
    const std::string package = unpaidOrder("5001");
    ASSERT_FALSE(package.empty());
    const Json courses = demo.orders().order(package)["item"]["courses"];
    ASSERT_GE(courses.size(), 2u);
    for (const auto& one : courses)
        EXPECT_EQ(core::asInt(core::at(course("detail.json", {{"courseId", one["courseId"]}}), "data")["isBuy"]), 0);
    const std::string single = demo.orders().addOrder(
        {{"itemId", courses[0]["courseId"]}, {"itemType", 1}, {"status", 10}, {"payPrice", 299}, {"item", {{"courseTitle", courses[0]["courseTitle"]}}}});
    EXPECT_EQ(core::asInt(course("orderSubmit.json", {{"orderId", package}})["status"]), 1);
    EXPECT_EQ(core::asInt(demo.orders().order(single)["status"]), 0) << "已失效";
    for (const auto& one : courses) {
        const std::string id = core::asText(one["courseId"]);
        expectOwned(id, true);
        const Json detail = core::at(course("detail.json", {{"courseId", id}}), "data");
        Json signUp = text;
        signUp["price"] = core::asText(detail["courseSalePrice"]);
        EXPECT_EQ(site("GET", "course/app/appPaySubmit.json", {{"courseId", id}, {"json", signUp.dump()}})["error"], "您已报名该课程");
    }
}

TEST_F(DemoWorldTest, EveryPriceIsWhatTheCoinsTakeAndAnOrderShowsWhatWasTaken)
{
    signIn();
    // Coins are whole: a price in cents would show one figure and take another.
    for (const auto& order : demo.orders().orders())
        EXPECT_EQ(core::asDouble(order["payPrice"]), std::ceil(core::asDouble(order["payPrice"]))) << core::asText(order["orderId"]);
    for (const auto& id : demo.courses().courseIds()) {
        const double price = core::asDouble(core::at(course("detail.json", {{"courseId", id}}), "data")["courseSalePrice"]);
        EXPECT_EQ(price, std::ceil(price)) << id;
    }
    for (const char* item : {"5001", "1027"}) {
        SCOPED_TRACE(item);
        const int coins = balance();
        const std::string order = unpaidOrder(item);
        ASSERT_FALSE(order.empty());
        EXPECT_EQ(core::asInt(course("orderSubmit.json", {{"orderId", order}})["status"]), 1);
        const Json shown = core::at(course("order/detail.json", {{"id", order}}), "data");
        EXPECT_EQ(core::asDouble(shown["payPrice"]), coins - balance());
    }
}

namespace {

// The coin account's hook that holds the first payment until released, as a slow payment
// would, while letting every later one through at once.
class HeldPayment {
public:
    std::function<bool(int, const std::string&)> hook()
    {
        return [this](int, const std::string&) {
            std::unique_lock lock(m_mutex);
            const bool first = m_calls++ == 0;
            m_changed.notify_all();
            if (first)
                m_changed.wait(lock, [this] { return m_released; });
            return true;
        };
    }
    // Waits for the first payment to be held; false when none came.
    bool waitForFirst()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_calls > 0; });
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    int calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_calls = 0;
    bool m_released = false;
};

} // namespace

TEST_F(DemoWorldTest, TwoPaymentsAtOnceChargeOnce)
{
    signIn();
    const Json text = {{"mobile", "13800138000"}, {"price", "199"}};
    struct Case {
        const char* name;
        std::function<Json()> pay;
    };
    const Case cases[] = {
        {"an unpaid order paid twice", [&] { return course("orderSubmit.json", {{"orderId", unpaidOrder("1027")}}); }},
        {"a sign-up sent twice", [&] { return site("GET", "course/app/appPaySubmit.json", {{"courseId", "1028"}, {"json", text.dump()}}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeldPayment held;
        demo.orders().setPayWithCoins(held.hook());
        demo.signUp().setDebit(held.hook());
        Json first;
        std::thread firstPayment([&] { first = c.pay(); });
        const bool reached = held.waitForFirst();
        const Json second = reached ? c.pay() : Json();
        held.release();
        firstPayment.join();
        ASSERT_TRUE(reached) << "the first payment never reached the coins";
        EXPECT_EQ(held.calls(), 1) << "charged twice";
        EXPECT_EQ(core::asInt(first["status"]), 1) << first.dump();
        EXPECT_EQ(core::asInt(second["status"]), 0) << second.dump();
    }
}

// A number bound with the SMS code is the learner's from then on: every later sign-in's status
// names it.
TEST_F(DemoWorldTest, ABoundPhoneStaysTheLearnersAcrossSignIns)
{
    const auto status = [&] { return core::asText(site("GET", "api/user_status.jsonp", Json::object())["mobile"]); };
    const auto verify = [&](const char* code) {
        return core::asInt(site("GET", "user/register/vcodeVerify.json", {{"mobile", "13912345678"}, {"code", code}})["success"]);
    };
    EXPECT_EQ(verify(lmdemo::DemoPlatform::kDemoSmsCode), 1) << "signed out the code still checks";
    signIn();
    EXPECT_EQ(status(), demo.learner().mobile) << "nothing was bound signed out";
    EXPECT_EQ(verify("000000"), 0);
    EXPECT_EQ(status(), demo.learner().mobile);
    EXPECT_EQ(verify(lmdemo::DemoPlatform::kDemoSmsCode), 1);
    EXPECT_EQ(status(), "13912345678");
    signIn(); // a new session, as after signing out and in
    EXPECT_EQ(status(), "13912345678");
}
