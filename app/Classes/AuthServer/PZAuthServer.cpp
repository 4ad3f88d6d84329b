/*
 * Talks to the account server over synchronous GET requests and keeps the resulting session in the
 * shared cookie jar and in user defaults. Mail sign-in runs from loginWithUserName through
 * loginKTP and loginKTPWithHTTPS to handleLoginKTP, which either stores the reply through
 * loginKTPSucessWithUserInfo or maps it to a PZAuthServerError. Social sign-in builds a similar
 * address and runs on a global queue. The launch checks poll the server, or replay the saved jar
 * and ask again in the background, where m_sessionGeneration lets logout() cancel the result. Each
 * store step ends by copying the whole jar into user defaults under "cookies_key".
 */
#include "app/Classes/AuthServer/PZAuthServer.h"

#include <utility>

#include "app/Classes/AuthServer/Hex.h"
#include "app/Classes/AuthServer/MD5Encrypt.h"
#include "app/Classes/AuthServer/PZAuthServerURL.h"
#include "app/Classes/AuthServer/RSAEncrypt.h"
#include "app/Classes/Settings/LMSettings.h"
#include "platform/core/ProcessState.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Url.h"

namespace {
// loginKTP also uses this domain to tell the server's verdict on the credentials from other
// failures; only the others trigger a follow-up "rp".
constexpr const char* kLoginStateDomain = "LoginStateDomain";
constexpr const char* kCookiesKey = "cookies_key";
// The request class the sign-in exchanges were written for gives up after 10 s; the launch
// checks use the longer default of a plain connection.
constexpr core::Seconds kRequestTimeout = 10;
// Used only by the two requests of requestUserInfoAndCookie.
constexpr core::Seconds kConnectionTimeout = 60;
// Social sign-in waits up to 12 s per try and passes 3 retries to sendSynchronousRequest.
constexpr core::Seconds kSocialTimeout = 12;
constexpr int kSocialRetries = 3;
constexpr const char* kUserInfoFailed = "获取用户信息失败!";

// Reply fields -> user-defaults keys of the store step.
constexpr std::pair<const char*, const char*> kStoredFields[] = {
    {"VELD-PC", "VELD-PC"}, {"VELD_SESS", "VELD_SESS"}, {"VELD_LOGIN", "VELD_LOGIN"},
    {"imageurl_big", "imageurl_big"}, {"imageurl_big", "localImg_big"}, {"username", "username"},
    {"imageurl", "imageurl"}, {"from", "from"}, {"userid", "userid"},
};
// What logout removes; the current user's own keys stay for WUser.
constexpr const char* kSessionKeys[] = {kCookiesKey, "VELD-PC", "VELD_SESS", "VELD_LOGIN", "imageurl_big", "imageurl", "from"};

// kProduct as a std::string, so it can start a chain of "+" concatenations.
std::string product() { return PZAuthServer::kProduct; }

// A value from a reply never brings its own header lines.
std::string headerValue(const core::Json& value)
{
    std::string text = core::asText(value);
    // For example, "abc\r\nX: y" is sent as "abcX: y".
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

// handleCookies defaults to true; only _autoLogin passes false, so that it can store the reply's
// cookies itself under its lock.
net::HttpResult send(const std::string& url, core::Seconds timeout, net::Headers headers = {}, int retries = 0,
                     bool handleCookies = true)
{
    auto request = net::HttpRequest::get(url);
    request.timeout = timeout;
    // Every header these exchanges add is a credential of the account server.
    for (const auto& [name, value] : headers.fields())
        request.credentialHeaders.push_back(name);
    request.headers = std::move(headers);
    request.handleCookies = handleCookies;
    return net::sendSynchronousRequest(request, retries);
}

// The reply as a JSON object; no reply, or one that is not an object, reads as empty.
core::Json replyObject(const std::string& body)
{
    auto parsed = core::parseJson(body);
    return parsed && parsed->is_object() ? std::move(*parsed) : core::Json::object();
}

void addSessionCookies(core::Json& info, const net::HttpResponse& response)
{
    // Both names are always written, as "" when no Set-Cookie sets them. Because "" is not null,
    // the store step then overwrites older stored values with it.
    const auto setCookies = response.headers.values("Set-Cookie");
    for (const char* name : {"VELD_SESS", "VELD_LOGIN"})
        info[name] = PZAuthServer::getValue(setCookies, name).value_or("");
}

std::string_view trimmed(std::string_view text)
{
    // For example, "  a b \t" becomes "a b", and text of blanks only becomes empty.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Transport messages may quote the address, whose query carries credentials: keep only its path.
PZAuthServerError transportError(const net::Error& error, const std::string& url)
{
    std::string message = error.message;
    if (const auto at = message.find(url); at != std::string::npos)
        message.replace(at, url.size(), url.substr(0, url.find('?')));
    return {"NetworkRequestErrorDomain", long(error.code), message, core::Json::object()};
}

PZAuthServerError loginStateError(int tpcode)
{
    // 500 and 503 share code 5; any other tpcode, 0 included, gives 6.
    switch (tpcode) {
    case 412: return {kLoginStateDomain, 1, "LOGIN_STATE_MORE_TIMES_ERROR", core::Json::object()};
    case 420: return {kLoginStateDomain, 2, "LOGIN_STATE_USERNAME_ERROR", core::Json::object()};
    case 422: return {kLoginStateDomain, 3, "LOGIN_STATE_ACCOUNT_LOCKED", core::Json::object()};
    case 460: return {kLoginStateDomain, 4, "LOGIN_STATE_PASSWORD_ERROR", core::Json::object()};
    case 500:
    case 503: return {kLoginStateDomain, 5, "LOGIN_STATE_SERVER_ERROR", core::Json::object()};
    default: return {kLoginStateDomain, 6, "LOGIN_STATE_OTHER_ERROR", core::Json::object()};
    }
}

std::string accountParts(int type, const std::string& openId)
{
    const auto q = PZAuthServerURL::queryValue;
    switch (type) {
    // WeChat and QQ also send the open id escaped; Sina Weibo sends none, and an unknown type adds
    // no "acc" at all.
    case PZAuthServer::WeChat: return "&acc=weixin-app-morv&opid=" + q(openId);
    case PZAuthServer::SinaWeibo: return "&acc=tsina-course-app";
    case PZAuthServer::QQ: return "&acc=cqq-course-app&opid=" + q(openId);
    default: return {};
    }
}
} // namespace

std::shared_ptr<PZAuthServer> PZAuthServer::sharedInstance()
{
    // A reset ends a running background check before the stores it writes are emptied.
    return core::ProcessLocal<core::LazyShared<PZAuthServer>, core::DependsOn<core::UserDefaults, net::CookieStorage>>::get().get();
}

PZAuthServer::PZAuthServer() = default;
PZAuthServer::~PZAuthServer() = default;

// Each accessor holds m_fields' lock for one read or write, and the getters return copies.
std::string PZAuthServer::username() const { return m_fields.with([](const Fields& f) { return f.username; }); }
void PZAuthServer::setUsername(const std::string& username) { m_fields.with([&](Fields& f) { f.username = username; }); }
std::string PZAuthServer::password() const { return m_fields.with([](const Fields& f) { return f.password; }); }
void PZAuthServer::setPassword(const std::string& password) { m_fields.with([&](Fields& f) { f.password = password; }); }
core::Json PZAuthServer::userInfo() const { return m_fields.with([](const Fields& f) { return f.userInfo; }); }
void PZAuthServer::setUserInfo(const core::Json& info) { m_fields.with([&](Fields& f) { f.userInfo = info; }); }
std::weak_ptr<PZAuthServerDelegate> PZAuthServer::delegate() const { return m_fields.with([](const Fields& f) { return f.delegate; }); }
void PZAuthServer::setDelegate(std::weak_ptr<PZAuthServerDelegate> delegate) { m_fields.with([&](Fields& f) { f.delegate = std::move(delegate); }); }

// Mail sign-in.

std::optional<PZAuthServerError> PZAuthServer::loginWithUserName(const std::string& userName, const std::string& password)
{
    // Stored escaped because both login requests paste username() into text as it is, so
    // username() returns the escaped form.
    setUsername(PZAuthServerURL::queryValue(userName));
    // Only the MD5 hex digest of the password is ever sent or encrypted.
    setPassword(MD5Encrypt::encrypt(password));
    auto error = loginKTP();
    // The digest is as good as the password to this server: keep it no longer than the sign-in.
    setPassword({});
    return error;
}

std::optional<PZAuthServerError> PZAuthServer::loginKTP()
{
    auto error = loginKTPWithHTTPS();
    if (!error)
        return std::nullopt;
    // Our requests keep no session apart from the shared jar, so there is no request-class session
    // to drop here.
    if (error->domain != kLoginStateDomain)
        authServerRP("ktptoken", "RE1");
    return error;
}

std::optional<PZAuthServerError> PZAuthServer::loginKTPWithHTTPS()
{
    // username() and password() are already escaped and hexadecimal, so they are appended without
    // escaping.
    const std::string url = PZAuthServerURL::authServerLogin(true) + "?app=mobile&product=" + product() +
                            "&tp=ktptoken&cf=7&show=true&format=json&username=" + username() + "&password=" + password() +
                            "&um=true";
    const auto result = send(url, kRequestTimeout);
    if (result.error)
        return transportError(*result.error, url);
    return handleLoginKTP(result.response);
}

std::optional<PZAuthServerError> PZAuthServer::handleLoginKTP(const net::HttpResponse& response)
{
    core::Json reply = replyObject(response.body);
    // Success needs status 200 and both "VELD-PC" and "userid". For example, a 200 reply with
    // "tpcode": 460 and no "VELD-PC" yields LOGIN_STATE_PASSWORD_ERROR with code 4.
    if (response.status != 200 || !reply.contains("VELD-PC") || !reply.contains("userid"))
        return loginKTPFailWithUserInfo(reply);
    addSessionCookies(reply, response);
    loginKTPSucessWithUserInfo(reply);
    return std::nullopt;
}

void PZAuthServer::loginKTPSucessWithUserInfo(const core::Json& info)
{
    auto& defaults = core::UserDefaults::standard();
    // Fields that read as null are skipped, so an earlier stored value under that key stays.
    for (const auto& [field, key] : kStoredFields)
        safeSet(defaults, core::at(info, field), key);
    defaults.synchronize();
    // Snapshots the jar after the request, which has already taken the reply's cookies when
    // handleCookies was on.
    saveCookie();
}

PZAuthServerError PZAuthServer::loginKTPFailWithUserInfo(const core::Json& reply)
{
    // A refusal without a tpcode becomes VeldRequestErrorDomain 1000.
    if (!reply.contains("tpcode"))
        return normalError();
    return loginStateError(core::asInt(reply.at("tpcode")));
}

PZAuthServerError PZAuthServer::normalError()
{
    return {"VeldRequestErrorDomain", 1000, "Veld Error", core::Json::object()};
}

std::optional<PZAuthServerError> PZAuthServer::authServerRP(const std::string& tp, const std::optional<std::string>& al)
{
    std::string url = PZAuthServerURL::authServerRP() + "?app=mobile&product=" + product() + "&tp=" + PZAuthServerURL::queryValue(tp);
    if (al)
        url += "&al=" + PZAuthServerURL::queryValue(*al);
    url += "&format=json";
    const auto result = send(url, kRequestTimeout);
    if (result.error)
        return transportError(*result.error, url);
    const core::Json reply = replyObject(result.response.body);
    // Only a reply with "pci" changes userInfo(); an "ecode" reply or any other reply leaves the
    // previous value in place.
    if (reply.contains("pci")) {
        setUserInfo(reply);
        return std::nullopt;
    }
    if (reply.contains("ecode"))
        return PZAuthServerError{"AuthServerDomain", core::asInt(reply.at("ecode")), {}, reply};
    return normalError();
}

bool PZAuthServer::getPciWithTp(const std::string& tp)
{
    // Decides from userInfo() alone, not from authServerRP's return value.
    authServerRP(tp, std::nullopt);
    const core::Json info = userInfo();
    return info.contains("pci") && info.contains("pc");
}

std::optional<PZAuthServerError> PZAuthServer::loginKTPWithHTTP(const core::Json& info)
{
    // The plain text is "username=<escaped name>&password=<md5 hex>". The key is info's "pc", read
    // as hexadecimal DER, and an unreadable key yields normalError().
    const auto cipher = RSAEncrypt::encryptText_withHexPublicKey("username=" + username() + "&password=" + password(),
                                                                 core::asText(core::at(info, "pc")));
    if (!cipher)
        return normalError();
    // The key comes over the wire with the pci; only TLS tells the server's from another's.
    const std::string url = PZAuthServerURL::authServerLogin(true) + "?app=mobile&product=" + product() +
                            "&tp=ktptoken&cf=7&show=true&format=json&pci=" + PZAuthServerURL::queryValue(core::asText(core::at(info, "pci"))) +
                            "&um=true";
    net::Headers headers;
    // The raw cipher bytes are sent as hexadecimal text, two characters per byte.
    headers.set("lo", Hex::hexString(*cipher));
    const auto result = send(url, kRequestTimeout, std::move(headers));
    if (result.error)
        return transportError(*result.error, url);
    return handleLoginKTP(result.response);
}

std::string PZAuthServer::formLoginUrlForSafariWithPci(const std::string& pci, const std::string& url)
{
    const auto root = LMSettings::shared().accountRoot();
    // The setting's scheme is ignored in favour of https. Both values use net::percentEncode
    // rather than queryValue, so an "@" in them stays encoded.
    return "https://" + root.authority + root.path + "/login/acc/cross/second?pci=" + net::percentEncode(pci) +
           "&ru=" + net::percentEncode(url);
}

void PZAuthServer::saveCookie(const net::Cookie& cookie, const std::string& key)
{
    auto& defaults = core::UserDefaults::standard();
    const core::Json properties = cookie.properties();
    defaults.setObject(cookie.value, key + "_value");
    // A cookie without a domain property is stored with an empty domain.
    defaults.setObject(properties.value("domain", ""), key + "_domain");
    defaults.setObject(cookie.path, key + "_path");
    // Our cookies are all of the first version of the format.
    defaults.setObject("0", key + "_version");
    // Kept so a cookie meant for TLS only is never rebuilt as one sent in the clear.
    defaults.setObject(cookie.secure, key + "_secure");
    defaults.synchronize();
}

std::optional<net::Cookie> PZAuthServer::cookieByKey(const std::string& key, const std::string& name)
{
    auto& defaults = core::UserDefaults::standard();
    const std::string value = core::asText(defaults.objectForKey(key + "_value"));
    // An empty stored value reads as absent, so a cookie saved with an empty value comes back as
    // nullopt.
    if (value.empty())
        return std::nullopt;
    // The name comes from the caller, and the stored "_version" is not read back.
    const core::Json properties = {{"name", name},
                             {"value", value},
                             {"domain", core::asText(defaults.objectForKey(key + "_domain"))},
                             {"path", core::asText(defaults.objectForKey(key + "_path"))},
                             {"secure", core::asBool(defaults.objectForKey(key + "_secure"))}};
    return net::Cookie::fromProperties(properties);
}

// Social-account sign-in.

void PZAuthServer::loginInAuthServerWithToken(const std::string& token, const std::string& openId,
                                              std::shared_ptr<PZAuthServerProgress> progress, int type)
{
    const std::string url = PZAuthServerURL::authServerLogin(true) + "?app=mobile&product=" + product() +
                            "&tp=tpac&cf=7&f=1&show=true&format=json&access_token=" + PZAuthServerURL::queryValue(token) +
                            accountParts(type, openId) + "&um=true";
    // Runs a progress step synchronously on the main thread only when a progress object was given;
    // the capture keeps that object alive for the worker.
    auto onMain = [progress](auto step) {
        if (progress)
            core::dispatchMainSync([&] { step(*progress); });
    };
    // Capturing shared_from_this keeps the client alive until the queued work ends, which requires
    // it to be owned by a shared_ptr, as sharedInstance's instance is.
    core::DispatchQueue::global().async([self = shared_from_this(), url, onMain] {
        onMain([](PZAuthServerProgress& p) { p.showProgress(); });
        const auto result = send(url, kSocialTimeout, {}, kSocialRetries);
        onMain([](PZAuthServerProgress& p) { p.hideProgress(); });
        if (result.error) {
            // On a transport failure the overlay shows for 2 s and the delegate is not told.
            onMain([](PZAuthServerProgress& p) { p.showText(kUserInfoFailed, 2); });
            return;
        }
        core::Json info = replyObject(result.response.body);
        if (info.contains("from")) {
            core::Json from = info["from"];
            info.erase("from");
            // Because "from" is renamed to "type", the store step finds no "from" and keeps the
            // previously stored value.
            info["type"] = std::move(from);
        }
        // Without Set-Cookie, VELD_SESS and VELD_LOGIN stay absent and the store step leaves their
        // old values.
        if (result.response.headers.has("Set-Cookie"))
            addSessionCookies(info, result.response);
        // A reply without "userid" ends silently; the spinner is already hidden.
        if (!info.contains("userid"))
            return;
        self->loginKTPSucessWithUserInfo(info);
        core::dispatchMainSync([&] {
            // A delegate that no longer exists is simply not told.
            if (auto delegate = self->delegate().lock())
                delegate->pzAuthServerLoginSuccessed();
        });
    });
}

// Session checks.

bool PZAuthServer::requestUserInfoAndCookie()
{
    net::Headers pollHeaders;
    if (auto pc = core::UserDefaults::standard().objectForKey("VELD-PC"); !pc.is_null())
        pollHeaders.set("pc", headerValue(pc));
    const core::Json poll = replyObject(send(PZAuthServerURL::authServerPoll() + "?product=" + product(), kConnectionTimeout, pollHeaders).response.body);
    // Only the presence of "login" is checked here, not its value.
    if (!poll.contains("login"))
        return false;

    net::Headers cqHeaders;
    const std::string credential = product() + "-PC";
    // Copies just the poll reply's "VELD-PC" field, built as product() + "-PC", into a header of
    // the same name for the cq request.
    for (const auto& [key, value] : poll.items())
        if (key == credential)
            cqHeaders.set(key, headerValue(value));
    const auto cq = send(PZAuthServerURL::authServerCq(product()), kConnectionTimeout, cqHeaders);
    if (!replyObject(cq.response.body).contains("login"))
        return false;
    // The poll reply is what gets stored, with the session cookies taken from the cq reply.
    core::Json info = poll;
    addSessionCookies(info, cq.response);
    loginKTPSucessWithUserInfo(info);
    return true;
}

void PZAuthServer::autoLogin()
{
    // The saved jar is back in the shared jar before the background check starts.
    setLoginCookie();
    // The queue is destroyed (and joined) before any other member, so this outlives the check.
    m_background->async([this] { _autoLogin(); });
}

void PZAuthServer::_autoLogin()
{
    // Taken before the credential is read: a sign-out from here on (the launch check failing at
    // the same time, say) outranks whatever this check learns.
    const uint64_t generation = [&] {
        std::lock_guard g(m_sessionMutex);
        return m_sessionGeneration;
    }();
    const auto pc = core::UserDefaults::standard().objectForKey("VELD-PC");
    // Without a stored "VELD-PC" there is no session to check.
    if (pc.is_null())
        return;
    net::Headers headers;
    headers.set("VELD-PC", headerValue(pc));
    // The reply's cookies are taken below, only while the check still counts.
    const std::string url = PZAuthServerURL::authServerRoot() + "co/cq?cf=7&product=" + product() + "&um=true";
    const auto result = send(url, kRequestTimeout, headers, 0, false);
    // The lock is held until the end of the method, so logout() cannot run between the generation
    // test and the store.
    std::lock_guard g(m_sessionMutex);
    if (generation != m_sessionGeneration)
        return;
    // The cookies are stored against the request's own address.
    net::CookieStorage::shared().setCookiesFromHeaders(result.response.headers.values("Set-Cookie"), url);
    const core::Json reply = replyObject(result.response.body);
    // Here "login" must read as true, not merely be present.
    if (!core::asBool(core::at(reply, "login")))
        return;
    loginKTPSucessWithUserInfo(reply);
    // Replays the jar that the store step just saved back into the shared jar.
    setLoginCookie();
}

void PZAuthServer::logout()
{
    std::lock_guard g(m_sessionMutex);
    // Any _autoLogin that took the old generation will now store nothing.
    ++m_sessionGeneration;
    // Every cookie in the shared jar goes, not only the account server's.
    net::CookieStorage::shared().deleteAllCookies();
    auto& defaults = core::UserDefaults::standard();
    for (const char* key : kSessionKeys)
        defaults.removeObjectForKey(key);
    defaults.synchronize();
}

// Stored values and cookies.

std::optional<std::string> PZAuthServer::getValue(const std::vector<std::string>& setCookies, const std::string& key)
{
    // Each field starts with the cookie's "name=value" pair; attributes follow after ";".
    for (const std::string& field : setCookies) {
        // For example, "VELD_SESS = abc ; Path=/" matches the key "VELD_SESS" and yields "abc".
        // Names compare exactly, so case matters.
        const std::string_view pair = std::string_view(field).substr(0, field.find(';'));
        const auto equals = pair.find('=');
        if (equals != std::string_view::npos && trimmed(pair.substr(0, equals)) == key)
            return std::string(trimmed(pair.substr(equals + 1)));
    }
    return std::nullopt;
}

void PZAuthServer::safeSet(core::UserDefaults& defaults, const core::Json& object, const std::string& key)
{
    // An empty key is skipped too.
    if (object.is_null() || key.empty())
        return;
    defaults.setObject(object, key);
}

void PZAuthServer::saveCookie()
{
    core::Json jar = core::Json::array();
    // Replaces the whole saved array with the jar's current contents.
    for (const auto& cookie : net::CookieStorage::shared().cookies())
        jar.push_back(cookie.properties());
    auto& defaults = core::UserDefaults::standard();
    defaults.setObject(jar, kCookiesKey);
    defaults.synchronize();
}

void PZAuthServer::setLoginCookie()
{
    const core::Json jar = core::UserDefaults::standard().objectForKey(kCookiesKey);
    for (const auto& properties : core::asArray(jar))
        if (auto cookie = net::Cookie::fromProperties(properties))
            net::CookieStorage::shared().setCookie(std::move(*cookie));
}
