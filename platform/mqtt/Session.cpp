/*
 * Creates sessions through a process-local factory that a test can set, falling back to the
 * libmosquitto session, and forwards a session's events and received messages to its delegate.
 */
#include "platform/mqtt/Session.h"

#include <mutex>

#include "platform/core/ProcessState.h"

namespace mqtt {

std::shared_ptr<Session> makeMosquittoSession(const SessionConfig& config);

namespace {
core::LockedValue<Session::Factory>& factoryState()
{
    return core::ProcessLocal<core::LockedValue<Session::Factory>>::get();
}
} // namespace

std::shared_ptr<Session> Session::create(const SessionConfig& config)
{
    // The factory is read into a local before it is called, and an empty one selects libmosquitto.
    const Factory factory = factoryState().get();
    return factory ? factory(config) : makeMosquittoSession(config);
}

void Session::setFactory(Factory factory)
{
    factoryState().set(std::move(factory));
}

void Session::report(StreamEvent event)
{
    // The delegate may close or drop this session, so self keeps it alive until the call returns.
    auto self = shared_from_this();
    if (auto d = m_delegate.lock())
        d->session(*this, event);
}

void Session::deliver(const std::string& payload, const std::string& topic)
{
    auto self = shared_from_this();
    if (auto d = m_delegate.lock())
        d->session(*this, payload, topic);
}

} // namespace mqtt
