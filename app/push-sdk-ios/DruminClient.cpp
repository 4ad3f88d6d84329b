/*
 * Keeps one MQTT session to the push broker and turns its events into delegate calls on the main
 * thread. connect() reaches the built-in plain-text host through a background address lookup, and
 * any other host directly. Reachability and app-lifecycle notifications drive disconnects and
 * reconnects, and failures feed a randomized, growing back-off. Register and bind requests each
 * use a Pending slot: held until the connection opens, then answered by the broker's ack, by 700
 * on connection failure or by 701 on time-out. Per-user timestamps, signatures, broadcast
 * timestamps and a ring of recent message ids are loaded at creation and written back through
 * syncData.
 */
#include "app/push-sdk-ios/DruminClient.h"

#include <algorithm>

#include "app/Classes/Settings/LMSettings.h"
#include "app/push-sdk-ios/DruminHostRequest.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Device.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Guard.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/PendingWork.h"
#include "platform/core/Random.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"

namespace {

// These keys are the UserDefaults names that initWithDelegate reads and syncData writes, as well
// as the keys of the snapshot.
const char* const kMsgTimestampKey = "druminMsgTimestamp";
const char* const kUserSignatureKey = "DruminUserSignature";
const char* const kBroadcastTimestampKey = "DruminBroadcastMsgTimestamp";
const char* const kHistoryKey = "DruminHistoryMessages";
const char* const kHistoryIndexKey = "DruminHistoryMessageIndex";
const char* const kSdkVersion = "0.4.2";
constexpr core::Seconds kRequestTimeout = 20;
// A broker that takes the connection and never answers is given up after the session's connect
// time-out, and the reconnect rules follow. Together with the broker lookup's 5 s it stays under
// the request time-out, so a register or bind made as an attempt starts hears how the attempt
// ended (sent, or 700) before its own 701.
static_assert(5 + mqtt::kConnectTimeout < kRequestTimeout);
// The back-off step count stops growing here. From then on each delay falls between 240 and 479 s.
constexpr int64_t kMaxReconnectCount = 40;
// A connection must stay up this long before the back-off starts again from nothing, so a broker
// that accepts and then drops every connection sees the growing delays.
constexpr core::Seconds kStableConnection = 60;

std::string builtInHost()
{
    return LMSettings::shared().hostName("pushMqttHost");
}

// The analytics library's device id when it is linked in: it registers "QSTracker" with a
// class-level getter of its device id.
std::string trackerDeviceId()
{
    if (!core::ClassRegistry::isRegistered("QSTracker"))
        return {};
    auto getter = core::ClassRegistry::classInfo("QSTracker").callback<std::string()>();
    // This is empty when the class is not registered or has no getter. initWithDelegate then falls
    // back to the system device identifier.
    return getter ? getter() : std::string();
}

// A message id or user as text: texts and numbers only.
std::optional<std::string> idText(const core::Json& value)
{
    // Null, boolean, object and array values give nullopt, and callers skip that element or field.
    if (value.is_string() || value.is_number())
        return core::asText(value);
    return std::nullopt;
}

std::string joined(const std::vector<std::string>& items)
{
    std::string out;
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? ";" : "") + items[i];
    return out;
}

// These two become the Pending slots' answer, so finish can report either request through one
// path.
void answerRegister(DruminDelegate& d, DruminClient& c, int32_t code)
{
    d.druminClient_didRegisterDeviceResponse(c, code);
}

void answerBind(DruminDelegate& d, DruminClient& c, int32_t code)
{
    d.druminClient_didBindUserResponse(c, code);
}

} // namespace

template <class F>
void DruminClient::tell(F call)
{
    // The call is posted even when already on the main thread, so delegate code never runs in the
    // middle of the client's own state changes. A client or delegate gone by then drops it.
    core::dispatchMainAsync([weak = weak_from_this(), call = std::move(call)] {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto d = self->m_delegate.lock())
            call(*d, *self);
    });
}

