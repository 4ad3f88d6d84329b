#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/mqtt/Session.h"

namespace lmtest {

// An MQTT session that goes nowhere: it records what its owner asks and lets the test play
// the broker's side. Like the real one, close() reports Closed before it returns.
//   auto fakes = FakeMqttSession::install();      // every Session::create() from now on
//   client->connect();  fakes->last()->accept();  // the broker accepted
class FakeMqttSession : public mqtt::Session {
public:
    struct Published {
        std::string topic, payload;
        int qos = 0;
        bool retain = false;
    };
    // The sessions made since install(), newest last.
    struct Registry {
        std::vector<std::shared_ptr<FakeMqttSession>> sessions;
        std::shared_ptr<FakeMqttSession> last() const { return sessions.empty() ? nullptr : sessions.back(); }
    };
    static std::shared_ptr<Registry> install();

    explicit FakeMqttSession(mqtt::SessionConfig config) : m_config(std::move(config)) {}

    void connect(const std::string& host, int port) override;
    void close() override;
    bool publish(const std::string& topic, const std::string& payload, int qos, bool retain) override;
    bool isConnected() const override { return m_state == State::Open; }

    // The broker's side.
    void accept() { event(mqtt::StreamEvent::Connected); }
    void fail(mqtt::StreamEvent event) { this->event(event); }
    void receive(const std::string& topic, const std::string& payload) { deliver(payload, topic); }

    const mqtt::SessionConfig& config() const { return m_config; }
    const std::vector<std::pair<std::string, int>>& connects() const { return m_connects; }
    std::vector<Published> published;
    // Told of each publish as it is made, so a test can see the state of that moment.
    std::function<void(const Published&)> onPublish;
    int closes = 0;
    bool connecting() const { return m_state == State::Connecting; }

private:
    enum class State { Idle, Connecting, Open };
    void event(mqtt::StreamEvent event);

    mqtt::SessionConfig m_config;
    std::vector<std::pair<std::string, int>> m_connects;
    State m_state = State::Idle;
};

} // namespace lmtest
