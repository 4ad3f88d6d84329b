/*
 * Parses, resolves and encodes URLs and form data for the transport. Parsing and resolving go
 * through libcurl's URL API, and every result is narrowed to http or https with a host. The
 * encoders and decoders are plain string code: formEncode flattens JSON into bracketed keys, and
 * parseQuery splits a query into decoded pairs.
 */
#include "platform/net/Url.h"

#include <algorithm>
#include <memory>

#include <curl/curl.h>

#include "platform/core/CheckedInteger.h"
#include "platform/core/Json.h"

namespace net {

namespace {

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// Empty when the part is missing or libcurl fails; libcurl's own copy is freed once copied.
std::string part(CURLU* u, CURLUPart which, unsigned flags = 0)
{
    char* text = nullptr;
    if (curl_url_get(u, which, &text, flags) != CURLUE_OK || !text)
        return {};
    std::string out(text);
    curl_free(text);
    return out;
}

bool isHttpScheme(const std::string& scheme)
{
    return scheme == "http" || scheme == "https";
}

// Each leaf adds one key=value; arrays repeat key[] and objects nest key[k].
// {"a":[1,true],"b":null} gives "a%5B%5D=1&a%5B%5D=1&b": numbers go as their JSON text, true as 1,
// null as a bare key, and brackets are percent-encoded.
void encodePair(std::string& out, const std::string& key, const Json& value)
{
    auto emit = [&](const std::string& v, bool bare) {
        if (!out.empty())
            out += '&';
        out += percentEncode(key);
        if (!bare)
            out += '=' + percentEncode(v);
    };
    switch (value.type()) {
    case Json::value_t::string:
        emit(value.get<std::string>(), false);
        break;
    case Json::value_t::boolean:
        emit(value.get<bool>() ? "1" : "0", false);
        break;
    case Json::value_t::null:
        emit({}, true);
        break;
    case Json::value_t::array:
        for (const auto& item : value)
            encodePair(out, key + "[]", item);
        break;
    case Json::value_t::object:
        for (const auto& [k, v] : value.items())
            encodePair(out, key + "[" + k + "]", v);
        break;
    default:
        emit(value.dump(), false);
        break;
    }
}

} // namespace

std::string asciiLowercase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::optional<ParsedURL> parseURL(const std::string& url)
{
    // CURLU_NON_SUPPORT_SCHEME lets libcurl parse any scheme, so the check below is what turns
    // non-http schemes away with nullopt.
    UrlHandle u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    ParsedURL p;
    p.scheme = asciiLowercase(part(u.get(), CURLUPART_SCHEME));
    p.host = asciiLowercase(part(u.get(), CURLUPART_HOST));
    if (!isHttpScheme(p.scheme) || p.host.empty())
        return std::nullopt;
    if (p.host.front() == '[' && p.host.back() == ']')
        p.host = p.host.substr(1, p.host.size() - 2);
    const std::string port = part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    p.port = core::checkedInteger<int>(core::leadingInteger(port)).value_or(0);
    p.path = part(u.get(), CURLUPART_PATH);
    if (p.path.empty())
        p.path = std::string(1, '/');
    p.query = part(u.get(), CURLUPART_QUERY);
    return p;
}

std::optional<std::string> resolveURL(const std::string& base, const std::string& ref)
{
    UrlHandle u(curl_url());
    if (!u)
        return std::nullopt;
    // An empty base leaves the handle empty, so ref must then be absolute.
    if (!base.empty() && curl_url_set(u.get(), CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    // Setting a relative reference on a handle that holds a base resolves it against that base.
    if (curl_url_set(u.get(), CURLUPART_URL, ref.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE) != CURLUE_OK)
        return std::nullopt;
    // The result must pass parseURL, so a redirect to a non-http scheme or to a URL with no host
    // yields nullopt; CURLU_ALLOW_SPACE above accepts spaces in ref.
    std::string out = part(u.get(), CURLUPART_URL);
    if (out.empty() || !parseURL(out))
        return std::nullopt;
    return out;
}

std::string percentEncode(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        // Only unreserved characters pass, and every other byte becomes %XX in upper-case hex: "a
        // b" gives "a%20b", and "é" in UTF-8 gives "%C3%A9".
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string formEncode(const Json& params)
{
    std::string out;
    if (params.is_object())
        for (const auto& [k, v] : params.items())
            encodePair(out, k, v);
    return out;
}

std::string appendQuery(const std::string& url, const std::string& query)
{
    if (query.empty())
        return url;
    // "/p" with "x=1" gives "/p?x=1", and "/p?a=2" gives "/p?a=2&x=1".
    return url + (url.find('?') == std::string::npos ? "?" : "&") + query;
}

std::string formDecode(std::string_view text)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        c = char(std::tolower(static_cast<unsigned char>(c)));
        return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    };
    std::string out;
    out.reserve(text.size());
    // "+" becomes a space, and %XX becomes a byte only when two hex digits follow: "a+b%2Fc" gives
    // "a b/c", while "%4" or "%zz" stays as written.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += char(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view query)
{
    std::vector<std::pair<std::string, std::string>> out;
    // Empty pairs are skipped, and a key without "=" gets "": "a=1&&b" gives (a,1) and (b,"").
    // Only the first "=" splits, so "k=x=y" gives the value "x=y".
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        if (!pair.empty()) {
            const size_t eq = pair.find('=');
            out.emplace_back(formDecode(pair.substr(0, eq)), eq == std::string_view::npos ? "" : formDecode(pair.substr(eq + 1)));
        }
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    }
    return out;
}

} // namespace net