std::shared_ptr<DruminClient> DruminClient::initWithDelegate(std::weak_ptr<DruminDelegate> delegate, std::optional<std::string> clientId,
                                                             std::string domain, std::string productKey,
                                                             std::optional<std::string> deviceToken, core::Mode runLoopMode)
{
    // Without a domain or product key there is no client. Every topic and connect-event entry
    // starts with the domain.
    if (domain.empty() || productKey.empty()) {
        core::log(core::LogLevel::Warning,
                  "-[DruminClient initWithDelegate:clientId:domain:productKey:deviceToken:runLoop:forMode:] invalid params");
        return nullptr;
    }
    std::shared_ptr<DruminClient> client(new DruminClient());
    auto& c = *client;
    c.m_runLoopMode = runLoopMode;
    c.m_registering.answer = answerRegister;
    c.m_binding.answer = answerBind;
    // Without a given id, the id is the domain, "-", and the analytics or system device id: domain
    // "d" and device "x" give "d-x".
    if (clientId && !clientId->empty())
        c.m_clientId = *clientId;
    else {
        std::string device = trackerDeviceId();
        if (device.empty())
            device = core::Device::identifier();
        c.m_clientId = domain + "-" + device;
    }
    c.m_productKey = std::move(productKey);
    c.m_domain = std::move(domain);
    // A missing or empty token is sent as "noToken" in every register, bind and unbind body.
    c.m_deviceToken = deviceToken && !deviceToken->empty() ? *deviceToken : "noToken";
    c.m_delegate = std::move(delegate);
    c.m_host = builtInHost();
    c.m_tls = core::textBool(LMSettings::shared().text("pushMqttTLS"));

    // This is the MQTT last-will message, which the broker publishes for this client if the
    // connection ends without a clean close.
    const core::Json will{{"key", LMSettings::shared().text("pushWillKey")}, {"platform", 6001}};
    c.m_mosClient = mqtt::Session::create({.clientId = c.m_clientId,
                                           .keepAlive = 60,
                                           .connectTimeout = mqtt::kConnectTimeout,
                                           .cleanSession = true,
                                           .will = mqtt::Will{"verify", core::toJsonText(will), 1, true},
                                           .tls = c.m_tls});
    if (!c.m_mosClient) {
        core::log(core::LogLevel::Error, "DruminClient: the MQTT session could not be made; push stays off");
        return nullptr;
    }
    // The session reports to this client. The destructor clears that link before closing.
    c.m_mosClient->setDelegate(client);

    auto& defaults = core::UserDefaults::standard();
    // A stored value that is absent or not an object starts as an empty map.
    auto loadMap = [&](const char* key) {
        core::Json stored = defaults.objectForKey(key);
        return stored.is_object() ? stored : core::Json::object();
    };
    c.m_messageTimestamp = loadMap(kMsgTimestampKey);
    c.m_broadcastMsgTimestamp = loadMap(kBroadcastTimestampKey);
    c.m_userSignature = loadMap(kUserSignatureKey);
    const core::Json history = defaults.objectForKey(kHistoryKey);
    // Only the first kHistorySize stored ids are loaded, and any beyond that are ignored.
    for (const auto& id : core::asArray(history))
        if (c.m_historyMsgId.size() < kHistorySize)
            c.m_historyMsgId.push_back(core::asText(id));
    // Clamping keeps the ring's write position a valid index even if the stored value is out of
    // range.
    c.m_msgIndex = std::clamp<int64_t>(defaults.integerForKey(kHistoryIndexKey), 0, kHistorySize - 1);
    return client;
}

DruminClient::~DruminClient()
{
    m_observations.clear();
    // The manual flag plus the cleared observations keep any late callback from starting a
    // reconnect.
    m_manuallyDisconnected = true;
    for (auto* timer : {&m_reconnectTimer, &m_stableTimer, &m_registering.timer, &m_binding.timer})
        if (*timer)
            (*timer)->invalidate();
    if (m_mosClient) {
        // The delegate link is cleared before the close, so an event from that close does not come
        // back into this object.
        m_mosClient->setDelegate({});
        m_mosClient->close();
    }
    m_connectStatus = Disconnected;
}

void DruminClient::setHost(std::string host, uint16_t port)
{
    LM_ASSERT_MAIN();
    m_host = std::move(host);
    m_port = port;
}

