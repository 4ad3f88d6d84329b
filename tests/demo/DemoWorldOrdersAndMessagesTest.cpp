// The demo world's orders, parcels, coin records and messages, as the clock moves on.

#include "testing/DemoWorldFixture.h"

namespace {

std::string dateTime(double seconds) { return localText(seconds, "yyyy-MM-dd HH:mm"); }

} // namespace

TEST_F(DemoWorldTest, OrdersParcelsCoinsAndMessagesAgreeWithEachOtherAndTheClock)
{
    signIn();
    const double now = core::now() * 1000;
    const int startBalance = balance();
    // Orders: placed before now, paid after placing, a course bought before its last lesson;
    // a package's courses start when their first lessons do.
    // A free sign-up adds an order numbered as the others are.
    EXPECT_EQ(site("POST", "pay/freeSubmit/1026.json", {{"json", Json{{"mobile", "13800138000"}}.dump()}})["success"], 1);
    // Materials bought now, a course and a package with printed lectures.
    const Json withMaterials = {{"mobile", "13800138000"}, {"price", "399"}, {"address", demo.orders().defaultAddress()}};
    EXPECT_EQ(site("GET", "course/app/appPaySubmit.json", {{"courseId", "1027"}, {"json", withMaterials.dump()}})["status"], 1);
    const std::string package = unpaidOrder("5001");
    EXPECT_EQ(core::asInt(course("orderSubmit.json", {{"orderId", package}})["status"]), 1);
    // The package's lectures are handed over at once on a courier's day, else when it begins.
    const std::string clock = localClock(now);
    EXPECT_EQ(core::asArray(core::at(demo.orders().order(package), "expressInfo")).empty(), clock < "09:00" || clock >= "20:00") << clock;
    // A parcel names its lectures once, the package's whose title speaks of them too.
    for (const auto& order : demo.orders().orders())
        for (const auto& parcel : core::asArray(core::at(order, "expressInfo"))) {
            const std::string what = core::asText(parcel["item"]);
            EXPECT_EQ(what.find("讲义"), what.rfind("讲义")) << what;
        }
    std::set<std::string> materials;
    const Json signUp = lmdemo::readDataFile(lmdemo::DemoPlatform::defaultDataDir() / "signup.json");
    for (const auto& id : core::asArray(core::at(signUp, "materials")))
        materials.insert(core::asText(id));
    ASSERT_FALSE(materials.empty());
    for (const auto& order : demo.orders().orders()) {
        const std::string id = core::asText(core::at(order, "orderId"));
        SCOPED_TRACE(id);
        const double placed = core::asDouble(core::at(order, "orderTime"));
        EXPECT_LE(placed, now + 1000);
        // Its number: the minute it was placed, then a four-digit serial.
        const std::string minute = localText(placed / 1000, "yyyyMMddHHmm");
        EXPECT_TRUE(std::regex_match(id, std::regex(minute + R"(\d{4})"))) << "placed " << minute;
        // A paid course that sends materials names the address and the parcel.
        if (core::asInt(core::at(order, "status")) == 11 && core::asInt(core::at(order, "itemType")) == 1 && materials.count(core::asText(core::at(order, "itemId"))) &&
            core::asDouble(core::at(order, "payTime")) < now - 3 * 24 * 3600 * 1000.0) {
            EXPECT_TRUE(core::asBool(core::at(order, "expressage")));
            EXPECT_TRUE(core::at(order, "address").is_object());
            EXPECT_FALSE(core::asArray(core::at(order, "expressInfo")).empty());
        }
        // Parcels exactly when the order says so, each handed over after the payment, not ahead.
        EXPECT_EQ(core::asBool(core::at(order, "expressage")), !core::asArray(core::at(order, "expressInfo")).empty());
        for (const auto& parcel : core::asArray(core::at(order, "expressInfo"))) {
            EXPECT_GE(core::asDouble(core::at(parcel, "sendTime")), core::asDouble(core::at(order, "payTime")));
            EXPECT_LE(core::asDouble(core::at(parcel, "sendTime")), now);
        }
        if (core::asInt(core::at(order, "status")) == 11) {
            EXPECT_GE(core::asDouble(core::at(order, "payTime")), placed);
            EXPECT_LE(core::asDouble(core::at(order, "payTime")), now);
            if (core::asBool(core::at(order, "expressage"))) {
                EXPECT_TRUE(core::at(order, "address").is_object()) << "materials go where the order names";
            }
        } else {
            EXPECT_FALSE(core::asBool(core::at(order, "expressage"))) << "nothing is sent for an order not paid";
        }
        // A live course is bought before its last class; one learnt at one's own pace any time.
        const Json bought = core::at(course("detail.json", {{"courseId", core::at(order, "itemId")}}), "data");
        if (core::asInt(core::at(order, "itemType")) == 1 && core::asInt(core::at(order, "status")) == 11 &&
            core::asText(bought["courseTime"]).find("随到随学") == std::string::npos) {
            double last = 0;
            for (const auto& [key, lesson] : lessons(bought))
                last = std::max(last, core::asDouble(lesson["startTime"]));
            EXPECT_LT(core::asDouble(core::at(order, "payTime")), last) << "bought after the course had run";
        }
        for (const auto& one : core::asArray(core::at(core::at(order, "item"), "courses")))
            EXPECT_EQ(core::asDouble(one["courseStartTime"]), demo.courses().courseStart(core::asText(one["courseId"])) * 1000);

        // Each parcel's page: the company, the number and what was sent, its way dated from its sending up to now.
        for (const auto& parcel : core::asArray(core::at(order, "expressInfo"))) {
            const std::string number = core::asText(core::at(parcel, "logisticId"));
            const std::string page =
                body(demo.server().url("foreign", "/index_all.html?type=" + net::percentEncode(core::asText(core::at(parcel, "company"))) + "&postid=" + number));
            EXPECT_NE(page.find(core::asText(core::at(parcel, "company")) + " " + number), std::string::npos) << page;
            EXPECT_NE(page.find(core::asText(core::at(parcel, "item"))), std::string::npos);
            EXPECT_NE(page.find("<div class=\"list\">"), std::string::npos) << "the designed page";
            static const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d)");
            int steps = 0;
            for (auto it = std::sregex_iterator(page.begin(), page.end(), stamp); it != std::sregex_iterator(); ++it, ++steps) {
                EXPECT_GE(it->str(), dateTime(core::asDouble(core::at(parcel, "sendTime")) / 1000));
                EXPECT_LE(it->str(), dateTime(now / 1000));
            }
            // A parcel the order shows is in the courier's hands.
            EXPECT_GT(steps, 0) << page;
        }
    }

    // Coins: every spending names a course of the records or a package of the orders; none is dated ahead.
    std::set<std::string> titles;
    for (const auto& id : demo.courses().courseIds())
        titles.insert(core::asText(core::at(course("detail.json", {{"courseId", id}}), "data")["courseTitle"]));
    for (const auto& order : demo.orders().orders())
        if (const std::string package = core::asText(core::at(order["item"], "packageTitle")); !package.empty())
            titles.insert(package);
    for (const char* type : {"0", "1"}) {
        const Json records = core::at(course("user/goldCoinRecord.json", {{"type", type}}), "data");
        for (const auto& record : core::asArray(records)) {
            EXPECT_LE(core::asDouble(record["time"]), now);
            if (std::string(type) == "1") {
                const std::string text = core::asText(record["text"]);
                EXPECT_TRUE(std::any_of(titles.begin(), titles.end(), [&](const std::string& t) { return text.find("《" + t + "》") != std::string::npos || text.ends_with("：" + t); }))
                    << text;
            }
        }
    }

    // Messages: none from the future, each after what it announces, its texts filled from the records.
    const Json messages = core::at(course("msg.json", {{"len", 50}}), "data");
    ASSERT_GE(messages.size(), 8u);
    double previous = now;
    for (const auto& message : messages) {
        const std::string title = core::asText(message["title"]), content = core::asText(message["content"]);
        SCOPED_TRACE(title);
        const double sent = core::asDouble(message["sendTime"]);
        EXPECT_LE(sent, previous) << "newest first, none ahead of now";
        previous = sent;
        EXPECT_EQ(content.find("{"), std::string::npos) << content;
        EXPECT_EQ(content.find("请尽快绑定手机号"), std::string::npos) << "the learner's phone is bound";
        for (const auto& order : demo.orders().orders())
            for (const auto& parcel : core::asArray(core::at(order, "expressInfo")))
                if (content.find(core::asText(parcel["logisticId"])) != std::string::npos) {
                    EXPECT_GE(sent, core::asDouble(parcel["sendTime"])) << "announced before it was sent";
                }
    }
    const auto find = [&](const std::string& title) {
        for (const auto& message : messages)
            if (core::asText(message["title"]) == title)
                return message;
        return Json();
    };
    EXPECT_NE(core::asText(find("零基础日语入门：开课啦")["content"]).find("《" + demo.courses().firstLessonTitle("1029") + "》"), std::string::npos);
    // A course opens to the learner who bought it, not before the purchase nor its first lesson.
    for (const auto& message : messages) {
        const std::string title = core::asText(message["title"]);
        if (!title.ends_with("：开课啦"))
            continue;
        SCOPED_TRACE(title);
        std::string id;
        for (const auto& one : demo.courses().courseIds())
            if (title == core::asText(core::at(course("detail.json", {{"courseId", one}}), "data")["courseTitle"]) + "：开课啦")
                id = one;
        ASSERT_FALSE(id.empty()) << "names no course";
        const double bought = demo.orders().boughtAt(id);
        EXPECT_GT(bought, 0) << "not the learner's";
        EXPECT_GE(core::asDouble(message["sendTime"]) / 1000, bought) << "before its order was paid";
        EXPECT_GE(core::asDouble(message["sendTime"]) / 1000, demo.courses().courseStart(id)) << "before its first lesson";
    }
    const Json recharge = find("学习币到账通知");
    const Json recharges = core::at(course("user/goldCoinRecord.json", {{"type", "0"}}), "data");
    ASSERT_FALSE(recharges.empty());
    EXPECT_GE(core::asDouble(recharge["sendTime"]), core::asDouble(recharges[0]["time"]));
    EXPECT_NE(core::asText(recharge["content"]).find(core::asText(recharges[0]["coinNum"]) + " 学习币"), std::string::npos);
    EXPECT_NE(core::asText(recharge["content"]).find("当前余额 " + std::to_string(startBalance)), std::string::npos);
}

