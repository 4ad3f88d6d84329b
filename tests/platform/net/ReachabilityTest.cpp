/*
 * Checks the shared Reachability object in three ways. The first is its status signal as
 * subscribers see it while a fake drives it. The second is the rule that maps a list of network
 * interfaces to a status, and the third is the real monitor reading this machine. The fake is
 * moved with setFakeStatus or swapped in with useFake, and subscribers stop by cancelling their
 * core::Subscription.
 */
#include "platform/net/Reachability.h"
#include "testing/Fresh.h"

using namespace net;

namespace {

class ReachabilityTest : public lmtest::Fresh {};

TEST_F(ReachabilityTest, SubscribersGetTheCurrentStatusThenEveryChangeUntilTheyLetGo)
{
    auto& reach = Reachability::shared();
    EXPECT_EQ(reach.status(), ReachabilityStatus::ViaWiFi) << "tests start on the fake at Wi-Fi";

    std::vector<int> seen, other;
    // subscribe delivers the current status at once and then one value per change. Setting ViaWWAN
    // twice is delivered once, and cancelling before Unknown keeps that value out. The expected
    // list is therefore 2, 1, 0, 2.
    auto sub = reach.subscribe([&](ReachabilityStatus s) { seen.push_back(int(s)); });
    core::Subscription sub2;
    // skip(1) drops the first delivery, the current Wi-Fi status. The subscription cancels itself
    // on NotReachable, so it sees only 1 and 0.
    sub2 = reach.statusSignal().skip(1).subscribe([&](const ReachabilityStatus& s) {
        other.push_back(int(s));
        if (s == ReachabilityStatus::NotReachable)
            sub2.cancel(); // ending a subscription during its own delivery
    });

    reach.setFakeStatus(ReachabilityStatus::ViaWWAN);
    reach.setFakeStatus(ReachabilityStatus::ViaWWAN);
    EXPECT_TRUE(reach.isReachableViaWWAN());
    reach.setFakeStatus(ReachabilityStatus::NotReachable);
    EXPECT_FALSE(reach.isReachable());
    reach.setFakeStatus(ReachabilityStatus::ViaWiFi);
    sub.cancel();
    reach.setFakeStatus(ReachabilityStatus::Unknown);

    EXPECT_EQ(seen, (std::vector<int>{2, 1, 0, 2}));
    EXPECT_EQ(other, (std::vector<int>{1, 0}));
}

TEST_F(ReachabilityTest, InterfacesClassifyAsWiFiCellularOrNone)
{
    // The helper takes name, up, has-address, loopback, while InterfaceInfo takes name, up,
    // loopback, address, hence the reordering.
    auto iface = [](std::string name, bool up = true, bool addr = true, bool loop = false) {
        return InterfaceInfo{std::move(name), up, loop, addr};
    };
    struct Case {
        std::vector<InterfaceInfo> interfaces;
        ReachabilityStatus expected;
    };
    // Loopback interfaces, interfaces that are down and interfaces without an address all count as
    // nothing. A cellular interface alone gives ViaWWAN, a Wi-Fi one beside it wins, and a wired
    // name such as enp3s0 also maps to ViaWiFi.
    const Case cases[] = {
        {{}, ReachabilityStatus::NotReachable},
        {{iface("lo", true, true, true)}, ReachabilityStatus::NotReachable},
        {{iface("eth0", false), iface("wlan0", true, false)}, ReachabilityStatus::NotReachable},
        {{iface("wwan0"), iface("lo", true, true, true)}, ReachabilityStatus::ViaWWAN},
        {{iface("wwan0"), iface("wlp2s0")}, ReachabilityStatus::ViaWiFi},
        {{iface("enp3s0")}, ReachabilityStatus::ViaWiFi},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classifyInterfaces(c.interfaces), c.expected);
}

TEST_F(ReachabilityTest, TheSystemMonitorReportsTheMachinesInterfaces)
{
    auto& reach = Reachability::shared();
    // Starting from Unknown lets the wait end whatever this machine reports. The final useFake
    // shows that the fake again overrides the monitor.
    reach.useFake(ReachabilityStatus::Unknown);
    reach.startMonitoring();
    // Whatever this machine has, the monitor reads it and leaves Unknown.
    holdClockUntil([&] { return reach.status() != ReachabilityStatus::Unknown; });
    reach.useFake(ReachabilityStatus::NotReachable);
    EXPECT_EQ(reach.status(), ReachabilityStatus::NotReachable);
}

} // namespace
