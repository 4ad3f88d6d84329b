// The demo world kept in its home: the client and the demo closed and opened again on the same
// home go on with the same learner, orders, coins and dates, and course 1025 has a class live again.

#include <sys/stat.h>

#include <mutex>

#include "app/Classes/AuthServer/PZAuthServer.h"
#include "app/Classes/Session/WUser.h"
#include "app/account/PZLoginViewController.h"
#include "app/commerce/LMAccountManager.h"
#include "app/frame/AppDelegate.h"
#include "demo/DemoWorld.h"
#include "platform/core/DateFormatter.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/ProcessState.h"
#include "platform/net/CookieStorage.h"
#include "platform/net/Reachability.h"
#include "testing/DemoClientTestSupport.h"
#include "testing/DemoWorldFixture.h"
#include "testing/UIDriver.h"

namespace {

class DemoWorldRelaunchTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        keepLog();
    }
    void TearDown() override
    {
        m_app.reset();
        demo.reset();
        Fresh::TearDown();
    }

    void startDemo(bool fresh = false)
    {
        demo = std::make_unique<lmdemo::DemoPlatform>();
        demo->setFreshWorld(fresh);
        demo->start();
    }
    // The demo starts and the client launches, the demo learner signed in through it.
    void startSignedIn()
    {
        startDemo();
        ASSERT_NO_FATAL_FAILURE(launch());
        const auto learner = demo->learner();
        ASSERT_FALSE(PZAuthServer::sharedInstance()->loginWithUserName(learner.mail, learner.password));
        PZLoginViewController::loadUserStatus();
        ASSERT_TRUE(ui.playFramesUntil([] { return WUser::sharedInstance()->isLogined(); }));
    }
    // The client launches past its guide.
    void launch()
    {
        m_app = lmtest::launchPastGuide();
        ASSERT_TRUE(m_app);
        ui = lmtest::UIDriver(m_app->window());
    }
    // The client and the demo close, and the process starts again on the same home `later`
    // seconds on: only the home's files stay. Then the demo starts again.
    void restart(core::Seconds later, bool freshWorld = false)
    {
        const core::Seconds then = core::now() + later;
        m_app.reset();
        demo.reset();
        core::RunLoop::main().reset();
        core::ProcessState::resetAll();
        core::Paths::setHome(home());
        m_clock = loop().useVirtualClock(then);
        core::DateFormatter::setDefaultTimeZone("Asia/Shanghai");
        net::Reachability::shared().useFake(net::ReachabilityStatus::ViaWiFi);
        keepLog();
        startDemo(freshWorld);
    }
    // From any thread: the demo's server logs from its own.
    void keepLog()
    {
        core::Log::setSink([this](core::LogLevel, std::string_view line) {
            std::lock_guard lock(m_logMutex);
            m_log += std::string(line) + "\n";
        });
    }
    std::string logged()
    {
        std::lock_guard lock(m_logMutex);
        return m_log;
    }
    void forgetLog()
    {
        std::lock_guard lock(m_logMutex);
        m_log.clear();
    }

    Json course(const std::string& path, const Json& parameters = Json::object())
    {
        return siteReply(demo->server(), "GET", "course/app/" + path, parameters);
    }
    Json site(const std::string& path, const Json& parameters) { return siteReply(demo->server(), "GET", path, parameters); }
    // Orders by id: status, placed and paid.
    std::map<std::string, std::tuple<int, int64_t, int64_t>> orders()
    {
        std::map<std::string, std::tuple<int, int64_t, int64_t>> out;
        const Json reply = course("myOrder.json", {{"offset", 0}, {"length", 50}});
        for (const auto& order : core::asArray(core::at(reply, "data")))
            out[core::asText(order["orderId"])] = {core::asInt(order["status"]), core::asInt64(order["orderTime"]), core::asInt64(order["payTime"])};
        return out;
    }
    // The last unpaid order by id, "" when there is none.
    std::string unpaidOrder()
    {
        std::string unpaid;
        for (const auto& [id, order] : orders())
            if (std::get<0>(order) == 10)
                unpaid = id;
        return unpaid;
    }
    // Messages by id: title and moment.
    std::map<std::string, std::pair<std::string, int64_t>> messages()
    {
        std::map<std::string, std::pair<std::string, int64_t>> out;
        const Json reply = course("msg.json", {{"len", 50}});
        for (const auto& message : core::asArray(core::at(reply, "data")))
            out[core::asText(message["id"])] = {core::asText(message["title"]), core::asInt64(message["sendTime"])};
        return out;
    }
    int balance() { return core::asInt(core::at(core::at(course("user/balance.json"), "data"), "balance")); }
    // The lessons of a course's schedule by key: start (ms) and status.
    std::map<std::string, std::pair<int64_t, int>> lessonsOf(const std::string& id)
    {
        std::map<std::string, std::pair<int64_t, int>> out;
        const Json detail = core::at(course("detail.json", {{"courseId", id}}), "data");
        for (const auto& chapter : core::asArray(core::at(core::at(core::at(detail, "schedule"), 0), "subList")))
            for (const auto& entry : core::asArray(core::at(chapter, "subList"))) {
                const Json& lesson = core::at(entry, "lesson");
                out[core::asText(lesson["lessonId"]) + "-" + core::asText(lesson["subLessonId"])] = {core::asInt64(lesson["startTime"]),
                                                                                                   core::asInt(lesson["status"])};
            }
        return out;
    }
    static int liveLessons(const std::map<std::string, std::pair<int64_t, int>>& lessons)
    {
        return int(std::count_if(lessons.begin(), lessons.end(), [](const auto& one) { return one.second.second == 1; }));
    }
    // Buys the store's package at index as the coins screen does, until the demo has credited it.
    void recharge(size_t index)
    {
        auto manager = LMAccountManager::sharedInstance();
        holdClockUntil([&] { return manager->products().size() == 6; });
        std::vector<LMPurchaseOutcome::Kind> outcomes;
        core::Subscription bought = manager->purchaseOutcomes().subscribe([&](const LMPurchaseOutcome& o) { outcomes.push_back(o.kind); });
        manager->recharge(manager->products().at(index));
        loop().runUntilIdle();
        advance(1.5);
        holdClockUntil([&] { return !outcomes.empty(); });
        ASSERT_EQ(outcomes, std::vector{LMPurchaseOutcome::Verified});
    }
    // The worlds set aside beside the kept one, by name, with their bytes.
    static std::map<std::string, std::string> setAside()
    {
        std::map<std::string, std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(lmdemo::DemoWorld::defaultFile().parent_path()))
            if (const auto name = entry.path().filename().string(); name.starts_with("DemoWorld-") && name.ends_with(".json"))
                out[name] = core::File::read(entry.path()).value_or("");
        return out;
    }
    // What the Me tab shows for the learner's name.
    bool meTabShows(const std::string& text)
    {
        ui.tapText("我的账户");
        ui.playFramesUntilIdle();
        return ui.findText(text) != nullptr;
    }

    std::unique_ptr<lmdemo::DemoPlatform> demo;
    std::shared_ptr<AppDelegate> m_app;
    lmtest::UIDriver ui;
    std::mutex m_logMutex;
    std::string m_log;
};

