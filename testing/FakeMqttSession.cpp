/*
 * Implements the fake session. install() makes each new session register itself. The state goes
 * Idle to Connecting on connect, then to Open or back to Idle on broker events, and to Idle on
 * close.
 */
#include "testing/FakeMqttSession.h"

namespace lmtest {

std::shared_ptr<FakeMqttSession::Registry> FakeMqttSession::install()
{
    auto registry = std::make_shared<Registry>();
    // Only a weak reference is held, so after the test drops the registry, sessions are still made
    // but no longer recorded.
    mqtt::Session::setFactory([weak = std::weak_ptr(registry)](const mqtt::SessionConfig& config) {
        auto session = std::make_shared<FakeMqttSession>(config);
        if (auto r = weak.lock())
            r->sessions.push_back(session);
        return session;
    });
    return registry;
}

void FakeMqttSession::connect(const std::string& host, int port)
{
    // A connect while already connecting or open is ignored and not recorded.
    if (m_state != State::Idle)
        return;
    m_connects.emplace_back(host, port);
    m_state = State::Connecting;
}

void FakeMqttSession::close()
{
    if (m_state == State::Idle)
        return;
    ++closes;
    m_state = State::Idle;
    report(mqtt::StreamEvent::Closed);
}

bool FakeMqttSession::publish(const std::string& topic, const std::string& payload, int qos, bool retain)
{
    published.push_back({topic, payload, qos, retain});
    if (onPublish)
        onPublish(published.back());
    // The publish is recorded in any state; the result says only whether the session was open.
    return m_state == State::Open;
}

void FakeMqttSession::event(mqtt::StreamEvent event)
{
    // Broker events after a close are dropped.
    if (m_state == State::Idle)
        return;
    // Any event other than Connected ends the session.
    m_state = event == mqtt::StreamEvent::Connected ? State::Open : State::Idle;
    report(event);
}

} // namespace lmtest
