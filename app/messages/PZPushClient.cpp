/*
 * Registers the device's push token with the push server over https and keeps a long connection to
 * the push broker through DruminClient. sendPushInfoToServer makes the connection object and sends
 * the register request. A successful reply's mask goes to checkMask, which compares it with the
 * registration record kept in user defaults and only then starts the connection. On connect,
 * m_pushType decides whether the device registers again or just reports its info, and the
 * signed-in learner is bound with a signature fetched from the push server. Later sign-in changes
 * bind or unbind, and incoming messages go to the callback and then the message signal.
 */
#include "app/messages/PZPushClient.h"

#include <utility>

#include "app/Classes/Settings/LMAppVersion.h"
#include "app/Classes/Settings/LMSettingStore.h"
#include "app/Classes/Settings/LMSettings.h"
#include "app/Classes/Session/WUser.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "platform/core/Assert.h"
#include "platform/core/CheckedInteger.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Guard.h"
#include "platform/core/KeyedArchive.h"
#include "platform/core/ProcessState.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Url.h"

namespace {

// The user-defaults key of the archived registration record: app version, time and mask.
constexpr const char* kRegInfoKey = "PUSH_SETTING_REGINFO";

// The push server's address; the token and the learner's binding travel only over https.
std::optional<std::string> pushRoot()
{
    const LMHostRoot root = LMSettings::shared().hostRoot("pushRoot");
    if (root.empty() || root.scheme != "https")
        return std::nullopt;
    return root.url();
}

// The push library's product domain: the course site's host name.
std::string productDomain()
{
    std::string host = LMSettings::shared().courseSiteRoot().authority;
    // The port is dropped: an authority of host:8443 gives host.
    if (auto colon = host.find(':'); colon != std::string::npos)
        host.resize(colon);
    return host;
}

// A plain GET of the push server's, outside the request managers: no common parameters.
void sendPlain(const std::string& url, net::ReplyKind kind, net::Completion completion)
{
    net::HttpOperation::create(net::HttpRequest::get(url), net::ReplyPolicy{kind, {}}, std::move(completion))->start();
}

struct SecondClient {
    // Holds the client that registerDeviceToken made; each call replaces it and releases the one
    // held before.
    std::shared_ptr<PZPushClient> kept;
};

} // namespace

std::optional<PZDruminClientRegInfo> PZDruminClientRegInfo::load()
{
    const std::string bytes = core::UserDefaults::standard().dataForKey(kRegInfoKey);
    if (bytes.empty())
        return std::nullopt;
    const auto root = core::KeyedArchive::unarchive(bytes);
    // No stored bytes, or an archive that is not an object, both read as no record, which makes
    // checkMask ask for registration.
    if (!root || !root->is_object())
        return std::nullopt;
    PZDruminClientRegInfo info;
    info.regAppVersion = core::asText(core::at(*root, "regAppVersion"));
    info.regDate = core::asDouble(core::at(*root, "regDate"));
    info.mask = uint64_t(core::asInt64(core::at(*root, "mask")));
    return info;
}

void PZDruminClientRegInfo::save() const
{
    auto& defaults = core::UserDefaults::standard();
    defaults.setData(core::KeyedArchive::archive({{"regAppVersion", regAppVersion}, {"regDate", regDate}, {"mask", mask}}),
                     kRegInfoKey);
    // synchronize writes the record out now rather than at some later save.
    defaults.synchronize();
}

std::shared_ptr<PZPushClient> PZPushClient::sharedInstance()
{
    return core::ProcessLocal<core::LazyShared<PZPushClient>, core::DependsOn<core::LazyShared<WUser>>>::get().get([] {
        auto client = std::shared_ptr<PZPushClient>(new PZPushClient());
        // followSignIn runs only once the shared pointer exists, because it needs weak_from_this,
        // which is empty inside the constructor.
        client->followSignIn();
        return client;
    });
}

void PZPushClient::followSignIn()
{
    auto user = WUser::sharedInstance();
    // The id at start is remembered so that a later sign-out can unbind it after WUser has cleared
    // its own.
    m_boundUser = user->userID();
    // The connection binds whoever is signed in when it comes up; later changes bind or unbind
    // here. A sign-out has cleared the id already, so the one bound before is unbound.
    m_lifetime += user->isLoginedSignal().skip(1).subscribe(core::guarded(weak_from_this(), [](PZPushClient& self, bool on) {
        if (on) {
            self.m_boundUser = WUser::sharedInstance()->userID();
            self.bindUser(self.m_boundUser);
        } else {
            self.unbindUser(std::exchange(self.m_boundUser, {}));
        }
    }));
}

