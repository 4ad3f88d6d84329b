#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Json.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Subscription.h"
#include "platform/mqtt/Session.h"

class DruminClient;

// What the push connection reports. Every call comes asynchronously on the main queue; the
// delegate is held weakly and read again at delivery. Codes: 700 the connection failed or
// dropped while the request was pending, 701 no answer within 20 s, 600 an answer without a
// body, 0 a register answer without a code; any other is the server's (200 is success).
class DruminDelegate {
public:
    virtual ~DruminDelegate() = default;
    virtual void druminClientDidConnect(DruminClient& client, bool success) = 0;
    virtual void druminClient_didRegisterDeviceResponse(DruminClient& client, int32_t code) = 0;
    virtual void druminClientDidDisconnect(DruminClient& client) {}
    virtual void druminClient_didBindUserResponse(DruminClient& client, int32_t code) {}
    virtual void druminClient_didUnbindUserResponse(DruminClient& client, int32_t code) {}
    // Targeted, broadcast or attachment message elements, in arrival order.
    virtual void druminClient_didReceiveSpecifyMessage(DruminClient& client, const core::Json& messages) {}
};

// The push library's connection: one long-lived MQTT 3.1 connection to the push broker with a
// will on "verify", JSON requests published on the product domain's paths, the service's
// answers and messages received without subscribing, reconnects with a growing back-off. A
// register or bind asked for while the connection is not open goes out once it opens.
//   auto client = DruminClient::initWithDelegate(me, std::nullopt, "pz.course", productKey, token);
//   client->useLongConnection();  client->connect();
// Main thread only; every session event, publish, timer and delegate call runs on the main
// loop. The broker lookup (name resolution and discovery) runs on a worker and posts back, so
// connect() never blocks. Per-user timestamps and signatures, broadcast timestamps and the
// ring of the last 100 message ids are kept in the user's defaults across launches.
// Destroying the client closes its connection without a report and cancels its timers.
class DruminClient : public mqtt::SessionDelegate, public std::enable_shared_from_this<DruminClient> {
public:
    enum ConnectStatus : int32_t { Disconnected = 1, Connecting = 2, Connected = 3 };
    static constexpr int kHistorySize = 100;
    static constexpr size_t kMaxPayload = 1 << 20;

    // Null (and a log line) when the domain or the product key is missing. Without a client id
    // it is the domain and the device id joined by "-"; without a token, "noToken".
    static std::shared_ptr<DruminClient> initWithDelegate(std::weak_ptr<DruminDelegate> delegate, std::optional<std::string> clientId,
                                                          std::string domain, std::string productKey,
                                                          std::optional<std::string> deviceToken,
                                                          core::Mode runLoopMode = core::Mode::Default);
    ~DruminClient() override;

    void setHost(std::string host, uint16_t port);
    void useLongConnection() { m_longConnectionFlag = true; }

    const std::string& deviceId() const { return m_clientId; }
    const std::string& clientId() const { return m_clientId; }
    const std::string& deviceToken() const { return m_deviceToken; }
    const std::string& domain() const { return m_domain; }
    const std::string& productKey() const { return m_productKey; }
    const std::string& host() const { return m_host; }
    int64_t port() const { return m_port; }
    int32_t connectStatus() const { return m_connectStatus; }
    const std::weak_ptr<DruminDelegate>& delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<DruminDelegate> delegate) { m_delegate = std::move(delegate); }
    int64_t reconnectTimes() const { return m_reconnectTimes; }

    void connect();
    bool disconnect();
    void disconnect(bool manually);

    bool registerDeviceWithProductVersion(const std::string& productVersion, const std::string& xplatform,
                                          const core::Json& info = nullptr);
    bool reportInfo(const core::Json& info);
    bool bindUser(const std::string& user, const std::string& expireTime, const std::string& nonce,
                  const std::string& signature, const core::Json& info = nullptr);
    bool unbindUser(const std::string& user);
    bool publishMessage(const core::Json& object, const std::string& path);

    void applicationEnterBackground();
    void applicationEnterForeground();

    // mqtt::SessionDelegate
    void session(mqtt::Session& session, mqtt::StreamEvent event) override;
    void session(mqtt::Session& session, const std::string& payload, const std::string& topic) override;

private:
    DruminClient() = default;

    void lookUpAndConnect(const std::string& host);
    void initReachable();
    void onReachable();
    void onUnReachable();
    void handleNetworkError();
    void scheduleReconnect();
    void cancelReconnect();
    void didReconnect(core::Timer& timer);
    // A register or bind waiting for its answer, with its 20 s time-out; asked for before the
    // connection opened, it is held (path and body) until it does.
    struct Pending {
        void (*answer)(DruminDelegate&, DruminClient&, int32_t);
        bool active = false;
        std::shared_ptr<core::Timer> timer;
        std::optional<std::pair<std::string, core::Json>> held;
    };
    // Publishes the request, or holds it until the connection opens, and arms its time-out.
    void send(Pending& pending, const core::Json& body, const std::string& path);
    void sendHeld();
    void armTimeout(Pending& pending);
    // Ends the wait and tells the delegate the code.
    void finish(Pending& pending, int32_t code);
    void syncData();
    void sendConnectEvent();
    std::string getMessageTimestamp() const;
    void handleSpecify(const core::Json& body);
    void handleBroadcast(const core::Json& body, const std::string& key);
    void sendSpecifyAck(const std::string& user, const std::vector<std::string>& msgIds,
                        const std::vector<std::string>& types, const core::Json& timestamp);
    void forgetUser(const std::string& user);
    // Delegate calls go out on the main queue, to the delegate of that moment.
    template <class F>
    void tell(F call);

    bool m_longConnectionFlag = false;
    bool m_manuallyDisconnected = false;
    int32_t m_connectStatus = Disconnected;
    std::shared_ptr<mqtt::Session> m_mosClient;
    std::weak_ptr<DruminDelegate> m_delegate;
    bool m_reachInitialised = false;
    core::Mode m_runLoopMode = core::Mode::Default;
    core::Json m_messageTimestamp = core::Json::object();
    core::Json m_broadcastMsgTimestamp = core::Json::object();
    core::Json m_userSignature = core::Json::object();
    int64_t m_reconnectTimes = 0;
    std::shared_ptr<core::Timer> m_reconnectTimer;
    // Fires once a connection has lasted long enough to start the back-off again.
    std::shared_ptr<core::Timer> m_stableTimer;
    Pending m_registering;
    Pending m_binding;
    std::vector<std::string> m_historyMsgId;
    int64_t m_msgIndex = 0;
    std::string m_host;
    int64_t m_port = 6001;
    std::string m_productKey;
    std::string m_clientId;
    std::string m_domain;
    std::string m_deviceToken;
    bool m_tls = false;
    // A broker lookup is under way on a worker; the attempt counter tells a stale answer.
    bool m_lookupPending = false;
    uint64_t m_attempt = 0;
    bool m_lastReachable = false;
    std::vector<core::Subscription> m_observations;
    std::shared_ptr<core::Json> m_pendingSync; // the state the queued write will store
};