void DruminClient::connect()
{
    LM_ASSERT_MAIN();
    // A client that is Connecting or Connected ignores the call. Reconnect timers, reachability
    // and foregrounding all pass through this guard.
    if (m_connectStatus != Disconnected)
        return;
    m_manuallyDisconnected = false;
    m_connectStatus = Connecting;
    // Under TLS the certificate names the host, so the name is what we connect to.
    if (m_host == builtInHost() && !m_tls)
        lookUpAndConnect(m_host);
    else
        m_mosClient->connect(m_host, int(m_port));
    // Runs on every connect, but sets up its observers only once.
    initReachable();
}

void DruminClient::lookUpAndConnect(const std::string& host)
{
    // Each lookup gets a new attempt number. A disconnect or backgrounding bumps m_attempt, so an
    // abandoned lookup's answer is dropped when it arrives.
    m_lookupPending = true;
    const uint64_t attempt = ++m_attempt;
    // The pending-work token is captured through to the main-thread step, so it is held until that
    // step has run or been skipped.
    core::DispatchQueue::global().async([weak = weak_from_this(), host, attempt, pending = core::PendingWork::startInBackground("push host lookup " + host)] {
        std::string address = DruminHostRequest::getIPByHost(host);
        core::dispatchMainAsync([weak, address = std::move(address), attempt, pending] {
            auto self = weak.lock();
            if (!self || attempt != self->m_attempt || !self->m_lookupPending)
                return;
            self->m_lookupPending = false;
            // An empty lookup answer falls back to connecting by host name.
            self->m_mosClient->connect(address.empty() ? self->m_host : address, int(self->m_port));
        });
    });
}

void DruminClient::initReachable()
{
    if (m_reachInitialised)
        return;
    m_reachInitialised = true;
    auto weak = weak_from_this();
    m_lastReachable = net::Reachability::shared().isReachable();
    // Changes only: the current state is what connect() just acted on.
    m_observations.push_back(net::Reachability::shared().subscribe(core::guarded(weak, [this, weak](net::ReachabilityStatus status) {
        // Status values above zero count as reachable.
        const bool reachable = int(status) > 0;
        // Only changes act. Repeated reports of the same state, and the state read at set-up, are
        // ignored.
        if (reachable == m_lastReachable)
            return;
        m_lastReachable = reachable;
        // The reaction runs 0.1 s later on a timer in the client's run-loop mode, and is skipped
        // if the client has gone by then.
        core::Timer::schedule(0.1, false, core::guarded(weak, [this, reachable](core::Timer&) {
            reachable ? onReachable() : onUnReachable();
        }), m_runLoopMode);
    })));
    auto& center = core::NotificationCenter::defaultCenter();
    m_observations.push_back(center.addObserver(ui::ApplicationDidEnterBackgroundNotification, nullptr,
                                                core::guarded(weak, [this](const core::Notification&) { applicationEnterBackground(); })));
    m_observations.push_back(center.addObserver(ui::ApplicationWillEnterForegroundNotification, nullptr,
                                                core::guarded(weak, [this](const core::Notification&) { applicationEnterForeground(); })));
}

void DruminClient::onReachable()
{
    // The client reconnects only when long connection is on and the owner has not disconnected.
    if (m_longConnectionFlag && !m_manuallyDisconnected)
        connect();
}

void DruminClient::onUnReachable()
{
    // The owner's own disconnect stands: the network's return must not undo it.
    if (m_manuallyDisconnected)
        return;
    // The loss is recorded as not manual, so onReachable can connect again later.
    disconnect(false);
}

bool DruminClient::disconnect()
{
    LM_ASSERT_MAIN();
    // The public form always returns true.
    disconnect(true);
    return true;
}