std::shared_ptr<PZPushClient> PZPushClient::initWithDeviceToken(const std::optional<std::string>& token)
{
    // A client made here does not follow sign-in; with no token, it registers nothing.
    auto client = std::shared_ptr<PZPushClient>(new PZPushClient());
    if (token)
        client->sendPushInfoToServer(*token);
    return client;
}

std::shared_ptr<PZPushClient> PZPushClient::registerDeviceToken(const std::optional<std::string>& token)
{
    auto& slot = core::ProcessLocal<SecondClient>::get().kept;
    slot = initWithDeviceToken(token);
    return slot;
}

std::string PZPushClient::buildPushRegisterURL(const std::string& token) const
{
    LM_ASSERT_MAIN();
    const auto root = pushRoot();
    if (!root)
        return {};
    // The token and key are percent-encoded, and push is on or off according to the reminder
    // setting. Without an https push root the URL is empty, and the caller sends nothing.
    return *root + "/register?token=" + net::percentEncode(token) + "&keyfrom=" + net::percentEncode(appKeyFrom()) +
           "&push=" + (LMSettingStore::isRemindOn() ? "on" : "off");
}

void PZPushClient::sendPushInfoToServer(const std::string& token)
{
    LM_ASSERT_MAIN();
    // The same token twice is ignored, so a repeated registration does not tear down and rebuild
    // the connection.
    if (m_token == token)
        return;
    m_token = token;

    auto& settings = LMSettings::shared();
    // The old client goes first: destroying it closes its connection.
    m_druminClient = nullptr;
    m_druminClient = DruminClient::initWithDelegate(weak_from_this(), std::nullopt, productDomain(), settings.text("pushProductKey"), token);
    if (m_druminClient) {
        m_druminClient->useLongConnection();
        // A port that does not fit 16 bits reads as 0: 8883 stays 8883, while 70000 becomes 0.
        m_druminClient->setHost(settings.hostName("pushMqttHost"), core::checkedInteger<uint16_t>(core::leadingInteger(settings.text("pushMqttPort"))).value_or(0));
    }

    const std::string url = buildPushRegisterURL(token);
    // The connection object exists now but is not connected; connecting waits for a successful
    // register reply through checkMask.
    if (url.empty())
        return;
    sendPlain(url, net::ReplyKind::Json,
              core::guarded(weak_from_this(), [](PZPushClient& self, const std::shared_ptr<net::HttpOperation>&,
                                                 const std::optional<core::Json>& reply, const std::optional<net::Error>& error) {
                  // A transport error, a missing reply or a false success ends here, and the
                  // connection is never started.
                  if (error || !reply || !core::asBool(core::at(*reply, "success")))
                      return;
                  self.checkMask(uint64_t(core::asInt64(core::at(*reply, "mask"))));
              }));
}

void PZPushClient::checkMask(uint64_t mask)
{
    LM_ASSERT_MAIN();
    m_mask = mask;
    auto info = PZDruminClientRegInfo::load();
    if (!info) {
        // With no record, registration is requested; the record itself is written only after the
        // server accepts the registration.
        m_pushType |= kRegisterDevice;
    } else {
        // A record is fresh when it was made by this app version within kRegistrationLife of now.
        // A stale record replaces any other request with registration; a fresh one with a
        // different mask adds a report. For example, a record saved with mask 0 and a server mask
        // of 5 brings one report, and 5 is stored.
        const bool fresh = info->regAppVersion == appVersion() && core::now() - info->regDate <= kRegistrationLife;
        if (!fresh)
            m_pushType = kRegisterDevice;
        else if (info->mask != mask)
            m_pushType |= kReportInfo;
        info->mask = mask;
        info->save();
    }
    connectDruminClient();
}

void PZPushClient::connectDruminClient()
{
    LM_ASSERT_MAIN();
    // The library never blocks the main thread (its broker lookup runs on a worker), and its
    // connection belongs to the main loop; a later turn lets the caller finish first.
    core::dispatchMainAsync(core::guarded(weak_from_this(), [](PZPushClient& self) {
        // The client is copied out so it stays alive through both calls. Disconnecting first makes
        // this a restart when it is already connected.
        if (auto client = self.m_druminClient) {
            client->disconnect();
            client->connect();
        }
    }));
}

