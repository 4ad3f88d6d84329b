#pragma once

#include <optional>
#include <string>
#include <vector>

// Chooses the broker address the push client connects to, from the system resolver, the
// addresses kept under "DruminServerHosts" and the push operator's discovery service.
//   std::string address = DruminHostRequest::getIPByHost("push.example.test");
// Every call blocks (name lookup, up to 5 s of HTTP): call it off the main thread.
// Addresses are dotted IPv4 texts only, at most kMaxHosts of them; anything else a resolver,
// a reply or the stored list holds is dropped. Under closed routing a name that is not routed
// resolves to its routes' addresses without a lookup (nothing for an unrouted name).
class DruminHostRequest {
public:
    static constexpr size_t kMaxHosts = 16;

    // Always answers one address: the stored list is never empty.
    static std::string getIPByHost(const std::string& host);
    static std::vector<std::string> nslookup(const std::string& host);
    // The discovery service's "publicIps", or nullopt when it gave none.
    static std::optional<std::vector<std::string>> getHostByHttp(const std::string& host);
    // One element of a non-empty list, uniformly.
    static std::string selectIp(const std::vector<std::string>& ips);

    static bool isDottedIPv4(const std::string& text);
};
