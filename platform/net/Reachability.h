#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Locked.h"
#include "platform/core/Observable.h"
#include "platform/core/ProcessState.h"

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
//   m_lifetime += Reachability::shared().statusSignal().subscribe([](ReachabilityStatus s) { update(s); });
// Subscribe on the main thread: a subscriber gets the current value at once, then every change. Until a source
// is chosen the status is Unknown: startMonitoring() follows the machine's interfaces (netlink, with
// a periodic re-read), useFake() lets tests set it; tests start with the fake at Wi-Fi. status() may
// be read from any thread. A process-state reset completes every subscriber and stops monitoring.
class Reachability {
public:
    static Reachability& shared();

    ReachabilityStatus status() const;
    bool isReachable() const { return int(status()) > 0; }
    bool isReachableViaWiFi() const { return status() == ReachabilityStatus::ViaWiFi; }
    bool isReachableViaWWAN() const { return status() == ReachabilityStatus::ViaWWAN; }

    // The status as a signal: current value on subscribe, then each change.
    core::Signal<ReachabilityStatus> statusSignal();
    core::Subscription subscribe(std::function<void(ReachabilityStatus)> listener);

    // Follows the machine's network interfaces from a background thread.
    void startMonitoring();
    void stopMonitoring();
    // Stops monitoring and reports status from then on, changed only by setFakeStatus().
    void useFake(ReachabilityStatus status);
    void setFakeStatus(ReachabilityStatus status);

private:
    friend struct core::ProcessAccess;
    Reachability();
    ~Reachability();
    class Monitor;
    void update(ReachabilityStatus status);
    void reset();

    struct Source {
        ReachabilityStatus status = ReachabilityStatus::Unknown;
        std::unique_ptr<Monitor> monitor;
        bool fake = false;
    };
    core::Locked<Source> m_source;
    // Main thread only; replaced at a reset, which completes the old one's subscribers.
    std::unique_ptr<core::Observable<ReachabilityStatus>> m_observable;
};

} // namespace net