void DruminClient::disconnect(bool manually)
{
    LM_ASSERT_MAIN();
    m_manuallyDisconnected = manually;
    // The owner's disconnect ends every reconnect still waiting for its back-off.
    if (manually)
        cancelReconnect();
    // Even when already disconnected, the manual flag and the cancelled reconnect still take
    // effect.
    if (m_connectStatus == Disconnected)
        return;
    if (m_lookupPending) {
        // No session to close yet: the attempt ends here, as a close would have ended it.
        m_lookupPending = false;
        // Bumping m_attempt drops the lookup's later answer. handleNetworkError then reports a
        // failed connect and answers waiting requests with 700.
        ++m_attempt;
        handleNetworkError();
    } else
        m_mosClient->close();
    m_connectStatus = Disconnected;
}

void DruminClient::session(mqtt::Session& session, mqtt::StreamEvent event)
{
    LM_ASSERT_MAIN();
    // Events from any session other than the current one are ignored.
    if (&session != m_mosClient.get())
        return;
    if (event == mqtt::StreamEvent::Connected) {
        m_connectStatus = Connected;
        if (m_stableTimer)
            m_stableTimer->invalidate();
        // The back-off counter resets only after the connection has stayed up 60 s. The timer
        // check ignores a timer replaced by a later connection.
        m_stableTimer = core::Timer::schedule(kStableConnection, false, core::guarded(weak_from_this(), [this](core::Timer& t) {
            if (&t == m_stableTimer.get() && m_connectStatus == Connected)
                m_reconnectTimes = 0;
        }), m_runLoopMode);
        // The connect event with the users' timestamps goes out first, then the held register or
        // bind, then the delegate hears of the connection.
        sendConnectEvent();
        sendHeld();
        tell([](DruminDelegate& d, DruminClient& c) { d.druminClientDidConnect(c, true); });
        return;
    }
    // Every stream event other than Connected is treated as a failure.
    handleNetworkError();
}

void DruminClient::handleNetworkError()
{
    // While Connecting, this is a failed connect. Otherwise, including when already Disconnected,
    // it is reported as a disconnect.
    if (m_connectStatus == Connecting)
        tell([](DruminDelegate& d, DruminClient& c) { d.druminClientDidConnect(c, false); });
    else
        tell([](DruminDelegate& d, DruminClient& c) { d.druminClientDidDisconnect(c); });
    m_connectStatus = Disconnected;
    if (m_stableTimer)
        m_stableTimer->invalidate();
    m_stableTimer.reset();
    // Requests tied to this connection are answered 700 now rather than at their time-out. Their
    // timers are invalidated first.
    for (Pending* pending : {&m_binding, &m_registering})
        if (pending->active) {
            if (pending->timer)
                pending->timer->invalidate();
            finish(*pending, 700);
        }
    // Without a wanted long connection, network or owner consent, the counter resets, so the next
    // connection starts without delay.
    if (m_longConnectionFlag && net::Reachability::shared().isReachable() && !m_manuallyDisconnected)
        scheduleReconnect();
    else
        m_reconnectTimes = 0;
}

void DruminClient::scheduleReconnect()
{
    // Worked example: the first failure (n = 0) retries at once. n = 1 waits 6 to 11 s, and n = 2
    // waits 12 to 23 s.
    const int64_t n = m_reconnectTimes;
    if (n < kMaxReconnectCount)
        m_reconnectTimes = n + 1;
    core::Seconds delay = 0;
    if (n > 0)
        delay = double(6 * n + core::Random::next32() % uint32_t(6 * n));
    // Any earlier reconnect timer is invalidated. didReconnect also ignores a timer that is not
    // the current one.
    if (m_reconnectTimer)
        m_reconnectTimer->invalidate();
    m_reconnectTimer = core::Timer::schedule(delay, false, core::guarded(weak_from_this(), [this](core::Timer& t) { didReconnect(t); }),
                                             m_runLoopMode);
}

void DruminClient::cancelReconnect()
{
    if (m_reconnectTimer)
        m_reconnectTimer->invalidate();
    m_reconnectTimer.reset();
}

void DruminClient::didReconnect(core::Timer& timer)
{
    if (&timer != m_reconnectTimer.get())
        return;
    // The fired timer is forgotten before connecting, so a failure during the connect can arm a
    // fresh one.
    m_reconnectTimer.reset();
    connect();
}