// The week's study report counts the classes the learner's courses gave that week, each course by
// its number, and names no course the learner did not own then.
TEST_F(DemoWorldTest, TheWeeksReportCountsTheClassesTheLearnersCoursesGave)
{
    signIn();
    Json report;
    const Json messages = core::at(course("msg.json", {{"len", 50}}), "data");
    for (const auto& message : core::asArray(messages))
        if (core::asText(message["title"]).starts_with("学习报告"))
            report = message;
    ASSERT_TRUE(report.is_object());
    const double sent = core::asDouble(report["sendTime"]) / 1000;
    const std::string content = withoutTags(core::asText(report["content"]));
    std::set<std::string> owned;
    for (const auto& order : demo.orders().orders()) {
        if (core::asInt(order["status"]) != 11 || core::asDouble(order["payTime"]) / 1000 > sent)
            continue;
        if (core::asInt(order["itemType"]) == 1)
            owned.insert(core::asText(order["itemId"]));
        for (const auto& one : core::asArray(core::at(order["item"], "courses")))
            owned.insert(core::asText(one["courseId"]));
    }
    const double lesson = lmdemo::DemoCourses::kLessonMinutes * 60;
    int live = 0;
    for (const auto& id : demo.courses().courseIds()) {
        const Json detail = core::at(course("detail.json", {{"courseId", id}}), "data");
        const std::string title = core::asText(detail["courseTitle"]);
        if (!owned.count(id)) {
            EXPECT_EQ(content.find(title), std::string::npos) << "not the learner's then";
            continue;
        }
        int given = 0;
        for (const auto& chapter : detail["schedule"][0]["subList"])
            for (const auto& entry : chapter["subList"]) {
                const double start = core::asDouble(entry["lesson"]["startTime"]) / 1000;
                given += start > sent - 7 * 24 * 3600 && start + lesson <= sent;
            }
        live += given;
        if (given > 0) {
            EXPECT_NE(content.find(title + " " + std::to_string(given) + " 节"), std::string::npos) << title << " gave " << given;
        }
    }
    std::smatch shown;
    ASSERT_TRUE(std::regex_search(content, shown, std::regex(R"(直播课：(\d+) 节)")));
    EXPECT_EQ(std::stoi(shown[1]), live);
    // The week's total is the sum of its parts.
    int parts = 0;
    static const std::regex part(R"(：(\d+) 节)");
    for (auto it = std::sregex_iterator(content.begin(), content.end(), part); it != std::sregex_iterator(); ++it)
        parts += std::stoi((*it)[1]);
    ASSERT_TRUE(std::regex_search(content, shown, std::regex(R"(完成 (\d+) 节课)")));
    EXPECT_EQ(std::stoi(shown[1]), parts);
}

