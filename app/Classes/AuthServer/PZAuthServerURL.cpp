/*
 * Builds the account server's addresses from the accountRoot setting's scheme, authority and path,
 * each under "/login/acc/", and escapes values placed in their queries.
 */
#include "app/Classes/AuthServer/PZAuthServerURL.h"

#include "app/Classes/Settings/LMSettings.h"
#include "platform/net/Url.h"

namespace {
constexpr const char* kPath = "/login/acc/";
} // namespace

std::string PZAuthServerURL::authServerRoot()
{
    const auto root = LMSettings::shared().accountRoot();
    return root.scheme + "://" + root.authority + root.path + kPath;
}

std::string PZAuthServerURL::authServerLogin(bool secure)
{
    if (!secure)
        return authServerRoot() + "login";
    const auto root = LMSettings::shared().accountRoot();
    return "https://" + root.authority + root.path + kPath + "login";
}

std::string PZAuthServerURL::authServerPoll() { return authServerRoot() + "poll"; }

std::string PZAuthServerURL::authServerRP() { return authServerRoot() + "rp"; }

std::string PZAuthServerURL::authServerCq(const std::string& product)
{
    // product is escaped; cf and um are fixed.
    return authServerRoot() + "co/cq?product=" + queryValue(product) + "&cf=3&um=true";
}

std::string PZAuthServerURL::loginURLWithTp(const std::string& tp, const std::string& product, const std::string& pci)
{
    return authServerLogin(false) + "?app=mobile&product=" + queryValue(product) + "&tp=" + queryValue(tp) +
           "&cf=7&pci=" + queryValue(pci) + "&um=true";
}

std::string PZAuthServerURL::queryValue(const std::string& text)
{
    // "@" may stand in a query as it is; mail addresses keep their usual look.
    std::string escaped = net::percentEncode(text);
    std::string out;
    out.reserve(escaped.size());
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped.compare(i, 3, "%40") == 0) {
            out += '@';
            // Skips the two remaining characters of the triple.
            i += 2;
        } else {
            out += escaped[i];
        }
    }
    return out;
}
