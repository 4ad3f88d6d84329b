/*
 * Checks how DruminHostRequest picks an address for the push broker's name. It trusts the
 * resolver's answers when any of them is already in the stored "DruminServerHosts" list. Otherwise
 * it asks the discovery service on the push host and stores what it returns. Each case starts from
 * a fresh fixture, feeds the resolver through net::addHostRoute and answers discovery through a
 * loopback server. It then reads back the chosen address, the stored list and how many discovery
 * requests were made.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/push-sdk-ios/DruminHostRequest.h"
#include "demo/LoopbackServer.h"
#include "platform/core/Random.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/Settings.h"
#include "testing/Fresh.h"

namespace {

using testing::ElementsAre;

// The broker's name; the loopback platform serves the discovery service on the push host.
const char* const kBroker = "mqtt.example.test";

class DruminHostRequestTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        server.start();
    }

    // What the resolver gives for the broker's name, in order.
    void resolves(std::vector<std::string> addresses)
    {
        // Routes are added in the order given, and nslookup returns them in that same order, as
        // the second case checks.
        for (auto& a : addresses)
            net::addHostRoute({kBroker, 0, a});
    }
    void discovers(core::Json publicIps)
    {
        // Discovery's answer is an object whose "publicIps" member holds the given value as it is,
        // so cases can pass arrays with entries that are not addresses.
        server.reply("GET", "push", "/dns/publicIps", lmdemo::Reply::json({{"publicIps", std::move(publicIps)}}));
    }
    core::Json stored() { return core::UserDefaults::standard().objectForKey("DruminServerHosts"); }
    size_t discoveries() { return server.requests("push", "/dns/publicIps").size(); }

    lmdemo::LoopbackServer server;
};

TEST_F(DruminHostRequestTest, FirstLaunchWithoutDiscoveryUsesTheBuiltInAddress)
{
    resolves({"10.1.1.1"});
    EXPECT_EQ(DruminHostRequest::getIPByHost(kBroker), "127.0.0.1");
    EXPECT_EQ(stored(), core::Json::array({"127.0.0.1"}));
    EXPECT_EQ(discoveries(), 1u);
}

TEST_F(DruminHostRequestTest, AResolverAnswerInTheStoredListIsTrustedWithoutDiscovery)
{
    core::UserDefaults::standard().setObject(core::Json::array({"10.0.0.9", "10.1.1.1"}), "DruminServerHosts");
    // Only the first answer is in the stored list, yet one match is enough to trust all three. The
    // pick can therefore be an address that was never stored.
    resolves({"10.1.1.1", "10.1.1.2", "10.1.1.3"});
    EXPECT_THAT(DruminHostRequest::nslookup(kBroker), ElementsAre("10.1.1.1", "10.1.1.2", "10.1.1.3"));
    core::Random::setSource([] { return uint64_t(7) << 32; });
    // Any of the resolver's addresses: 7 % 3 picks the second.
    EXPECT_EQ(DruminHostRequest::getIPByHost(kBroker), "10.1.1.2");
    EXPECT_EQ(discoveries(), 0u);
}

TEST_F(DruminHostRequestTest, DiscoveredAddressesReplaceTheStoredListAndLast)
{
    resolves({"10.1.1.1"});
    // Only dotted IPv4 addresses count, and only the first sixteen of them.
    core::Json ips = core::Json::array({"10.2.2.2", "push.evil.test", "10.2.2.256", "::1", 7, "10.2.2"});
    for (int i = 0; i < 40; ++i)
        ips.push_back("10.3.0." + std::to_string(i));
    discovers(ips);
    const std::string first = DruminHostRequest::getIPByHost(kBroker);
    const auto list = stored();
    ASSERT_EQ(list.size(), DruminHostRequest::kMaxHosts);
    EXPECT_EQ(list[0], "10.2.2.2");
    EXPECT_EQ(list[15], "10.3.0.14");
    // The address handed back is one of the stored ones, not the resolver's.
    EXPECT_NE(std::find(list.begin(), list.end(), first), list.end());

    // A later launch: still not the resolver's address, so discovery again, same answer.
    EXPECT_EQ(list.front(), stored().front());
    // Discovery's reply stays set, so the second call gets the same list back.
    const std::string again = DruminHostRequest::getIPByHost(kBroker);
    EXPECT_NE(std::find(list.begin(), list.end(), again), list.end());
    EXPECT_EQ(discoveries(), 2u);
    // The host name travels as one escaped query value.
    EXPECT_EQ(server.requests("push", "/dns/publicIps")[0].param("domain"), kBroker);
    DruminHostRequest::getHostByHttp("a&b=c d");
    // The ampersand, equals sign and space become %26, %3D and %20, so the whole name stays inside
    // the one domain value.
    EXPECT_EQ(server.requests("push", "/dns/publicIps").back().query, "domain=a%26b%3Dc%20d");
}

TEST_F(DruminHostRequestTest, AnEmptyDiscoveryChangesNothing)
{
    core::UserDefaults::standard().setObject(core::Json::array({"10.0.0.9"}), "DruminServerHosts");
    resolves({"10.1.1.1"});
    for (core::Json reply : {core::Json::array(), core::Json::array({"not an address"})}) {
        discovers(reply);
        EXPECT_EQ(DruminHostRequest::getIPByHost(kBroker), "10.0.0.9");
        EXPECT_EQ(stored(), core::Json::array({"10.0.0.9"}));
    }
}

TEST_F(DruminHostRequestTest, UnroutedNamesAreNotLookedUpUnderClosedRouting)
{
    // No route was added for this name, so the lookup finds nothing. A dotted address comes back
    // as given without any route.
    EXPECT_TRUE(DruminHostRequest::nslookup("push.elsewhere.test").empty());
    EXPECT_THAT(DruminHostRequest::nslookup("127.0.0.5"), ElementsAre("127.0.0.5"));
}

} // namespace
