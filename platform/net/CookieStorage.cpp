/*
 * Parses Set-Cookie values and cookie dates, keeps the process's cookie jar under a lock, and
 * picks the cookies a URL should carry. setCookiesFromHeaders and setCookie both go through store.
 * store replaces a cookie of the same name, domain and path in place, drops expired cookies and
 * evicts the oldest when a limit is reached. Reads copy the unexpired cookies out under the lock.
 * cookiesForURL matches host, path and the secure flag against that copy and then sorts by path
 * length. Cookie::properties and fromProperties convert a cookie to and from a JSON object.
 */
#include "platform/net/CookieStorage.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include <arpa/inet.h>

#include "platform/core/CheckedInteger.h"
#include "platform/core/Json.h"
#include "platform/core/ProcessState.h"
#include "platform/net/Url.h"

namespace net {

namespace {

// Bounds what one hostile server can make the jar hold.
constexpr size_t kMaxCookieBytes = 4096;
// Once a domain holds this many cookies, store evicts that domain's oldest cookie before it
// appends a new one.
constexpr size_t kMaxPerDomain = 50;
// Limit for the whole jar; when it is reached, the front entry (the oldest) is evicted.
constexpr size_t kMaxCookies = 3000;

// Strips only spaces and tabs; a string of nothing but those gives "".
std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// True for literal IPv4 or IPv6 text as inet_pton reads it; 16 bytes hold either form.
bool isIPAddress(const std::string& host)
{
    unsigned char buf[16];
    return ::inet_pton(AF_INET, host.c_str(), buf) == 1 || ::inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// "a.example.test" matches "example.test" because the character before the suffix is '.', while
// "badexample.test" does not; an IP-address host matches only itself.
bool domainMatches(const std::string& host, const std::string& domain)
{
    if (host == domain)
        return true;
    return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.'
        && !isIPAddress(host);
}

// Cookie path "/docs" matches "/docs" and "/docs/a" but not "/docsx"; "/" matches every path that
// starts with '/'.
bool pathMatches(const std::string& requestPath, const std::string& cookiePath)
{
    if (!requestPath.starts_with(cookiePath))
        return false;
    return requestPath.size() == cookiePath.size() || cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

// "/a/b" gives "/a", and "/a" gives "/" because its only slash is at index 0; an empty path or one
// not starting with '/' also gives "/".
std::string defaultPath(const std::string& requestPath)
{
    const auto slash = requestPath.rfind('/');
    if (requestPath.empty() || requestPath[0] != '/' || slash == 0 || slash == std::string::npos)
        return "/";
    return requestPath.substr(0, slash);
}

// False when nothing follows from, so "" and "-" fail; "-5" with from 1 passes.
bool allDigits(const std::string& s, size_t from = 0)
{
    return from < s.size() && std::all_of(s.begin() + long(from), s.end(), ::isdigit);
}

// "1*2DIGIT ( non-digit *OCTET )": the leading number of a date token, or -1.
int leadingNumber(const std::string& token, size_t minDigits, size_t maxDigits)
{
    // Counts the leading digits: "12th" with a range of 1 to 2 gives 12, while "123" with a
    // maximum of 2 gives -1; a number that does not fit an int also gives -1.
    size_t n = 0;
    while (n < token.size() && std::isdigit(static_cast<unsigned char>(token[n])))
        ++n;
    if (n < minDigits || n > maxDigits)
        return -1;
    return core::checkedInteger<int>(core::leadingInteger(token.substr(0, n))).value_or(-1);
}

} // namespace

Json Cookie::properties() const
{
    Json p = Json::object();
    p["name"] = name;
    p["value"] = value;
    // A domain cookie gets its leading dot back, which fromProperties reads as hostOnly false.
    p["domain"] = hostOnly ? domain : "." + domain;
    p["path"] = path;
    if (expires)
        p["expires"] = *expires;
    p["secure"] = secure;
    p["httpOnly"] = httpOnly;
    return p;
}

// ".example.test" gives a domain cookie for "example.test"; a domain of just "." leaves it empty
// and is refused. Missing or wrongly typed optional fields fall back to their defaults, and
// creation stays 0, which setCookie later stamps.
std::optional<Cookie> Cookie::fromProperties(const Json& p)
{
    if (!p.is_object() || !p.contains("name") || !p["name"].is_string() || !p.contains("domain") || !p["domain"].is_string())
        return std::nullopt;
    Cookie c;
    c.name = p["name"].get<std::string>();
    std::string domain = asciiLowercase(p["domain"].get<std::string>());
    c.hostOnly = !domain.starts_with('.');
    c.domain = c.hostOnly ? domain : domain.substr(1);
    if (c.name.empty() || c.domain.empty())
        return std::nullopt;
    auto text = [&](const char* key, std::string fallback) {
        return p.contains(key) && p[key].is_string() ? p[key].get<std::string>() : fallback;
    };
    auto flag = [&](const char* key) { return p.contains(key) && p[key].is_boolean() && p[key].get<bool>(); };
    c.value = text("value", "");
    std::string path = text("path", "/");
    // Any path not starting with '/' becomes "/".
    c.path = path.starts_with('/') ? std::move(path) : std::string(1, '/');
    if (p.contains("expires") && p["expires"].is_number())
        c.expires = p["expires"].get<double>();
    c.secure = flag("secure");
    c.httpOnly = flag("httpOnly");
    return c;
}

CookieStorage& CookieStorage::shared()
{
    return core::ProcessLocal<CookieStorage>::get();
}

// Splits the text at delimiters, and each token fills the first field still unset, tried in this
// order: time, day of month, month, year. For example, in "Wed, 09 Jun ..." the token "Wed" fills
// nothing, "09" fills the day and "Jun" fills the month.
std::optional<core::Seconds> CookieStorage::parseCookieDate(const std::string& text)
{
    static const char* months[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    auto isDelimiter = [](unsigned char c) {
        return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60)
            || (c >= 0x7B && c <= 0x7E);
    };
    int hour = -1, minute = -1, second = -1, day = -1, month = -1, year = -1;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isDelimiter(static_cast<unsigned char>(text[i])))
            ++i;
        size_t end = i;
        while (end < text.size() && !isDelimiter(static_cast<unsigned char>(text[end])))
            ++end;
        const std::string token = text.substr(i, end - i);
        i = end;
        if (token.empty())
            continue;
        int h = 0, m = 0, s = 0, used = 0;
        // The time token has three fields of one or two digits separated by colons, must start
        // with a digit and must not have another digit right after the matched part, so
        // "10:18:145" is refused.
        if (hour < 0 && std::sscanf(token.c_str(), "%2d:%2d:%2d%n", &h, &m, &s, &used) == 3 && std::isdigit(static_cast<unsigned char>(token[0]))
            && (used == int(token.size()) || !std::isdigit(static_cast<unsigned char>(token[size_t(used)])))) {
            hour = h, minute = m, second = s;
        } else if (day < 0 && leadingNumber(token, 1, 2) >= 0) {
            day = leadingNumber(token, 1, 2);
        } else if (month < 0 && token.size() >= 3 && std::find(std::begin(months), std::end(months), asciiLowercase(token.substr(0, 3))) != std::end(months)) {
            month = int(std::find(std::begin(months), std::end(months), asciiLowercase(token.substr(0, 3))) - std::begin(months));
        } else if (year < 0 && leadingNumber(token, 2, 4) >= 0) {
            year = leadingNumber(token, 2, 4);
        }
    }
    // Two-digit years: 95 becomes 1995 and 21 becomes 2021.
    if (year >= 70 && year <= 99)
        year += 1900;
    else if (year >= 0 && year <= 69)
        year += 2000;
    if (hour < 0 || day < 1 || day > 31 || month < 0 || year < 1601 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm reads the fields as UTC.
    return core::Seconds(::timegm(&tm));
}

// The name=value pair comes before the first ';' and needs an '='; each later segment is one
// attribute, and a repeated attribute overwrites the earlier one.
std::optional<Cookie> CookieStorage::parseSetCookie(const std::string& value, const std::string& url, core::Seconds now)
{
    const auto origin = parseURL(url);
    if (!origin)
        return std::nullopt;
    const auto semi = value.find(';');
    const std::string pair = value.substr(0, semi);
    const auto eq = pair.find('=');
    if (eq == std::string::npos)
        return std::nullopt;
    Cookie c;
    c.name = trim(pair.substr(0, eq));
    c.value = trim(pair.substr(eq + 1));
    // An empty name, or a name and value together over the size limit, rejects the whole cookie.
    if (c.name.empty() || c.name.size() + c.value.size() > kMaxCookieBytes)
        return std::nullopt;

    std::optional<core::Seconds> expiresAttr, maxAgeAttr;
    std::string domainAttr;
    std::string pathAttr;
    size_t pos = semi;
    while (pos != std::string::npos) {
        const size_t next = value.find(';', pos + 1);
        const std::string attr = value.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
        pos = next;
        const auto aeq = attr.find('=');
        const std::string key = asciiLowercase(trim(attr.substr(0, aeq)));
        const std::string val = aeq == std::string::npos ? std::string() : trim(attr.substr(aeq + 1));
        if (key == "expires") {
            if (auto t = parseCookieDate(val))
                expiresAttr = t;
        } else if (key == "max-age") {
            // Max-Age counts only as an optional '-' followed by digits; anything else is ignored.
            if (allDigits(val, val.starts_with('-') ? 1 : 0)) {
                // Clamp to ~100 years so huge values cannot overflow.
                const double delta = val.size() > 10 ? (val[0] == '-' ? -1.0 : 3.2e9) : std::atof(val.c_str());
                // At now 1000, "Max-Age=3600" expires at 4600; "Max-Age=0" or a negative value
                // gives 0, already expired, so store removes the stored cookie with the same name,
                // domain and path.
                maxAgeAttr = delta <= 0 ? 0.0 : now + std::min(delta, 3.2e9);
            }
        } else if (key == "domain") {
            if (!val.empty())
                domainAttr = asciiLowercase(val.starts_with('.') ? val.substr(1) : val);
        } else if (key == "path") {
            pathAttr = val;
        } else if (key == "secure") {
            c.secure = true;
        } else if (key == "httponly") {
            c.httpOnly = true;
        }
    }
    // Max-Age wins over Expires whatever their order in the header.
    c.expires = maxAgeAttr ? maxAgeAttr : expiresAttr;
    // From host "x.example.test", Domain=example.test makes a domain cookie, while
    // Domain=other.test or a dotless Domain drops the cookie.
    if (!domainAttr.empty() && domainAttr != origin->host) {
        // A bare label ("test", "com") stands for a whole top-level domain: never settable.
        if (!domainMatches(origin->host, domainAttr) || domainAttr.find('.') == std::string::npos)
            return std::nullopt;
        c.hostOnly = false;
        c.domain = domainAttr;
    } else {
        // No Domain gives a host-only cookie; a Domain equal to the host makes a domain cookie if
        // it has a dot, and a host-only one otherwise.
        c.hostOnly = domainAttr.empty() || domainAttr.find('.') == std::string::npos;
        c.domain = origin->host;
    }
    // A Path attribute that is missing or does not start with '/' falls back to the directory of
    // the request path.
    c.path = pathAttr.starts_with('/') ? pathAttr : defaultPath(origin->path);
    c.creation = now;
    return c;
}

// The jar's order is insertion order, and the eviction below relies on it as oldest first.
void CookieStorage::store(std::vector<Cookie>& jar, Cookie cookie, core::Seconds now)
{
    auto same = [&](const Cookie& o) { return o.name == cookie.name && o.domain == cookie.domain && o.path == cookie.path; };
    auto existing = std::find_if(jar.begin(), jar.end(), same);
    // An expired cookie only deletes its stored counterpart; it is never added.
    if (cookie.isExpired(now)) {
        if (existing != jar.end())
            jar.erase(existing);
        return;
    }
    if (existing != jar.end()) {
        // A replacement keeps its place, which stands for its creation order.
        cookie.creation = existing->creation;
        *existing = std::move(cookie);
        return;
    }
    // Expired entries are purged before counting, so they do not take slots that would force an
    // eviction.
    std::erase_if(jar, [&](const Cookie& c) { return c.isExpired(now); });
    const auto inDomain = std::count_if(jar.begin(), jar.end(), [&](const Cookie& c) { return c.domain == cookie.domain; });
    if (size_t(inDomain) >= kMaxPerDomain)
        jar.erase(std::find_if(jar.begin(), jar.end(), [&](const Cookie& c) { return c.domain == cookie.domain; }));
    if (jar.size() >= kMaxCookies)
        jar.erase(jar.begin());
    jar.push_back(std::move(cookie));
}

void CookieStorage::setCookiesFromHeaders(const std::vector<std::string>& values, const std::string& url)
{
    // One timestamp and one lock hold serve all the values, so the cookies of one response are
    // stored together.
    const core::Seconds now = core::now();
    m_cookies.with([&](std::vector<Cookie>& jar) {
        for (const auto& v : values)
            if (auto c = parseSetCookie(v, url, now))
                store(jar, std::move(*c), now);
    });
}

void CookieStorage::setCookie(Cookie cookie)
{
    cookie.domain = asciiLowercase(cookie.domain);
    if (cookie.name.empty() || cookie.domain.empty())
        return;
    const core::Seconds now = core::now();
    // A cookie with a creation of 0, as fromProperties makes, is stamped with the current time.
    if (cookie.creation == 0)
        cookie.creation = now;
    m_cookies.with([&](std::vector<Cookie>& jar) { store(jar, std::move(cookie), now); });
}

void CookieStorage::deleteCookie(const Cookie& cookie)
{
    // Matches the exact name and path and the lowercased domain; deleting a cookie that is not in
    // the jar does nothing.
    const std::string domain = asciiLowercase(cookie.domain);
    m_cookies.with([&](std::vector<Cookie>& jar) {
        std::erase_if(jar, [&](const Cookie& c) { return c.name == cookie.name && c.domain == domain && c.path == cookie.path; });
    });
}

void CookieStorage::deleteAllCookies()
{
    m_cookies.with([](std::vector<Cookie>& jar) { jar.clear(); });
}

std::vector<Cookie> CookieStorage::cookies() const
{
    const core::Seconds now = core::now();
    return m_cookies.with([&](const std::vector<Cookie>& jar) {
        std::vector<Cookie> out;
        // Expired cookies stay in the jar until a later store purges them, so every read filters
        // them here.
        std::copy_if(jar.begin(), jar.end(), std::back_inserter(out), [&](const Cookie& c) { return !c.isExpired(now); });
        return out;
    });
}

std::vector<Cookie> CookieStorage::cookiesForURL(const std::string& url) const
{
    const auto target = parseURL(url);
    if (!target)
        return {};
    std::vector<Cookie> out;
    // Matching runs over the copy returned by cookies(), outside the lock, so moving entries out
    // of it leaves the jar intact.
    for (auto& c : cookies()) {
        const bool hostOK = c.hostOnly ? target->host == c.domain : domainMatches(target->host, c.domain);
        if (hostOK && pathMatches(target->path, c.path) && (!c.secure || target->isSecure()))
            out.push_back(std::move(c));
    }
    // stable_sort keeps jar order among paths of equal length: "/a/b" comes before "/a", which
    // comes before "/".
    std::stable_sort(out.begin(), out.end(), [](const Cookie& a, const Cookie& b) { return a.path.size() > b.path.size(); });
    return out;
}

std::string CookieStorage::cookieHeaderForURL(const std::string& url) const
{
    std::string header;
    for (const auto& c : cookiesForURL(url))
        header += (header.empty() ? "" : "; ") + c.name + "=" + c.value;
    return header;
}

} // namespace net