void DruminClient::applicationEnterBackground()
{
    LM_ASSERT_MAIN();
    // Going to the background ends any back-off wait and closes the session without setting the
    // manual flag, so foregrounding can reconnect.
    cancelReconnect();
    if (m_lookupPending) {
        m_lookupPending = false;
        ++m_attempt;
        // A lookup abandoned mid-flight is reported as a failed connect, and requests waiting on
        // it get 700.
        if (m_connectStatus != Disconnected)
            handleNetworkError();
    } else
        m_mosClient->close();
    m_connectStatus = Disconnected;
    // The client's state is persisted each time the app goes to the background.
    syncData();
}

void DruminClient::applicationEnterForeground()
{
    LM_ASSERT_MAIN();
    // The back-off starts again from nothing on return to the foreground.
    m_reconnectTimes = 0;
    if (m_connectStatus == Disconnected && net::Reachability::shared().isReachable() && m_longConnectionFlag && !m_manuallyDisconnected)
        connect();
}

void DruminClient::syncData()
{
    // One write per main-loop turn, of the state at that moment; the snapshot outlives us.
    const bool queued = m_pendingSync != nullptr;
    if (!queued)
        m_pendingSync = std::make_shared<core::Json>();
    *m_pendingSync = core::Json{{kMsgTimestampKey, m_messageTimestamp},
                                {kUserSignatureKey, m_userSignature},
                                {kBroadcastTimestampKey, m_broadcastMsgTimestamp},
                                {kHistoryKey, m_historyMsgId},
                                {kHistoryIndexKey, m_msgIndex}};
    if (queued)
        return;
    core::dispatchMainAsync([weak = weak_from_this(), snapshot = m_pendingSync] {
        // The slot is cleared only if it still holds this snapshot. The write itself runs even if
        // the client is gone.
        if (auto self = weak.lock(); self && self->m_pendingSync == snapshot)
            self->m_pendingSync.reset();
        auto& defaults = core::UserDefaults::standard();
        defaults.setObjects(*snapshot);
        defaults.synchronize();
    });
}

// Requests.

bool DruminClient::publishMessage(const core::Json& object, const std::string& path)
{
    LM_ASSERT_MAIN();
    // Null objects and empty paths are refused. Everything else goes to the domain followed by the
    // path, e.g. "d" + "/ack".
    if (object.is_null() || path.empty())
        return false;
    m_mosClient->publish(m_domain + path, core::toJsonText(object), 1, true);
    return true;
}

bool DruminClient::registerDeviceWithProductVersion(const std::string& productVersion, const std::string& xplatform, const core::Json& info)
{
    LM_ASSERT_MAIN();
    if (productVersion.empty() || xplatform.empty())
        return false;
    // A second register while one is waiting returns true but sends nothing. The caller hears a
    // single answer, when the first one ends.
    if (m_registering.active)
        return true;
    m_registering.active = true;
    core::Json body{{"deviceId", m_clientId},
                    {"deviceToken", m_deviceToken},
                    {"productVersion", productVersion},
                    {"sdkVersion", kSdkVersion},
                    {"productKey", m_productKey},
                    {"osVersion", core::Device::systemVersion()},
                    {"deviceModel", core::Device::model()},
                    {"xplatform", xplatform}};
    // Entries in info replace same-named body fields, deviceId included.
    for (const auto& [key, value] : core::asDict(info).items())
        body[key] = value;
    send(m_registering, body, "/register");
    return true;
}

void DruminClient::send(Pending& pending, const core::Json& body, const std::string& path)
{
    // The session drops what is published before the connection opens, while the caller would
    // wait for an answer: the request goes out once the connection opens. A failed connection
    // answers it with 700, and the time-out, from now, with 701.
    if (m_connectStatus == Connected)
        publishMessage(body, path);
    else
        pending.held.emplace(path, body);
    // The time-out is armed whether the request went out or is held.
    armTimeout(pending);
}

void DruminClient::sendHeld()
{
    for (Pending* pending : {&m_registering, &m_binding})
        if (auto held = std::exchange(pending->held, std::nullopt); held && pending->active)
            publishMessage(held->second, held->first);
}

