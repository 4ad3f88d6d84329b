/*
 * Gathers device facts from Linux sources: uname for the release and machine, ICU's default locale
 * for language and country, and the screen and reachability objects for resolution and network.
 * Each call reads its source afresh. Only the device id is stored: it is made once under a lock
 * and kept in the user defaults under one key.
 */
#include "app/analytics/QSDeviceInfo.h"

#include <sys/utsname.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cctype>
#include <cstdio>
#include <mutex>

#include "platform/core/Device.h"
#include "platform/core/Json.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/Uuid.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Screen.h"

namespace {

const char* const kUdidKey = "tallymetryDeviceUdid";


utsname systemName()
{
    utsname name {};
    ::uname(&name);
    return name;
}

// ICU strings hold UTF-16; this converts them to the UTF-8 that the JSON lines take.
std::string utf8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Turns a hex string into lower-case, colon-separated pairs, e.g. "A1B2C3" gives "a1:b2:c3". An
// odd last digit is dropped, and an empty input gives "".
std::string colonHex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        if (!out.empty())
            out += ':';
        out += char(std::tolower(static_cast<unsigned char>(hex[i])));
        out += char(std::tolower(static_cast<unsigned char>(hex[i + 1])));
    }
    return out;
}

} // namespace

std::string QSDeviceInfo::sdkVersion()
{
    return "1.4";
}

std::string QSDeviceInfo::udid()
{
    // The mutex keeps two concurrent first calls from each making and storing a different id. An
    // empty stored value counts as none.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    auto& defaults = core::UserDefaults::standard();
    std::string id = defaults.stringForKey(kUdidKey);
    if (id.empty()) {
        id = core::Uuid::generate();
        defaults.setObject(id, kUdidKey);
    }
    return id;
}

std::string QSDeviceInfo::idfv()
{
    return "";
}

std::string QSDeviceInfo::platform()
{
    return core::Device::model();
}

std::string QSDeviceInfo::os()
{
    return "iOS";
}

std::string QSDeviceInfo::osVersionOnlyNumber()
{
    return systemName().release;
}

std::string QSDeviceInfo::osVersion()
{
    // Joins os() and the kernel release, e.g. release "6.1.0" gives "iOS 6.1.0".
    return os() + " " + osVersionOnlyNumber();
}

std::string QSDeviceInfo::model()
{
    return systemName().machine;
}

std::optional<std::string> QSDeviceInfo::macAddr2()
{
    // On failure this prints an error line and gives nullopt, whereas macAddr asks with an empty
    // name and gives "" instead.
    auto address = core::Device::linkLayerAddress("en0");
    if (!address) {
        std::printf("Error: if_nametoindex error\n");
        return std::nullopt;
    }
    return colonHex(*address);
}

std::string QSDeviceInfo::macAddr()
{
    auto address = core::Device::linkLayerAddress("");
    return address ? colonHex(*address) : "";
}

std::string QSDeviceInfo::resolution()
{
    const auto& screen = ui::Screen::main();
    char text[64];
    // The pixel size is the point bounds times the scale, printed with %g; e.g. 375 by 667 at
    // scale 2 gives "750x1334".
    std::snprintf(text, sizeof text, "%gx%g", screen.bounds().size.width * screen.scale(), screen.bounds().size.height * screen.scale());
    return text;
}

std::optional<std::string> QSDeviceInfo::carrier()
{
    return std::nullopt;
}

std::optional<std::string> QSDeviceInfo::networkType()
{
    switch (net::Reachability::shared().status()) {
    case net::ReachabilityStatus::NotReachable:
        return "unreachable";
    case net::ReachabilityStatus::ViaWiFi:
        return "wifi";
    case net::ReachabilityStatus::ViaWWAN:
        return "cellular";
    // Any other status gives nullopt, which the header writes as null.
    default:
        return std::nullopt;
    }
}

std::string QSDeviceInfo::localeLanguage()
{
    icu::UnicodeString name;
    const auto& locale = icu::Locale::getDefault();
    // Names the language in the default locale's own language, e.g. a French default gives
    // "français".
    return utf8(icu::Locale(locale.getLanguage()).getDisplayLanguage(locale, name));
}

std::string QSDeviceInfo::localeCountry()
{
    icu::UnicodeString name;
    const auto& locale = icu::Locale::getDefault();
    return utf8(locale.getDisplayCountry(locale, name));
}
