/*
 * Implements Linux monitoring for Reachability with a background thread. The thread re-reads every
 * interface through getifaddrs, classifies them and reports through update(). It then waits up to
 * two seconds on a wake pipe and a netlink route socket; a netlink message only cuts that wait
 * short. startMonitoring() creates at most one Monitor under the Source lock. stopMonitoring()
 * moves it out, so its destruction, which joins the thread, happens unlocked.
 */
#include "platform/net/Reachability.h"

#include <atomic>
#include <map>
#include <thread>

#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/core/ThreadName.h"

namespace net {

namespace {

std::vector<InterfaceInfo> readInterfaces()
{
    // getifaddrs gives one entry per address, so an interface with several addresses appears
    // several times; the map merges them by name and yields them sorted.
    std::map<std::string, InterfaceInfo> byName;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_name)
            continue;
        auto& info = byName[a->ifa_name];
        info.name = a->ifa_name;
        // Counts as up only when both IFF_UP and IFF_RUNNING are set.
        info.up = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING);
        info.loopback = a->ifa_flags & IFF_LOOPBACK;
        if (!a->ifa_addr)
            continue;
        if (a->ifa_addr->sa_family == AF_INET) {
            // Only ever set true, so one qualifying address on any entry marks the whole
            // interface.
            info.hasRoutableAddress = true;
        } else if (a->ifa_addr->sa_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
            if (!IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr))
                info.hasRoutableAddress = true;
        }
    }
    ::freeifaddrs(list);
    std::vector<InterfaceInfo> out;
    for (auto& [name, info] : byName)
        out.push_back(std::move(info));
    return out;
}

} // namespace

// Watches link and address changes through a netlink socket and re-reads the interfaces on each, and
// every few seconds in case netlink is unavailable. Destroying it stops and joins its thread.
class Reachability::Monitor {
public:
    explicit Monitor(std::function<void(ReachabilityStatus)> onStatus)
        : m_onStatus(std::move(onStatus))
    {
        // If the pipe fails both ends stay -1; poll ignores a negative descriptor, so the loop
        // then wakes only on netlink or its timeout.
        if (::pipe2(m_wake, O_CLOEXEC) != 0)
            m_wake[0] = m_wake[1] = -1;
        m_thread = std::thread([this] {
            core::setCurrentThreadName("reachability");
            run();
        });
    }
    ~Monitor()
    {
        // Set before the wake byte, so the loop sees it as soon as poll returns.
        m_stop = true;
        if (m_wake[1] >= 0) {
            const char c = 0;
            [[maybe_unused]] auto n = ::write(m_wake[1], &c, 1);
        }
        m_thread.join();
        for (int fd : m_wake)
            if (fd >= 0)
                ::close(fd);
    }

private:
    void run()
    {
        const int nl = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (nl >= 0) {
            sockaddr_nl addr{};
            addr.nl_family = AF_NETLINK;
            addr.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
            if (::bind(nl, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
                ::close(nl);
                // Without a bound socket the loop runs on the timeout alone, with nl as -1.
                return run(-1);
            }
        }
        run(nl);
    }

    void run(int nl)
    {
        while (!m_stop) {
            m_onStatus(classifyInterfaces(readInterfaces()));
            pollfd fds[2] = {{m_wake[0], POLLIN, 0}, {nl, POLLIN, 0}};
            // On netlink input every queued message is drained without blocking and without being
            // read, since the next turn re-reads all interfaces anyway.
            if (::poll(fds, nl >= 0 ? 2 : 1, 2000) > 0 && nl >= 0 && (fds[1].revents & POLLIN)) {
                char buffer[8192];
                while (::recv(nl, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
                }
            }
        }
        if (nl >= 0)
            ::close(nl);
    }

    std::function<void(ReachabilityStatus)> m_onStatus;
    std::atomic<bool> m_stop = false;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
};

Reachability::Reachability() = default;
Reachability::~Reachability() = default;

void Reachability::startMonitoring()
{
    m_source.with([this](Source& s) {
        s.fake = false;
        // A second call keeps the running monitor; its callback runs on the monitor thread.
        if (!s.monitor)
            s.monitor = std::make_unique<Monitor>([this](ReachabilityStatus status) { update(status); });
    });
}

void Reachability::stopMonitoring()
{
    std::unique_ptr<Monitor> monitor;
    m_source.with([&](Source& s) { monitor.swap(s.monitor); });
    // Joined outside the lock: the thread may be inside update().
}

} // namespace net