void DruminClient::armTimeout(Pending& pending)
{
    // Replaced, not cancelled: an earlier timer that fires is no longer the current one.
    pending.timer = core::Timer::schedule(kRequestTimeout, false, core::guarded(weak_from_this(), [this, &pending](core::Timer& t) {
        if (pending.active && &t == pending.timer.get())
            finish(pending, 701);
    }), m_runLoopMode);
}

void DruminClient::finish(Pending& pending, int32_t code)
{
    pending.active = false;
    pending.held.reset();
    // A still-valid timer is kept, as after an ack. When it fires, it finds the slot inactive and
    // does nothing.
    if (pending.timer && !pending.timer->isValid())
        pending.timer.reset();
    // The answer function is copied into the task, so the delegate call does not read the slot
    // again later.
    tell([answer = pending.answer, code](DruminDelegate& d, DruminClient& c) { answer(d, c, code); });
}

bool DruminClient::reportInfo(const core::Json& info)
{
    LM_ASSERT_MAIN();
    if (!info.is_object())
        return false;
    core::Json body = info;
    // deviceId is set after copying, so any deviceId in info is replaced.
    body["deviceId"] = m_clientId;
    return publishMessage(body, "/reportInfo");
}

bool DruminClient::bindUser(const std::string& user, const std::string& expireTime, const std::string& nonce,
                            const std::string& signature, const core::Json& info)
{
    LM_ASSERT_MAIN();
    if (user.empty() || expireTime.empty() || nonce.empty() || signature.empty())
        return false;
    if (m_binding.active)
        return true;
    m_binding.active = true;
    // A user with no stored timestamp gets "0". The bind body then sends it, and later connect
    // events list it.
    if (!m_messageTimestamp.contains(user))
        m_messageTimestamp[user] = "0";
    core::Json body{{"deviceId", m_clientId},  {"user", user},          {"productKey", m_productKey},
                    {"deviceToken", m_deviceToken}, {"timestamp", m_messageTimestamp[user]}, {"expire_time", expireTime},
                    {"nonce", nonce},           {"signature", signature}};
    for (const auto& [key, value] : core::asDict(info).items())
        body[key] = value;
    // The signature is stored before any ack. A 200 bind ack then persists it through syncData.
    m_userSignature[user] = signature;
    send(m_binding, body, "/reg_bind");
    return true;
}

bool DruminClient::unbindUser(const std::string& user)
{
    LM_ASSERT_MAIN();
    if (user.empty())
        return false;
    // The signature is blanked, not removed. The user stays in connect events with an empty
    // signature until /cancel_bindack forgets them.
    m_userSignature[user] = "";
    publishMessage(core::Json{{"deviceId", m_clientId}, {"user", user}, {"deviceToken", m_deviceToken}}, "/cancel_bind");
    syncData();
    return true;
}

std::string DruminClient::getMessageTimestamp() const
{
    std::vector<std::string> entries;
    for (const auto& [user, timestamp] : m_messageTimestamp.items()) {
        // A user whose binding is already cancelled has no signature: an empty one, as unbinding leaves.
        const std::string signature = core::asText(core::at(m_userSignature, user));
        // Each entry is "domain:user:timestamp:signature", joined with ";", e.g.
        // "d:u1:0:sig;d:u2:5:".
        entries.push_back(m_domain + ":" + user + ":" + core::asText(timestamp) + ":" + signature);
    }
    return joined(entries);
}

void DruminClient::sendConnectEvent()
{
    core::Json body{{"deviceId", m_clientId}, {"users", getMessageTimestamp()}};
    // Broadcast timestamps go out as "domain:timestamp", and only for the keys that are stored.
    for (const char* key : {"attachment", "broadcast"})
        if (m_broadcastMsgTimestamp.contains(key))
            body[key] = m_domain + ":" + core::asText(m_broadcastMsgTimestamp[key]);
    publishMessage(body, "/reconnect2");
}

