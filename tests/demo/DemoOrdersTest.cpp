/*
 * Exercises the demo platform's order, coin payment, cancellation, survey and address endpoints
 * through the app's HTTP managers. The fixture starts a fresh demo platform and signs the demo
 * learner in before each test. get() sends a GET and holds the clock until its callback has run.
 * settle() waits for the base manager's operation queue to drain and then idles the run loop.
 * Tests read and change demo.orders() directly, both to set up state and to check what each
 * endpoint changed.
 */
#include <cmath>
#include <set>

#include "app/Classes/Session/WUser.h"
#include "app/Classes/AuthServer/PZAuthServer.h"
#include "app/commerce/LMAddressManager.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "platform/net/Operation.h"
#include "demo/DemoPlatform.h"
#include "testing/Fresh.h"

namespace {

class DemoOrdersTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        // The base fixture runs first, and the demo is started before signing in because sign-in
        // talks to it.
        Fresh::SetUp();
        demo.start();
        const auto learner = demo.learner();
        // loginWithUserName returns an error only on failure, so ASSERT_FALSE requires a
        // successful sign-in.
        ASSERT_FALSE(PZAuthServer::sharedInstance()->loginWithUserName(learner.mail, learner.password));
    }
    // A GET through the manager, waited for.
    core::Json get(const std::shared_ptr<LMHTTPManager>& manager, const std::string& path, const core::Json& parameters)
    {
        std::optional<core::Json> reply;
        bool done = false;
        // The callback writes through references to locals, which is sound only because this
        // method blocks until done is set.
        manager->GET(path, parameters, [&](auto&, const std::optional<core::Json>& r, auto&) {
            reply = r;
            done = true;
        });
        holdClockUntil([&] { return done; });
        // A callback that delivers no JSON yields a null value rather than an exception.
        return reply.value_or(nullptr);
    }
    void settle()
    {
        auto queue = LMHTTPManager::baseManager()->client()->operationQueue();
        // Only the base manager's queue is watched; runUntilIdle then lets the loop run whatever
        // the finished operations scheduled.
        holdClockUntil([&] { return queue->operationCount() == 0; });
        loop().runUntilIdle();
    }

    lmdemo::DemoPlatform demo;
};

} // namespace

TEST_F(DemoOrdersTest, TheLearnerHasOrdersInEveryStatusWithParcelsAndPagesThroughThem)
{
    auto course = LMHTTPManager::courseManager();
    core::Json first = get(course, "myOrder.json", {{"offset", 0}, {"length", 10}});
    ASSERT_TRUE(first.contains("status"));
    std::set<int> statuses;
    bool parcels = false;
    for (const auto& order : first["data"]) {
        statuses.insert(core::asInt(order["status"]));
        // parcels becomes true once any order is marked expressage and also carries non-empty
        // expressInfo.
        parcels = parcels || (core::asBool(order["expressage"]) && !core::at(order, "expressInfo").empty());
    }
    // 10, 11 and 12 are the unpaid, paid and cancelled states that the next test moves orders
    // between.
    EXPECT_EQ(statuses, (std::set<int>{0, 10, 11, 12}));
    EXPECT_TRUE(parcels);
    const size_t total = first["data"].size();
    // Offset 2 drops the first two orders, so a first page of 7 leaves 5. This holds only while
    // the first page held every order.
    EXPECT_EQ(get(course, "myOrder.json", {{"offset", 2}, {"length", 10}})["data"].size(), total - 2);
    // A negative offset and an oversized length are clamped, so the whole list comes back.
    EXPECT_EQ(get(course, "myOrder.json", {{"offset", -5}, {"length", 1000000}})["data"].size(), total) << "bounded";

    const std::string id = demo.orders().addOrder({{"itemId", "1026"}, {"status", 11}, {"payPrice", 0}});
    // The order added last is listed first, so a one-item page holds exactly the new id.
    EXPECT_EQ(get(course, "myOrder.json", {{"offset", 0}, {"length", 1}})["data"][0]["orderId"], id) << "newest first";
    EXPECT_EQ(get(course, "order/detail.json", {{"id", id}})["data"]["itemId"], "1026");
    // An unknown id gives null data rather than a failing reply.
    EXPECT_TRUE(get(course, "order/detail.json", {{"id", "1"}})["data"].is_null());
}

