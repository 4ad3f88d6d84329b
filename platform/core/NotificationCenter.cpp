/*
 * Routes posted notifications through a shared hub, with filtering done inside each observer.
 * matching wraps a callback in an Observer that checks name and sender, so the hub needs no notion
 * of names. signal captures only a weak pointer to the hub. A signal that outlives its centre
 * therefore subscribes to nothing.
 */
#include "platform/core/NotificationCenter.h"

#include "platform/core/ProcessState.h"

namespace core {

namespace {
Observer<Notification> matching(std::string name, const void* sender, NotificationCenter::Callback fn)
{
    return {[name = std::move(name), sender, fn = std::move(fn)](const Notification& n) {
        // An empty name or a null sender acts as a wildcard; an empty callback is skipped.
        if ((name.empty() || n.name == name) && (!sender || n.sender == sender) && fn)
            fn(n);
    }, nullptr};
}
} // namespace

NotificationCenter& NotificationCenter::defaultCenter()
{
    return ProcessLocal<NotificationCenter>::get();
}

NotificationCenter::NotificationCenter()
    : m_hub(std::make_shared<detail::Hub<Notification>>(false))
{
}

Subscription NotificationCenter::addObserver(std::string name, const void* sender, Callback fn)
{
    return m_hub->add(matching(std::move(name), sender, std::move(fn)));
}

void NotificationCenter::post(std::string name, const void* sender, UserInfo userInfo)
{
    post(Notification{std::move(name), sender, std::move(userInfo)});
}

void NotificationCenter::post(const Notification& notification)
{
    m_hub->sendNext(notification);
}

Signal<Notification> NotificationCenter::signal(std::string name, const void* sender) const
{
    return Signal<Notification>([hub = std::weak_ptr(m_hub), name = std::move(name), sender](Observer<Notification> o) {
        auto h = hub.lock();
        // Once the centre is gone, subscribing yields an empty Subscription.
        return h ? h->add(matching(name, sender, std::move(o.next))) : Subscription();
    });
}

void NotificationCenter::removeAllObservers()
{
    // reset() also ends here, so a process reset drops every observer.
    m_hub->clear();
}

} // namespace core
