#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Locked.h"
#include "platform/core/ProcessState.h"
#include "platform/net/HttpTypes.h"

namespace net {

struct Cookie {
    std::string name;
    std::string value;
    std::string domain; // lower case, no leading dot
    std::string path = "/";
    std::optional<core::Seconds> expires; // none: ends with the session
    bool secure = false;
    bool httpOnly = false;
    bool hostOnly = true; // sent to exactly domain, not to its subdomains
    core::Seconds creation = 0;

    bool isExpired(core::Seconds now) const { return expires && *expires <= now; }

    // {"name", "value", "domain", "path", "expires"?, "secure", "httpOnly"}: a domain cookie's
    // domain starts with "."; "expires" is seconds since 1970 and absent for a session cookie.
    Json properties() const;
    // nullopt without a text name and domain; other members are optional.
    static std::optional<Cookie> fromProperties(const Json& properties);
};

// The cookie jar shared by every request of the process (RFC 6265 storage and matching).
//   CookieStorage::shared().setCookiesFromHeaders({"a=1; Domain=example.test"}, "http://x.example.test/");
//   auto header = CookieStorage::shared().cookieHeaderForURL("https://course.example.test/");
// Thread-safe: transfers read and fill it on the network thread. Expiry reads core::now().
// Emptied by core::ProcessState::resetAll().
class CookieStorage {
public:
    static CookieStorage& shared();

    // Every unexpired cookie, oldest first.
    std::vector<Cookie> cookies() const;
    // The cookies a request to url would carry: domain, path, secure and expiry matched,
    // longest path first, then oldest first.
    std::vector<Cookie> cookiesForURL(const std::string& url) const;
    // "a=1; b=2", or "" when no cookie matches.
    std::string cookieHeaderForURL(const std::string& url) const;

    // Stores the cookies of Set-Cookie field values received from url; rejected ones are dropped.
    void setCookiesFromHeaders(const std::vector<std::string>& setCookieValues, const std::string& url);
    // Stores (or, when expired, removes) a cookie as it is, replacing one of the same name, domain and path.
    void setCookie(Cookie cookie);
    void deleteCookie(const Cookie& cookie);
    void deleteAllCookies();

    // RFC 6265 parsing of one Set-Cookie value received from url at time now.
    static std::optional<Cookie> parseSetCookie(const std::string& value, const std::string& url, core::Seconds now);
    // A cookie-date as RFC 6265 reads it; nullopt when it is not one.
    static std::optional<core::Seconds> parseCookieDate(const std::string& text);

private:
    friend struct core::ProcessAccess;
    void reset() { deleteAllCookies(); }
    static void store(std::vector<Cookie>& jar, Cookie cookie, core::Seconds now);

    core::Locked<std::vector<Cookie>> m_cookies;
};

} // namespace net
