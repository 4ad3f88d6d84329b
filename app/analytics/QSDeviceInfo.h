#pragma once

#include <optional>
#include <string>

// Facts about the device for the analytics header and activation records. Where the phone has a
// fact Linux lacks, the nearest Linux fact stands in: the kernel release for the system version,
// the machine name of uname for the hardware id, the first interface with a link-layer address
// for "en0", the general reachability for the probe host; there is no vendor id and no carrier.
// Stateless apart from the device id, which is made once and kept in the user defaults. Any thread.
class QSDeviceInfo {
public:
    static std::string sdkVersion();
    static std::string udid();
    static std::string idfv();
    static std::string platform();
    static std::string os();
    static std::string osVersionOnlyNumber();
    static std::string osVersion();
    static std::string model();
    static std::optional<std::string> macAddr2();
    static std::string macAddr();
    static std::string resolution();
    static std::optional<std::string> carrier();
    static std::optional<std::string> networkType();
    static std::string localeLanguage();
    static std::string localeCountry();
};
