#pragma once

#include <string>

// Addresses of the account server. Its scheme and host are the deployment setting "accountRoot";
// every path sits under "/login/acc/". What a request carries comes in as arguments, so this
// knows nothing of the account client's state. Safe from any thread.
//   auto poll = PZAuthServerURL::authServerPoll();   // "https://account.example.test/login/acc/poll"
class PZAuthServerURL {
public:
    // "<scheme>://<host>/login/acc/" with the setting's scheme.
    static std::string authServerRoot();
    // The sign-in address; https when secure, else the setting's own scheme (never weaker than it).
    static std::string authServerLogin(bool secure);
    static std::string authServerPoll();
    static std::string authServerRP();
    static std::string authServerCq(const std::string& product);
    // The token sign-in address for an "rp" reply's "pci".
    static std::string loginURLWithTp(const std::string& tp, const std::string& product, const std::string& pci);

    // A value escaped to stand in a query: all but unreserved characters and "@" are percent-encoded.
    static std::string queryValue(const std::string& text);
};
