#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace net {

enum class ReachabilityStatus : int {
    Unknown = -1,
    NotReachable = 0,
    ViaWWAN = 1, // cellular
    ViaWiFi = 2,
};

// What the monitor knows of one network interface.
struct InterfaceInfo {
    std::string name;
    bool up = false;
    bool loopback = false;
    bool hasRoutableAddress = false; // an IPv4 address, or an IPv6 one that is not link-local
};

// The status a set of interfaces gives: Wi-Fi for any usable wired or wireless one, cellular when
// only mobile-broadband ones (wwan*, ppp*, rmnet*, ccmni*) are usable, none otherwise.
ReachabilityStatus classifyInterfaces(const std::vector<InterfaceInfo>& interfaces);

// The network's reachability as one observable value.
//   auto sub = Reachability::shared().subscribe([](ReachabilityStatus s) { update(s); });
// A subscription gets the current value at once, then every change, on the main thread; it ends when
// the returned token is destroyed (also during a delivery). Until a source is chosen the status is
// Unknown: startMonitoring() follows the machine's interfaces (netlink, with a periodic re-read),
// useFake() lets tests set it. Tests start with the fake at Wi-Fi. Reset with the process state.
class Reachability {
public:
    using Listener = std::function<void(ReachabilityStatus)>;
    using Subscription = std::shared_ptr<void>;

    static Reachability& shared();

    ReachabilityStatus status() const;
    bool isReachable() const { return int(status()) > 0; }
    bool isReachableViaWiFi() const { return status() == ReachabilityStatus::ViaWiFi; }
    bool isReachableViaWWAN() const { return status() == ReachabilityStatus::ViaWWAN; }

    [[nodiscard]] Subscription subscribe(Listener listener, bool sendCurrent = true);

    // Follows the machine's network interfaces from a background thread.
    void startMonitoring();
    void stopMonitoring();
    // Stops monitoring and reports status from then on, changed only by setFakeStatus().
    void useFake(ReachabilityStatus status);
    void setFakeStatus(ReachabilityStatus status);

private:
    Reachability();
    ~Reachability();
    struct Entry;
    class Monitor;
    void update(ReachabilityStatus status);
    void deliver(ReachabilityStatus status);
    void reset();

    mutable std::mutex m_mutex;
    ReachabilityStatus m_status = ReachabilityStatus::Unknown;
    std::vector<std::weak_ptr<Entry>> m_entries;
    std::unique_ptr<Monitor> m_monitor;
    bool m_fake = false;
};

} // namespace net