TEST_F(DemoOrdersTest, AnUnpaidOrderIsPaidWithCoinsOrCancelledOnce)
{
    std::vector<core::Json> unpaidOrders;
    for (const auto& order : demo.orders().orders())
        if (core::asInt(order["status"]) == 10)
            unpaidOrders.push_back(order);
    ASSERT_GE(unpaidOrders.size(), 2u);
    const std::string unpaid = core::asText(unpaidOrders[0]["orderId"]);
    const std::string other = core::asText(unpaidOrders[1]["orderId"]);
    const double price = core::asDouble(unpaidOrders[0]["payPrice"]);
    std::vector<int> taken;
    bool enough = false;
    // The hook records each coin amount charged and answers with enough, so the first submit is
    // refused for lack of coins.
    demo.orders().setPayWithCoins([&](int coins, const std::string&) { taken.push_back(coins); return enough; });

    auto course = LMHTTPManager::courseManager();
    core::Json refused = get(course, "orderSubmit.json", {{"orderId", unpaid}});
    EXPECT_EQ(core::asInt(refused["status"]), 0);
    EXPECT_EQ(core::asText(refused["error"]), "学习币余额不足");
    enough = true;
    EXPECT_EQ(core::asInt(get(course, "orderSubmit.json", {{"orderId", unpaid}})["status"]), 1);
    // Both the refused and the accepted submit charge ceil(payPrice) coins: a price of 9.5 records
    // 10 twice.
    EXPECT_EQ(taken, (std::vector<int>{int(std::ceil(price)), int(std::ceil(price))}));
    EXPECT_EQ(core::asInt(demo.orders().order(unpaid)["status"]), 11);
    EXPECT_EQ(core::asInt(get(course, "orderSubmit.json", {{"orderId", unpaid}})["status"]), 0) << "paid once";

    auto base = LMHTTPManager::baseManager();
    core::Json survey = get(base, "/api/survey/get.jsonp?surveyType=1", nullptr);
    EXPECT_FALSE(core::asText(survey["question"]).empty());
    EXPECT_GE(survey["choices"].size(), 3u);
    EXPECT_EQ(core::asInt(get(base, "api/order/cancel.json", {{"orderid", other}})["success"]), 1);
    EXPECT_EQ(core::asInt(demo.orders().order(other)["status"]), 12);
    // The order just cancelled (status 12) and the paid one (status 11) are both refused.
    EXPECT_EQ(core::asInt(get(base, "api/order/cancel.json", {{"orderid", other}})["success"]), 0) << "only an unpaid order";
    EXPECT_EQ(core::asInt(get(base, "api/order/cancel.json", {{"orderid", unpaid}})["success"]), 0);
}

TEST_F(DemoOrdersTest, TheAddressStoreWorksAgainstTheDemoAddresses)
{
    auto store = LMAddressManager::sharedInstance();
    // The store's address list and default address are read only after the queue has drained.
    settle();
    ASSERT_TRUE(store->addressItems.get());
    const auto items = *store->addressItems.get();
    ASSERT_GE(items.size(), 3u);
    ASSERT_TRUE(store->defaultAddressItem.get());
    EXPECT_EQ(demo.orders().defaultAddress()["id"], store->defaultAddressItem.get()->addressId);

    bool ok = false;
    store->setDefaultAddress(items[2], [&](bool done, auto&) { ok = done; });
    settle();
    EXPECT_TRUE(ok);
    // The store's setDefaultAddress must have changed the demo's own default to the third item.
    EXPECT_EQ(core::asText(demo.orders().defaultAddress()["id"]), items[2]->addressId);

    // The name's embedded quote checks that addressInfo escapes it into JSON the server accepts;
    // the next request's truncated JSON is refused.
    const std::string info = LMAddressCellItem::addressInfo(
        {{"address", "体育场路1号"}, {"area", "杭州市"}, {"city", "下城区"}, {"default", "false"}, {"mobile", "13800138000"}, {"name", "新\"地址"}, {"province", "浙江省"}});
    EXPECT_EQ(core::asInt(get(LMHTTPManager::baseManager(), "user/address/addUserAddress.json", {{"addressInfo", info}})["success"]), 1);
    EXPECT_EQ(core::asInt(get(LMHTTPManager::baseManager(), "user/address/addUserAddress.json", {{"addressInfo", "{\"name\": 1"}})["success"]), 0);
    std::optional<LMAddressManager::AddressItems> listed;
    store->getAllAddressWithBlock([&](auto& list) { listed = list; });
    settle();
    ASSERT_TRUE(listed && *listed);
    // Exactly one address is added, because the malformed request above created none, and it is
    // listed last.
    ASSERT_EQ((*listed)->size(), items.size() + 1);
    EXPECT_EQ((*listed)->back()->name, "新\"地址");

    store->deleteAddress((*listed)->back()->addressId, [&](bool done) { ok = done; });
    settle();
    EXPECT_TRUE(ok);
    // An unknown id reports false through the same callback.
    store->deleteAddress("no-such-id", [&](bool done) { ok = done; });
    settle();
    EXPECT_FALSE(ok);
    EXPECT_EQ(demo.orders().addresses().size(), items.size());
}
