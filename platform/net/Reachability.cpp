#include "platform/net/Reachability.h"

#include <algorithm>

#include "platform/core/ProcessState.h"
#include "platform/core/RunLoop.h"

namespace net {

struct Reachability::Entry {
    Listener listener;
};

ReachabilityStatus classifyInterfaces(const std::vector<InterfaceInfo>& interfaces)
{
    static const char* cellular[] = {"wwan", "ppp", "rmnet", "ccmni"};
    bool wifi = false, wwan = false;
    for (const auto& i : interfaces) {
        if (!i.up || i.loopback || !i.hasRoutableAddress)
            continue;
        const bool mobile = std::any_of(std::begin(cellular), std::end(cellular), [&](const char* p) { return i.name.starts_with(p); });
        (mobile ? wwan : wifi) = true;
    }
    return wifi ? ReachabilityStatus::ViaWiFi : wwan ? ReachabilityStatus::ViaWWAN : ReachabilityStatus::NotReachable;
}

Reachability& Reachability::shared()
{
    static Reachability* r = [] {
        auto* reach = new Reachability(); // never destroyed: its monitor thread may report at exit
        core::ProcessState::onReset([reach] { reach->reset(); });
        return reach;
    }();
    return *r;
}

ReachabilityStatus Reachability::status() const
{
    std::lock_guard g(m_mutex);
    return m_status;
}

Reachability::Subscription Reachability::subscribe(Listener listener, bool sendCurrent)
{
    auto entry = std::make_shared<Entry>(Entry{std::move(listener)});
    ReachabilityStatus current;
    {
        std::lock_guard g(m_mutex);
        std::erase_if(m_entries, [](const auto& e) { return e.expired(); });
        m_entries.push_back(entry);
        current = m_status;
    }
    if (sendCurrent && entry->listener)
        entry->listener(current);
    return entry;
}

void Reachability::update(ReachabilityStatus status)
{
    {
        std::lock_guard g(m_mutex);
        if (m_status == status)
            return;
        m_status = status;
    }
    if (core::RunLoop::isMainThread())
        deliver(status);
    else
        core::RunLoop::main().post([this, status] { deliver(status); });
}

void Reachability::deliver(ReachabilityStatus status)
{
    std::vector<std::weak_ptr<Entry>> entries;
    {
        std::lock_guard g(m_mutex);
        entries = m_entries;
    }
    for (const auto& weak : entries) {
        // Locked one at a time: a listener may end its own or another subscription.
        if (auto entry = weak.lock(); entry && entry->listener)
            entry->listener(status);
    }
}

void Reachability::useFake(ReachabilityStatus status)
{
    stopMonitoring();
    {
        std::lock_guard g(m_mutex);
        m_fake = true;
    }
    update(status);
}

void Reachability::setFakeStatus(ReachabilityStatus status)
{
    {
        std::lock_guard g(m_mutex);
        if (!m_fake)
            return;
    }
    update(status);
}

void Reachability::reset()
{
    stopMonitoring();
    std::lock_guard g(m_mutex);
    m_fake = false;
    m_status = ReachabilityStatus::Unknown;
    m_entries.clear();
}

} // namespace net
