/*
 * Gives sign-up screen tests a fixture built on the account screen fixture. SetUp serves a zero
 * balance and signs in. open() serves a course summary, opens the route with a courseId and a
 * completion that counts into completed, then waits until the summary was requested and the base
 * site's queue drained. summary() builds that reply, with an address only when one is passed.
 * setBalance keeps the served balance and the coin account in step, and setDefaultAddress puts an
 * address item, or none, into the address manager.
 */
#pragma once

// Shared by the sign-up screens' tests: the account screens' fixture (loopback platform, real
// route map, a signed-in learner), the course summary and submission replies, and the routes the
// forms open standing in.

#include <memory>
#include <string>

#include "app/commerce/LMAccountManager.h"
#include "app/commerce/LMAddressManager.h"
#include "app/commerce/LMSubmitFormViewController.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "platform/net/Operation.h"
#include "testing/AccountTestSupport.h"

namespace signuptest {

using Json = core::Json;
inline const char* const kSummaryPath = "/course/app/pay.json";
inline const char* const kBalancePath = "/course/app/user/balance.json";

// A null address leaves the "address" key out entirely, so the reply looks like one for a learner
// with no address on file.
inline Json summary(Json address = nullptr, double price = 30)
{
    Json data = {{"courseImgUrl", ""}, {"courseTitle", "雅思7分冲刺"}, {"courseSalePrice", price}};
    if (!address.is_null())
        data["address"] = address;
    return {{"data", data}};
}

class SignUpTest : public accounttest::AccountScreenTest {
protected:
    void SetUp() override
    {
        AccountScreenTest::SetUp();
        // The balance path has an answer from the start, before signIn runs.
        server.reply("GET", "course", kBalancePath, lmdemo::Reply::json({{"data", {{"balance", 0}}}}));
        signIn();
    }
    std::vector<std::string> standInRoutes() const override { return {"lm://recharge", "lm://bindcellphone", "lm://address"}; }

    template <class Screen>
    std::shared_ptr<Screen> open(const std::string& route, const Json& summaryReply, const std::string& courseId = "1024")
    {
        server.reply("POST", "course", kSummaryPath, lmdemo::Reply::json(summaryReply));
        // Counting the requests before opening lets settle wait for a new summary request rather
        // than one left from an earlier open.
        const size_t before = server.requests("course", kSummaryPath).size();
        std::function<void()> complete = [this] { ++completed; };
        auto screen = std::dynamic_pointer_cast<Screen>(URLAction::openWithQuery(route, {{"courseId", courseId}, {"complete", complete}}));
        EXPECT_TRUE(screen);
        settle([&] { return server.requests("course", kSummaryPath).size() > before; });
        // Empties RouteTarget::opened once the screen is up, so what it holds afterwards comes
        // from the test's own steps.
        catalogtest::RouteTarget::opened.clear();
        return screen;
    }

    // Runs until pred holds and the course site's requests are done.
    void settle(const std::function<bool()>& pred)
    {
        auto queue = LMHTTPManager::baseManager()->client()->operationQueue();
        // A failed ASSERT here returns only from settle; the calling test itself keeps running.
        ASSERT_TRUE(ui.playFramesUntil([&] { return pred() && queue->operationCount() == 0; }));
        ASSERT_TRUE(ui.playFramesUntilIdle());
    }

    static std::vector<std::string> rowClasses(LMSubmitFormViewController& screen)
    {
        std::vector<std::string> out;
        // When oneDItems() gives nothing the result is empty; otherwise it holds one cell class
        // per row, in row order.
        if (auto rows = screen.oneDItems())
            for (const auto& row : rows->items)
                out.push_back(row->cellClass());
        return out;
    }
    // The balance the course API answers from now on, and the one the coin account shows.
    void setBalance(int coins)
    {
        server.reply("GET", "course", kBalancePath, lmdemo::Reply::json({{"data", {{"balance", coins}}}}));
        LMAccountManager::sharedInstance()->setCoin(coins);
    }
    size_t balanceRequests() const { return server.requests("course", kBalancePath).size(); }
    static std::shared_ptr<LMAddressCellItem> setDefaultAddress(const Json& json)
    {
        // A null json stores a null item, which clears the default address.
        auto address = json.is_null() ? nullptr : WObject::create<LMAddressCellItem>(json);
        LMAddressManager::sharedInstance()->defaultAddressItem = address;
        return address;
    }

    int completed = 0;
};

} // namespace signuptest
