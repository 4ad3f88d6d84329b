#include "app/Classes/AuthServer/PZAuthServerURL.h"

#include "app/Classes/AuthServer/PZAuthServer.h"
#include "app/frame/LMSettings.h"
#include "platform/net/Url.h"

namespace {
constexpr const char* kPath = "/login/acc/";

// The setting split at "://": {scheme, host}; a bare host is taken as https.
std::pair<std::string, std::string> accountRoot()
{
    std::string root = LMSettings::shared().text("accountRoot");
    while (root.ends_with('/'))
        root.pop_back();
    const auto sep = root.find("://");
    if (sep == std::string::npos)
        return {"https", root};
    return {root.substr(0, sep), root.substr(sep + 3)};
}
} // namespace

std::string PZAuthServerURL::authServerRoot()
{
    const auto [scheme, host] = accountRoot();
    return scheme + "://" + host + kPath;
}

std::string PZAuthServerURL::authServerLogin(bool secure)
{
    if (!secure)
        return authServerRoot() + "login";
    return "https://" + accountRoot().second + kPath + "login";
}

std::string PZAuthServerURL::authServerPoll() { return authServerRoot() + "poll"; }

std::string PZAuthServerURL::authServerRP() { return authServerRoot() + "rp"; }

std::string PZAuthServerURL::authServerCq()
{
    return authServerRoot() + "co/cq?product=" + PZAuthServer::kProduct + "&cf=3&um=true";
}

std::string PZAuthServerURL::loginURLWithTp(const std::string& tp)
{
    const std::string pci = core::asText(core::at(PZAuthServer::sharedInstance()->userInfo(), "pci"));
    return authServerLogin(false) + "?app=mobile&product=" + PZAuthServer::kProduct + "&tp=" + queryValue(tp) +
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
            i += 2;
        } else {
            out += escaped[i];
        }
    }
    return out;
}
