#pragma once

// Shared by the coin tests: the loopback platform with the course API's coin services scripted
// per test, the store stand-in selling a few packages, and the recorded requests.

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/commerce/LMAccountManager.h"
#include "app/frame/AppDelegate.h"
#include "app/kit/WNavigator.h"
#include "demo/LoopbackServer.h"
#include "platform/core/Json.h"
#include "platform/core/PendingWork.h"
#include "platform/store/PaymentQueue.h"
#include "platform/store/Storefront.h"
#include "platform/ui/NavigationController.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"
#include "testing/DiscoverTestSupport.h"

namespace commercetest {

// The address book's requests.
inline constexpr const char* kAddressAdd = "/user/address/addUserAddress.json";
inline constexpr const char* kAddressList = "/user/address/getUserAllAddress.json";
inline constexpr const char* kAddressUpdate = "/user/address/updateUserAddress.json";
inline constexpr const char* kAddressDelete = "/user/address/deleteUserAddress.json";

inline const store::Product kOne{"com.sorvik.morvane.one", "10学习币", "", 1};
inline const store::Product kSix{"com.sorvik.morvane.two", "60学习币", "", 6};
inline const store::Product kThirty{"com.sorvik.morvane.three", "300学习币", "", 30};

inline std::string apiPath(const std::string& path) { return "/course/app/" + path; }

inline lmdemo::Reply noReply()
{
    lmdemo::Reply reply = lmdemo::Reply::text(std::string(64, 'x'));
    reply.dropAfter = 0;
    return reply;
}

// Answers one method and path of the course API with scripted replies in order, the last one
// repeating; counts the answers.
class Script {
public:
    Script(lmdemo::LoopbackServer& server, std::string method, std::string path) : m_server(server), m_method(std::move(method)), m_path(apiPath(path)) {}
    void operator()(std::vector<lmdemo::Reply> replies)
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->replies.assign(replies.begin(), replies.end());
        }
        if (m_routed)
            return;
        m_routed = true;
        m_server.route(m_method, "course", m_path, [state = m_state](const lmdemo::RecordedRequest&) {
            std::lock_guard lock(state->mutex);
            lmdemo::Reply reply = state->replies.empty() ? lmdemo::Reply::json(core::Json::object()) : state->replies.front();
            if (state->replies.size() > 1)
                state->replies.pop_front();
            ++state->answered;
            return reply;
        });
    }
    void operator()(const core::Json& body) { (*this)({lmdemo::Reply::json(body)}); }
    int answered() const { return m_state->answered; }
    std::vector<lmdemo::RecordedRequest> requests() const { return m_server.requests("course", m_path); }

private:
    struct State {
        std::mutex mutex;
        std::deque<lmdemo::Reply> replies;
        std::atomic<int> answered = 0;
    };
    lmdemo::LoopbackServer& m_server;
    std::string m_method, m_path;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    bool m_routed = false;
};

class CommerceTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        server.start();
        store::Storefront::shared().setProducts({kThirty, kOne, kSix});
        items(core::Json{{"data", {kOne.productIdentifier, kSix.productIdentifier, kThirty.productIdentifier}}});
        balance(core::Json{{"data", {{"balance", 0}}}});
    }
    // Makes the manager and waits until its first balance and products are in.
    std::shared_ptr<LMAccountManager> manager()
    {
        auto m = LMAccountManager::sharedInstance();
        holdClockUntil([&] { return balance.answered() > 0 && items.answered() > 0; });
        settle();
        return m;
    }
    // Until every request sent has been answered and handled, and what that set off has run.
    void settle()
    {
        holdClockUntil([] { return core::PendingWork::count() == 0; });
        loop().runUntilIdle();
    }
    void updateBalance()
    {
        bool done = false;
        LMAccountManager::sharedInstance()->updateAccountWithBlock([&] { done = true; });
        holdClockUntil([&] { return done; });
    }
    // The one unfinished transaction's id, after a payment for product.
    std::string pay(const store::Product& product)
    {
        LMAccountManager::sharedInstance()->recharge(product);
        loop().runUntilIdle();
        return store::PaymentQueue::defaultQueue().transactions().back()->transactionIdentifier();
    }

    lmdemo::LoopbackServer server;
    Script balance{server, "GET", "user/balance.json"};
    Script items{server, "GET", "pay/items.json"};
    Script verify{server, "POST", "pay/receiptVerify.json"};
    Script records{server, "GET", "user/goldCoinRecord.json"};
};

// A coin screen test: the real route map, with "lm://root" and the stubbed routes going to
// catalogtest::RouteTarget, on a key window.
class CommerceScreenTest : public CommerceTest {
protected:
    void SetUp() override
    {
        CommerceTest::SetUp();
        catalogtest::setUpRoutes("RouteTarget");
        // Before the real map: the earlier pattern wins.
        for (const auto& route : stubbedRoutes)
            WNavigator::navigator()->urlMap().add(route, "RouteTarget");
        AppDelegate app;
        app.setupUIAppearance();
        app.setupURLMap();
        URLAction::open("lm://root");
        WNavigator::navigator()->window()->makeKeyAndVisible();
        ui.playFramesUntilIdle();
        catalogtest::RouteTarget::opened.clear();
    }
    static std::shared_ptr<ui::NavigationController> navigation()
    {
        return std::dynamic_pointer_cast<ui::NavigationController>(WNavigator::navigator()->rootViewController());
    }
    template <class Screen>
    static std::shared_ptr<Screen> top()
    {
        return std::dynamic_pointer_cast<Screen>(navigation()->topViewController());
    }

    lmtest::UIDriver ui;
    // Set before SetUp.
    std::vector<std::string> stubbedRoutes;
};

} // namespace commercetest
