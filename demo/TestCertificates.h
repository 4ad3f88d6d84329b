#pragma once

#include <string>
#include <vector>

namespace lmdemo {

// A throw-away certificate authority and a server certificate it signed for the given host names
// (plus localhost and 127.0.0.1), as PEM texts. Made fresh with OpenSSL; valid for a day.
struct TestCertificates {
    std::string caPem;
    std::string certPem;
    std::string keyPem;
};

TestCertificates makeTestCertificates(const std::vector<std::string>& hostNames);

} // namespace lmdemo
