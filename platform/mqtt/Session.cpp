#include "platform/mqtt/Session.h"

#include <mutex>

#include "platform/core/ProcessState.h"

namespace mqtt {

std::shared_ptr<Session> makeMosquittoSession(const SessionConfig& config);

namespace {
struct FactoryState {
    std::mutex mutex;
    Session::Factory factory;

    void reset()
    {
        std::lock_guard g(mutex);
        factory = nullptr;
    }
};

FactoryState& factoryState()
{
    return core::ProcessLocal<FactoryState>::get();
}
} // namespace

std::shared_ptr<Session> Session::create(const SessionConfig& config)
{
    Factory factory;
    {
        std::lock_guard g(factoryState().mutex);
        factory = factoryState().factory;
    }
    return factory ? factory(config) : makeMosquittoSession(config);
}

void Session::setFactory(Factory factory)
{
    std::lock_guard g(factoryState().mutex);
    factoryState().factory = std::move(factory);
}

void Session::report(StreamEvent event)
{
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
