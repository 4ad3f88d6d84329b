/*
 * Picks the IPv4 address the push client connects to. It resolves the name itself, but trusts that
 * answer only when its first address is already in the list kept in the user's defaults. Otherwise
 * it asks the discovery service over HTTP and keeps that reply's list, and failing that it falls
 * back to the kept list. The kept list is seeded on first use, so there is always an address to
 * choose.
 */
#include "app/push-sdk-ios/DruminHostRequest.h"

#include <algorithm>
#include <cctype>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include "app/Classes/Settings/LMSettings.h"
#include "platform/core/Json.h"
#include "platform/core/Random.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Settings.h"
#include "platform/net/Url.h"

namespace {

const char* const kServerHostsKey = "DruminServerHosts";

std::string lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The dotted IPv4 texts of a JSON array, the first kMaxHosts of them.
std::vector<std::string> addressesIn(const core::Json& list)
{
    std::vector<std::string> out;
    for (const auto& item : core::asArray(list)) {
        // The cap is checked before each element, so a list of 20 valid addresses keeps only its
        // first 16. Non-string or malformed entries are skipped and not counted.
        if (out.size() == DruminHostRequest::kMaxHosts)
            break;
        if (item.is_string() && DruminHostRequest::isDottedIPv4(item.get<std::string>()))
            out.push_back(item.get<std::string>());
    }
    return out;
}

std::vector<std::string> storedHosts()
{
    auto& defaults = core::UserDefaults::standard();
    auto stored = addressesIn(defaults.objectForKey(kServerHostsKey));
    // An empty or unreadable stored list is replaced by the configured broker address, or by
    // loopback when that setting is not dotted IPv4. The seed is written back at once so later
    // calls read it.
    if (stored.empty()) {
        const std::string builtIn = LMSettings::shared().text("pushBrokerAddress");
        stored = {DruminHostRequest::isDottedIPv4(builtIn) ? builtIn : "127.0.0.1"};
        defaults.setObject(core::Json(stored), kServerHostsKey);
    }
    return stored;
}

} // namespace

bool DruminHostRequest::isDottedIPv4(const std::string& text)
{
    int parts = 0;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t dot = std::min(text.find('.', at), text.size());
        const std::string part = text.substr(at, dot - at);
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos || std::stoi(part) > 255)
            return false;
        ++parts;
        at = dot + 1;
    }
    return parts == 4;
}

std::vector<std::string> DruminHostRequest::nslookup(const std::string& host)
{
    std::vector<std::string> found;
    // Under closed routing no system lookup is made. A loopback literal answers itself, and each
    // route whose host equals the name, ignoring case, adds its address.
    if (net::onlyRoutedHosts()) {
        if (isDottedIPv4(host) && host.starts_with("127."))
            found.push_back(host);
        for (const auto& route : net::hostRoutes())
            if (lower(route.host) == lower(host) && isDottedIPv4(route.address) && found.size() < kMaxHosts)
                found.push_back(route.address);
        return found;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0)
        return found;
    for (addrinfo* a = list; a && found.size() < kMaxHosts; a = a->ai_next) {
        char text[INET_ADDRSTRLEN];
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            found.emplace_back(text);
    }
    ::freeaddrinfo(list);
    return found;
}

std::optional<std::vector<std::string>> DruminHostRequest::getHostByHttp(const std::string& host)
{
    const std::string root = LMSettings::shared().hostRoot("pushDiscoveryRoot").url();
    if (root.empty())
        return std::nullopt;
    auto request = net::HttpRequest::get(root + "/dns/publicIps?domain=" + net::percentEncode(host));
    request.timeout = 5;
    // The operator's public service: no session of ours belongs there.
    request.handleCookies = false;
    const auto result = net::sendSynchronousRequest(request);
    if (result.error || result.response.status != 200 || result.response.body.empty())
        return std::nullopt;
    const auto reply = core::parseJson(result.response.body);
    if (!reply || !reply->is_object() || !reply->contains("publicIps"))
        return std::nullopt;
    return addressesIn(core::at(*reply, "publicIps"));
}

std::string DruminHostRequest::selectIp(const std::vector<std::string>& ips)
{
    if (ips.size() < 2)
        return ips.empty() ? std::string() : ips.front();
    return ips[core::Random::next32() % ips.size()];
}

std::string DruminHostRequest::getIPByHost(const std::string& host)
{
    const auto resolved = nslookup(host);
    const auto stored = storedHosts();
    // The resolver's answer is used only when its first address is already known. The pick is then
    // drawn from the whole resolved list, not just that entry.
    if (!resolved.empty() && std::find(stored.begin(), stored.end(), resolved.front()) != stored.end())
        return selectIp(resolved);
    if (auto discovered = getHostByHttp(host); discovered && !discovered->empty()) {
        // A non-empty discovery reply replaces the stored list, which then becomes what later
        // resolver answers are checked against.
        core::UserDefaults::standard().setObject(core::Json(*discovered), kServerHostsKey);
        return selectIp(*discovered);
    }
    return selectIp(stored);
}