core::Json PZPushClient::deviceInfo() const
{
    return {{"oldDeviceId", m_token.value_or("")}, {"mask", m_mask}};
}

void PZPushClient::druminClientDidConnect(DruminClient& client, bool success)
{
    LM_ASSERT_MAIN();
    // A failed connect, or a callback from a client that has since been replaced, does nothing
    // here but still goes out on the connect signal.
    if (success && &client == m_druminClient.get()) {
        if (m_pushType & kRegisterDevice)
            client.registerDeviceWithProductVersion(appVersion(), "iPhone", deviceInfo());
        if (m_pushType & kReportInfo)
            client.reportInfo(deviceInfo());
        bindUser(WUser::sharedInstance()->userID());
    }
    m_connects.sendNext(success);
}

void PZPushClient::druminClient_didRegisterDeviceResponse(DruminClient& client, int32_t code)
{
    LM_ASSERT_MAIN();
    // Any code other than 200 leaves m_pushType as it was, so the next connect tries registering
    // again.
    if (code != 200)
        return;
    // The stored mask stays 0: the next registration with a mask brings one report.
    PZDruminClientRegInfo{appVersion(), core::now(), 0}.save();
    client.reportInfo(deviceInfo());
    // Cleared after the report, so a reconnect neither registers nor reports again until checkMask
    // asks.
    m_pushType = 0;
}

void PZPushClient::druminClientDidDisconnect(DruminClient& client)
{
    LM_ASSERT_MAIN();
    m_disconnects.sendNext(client.shared_from_this());
}

void PZPushClient::druminClient_didReceiveSpecifyMessage(DruminClient&, const core::Json& messages)
{
    LM_ASSERT_MAIN();
    // The callback, when set, sees each batch before the signal's subscribers do.
    if (m_didReceiveMessage)
        m_didReceiveMessage(*this, messages);
    m_messages.sendNext(messages);
}

void PZPushClient::bindUser(const std::string& userID)
{
    LM_ASSERT_MAIN();
    // With nobody signed in or push switched off, no binding is asked for.
    if (userID.empty() || !LMSettingStore::isPushOn())
        return;
    genSignature(userID);
}

void PZPushClient::genSignature(const std::string& userID)
{
    LM_ASSERT_MAIN();
    const auto root = pushRoot();
    if (!root)
        return;
    sendPlain(*root + "/genSignature?keyfrom=" + net::percentEncode(appKeyFrom()), net::ReplyKind::Json,
              core::guarded(weak_from_this(), [userID](PZPushClient& self, const std::shared_ptr<net::HttpOperation>&,
                                                       const std::optional<core::Json>& reply, const std::optional<net::Error>& error) {
                  // The reply must be an object with a nonzero success; anything else drops the
                  // binding silently.
                  if (error || !reply || !reply->is_object() || core::asInt64(core::at(*reply, "success")) == 0)
                      return;
                  // Checked at reply time, because the connection object may be missing if
                  // creating it failed.
                  if (!self.m_druminClient)
                      return;
                  const core::Json& given = core::at(*reply, "userId");
                  // A user id in the reply takes precedence over the local one.
                  const std::string user = given.is_null() ? userID : core::asText(given);
                  self.m_druminClient->bindUser(user, core::asText(core::at(*reply, "expire_time")), core::asText(core::at(*reply, "nonce")),
                                                core::asText(core::at(*reply, "signature")));
              }));
}

void PZPushClient::unbindUser(const std::string& userID)
{
    LM_ASSERT_MAIN();
    // Without a connection object, the unbind is skipped.
    if (m_druminClient)
        m_druminClient->unbindUser(userID);
}

void PZPushClient::offPush()
{
    LM_ASSERT_MAIN();
    const auto root = pushRoot();
    // A non-empty token and an https push root are both needed; otherwise nothing is sent.
    if (!m_token || m_token->empty() || !root)
        return;
    const std::string imei = LMHTTPManager::baseManager()->macaddress().value_or("");
    // The request carries push=off and the base manager's macaddress value, or an empty one. No
    // completion is given, so the reply is ignored.
    sendPlain(*root + "/register?token=" + net::percentEncode(*m_token) + "&keyfrom=" + net::percentEncode(appKeyFrom()) +
                  "&push=off&imei=" + net::percentEncode(imei),
              net::ReplyKind::Text, nullptr);
}
