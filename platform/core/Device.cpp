/*
 * Device facts come from two sources: a locked per-process model that holds the model name and an
 * optional test-set interface map, and direct system calls. interfaceAddresses returns the
 * test-set map when one is present; otherwise it scans getifaddrs for non-loopback packet
 * interfaces and formats each address as hex. linkLayerAddress chooses one entry from that map.
 * identifier keeps a UUID in a file, with a static mutex serializing its calls.
 */
#include "platform/core/Device.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/utsname.h>

#include <cstdio>
#include <map>
#include <mutex>

#include "platform/core/File.h"
#include "platform/core/Locked.h"
#include "platform/core/Paths.h"
#include "platform/core/ProcessState.h"
#include "platform/core/Uuid.h"

namespace core {

namespace {
struct Model {
    std::string name = "iPhone";
    std::optional<std::map<std::string, std::string>> interfaces; // a test's stand-in
};
Locked<Model>& modelState() { return ProcessLocal<Locked<Model>>::get(); }

// Interface name -> address, for interfaces with a non-zero six-byte address.
std::map<std::string, std::string> interfaceAddresses()
{
    // A set map is returned as it is, even when empty, so linkLayerAddress then gives nullopt
    // without asking the system.
    if (auto standIn = modelState().with([](const Model& m) { return m.interfaces; }))
        return *standIn;
    std::map<std::string, std::string> found;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return found;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // Only AF_PACKET entries carry the hardware address in sll_addr.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || (a->ifa_flags & IFF_LOOPBACK))
            continue;
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        if (ll->sll_halen != 6)
            continue;
        bool zero = true;
        for (int i = 0; i < 6; ++i)
            zero = zero && ll->sll_addr[i] == 0;
        if (zero)
            continue;
        // Twelve hex digits plus the terminator; a byte 0x0a prints as "0A".
        char text[13];
        std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", ll->sll_addr[0], ll->sll_addr[1],
                      ll->sll_addr[2], ll->sll_addr[3], ll->sll_addr[4], ll->sll_addr[5]);
        // emplace keeps the first entry when a name repeats.
        found.emplace(a->ifa_name, text);
    }
    ::freeifaddrs(list);
    return found;
}
} // namespace

std::string Device::model()
{
    return modelState().with([](const Model& m) { return m.name; });
}

void Device::setModel(std::string model)
{
    modelState().with([&](Model& m) { m.name = std::move(model); });
}

void Device::setInterfaceAddresses(std::optional<std::map<std::string, std::string>> addresses)
{
    modelState().with([&](Model& m) { m.interfaces = std::move(addresses); });
}

std::string Device::systemVersion()
{
    return "7.1.2";
}

std::string Device::identifier()
{
    // Without the lock, two first calls could each generate and write a different UUID.
    static std::mutex mutex;
    std::lock_guard g(mutex);
    const auto file = Paths::library() / "DeviceIdentifier";
    // A missing file, or one of any other length, gets a fresh UUID, so the identifier changes.
    if (auto stored = File::read(file); stored && stored->size() == 36)
        return *stored;
    std::string made = Uuid::generate();
    // The write result is ignored: on failure this UUID is still returned, but the next call makes
    // another.
    File::writeAtomically(file, made);
    return made;
}

std::optional<std::string> Device::linkLayerAddress(const std::string& interface)
{
    const auto all = interfaceAddresses();
    if (auto it = all.find(interface); it != all.end())
        return it->second;
    if (all.empty())
        return std::nullopt;
    // The fallback is the smallest name in map order: asking for "en0" when "eth0" and "wlan0"
    // exist returns eth0's address.
    return all.begin()->second;
}

std::string Device::machine()
{
    utsname names{};
    return ::uname(&names) == 0 ? std::string(names.machine) : std::string();
}

} // namespace core
