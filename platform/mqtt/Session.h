#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace mqtt {

class Session;

// What a session reports; the numbers are the kinds its delegate has always been told.
enum class StreamEvent : int {
    Connected = 0,     // the broker accepted the connection
    Refused = 1,       // the broker answered the connect with a refusal
    Closed = 2,        // the connection ended (closed by either side)
    Error = 3,         // the connection could not be made or failed
    ProtocolError = 4, // the broker sent something that is not MQTT
};

struct Will {
    std::string topic;
    std::string payload;
    int qos = 1;
    bool retain = true;
};

// Seconds a broker has to answer a connect unless told otherwise: room on a slow mobile link for a
// TCP connect whose first SYNs are lost (retried after 1, 2 and 4 s) and the broker's answer.
inline constexpr double kConnectTimeout = 10;

struct SessionConfig {
    std::string clientId;
    int keepAlive = 60; // seconds
    // Seconds on the run loop's clock from connect() to the broker's answer; a connection not
    // open by then is given up with Error.
    double connectTimeout = kConnectTimeout;
    bool cleanSession = true;
    std::optional<Will> will;
    // TLS verified against the system's authorities or net::caFile(), and the host name.
    bool tls = false;
};

// Receives a session's events and publishes on the main thread. Both calls may close or drop
// the session.
class SessionDelegate {
public:
    virtual ~SessionDelegate() = default;
    virtual void session(Session& session, StreamEvent event) {}
    virtual void session(Session& session, const std::string& payload, const std::string& topic) {}
};

// One MQTT 3.1 client session ("MQIsdp", level 3): connect with a will and keep-alive, publish
// with a QoS and the retain flag, receive publishes. It subscribes to nothing.
//   auto s = Session::create({.clientId = "dev-1", .will = Will{"verify", "{}"}});
//   s->setDelegate(me);  s->connect("push.example.test", 6001);
// Main thread only. Name lookup and the TCP (and TLS) connect run on a worker, the socket is
// watched from a thread of its own and every read, write, keep-alive and callback runs on the
// main run loop, so no call blocks it. A broker that takes the connection and never answers
// ends the attempt with Error after the connect time-out. close() reports Closed before it
// returns, unless the session was already closed. Under closed routing (net::onlyRoutedHosts) a host that is
// neither routed nor loopback fails with Error on the next turn, without a name lookup.
// Destroying the session closes it without a report.
class Session : public std::enable_shared_from_this<Session> {
public:
    using Factory = std::function<std::shared_ptr<Session>(const SessionConfig&)>;

    // The libmosquitto session, or what a test factory makes; nullptr, with the reason logged,
    // when the library refuses it (a client id it cannot take, a will or TLS setting it refuses).
    static std::shared_ptr<Session> create(const SessionConfig& config);
    // Test support: every create() goes to factory until a process-state reset.
    static void setFactory(Factory factory);

    virtual ~Session() = default;

    void setDelegate(std::weak_ptr<SessionDelegate> delegate) { m_delegate = std::move(delegate); }
    const std::weak_ptr<SessionDelegate>& delegate() const { return m_delegate; }

    virtual void connect(const std::string& host, int port) = 0;
    virtual void close() = 0;
    // Hands the message to the connection; false when there is none or it was refused.
    virtual bool publish(const std::string& topic, const std::string& payload, int qos, bool retain) = 0;
    virtual bool isConnected() const = 0;

protected:
    // Tells the delegate, keeping both alive for the call.
    void report(StreamEvent event);
    void deliver(const std::string& payload, const std::string& topic);

private:
    std::weak_ptr<SessionDelegate> m_delegate;
};

} // namespace mqtt
