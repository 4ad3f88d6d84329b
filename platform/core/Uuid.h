#pragma once

#include <string>

namespace core {

// Random (version 4) UUIDs as 36 upper-case characters, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
// The bytes come from OpenSSL's random generator, never from the injectable core::Random,
// since these identify the device and its requests. Thread-safe.
class Uuid {
public:
    static std::string generate();
};

} // namespace core