namespace {

struct TraceStep {
    std::string what;
    double at = 0;
};

// The steps a tracking page shows, oldest first.
std::vector<TraceStep> traceSteps(const std::string& page)
{
    static const std::regex step(R"re(<p class="what">([^<]*)</p><p class="when">([^<]*)</p>)re");
    std::vector<TraceStep> steps;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), step); it != std::sregex_iterator(); ++it)
        steps.insert(steps.begin(), {(*it)[1].str(), core::DateFormatter("yyyy-MM-dd HH:mm").dateFromString((*it)[2].str()).value_or(0)});
    return steps;
}

} // namespace

// A parcel tells one story on a courier's day: the order screen shows it from its hand-over on,
// dated by it, and its tracking page begins there: collected, carried, out for delivery and
// signed for, in that order, each after its order's payment and within working hours, none ahead
// of now; whether the demo starts at night or in the afternoon, for the parcels of the records and
// one paid at the start.
TEST_F(DemoWorldTest, EveryParcelTravelsOnACouriersDay)
{
    const char* const kinds[] = {"已揽收", "已发往", "已到达", "派送中", "已签收"};
    const auto onDuty = [](double at) {
        const std::string time = localText(at, "HH:mm");
        return time >= "08:00" && time < "20:00";
    };
    for (const char* clock : {"03:00", "15:00"}) {
        SCOPED_TRACE(clock);
        const auto start = core::DateFormatter("yyyy-MM-dd HH:mm").dateFromString(std::string("2026-12-16 ") + clock);
        ASSERT_TRUE(start);
        m_clock->set(*start);
        lmdemo::DemoOrders orders;
        orders.load(lmdemo::DemoPlatform::defaultDataDir(), *start);
        ASSERT_EQ(orders.signUp("1027", {{"address", orders.defaultAddress()}}, 0, "", {}), "");
        std::set<std::string> numbers, seen;
        // The parcels every order has sent three days on.
        m_clock->set(*start + 72 * 3600);
        const Json later = orders.orders();
        for (const auto& order : core::asArray(later))
            for (const auto& parcel : core::asArray(core::at(order, "expressInfo")))
                numbers.insert(core::asText(parcel["logisticId"]));
        EXPECT_GE(numbers.size(), 6u);
        // The story as it stands at the start and every hour of the next three days.
        for (int hour = 0; hour <= 72; ++hour) {
            const double now = *start + hour * 3600;
            m_clock->set(now);
            SCOPED_TRACE(localText(now, "MM-dd HH:mm"));
            std::set<std::string> shown;
            const Json all = orders.orders();
            for (const auto& order : core::asArray(all)) {
                const double paid = core::asDouble(order["payTime"]) / 1000;
                // What the order screen says of its parcels.
                auto item = std::make_shared<LMExpressItem>();
                item->expresses = WObject::create<LMOrderItem>(order)->expressInfo;
                auto cell = std::make_shared<LMExpressCell>();
                cell->setTableViewCellItem(item);
                EXPECT_EQ(core::asBool(core::at(order, "expressage")), !item->expresses.empty());
                for (const auto& parcel : core::asArray(core::at(order, "expressInfo"))) {
                    const std::string number = core::asText(parcel["logisticId"]);
                    SCOPED_TRACE(number);
                    shown.insert(number);
                    const double handedOver = core::asDouble(parcel["sendTime"]) / 1000;
                    EXPECT_GE(handedOver, paid);
                    EXPECT_LE(handedOver, now) << "shown before it was handed over";
                    EXPECT_TRUE(onDuty(handedOver)) << localText(handedOver, "HH:mm") << " is outside a courier's day";
                    if (parcel == order["expressInfo"][0]) {
                        EXPECT_EQ(cell->timeLabel()->text(), localText(handedOver, "yyyy.MM.dd HH:mm")) << "学习资料已交付快递";
                    }
                    // Its page begins at the hand-over and goes on in order.
                    const auto steps = traceSteps(orders.trackingPage(number, now));
                    ASSERT_FALSE(steps.empty()) << "handed over, yet not collected";
                    ASSERT_LE(steps.size(), std::size(kinds));
                    EXPECT_EQ(localText(steps[0].at, "yyyy-MM-dd HH:mm"), localText(handedOver, "yyyy-MM-dd HH:mm"));
                    double previous = paid;
                    for (size_t i = 0; i < steps.size(); ++i) {
                        SCOPED_TRACE(steps[i].what);
                        EXPECT_NE(steps[i].what.find(kinds[i]), std::string::npos) << "out of order";
                        if (i == 0) {
                            EXPECT_GE(steps[i].at, std::floor(paid / 60) * 60) << "collected before the payment";
                        } else {
                            EXPECT_GT(steps[i].at, previous) << "not after the step before";
                        }
                        EXPECT_LE(steps[i].at, now) << "ahead of now";
                        EXPECT_TRUE(onDuty(steps[i].at)) << localText(steps[i].at, "HH:mm") << " is outside a courier's day";
                        previous = steps[i].at;
                    }
                    if (hour == 72) {
                        EXPECT_EQ(steps.size(), std::size(kinds)) << "not signed for three days on";
                    }
                }
            }
            // A parcel not handed over yet is unknown to the courier too.
            for (const auto& number : numbers)
                if (!shown.count(number)) {
                    SCOPED_TRACE(number);
                    EXPECT_TRUE(traceSteps(orders.trackingPage(number, now)).empty());
                    EXPECT_NE(orders.trackingPage(number, now).find("未查到"), std::string::npos);
                }
            seen.insert(shown.begin(), shown.end());
        }
        EXPECT_EQ(seen, numbers);
    }
}
