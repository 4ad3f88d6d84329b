/*
 * Implements the HTTP value types: header lookup, the request builders and the values read from a
 * response. Headers keeps its fields as an ordered list of name/value pairs. Every lookup scans
 * that list with a case-insensitive name match, so repeated fields are kept and get() joins them.
 */
#include "platform/net/HttpTypes.h"

#include <algorithm>
#include <strings.h>

#include "platform/core/CheckedInteger.h"
#include "platform/net/Url.h"

namespace net {

namespace {
// Lengths must match first, then the bytes are compared ignoring ASCII case, so "content-type"
// matches "Content-Type" but "Content-Typ" does not.
bool sameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}
} // namespace

void Headers::set(const std::string& name, std::string value)
{
    // Removing first drops every earlier copy; the new field is appended, so it moves to the end
    // of the order.
    remove(name);
    add(name, std::move(value));
}

void Headers::remove(const std::string& name)
{
    std::erase_if(m_fields, [&](const Field& f) { return sameName(f.first, name); });
}

bool Headers::has(const std::string& name) const
{
    return std::any_of(m_fields.begin(), m_fields.end(), [&](const Field& f) { return sameName(f.first, name); });
}

std::vector<std::string> Headers::values(const std::string& name) const
{
    std::vector<std::string> out;
    for (const auto& [n, v] : m_fields)
        if (sameName(n, name))
            out.push_back(v);
    return out;
}

std::string Headers::get(const std::string& name) const
{
    std::string joined;
    // Fields "Accept: a" then "Accept: b" give "a, b".
    for (const auto& v : values(name))
        joined += (joined.empty() ? "" : ", ") + v;
    return joined;
}

HttpRequest HttpRequest::get(std::string url)
{
    HttpRequest r;
    r.url = std::move(url);
    return r;
}

bool HttpRequest::isCredentialHeader(const std::string& name) const
{
    auto same = [&](const std::string& other) { return ::strcasecmp(name.c_str(), other.c_str()) == 0; };
    static const std::string always[] = {"Authorization", "Proxy-Authorization", "Cookie"};
    // The three fixed names always count; credentialHeaders adds more, also matched without case.
    return std::any_of(std::begin(always), std::end(always), same) || std::any_of(credentialHeaders.begin(), credentialHeaders.end(), same);
}

HttpRequest HttpRequest::formPost(std::string url, const Json& params)
{
    HttpRequest r;
    r.method = "POST";
    r.url = std::move(url);
    r.body = formEncode(params);
    r.headers.set("Content-Type", "application/x-www-form-urlencoded");
    return r;
}

std::string HttpResponse::mimeType() const
{
    std::string type = headers.get("Content-Type");
    // "Text/HTML ; charset=UTF-8" keeps "Text/HTML ", loses all whitespace, then becomes
    // "text/html"; an absent header gives "".
    type = type.substr(0, type.find(';'));
    std::erase_if(type, [](unsigned char c) { return std::isspace(c); });
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    return type;
}

int64_t HttpResponse::expectedLength() const
{
    const std::string v = headers.values("Content-Length").empty() ? "" : headers.values("Content-Length").front();
    // Only the first Content-Length counts; "", "+5", "-3" or "12 " give -1, since every character
    // must be a digit.
    if (v.empty() || !std::all_of(v.begin(), v.end(), ::isdigit))
        return -1;
    // All-digit text still gives -1 when core::checkedLeadingInteger yields no value.
    return core::checkedLeadingInteger(v).value_or(-1);
}

} // namespace net