// Sorted lines of a map's differences, for a readable failure.
template <typename Map>
std::vector<std::string> missingOrChanged(const Map& before, const Map& after)
{
    std::vector<std::string> out;
    for (const auto& [key, value] : before)
        if (auto it = after.find(key); it == after.end() || it->second != value)
            out.push_back(key);
    return out;
}

} // namespace

TEST_F(DemoWorldRelaunchTest, AClientClosedAndOpenedAgainFindsTheSameWorldWithAClassLiveAgain)
{
    ASSERT_NO_FATAL_FAILURE(startSignedIn());
    const auto learner = demo->learner();
    const auto lessonsBefore = lessonsOf("1025");
    ASSERT_EQ(liveLessons(lessonsBefore), 1);

    // What the learner does: coins bought in the store, a paid sign-up, an order cancelled, a
    // phone bound, an address added.
    ASSERT_NO_FATAL_FAILURE(recharge(2));
    const Json price = core::at(core::at(course("detail.json", {{"courseId", "1028"}}), "data"), "courseSalePrice");
    ASSERT_EQ(site("course/app/appPaySubmit.json", {{"courseId", "1028"}, {"json", Json{{"mobile", "13800138000"}, {"price", price}}.dump()}})["status"], 1);
    const std::string unpaid = unpaidOrder();
    ASSERT_FALSE(unpaid.empty());
    ASSERT_EQ(site("api/order/cancel.json", {{"orderid", unpaid}})["success"], 1);
    ASSERT_EQ(site("user/register/vcodeVerify.json", {{"mobile", "13912345678"}, {"code", "123456"}})["success"], 1);
    const Json address = {{"name", "林小墨"}, {"mobile", "13912345678"}, {"province", "浙江省"}, {"city", "杭州市"}, {"area", "西湖区"}, {"address", "文三路 1 号"}};
    ASSERT_EQ(site("user/address/addUserAddress.json", {{"addressInfo", address.dump()}})["success"], 1);

    const auto ordersBefore = orders();
    const auto messagesBefore = messages();
    const int balanceBefore = balance();
    const Json rechargesBefore = core::at(course("user/goldCoinRecord.json", {{"type", "0"}}), "data");
    const Json addressesBefore = core::at(site("user/address/getUserAllAddress.json", Json::object()), "result");
    const core::Seconds origin = demo->origin();
    EXPECT_EQ(std::get<0>(ordersBefore.at(unpaid)), 12);
    EXPECT_EQ(balanceBefore, 1280 + 30 - core::asInt(price));
    // The session tokens are secrets: kept in a file for the learner alone, never logged.
    struct stat info {};
    ASSERT_EQ(::stat(lmdemo::DemoWorld::defaultFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::string session;
    for (const auto& cookie : net::CookieStorage::shared().cookies())
        if (cookie.name == "VELD_SESS")
            session = cookie.value;
    ASSERT_EQ(session.size(), 32u);

    // A day and a few hours on, the client and the demo open again on the same home.
    restart(26 * 3600 + 17 * 60);
    launch();
    ASSERT_TRUE(ui.playFramesUntil([] { return WUser::sharedInstance()->isLogined(); }));
    EXPECT_TRUE(meTabShows(learner.nickname));
    EXPECT_FALSE(meTabShows("立即登录"));
    EXPECT_EQ(demo->origin(), origin);
    EXPECT_EQ(missingOrChanged(ordersBefore, orders()), std::vector<std::string>{});
    EXPECT_EQ(balance(), balanceBefore);
    EXPECT_EQ(core::at(course("user/goldCoinRecord.json", {{"type", "0"}}), "data"), rechargesBefore);
    EXPECT_EQ(core::at(site("user/address/getUserAllAddress.json", Json::object()), "result"), addressesBefore);
    EXPECT_EQ(core::asText(site("api/user_status.jsonp", Json::object())["mobile"]), "13912345678");
    // Every message keeps its moment; the message centre is not empty.
    EXPECT_EQ(missingOrChanged(messagesBefore, messages()), std::vector<std::string>{});
    EXPECT_FALSE(messagesBefore.empty());
    // 1025 is taught now again; its lessons already given keep their dates.
    const auto lessonsAfter = lessonsOf("1025");
    EXPECT_EQ(liveLessons(lessonsAfter), 1);
    EXPECT_EQ(lessonsAfter.at("102501-1"), lessonsBefore.at("102501-1"));
    EXPECT_NE(lessonsAfter.at("102503-3").first, lessonsBefore.at("102503-3").first);
    EXPECT_EQ(logged().find(session), std::string::npos) << "a session cookie was logged";
    EXPECT_NE(logged().find("goes on"), std::string::npos);

    // Asked for, a fresh world starts: the learner's session is one of the world set aside, which
    // stays beside it as it was.
    const std::string kept = core::File::read(lmdemo::DemoWorld::defaultFile()).value_or("");
    ASSERT_EQ(setAside().size(), 0u);
    restart(60, /*freshWorld=*/true);
    EXPECT_EQ(setAside(), (std::map<std::string, std::string>{{"DemoWorld-" + localText(core::now(), "yyyyMMdd-HHmmss") + ".json", kept}}));
    launch();
    EXPECT_NE(demo->origin(), origin);
    EXPECT_TRUE(ui.playFramesUntil([] { return !WUser::sharedInstance()->isLogined(); }));
    EXPECT_EQ(orders().size(), 0u) << "signed out";
    ASSERT_FALSE(PZAuthServer::sharedInstance()->loginWithUserName(learner.mail, learner.password));
    EXPECT_EQ(balance(), 1280);
    EXPECT_EQ(orders().count(unpaid), 0u);
}

TEST_F(DemoWorldRelaunchTest, AKeptWorldThatCannotBeTakenBackStartsAFreshOne)
{
    // A world kept by a run, signed in with coins spent.
    startDemo();
    auto signIn = [&] {
        const auto learner = demo->learner();
        ASSERT_FALSE(PZAuthServer::sharedInstance()->loginWithUserName(learner.mail, learner.password));
    };
    signIn();
    ASSERT_TRUE(demo->coins().debit(80, "报名"));
    const auto file = lmdemo::DemoWorld::defaultFile();
    const std::string kept = core::File::read(file).value_or("");
    ASSERT_FALSE(kept.empty());
    Json world = core::parseJson(kept).value_or(Json());

    auto with = [&](const char* key, Json value) {
        Json changed = world;
        changed[key] = std::move(value);
        return changed.dump();
    };
    Json badSession = world;
    badSession["accounts"]["sessions"][0]["cookie"] = "not a token";
    Json badOrder = world;
    badOrder["orders"]["orders"].push_back(42);
    Json endlessPrice = world;
    endlessPrice["orders"]["orders"][0]["payPrice"] = 1e300;
    Json badRecord = world;
    badRecord["coins"]["records"][0]["coinNum"] = "many";
    const struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut short", kept.substr(0, kept.size() / 2)},
        {"not JSON", "\x89PNG\r\n"},
        {"another version", with("version", 99)},
        {"no origin", with("origin", nullptr)},
        {"an origin ages ahead", with("origin", 1e300)},
        {"a session not of tokens", badSession.dump()},
        {"an order not an object", badOrder.dump()},
        {"an order of endless price", endlessPrice.dump()},
        {"a record of words", badRecord.dump()},
        {"larger than a world", with("padding", std::string(lmdemo::DemoWorld::kMaxBytes, 'x'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(core::File::writeAtomically(file, c.bytes));
        forgetLog();
        const auto asideBefore = setAside();
        restart(60);
        EXPECT_NE(logged().find("a fresh world starts"), std::string::npos);
        // The file that could not be gone on with is set aside as it was, nothing set aside
        // before overwritten.
        auto expected = asideBefore;
        expected["DemoWorld-" + localText(core::now(), "yyyyMMdd-HHmmss") + ".json"] = c.bytes;
        EXPECT_EQ(setAside(), expected);
        EXPECT_EQ(demo->origin(), core::now());
        // Signed in again (the old session is not one of this world), the coins are whole.
        signIn();
        EXPECT_EQ(balance(), 1280);
        // The fresh world is kept in place of what was there.
        EXPECT_TRUE(lmdemo::DemoWorld(file).load().has_value());
    }
}

// Each change alone before a restart is kept: none waits for a later change's write to be kept.
TEST_F(DemoWorldRelaunchTest, EachChangeAloneBeforeARestartIsKept)
{
    ASSERT_NO_FATAL_FAILURE(startSignedIn());

    auto ordersSeen = [&] {
        std::string out;
        for (const auto& [id, order] : orders())
            out += id + ":" + std::to_string(std::get<0>(order)) + ":" + std::to_string(std::get<2>(order)) + " ";
        return out + "balance " + std::to_string(balance());
    };
    auto addresses = [&] { return core::at(site("user/address/getUserAllAddress.json", Json::object()), "result").dump(); };
    auto addressId = [&] {
        const Json list = core::at(site("user/address/getUserAllAddress.json", Json::object()), "result");
        for (const auto& address : core::asArray(list))
            if (core::asText(address["name"]) == "周小墨")
                return core::asText(address["id"]);
        return std::string();
    };
    const Json address = {{"name", "周小墨"}, {"mobile", "13912345678"}, {"province", "浙江省"}, {"city", "杭州市"}, {"area", "西湖区"}, {"address", "文三路 1 号"}};
    const struct Case {
        const char* what;
        std::function<void()> change;
        std::function<std::string()> seen;
    } cases[] = {
        {"a recharge", [&] { recharge(1); },
         [&] { return std::to_string(balance()) + core::at(course("user/goldCoinRecord.json", {{"type", "0"}}), "data").dump(); }},
        {"a paid sign-up",
         [&] {
             const Json price = core::at(core::at(course("detail.json", {{"courseId", "1028"}}), "data"), "courseSalePrice");
             ASSERT_EQ(site("course/app/appPaySubmit.json", {{"courseId", "1028"}, {"json", Json{{"mobile", "13800138000"}, {"price", price}}.dump()}})["status"], 1);
         },
         ordersSeen},
        {"an order cancelled",
         [&] {
             const std::string unpaid = unpaidOrder();
             ASSERT_FALSE(unpaid.empty());
             ASSERT_EQ(site("api/order/cancel.json", {{"orderid", unpaid}})["success"], 1);
         },
         ordersSeen},
        {"a phone bound",
         [&] { ASSERT_EQ(site("user/register/vcodeVerify.json", {{"mobile", "13912345678"}, {"code", "123456"}})["success"], 1); },
         [&] { return core::asText(site("api/user_status.jsonp", Json::object())["mobile"]); }},
        {"an address added", [&] { ASSERT_EQ(site("user/address/addUserAddress.json", {{"addressInfo", address.dump()}})["success"], 1); },
         addresses},
        {"an address edited",
         [&] {
             const Json edited = {{"id", addressId()}, {"address", "文三路 2 号"}};
             ASSERT_EQ(site("user/address/updateUserAddress.json", {{"addressInfo", edited.dump()}})["success"], 1);
         },
         addresses},
        {"an address deleted",
         [&] { ASSERT_EQ(site("user/address/deleteUserAddress.json", {{"addressId", addressId()}})["success"], 1); }, addresses},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = c.seen();
        ASSERT_NO_FATAL_FAILURE(c.change());
        const std::string after = c.seen();
        ASSERT_NE(after, before);
        restart(60);
        launch();
        ASSERT_TRUE(ui.playFramesUntil([] { return WUser::sharedInstance()->isLogined(); }));
        EXPECT_EQ(c.seen(), after);
    }
}