void DruminClient::sendSpecifyAck(const std::string& user, const std::vector<std::string>& msgIds, const std::vector<std::string>& types,
                                  const core::Json& timestamp)
{
    core::Json body{{"user", user}, {"msgIds", joined(msgIds)}, {"types", joined(types)}};
    // A timestamp is included only when handleSpecify found one to acknowledge.
    if (!timestamp.is_null())
        body["timestamp"] = timestamp;
    publishMessage(body, "/ack");
}

// Incoming.

void DruminClient::session(mqtt::Session& session, const std::string& payload, const std::string& topic)
{
    LM_ASSERT_MAIN();
    if (&session != m_mosClient.get())
        return;
    // Only our own domain's prefix comes off; a domain text elsewhere in the topic stays.
    const std::string path = topic.starts_with(m_domain) ? topic.substr(m_domain.size()) : topic;
    static const char* const known[] = {"/registerack", "/bindack", "/cancel_bindack", "/specify", "reconnect2_ack", "/broadcast", "/attachment"};
    if (std::none_of(std::begin(known), std::end(known), [&](const char* k) { return path == k; }))
        return;
    // Oversized payloads are dropped before parsing.
    if (payload.size() > kMaxPayload) {
        core::log(core::LogLevel::Warning, "push: dropped an oversized " + path + " message (" + std::to_string(payload.size()) + " bytes)");
        return;
    }
    // A payload that cannot be parsed becomes null. An empty payload is null without a warning.
    const core::Json body = core::parseJson(payload).value_or(core::Json());
    if (body.is_null() && !payload.empty())
        core::log(core::LogLevel::Warning, "push: " + path + " message is not JSON");

    if (path == "/registerack") {
        if (!m_registering.active)
            return;
        // The time-out stays armed and fires without effect.
        finish(m_registering, body.is_object() && body.contains("code") ? core::asInt(body["code"]) : 0);
    } else if (path == "/bindack") {
        if (!m_binding.active)
            return;
        // A body that is not JSON answers 600. On 200, the timestamp and signature stored by
        // bindUser are persisted.
        const int code = body.is_null() ? 600 : core::asInt(core::at(body, "code"));
        if (code == 200)
            syncData();
        finish(m_binding, code);
    } else if (path == "/cancel_bindack") {
        // The user's state is forgotten when the ack names them. The delegate then hears the code,
        // 600 if the body is not JSON.
        if (auto user = idText(core::at(body, "user")))
            forgetUser(*user);
        syncData();
        const int code = body.is_null() ? 600 : core::asInt(core::at(body, "code"));
        tell([code](DruminDelegate& d, DruminClient& c) { d.druminClient_didUnbindUserResponse(c, code); });
    } else if (path == "reconnect2_ack") {
        const auto& users = core::at(body, "users");
        // Only code 400 with a users text acts. Each ";" part in getMessageTimestamp's form names
        // a user between its first and second ":". For example, "d:u1:0:s;d:u2" forgets u1 and u2.
        if (core::asInt(core::at(body, "code")) != 400 || !users.is_string())
            return;
        const std::string text = users.get<std::string>();
        size_t at = 0;
        // The "<=" lets the last part after the final ";" be handled. An empty text gives one
        // empty part, which has no ":" and changes nothing.
        while (at <= text.size()) {
            const size_t end = std::min(text.find(';', at), text.size());
            const std::string part = text.substr(at, end - at);
            if (const size_t first = part.find(':'); first != std::string::npos) {
                const size_t second = part.find(':', first + 1);
                forgetUser(part.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
                syncData();
            }
            at = end + 1;
        }
    } else if (path == "/specify") {
        if (!body.is_array()) {
            if (!body.is_null())
                core::log(core::LogLevel::Warning, "push: /specify message is not a list");
            return;
        }
        handleSpecify(body);
    } else {
        if (!body.is_array()) {
            if (!body.is_null())
                core::log(core::LogLevel::Warning, "push: " + path + " message is not a list");
            return;
        }
        // Drops the leading slash, so the key is "broadcast" or "attachment", the keys
        // sendConnectEvent looks for.
        handleBroadcast(body, path.substr(1));
    }
}

void DruminClient::forgetUser(const std::string& user)
{
    m_messageTimestamp.erase(user);
    m_userSignature.erase(user);
}

void DruminClient::handleSpecify(const core::Json& body)
{
    // An empty list delivers nothing, acknowledges nothing and leaves every timestamp as it was.
    if (body.empty())
        return;
    core::Json fresh = core::Json::array();
    for (const auto& element : body) {
        if (!element.is_object())
            continue;
        const auto id = idText(core::at(element, "msgId"));
        if (id) {
            // A repeated id is not delivered again, though the loop below still acknowledges it.
            if (std::find(m_historyMsgId.begin(), m_historyMsgId.end(), *id) != m_historyMsgId.end())
                continue;
            // A full ring overwrites the slot at m_msgIndex and moves on, so the oldest id is
            // replaced first.
            if (m_historyMsgId.size() >= size_t(kHistorySize)) {
                m_historyMsgId[size_t(m_msgIndex)] = *id;
                m_msgIndex = (m_msgIndex + 1) % kHistorySize;
            } else
                m_historyMsgId.push_back(*id);
        }
        // An element without an id cannot be told apart from a repeat: delivered, never acknowledged.
        fresh.push_back(element);
    }
    if (!fresh.empty())
        tell([fresh](DruminDelegate& d, DruminClient& c) { d.druminClient_didReceiveSpecifyMessage(c, fresh); });

    // Only the last element moves the user's stored timestamp.
    const core::Json& last = body.back();
    core::Json ackTimestamp;
    if (const auto user = idText(core::at(last, "user"))) {
        if (m_messageTimestamp.contains(*user)) {
            const core::Json& stored = m_messageTimestamp[*user];
            // Compared as numbers. When the stored timestamp is older than the last element's
            // lastTime, the acks carry the stored value; otherwise they carry none.
            if (core::asDouble(stored) < core::asDouble(core::at(last, "lastTime")))
                ackTimestamp = stored;
        }
        // A missing timestamp removes the user's entry, and with it their place in connect events,
        // while their signature stays.
        if (const auto& ts = core::at(last, "timestamp"); !ts.is_null())
            m_messageTimestamp[*user] = ts;
        else
            m_messageTimestamp.erase(*user);
    }
    syncData();

    // One acknowledgement per user, users in order of first appearance.
    std::vector<std::string> users;
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> lists;
    for (const auto& element : body) {
        const auto user = idText(core::at(element, "user"));
        const auto id = idText(core::at(element, "msgId"));
        if (!user || !id)
            continue;
        auto it = std::find(users.begin(), users.end(), *user);
        if (it == users.end()) {
            users.push_back(*user);
            lists.emplace_back();
            it = users.end() - 1;
        }
        // Worked example: elements (u1,a), (u2,b), (u1,c) send u1 the ids "a;c" and u2 the id "b".
        auto& [ids, types] = lists[size_t(it - users.begin())];
        ids.push_back(*id);
        types.push_back(core::asText(core::at(element, "type")));
    }
    for (size_t i = 0; i < users.size(); ++i)
        sendSpecifyAck(users[i], lists[i].first, lists[i].second, ackTimestamp);
}

void DruminClient::handleBroadcast(const core::Json& body, const std::string& key)
{
    // Broadcasts go to the same delegate method as specify messages, whole, with no repeat check
    // and no acknowledgement.
    tell([body](DruminDelegate& d, DruminClient& c) { d.druminClient_didReceiveSpecifyMessage(c, body); });
    // An empty list, or a last element without a timestamp, removes the key.
    const core::Json& ts = body.empty() ? core::Json() : core::at(body.back(), "timestamp");
    if (ts.is_null())
        m_broadcastMsgTimestamp.erase(key);
    else
        m_broadcastMsgTimestamp[key] = ts;
    // Written at once; a whole-state write queued earlier in this turn carries the new map too,
    // so it cannot put the old one back.
    if (m_pendingSync)
        (*m_pendingSync)[kBroadcastTimestampKey] = m_broadcastMsgTimestamp;
    // Writes only the broadcast map, at once, without a synchronize call.
    core::UserDefaults::standard().setObject(m_broadcastMsgTimestamp, kBroadcastTimestampKey);
}
