#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Json.h"
#include "platform/core/Locked.h"
#include "platform/net/CookieStorage.h"
#include "platform/net/HttpTypes.h"

namespace core {
class UserDefaults;
}

// A failed account-server exchange, as the sign-in screens tell them apart: "LoginStateDomain"
// (codes 1-6, the server's verdict on the credentials), "VeldRequestErrorDomain" 1000 (any other
// refusal), "AuthServerDomain" (the server's "ecode", with its whole reply) or
// "NetworkRequestErrorDomain" (no reply at all; code is the net::ErrorCode).
struct PZAuthServerError {
    std::string domain;
    long code = 0;
    std::string localizedDescription;
    core::Json userInfo;
};

// Told of a social-account sign-in, on the main thread.
class PZAuthServerDelegate {
public:
    virtual ~PZAuthServerDelegate() = default;
    virtual void pzAuthServerLoginSuccessed() {}
    // Never sent; kept for delegates that declare it.
    virtual void pzAuthServerLoginFailed() {}
};

// The overlays a social-account sign-in shows on the sign-in screen's view. Called on the main
// thread while the sign-in worker waits.
class PZAuthServerProgress {
public:
    virtual ~PZAuthServerProgress() = default;
    // A spinner over the view while the request runs.
    virtual void showProgress() = 0;
    // Removes the spinner without animation.
    virtual void hideProgress() = 0;
    // A text-only overlay that hides itself with animation after hideAfter seconds.
    virtual void showText(const std::string& text, core::Seconds hideAfter) = 0;
};

// The client of the platform's account server: mail and social-account sign-in, the session
// checks at launch and sign-out. A session is the server's cookies in the shared cookie jar plus a
// few user-defaults keys ("VELD-PC", "VELD_SESS", "VELD_LOGIN", "userid", ...); the object holds none.
//   auto error = PZAuthServer::sharedInstance()->loginWithUserName(user, password);   // on a worker
//   if (!PZAuthServer::sharedInstance()->requestUserInfoAndCookie()) ... sign out ...
// Requests are synchronous on the calling thread (never the network thread); the object may be
// used from any thread. Destroying it waits for a running background session check.
class PZAuthServer : public std::enable_shared_from_this<PZAuthServer> {
public:
    static constexpr const char* kProduct = "VELD";
    // Account types of social-account sign-in.
    enum AccountType { QQ = 64, SinaWeibo = 128, WeChat = 256 };

    static std::shared_ptr<PZAuthServer> sharedInstance();

    // The escaped user name of the last mail sign-in.
    std::string username() const;
    void setUsername(const std::string& username);
    // The password digest while a mail sign-in runs; empty otherwise.
    std::string password() const;
    void setPassword(const std::string& password);
    // The last "rp" reply that carried "pci".
    core::Json userInfo() const;
    void setUserInfo(const core::Json& info);
    void setDelegate(std::weak_ptr<PZAuthServerDelegate> delegate);

    // Mail or passport sign-in; blocks. nullopt when the session is stored.
    std::optional<PZAuthServerError> loginWithUserName(const std::string& userName, const std::string& password);
    // Social-account sign-in with a token from WeChat, QQ or Sina Weibo; returns at once and works
    // on a global queue. On success the session is stored and the delegate told.
    void loginInAuthServerWithToken(const std::string& token, const std::string& openId,
                                    std::shared_ptr<PZAuthServerProgress> progress, int type);
    // The launch check; blocks for up to two requests. True when the saved session is valid.
    bool requestUserInfoAndCookie();
    // Restores the saved cookie jar, then checks the session again on a background thread.
    void autoLogin();
    // The background check itself; blocks. It stores nothing when logout() ran since it started.
    void _autoLogin();
    // Wipes every cookie and the client's keys; "userid", "username" and "localImg_big" stay for WUser.
    void logout();
    // Sends "rp"; a reply with "pci" becomes userInfo().
    std::optional<PZAuthServerError> authServerRP(const std::string& tp, const std::optional<std::string>& al);
    // The value of the cookie named exactly key among Set-Cookie field values (the first that
    // sets it), attributes or not.
    static std::optional<std::string> getValue(const std::vector<std::string>& setCookies, const std::string& key);

    PZAuthServer();
    ~PZAuthServer();

    // Sends "rp" with tp and no al; true when userInfo() then holds both "pci" and "pc".
    bool getPciWithTp(const std::string& tp);
    // Sign-in with username() and password() RSA-encrypted under the server's key: info holds
    // "pc" (the public key as hexadecimal DER) and "pci" (from getPciWithTp). The cipher text
    // goes in the header "lo", over TLS like every sign-in.
    std::optional<PZAuthServerError> loginKTPWithHTTP(const core::Json& info);
    // The account server's cross sign-in page that hands the session to a browser and then opens
    // url; both values escaped, over TLS since the pci stands for the session.
    static std::string formLoginUrlForSafariWithPci(const std::string& pci, const std::string& url);
    // One cookie under key + "_value", "_domain", "_path", "_version" and "_secure" in user defaults
    // (beside the saved jar); cookieByKey() rebuilds it under name, nullopt without a stored value.
    static void saveCookie(const net::Cookie& cookie, const std::string& key);
    static std::optional<net::Cookie> cookieByKey(const std::string& key, const std::string& name);

private:
    std::weak_ptr<PZAuthServerDelegate> delegate() const;

    // Steps of the sign-in.
    std::optional<PZAuthServerError> loginKTP();
    std::optional<PZAuthServerError> loginKTPWithHTTPS();
    std::optional<PZAuthServerError> handleLoginKTP(const net::HttpResponse& response);
    // The store step: the reply's session fields into user defaults, then saveCookie().
    void loginKTPSucessWithUserInfo(const core::Json& info);
    PZAuthServerError loginKTPFailWithUserInfo(const core::Json& reply);
    static PZAuthServerError normalError();
    // Writes object under key unless it is missing.
    static void safeSet(core::UserDefaults& defaults, const core::Json& object, const std::string& key);
    // Every cookie of the shared jar under "cookies_key".
    static void saveCookie();
    // The cookies saved under "cookies_key" back into the shared jar.
    static void setLoginCookie();

    struct Fields {
        std::string username;
        std::string password;
        core::Json userInfo;
        std::weak_ptr<PZAuthServerDelegate> delegate;
    };
    core::Locked<Fields> m_fields;
    // Bumped by logout(); a background check that began before it must not store its session.
    std::mutex m_sessionMutex;
    uint64_t m_sessionGeneration = 0;
    std::shared_ptr<core::DispatchQueue> m_background = core::DispatchQueue::serial("PZAuthServer.autoLogin");
};
