#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/push-sdk-ios/DruminClient.h"
#include "platform/core/Json.h"
#include "platform/core/Lifetime.h"
#include "platform/core/Signal.h"

// The device's last registration with the push service, kept as a keyed archive in user
// defaults under "PUSH_SETTING_REGINFO".
struct PZDruminClientRegInfo {
    std::string regAppVersion;
    core::Seconds regDate = 0; // seconds since 1970
    uint64_t mask = 0;

    // Nullopt when nothing, or nothing readable, is stored.
    static std::optional<PZDruminClientRegInfo> load();
    void save() const;
};

// The application's push client: registers the device token with the push server over HTTP,
// drives the one push connection (DruminClient), binds the signed-in user with a signature the
// push server issues, and hands the live classroom what arrives.
//   PZPushClient::sharedInstance()->sendPushInfoToServer(token);
//   lifetime += PZPushClient::sharedInstance()->messageSignal().subscribe([](const core::Json& batch) { ... });
// The shared client binds the learner at each sign-in and unbinds at each sign-out by itself.
// Main thread only; every completion and signal arrives on the main queue. The learner's
// choices in settings hold across reconnects and launches: with the push switch off no user is
// bound, with the course-reminder switch off the registration says push is off.
class PZPushClient : public DruminDelegate, public std::enable_shared_from_this<PZPushClient> {
public:
    // Bits of pushType: work for the next successful connection.
    static constexpr int64_t kRegisterDevice = 2;
    static constexpr int64_t kReportInfo = 8;
    // A registration record older than this is renewed.
    static constexpr core::Seconds kRegistrationLife = 86400;

    static std::shared_ptr<PZPushClient> sharedInstance();
    // A second, separate client kept in a slot of its own, replacing the one kept before.
    static std::shared_ptr<PZPushClient> registerDeviceToken(const std::optional<std::string>& token);
    static std::shared_ptr<PZPushClient> initWithDeviceToken(const std::optional<std::string>& token);

    // Registers a new token and, once the server accepts it, connects; the token held already
    // does nothing.
    void sendPushInfoToServer(const std::string& token);
    // An empty id is ignored, as is any while the push switch is off.
    void bindUser(const std::string& userID);
    void unbindUser(const std::string& userID);
    // Tells the push server this device wants no pushes; nothing without a token.
    void offPush();
    // Disconnects and connects again on a later turn; nothing without a connection object.
    void connectDruminClient();
    // Whether a connection object exists, up or not.
    bool isConnected() const { return m_druminClient != nullptr; }

    // Each targeted message batch, as the library delivered it.
    core::Signal<core::Json> messageSignal() const { return m_messages; }
    // The outcome of each connection attempt.
    core::Signal<bool> connectSignal() const { return m_connects; }
    // Each lost connection, with its client.
    core::Signal<std::shared_ptr<DruminClient>> disconnectSignal() const { return m_disconnects; }

    using MessageCallback = std::function<void(PZPushClient&, const core::Json&)>;
    void setDidReceiveMessage(MessageCallback callback) { m_didReceiveMessage = std::move(callback); }

    const std::shared_ptr<DruminClient>& druminClient() const { return m_druminClient; }
    const std::optional<std::string>& token() const { return m_token; }
    uint64_t mask() const { return m_mask; }
    int64_t pushType() const { return m_pushType; }

    // The registration address for a token, push on or off as the reminder switch says.
    std::string buildPushRegisterURL(const std::string& token) const;
    void checkMask(uint64_t mask);
    void genSignature(const std::string& userID);

    // DruminDelegate
    void druminClientDidConnect(DruminClient& client, bool success) override;
    void druminClient_didRegisterDeviceResponse(DruminClient& client, int32_t code) override;
    void druminClientDidDisconnect(DruminClient& client) override;
    void druminClient_didReceiveSpecifyMessage(DruminClient& client, const core::Json& messages) override;

private:
    PZPushClient() = default;

    // Binds at each sign-in and unbinds at each sign-out, for the shared client only.
    void followSignIn();
    core::Json deviceInfo() const;

    core::Subject<core::Json> m_messages;
    core::Subject<std::shared_ptr<DruminClient>> m_disconnects;
    core::Subject<bool> m_connects;
    std::shared_ptr<DruminClient> m_druminClient;
    std::optional<std::string> m_token;
    uint64_t m_mask = 0;
    int64_t m_pushType = 0;
    MessageCallback m_didReceiveMessage;
    std::string m_boundUser; // the learner signed in when last heard, for the unbind at sign-out
    core::Lifetime m_lifetime;
};
