#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Json.h"

namespace lmdemo {

// A client's CONNECT as the broker decoded it.
struct MqttConnect {
    std::string protocol;
    int level = 0;
    int flags = 0;
    int keepAlive = 0;
    std::string clientId;
    bool cleanSession = false;
    bool hasWill = false;
    std::string willTopic;
    std::string willMessage;
    int willQos = 0;
    bool willRetain = false;
};

struct MqttPublish {
    std::string topic;
    std::string payload;
    int qos = 0;
    bool retain = false;

    // The payload as JSON; null when it is not JSON.
    core::Json json() const;
};

// What the push service answers on the broker (nullopt: no answer, so the client times out).
struct PushScript {
    std::optional<int> registerCode = 200;
    std::optional<int> bindCode = 200;
    std::optional<int> cancelBindCode = 200;
    std::optional<int> reconnectCode = 200;
    // With reconnectCode 400: the "users" text the answer carries.
    std::string reconnectUsers;
};

// An MQTT 3.1 broker double on 127.0.0.1 that plays the push service: the device never
// subscribes, so the service's answers and messages are published to its connection directly.
//   MqttBroker broker;  broker.start();
//   broker.servePush("pz.course", {});                     // answers register, bind, ...
//   broker.publishBatch("pz.course", "/specify", elements); // a targeted batch
// It decodes CONNECT (recorded), answers CONNACK with the scripted code, acknowledges QoS 1
// publishes (recorded with topic and payload), answers pings, and can drop connections,
// stall (read nothing more) and send raw bytes. Each connection has its own thread; every
// call is thread-safe, except that under TLS only the connection's own answers may be sent
// (a TLS stream is not read and written from two threads). Destroying the broker stops it.
class MqttBroker {
public:
    // Answers to one publish of a client: more publishes to send back to it.
    using Responder = std::function<std::vector<MqttPublish>(const MqttPublish&)>;

    MqttBroker();
    ~MqttBroker();
    MqttBroker(const MqttBroker&) = delete;
    MqttBroker& operator=(const MqttBroker&) = delete;

    void start();
    // Serves TLS with this certificate and key (PEM) on connections accepted from now on.
    void useTLS(const std::string& certPem, const std::string& keyPem);
    void stop();
    int port() const;

    void setConnackCode(int code);
    void setResponder(Responder responder);
    // The push service's acknowledgements for the product domain (any domain when empty).
    void servePush(std::string domain, PushScript script);

    // Publishes to every connection whose CONNECT was accepted (QoS 1); false when there is none.
    bool publish(const std::string& topic, const std::string& payload);
    // A "/specify", "/broadcast" or "/attachment" batch: the elements as one JSON array.
    bool publishBatch(const std::string& domain, const std::string& path, const core::Json& elements);
    // Bytes as they are, to every open connection.
    bool sendRaw(const std::string& bytes);
    // Closes every open connection without a word.
    void dropConnections();
    // While stalled the broker reads and answers nothing.
    void setStalled(bool stalled);

    std::vector<MqttConnect> connects() const;
    std::vector<MqttPublish> publishes() const;
    // The publishes on one topic.
    std::vector<MqttPublish> publishes(const std::string& topic) const;
    int openConnections() const;
    int pings() const;
    // The packet ids the clients acknowledged (PUBACK) of the broker's QoS 1 publishes, in order;
    // each connection numbers its publishes from 1.
    std::vector<int> pubacks() const;
    int cleanDisconnects() const;
    void clearRecords();

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

} // namespace lmdemo
