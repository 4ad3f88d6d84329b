#pragma once

#include <map>
#include <optional>
#include <string>

namespace core {

// Facts about the device the client runs on.
class Device {
public:
    // The model name the system reports ("iPhone" unless a test or setting changes it).
    static std::string model();
    static void setModel(std::string model);
    // The system version text the device reports.
    static std::string systemVersion();
    // A UUID that identifies this installation: made on first use and kept (0600) in the
    // app's Library folder, so it survives launches.
    static std::string identifier();
    // The hardware machine name, as the system's uname reports it.
    static std::string machine();
    // The six-byte link-layer address of a network interface as 12 upper-case hex digits. When
    // the named interface does not exist, the first other interface with a real address serves
    // (Linux has no "en0"); nullopt when there is none.
    static std::optional<std::string> linkLayerAddress(const std::string& interface);
    // Test support: the interfaces and their addresses the system reports, in place of the real
    // ones, until a process reset (nullopt: the real ones again).
    static void setInterfaceAddresses(std::optional<std::map<std::string, std::string>> addresses);
};

} // namespace core
