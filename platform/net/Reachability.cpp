/*
 * Keeps the reachability status in a locked Source and announces changes through one main-thread
 * Observable. update() is the single writer, fed by the monitor thread or by the fake setters. It
 * swaps the status under the lock and, only on a change, pushes the latest value to the observable
 * on the main thread. The observable is created at first subscribe and dropped at reset.
 */
#include "platform/net/Reachability.h"

#include <algorithm>

#include "platform/core/ProcessState.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Signal.h"

namespace net {

ReachabilityStatus classifyInterfaces(const std::vector<InterfaceInfo>& interfaces)
{
    static const char* cellular[] = {"wwan", "ppp", "rmnet", "ccmni"};
    bool wifi = false, wwan = false;
    for (const auto& i : interfaces) {
        if (!i.up || i.loopback || !i.hasRoutableAddress)
            continue;
        // A prefix match: "rmnet_data0" counts as cellular, while "wlan0" and "eth0" do not.
        const bool mobile = std::any_of(std::begin(cellular), std::end(cellular), [&](const char* p) { return i.name.starts_with(p); });
        (mobile ? wwan : wifi) = true;
    }
    // Wi-Fi wins over cellular: usable eth0 plus usable rmnet0 gives ViaWiFi; an empty or
    // all-loopback list gives NotReachable.
    return wifi ? ReachabilityStatus::ViaWiFi : wwan ? ReachabilityStatus::ViaWWAN : ReachabilityStatus::NotReachable;
}

Reachability& Reachability::shared()
{
    return core::ProcessLocal<Reachability>::get();
}

ReachabilityStatus Reachability::status() const
{
    return m_source.with([](const Source& s) { return s.status; });
}

core::Signal<ReachabilityStatus> Reachability::statusSignal()
{
    // Looks the observable up at each subscribe, so a signal taken before a reset follows the new one.
    return core::Signal<ReachabilityStatus>([this](core::Observer<ReachabilityStatus> observer) {
        // Created lazily and seeded with the current status, so the first subscriber gets it at
        // once.
        if (!m_observable)
            m_observable = std::make_unique<core::Observable<ReachabilityStatus>>(status());
        return m_observable->subscribe(std::move(observer));
    });
}

core::Subscription Reachability::subscribe(std::function<void(ReachabilityStatus)> listener)
{
    return statusSignal().subscribe([listener = std::move(listener)](const ReachabilityStatus& s) { listener(s); });
}

void Reachability::update(ReachabilityStatus status)
{
    // The new value is swapped in and compared with the old under one lock, so a repeated status
    // stops here.
    const bool changed = m_source.with([&](Source& s) { return std::exchange(s.status, status) != status; });
    if (!changed)
        return;
    auto announce = [this] {
        // The latest status, so posts that arrive out of date still end on the current value.
        if (m_observable)
            m_observable->set(this->status(), core::Notify::IfChanged);
    };
    // The monitor calls in from its own thread, while m_observable is touched only on the main
    // thread.
    if (core::RunLoop::isMainThread())
        announce();
    else
        core::RunLoop::main().post(announce);
}

void Reachability::useFake(ReachabilityStatus status)
{
    // Stopped first so the monitor thread cannot overwrite the fake value later.
    stopMonitoring();
    m_source.with([](Source& s) { s.fake = true; });
    update(status);
}

void Reachability::setFakeStatus(ReachabilityStatus status)
{
    // Ignored unless useFake() is in effect; startMonitoring() clears that flag.
    if (m_source.with([](const Source& s) { return s.fake; }))
        update(status);
}

void Reachability::reset()
{
    stopMonitoring();
    m_source.with([](Source& s) {
        s.fake = false;
        s.status = ReachabilityStatus::Unknown;
    });
    m_observable.reset();
}

} // namespace net
