/*
 * Opens a listening socket on a kernel-chosen loopback port plus a wake eventfd, then a thread
 * accepts connections until the destructor signals the eventfd; accepted sockets stay open and
 * unread until destruction.
 */
#include "testing/SilentServer.h"

#include <cstdint>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lmtest {

SilentServer::SilentServer()
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    m_wake = ::eventfd(0, EFD_CLOEXEC);
    // The zeroed address has port 0, so the kernel picks one; getsockname reads the chosen port
    // back.
    if (m_listen < 0 || m_wake < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(m_listen, 16) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        // No destructor runs for an object whose constructor throws.
        for (int fd : {m_listen, m_wake})
            if (fd >= 0)
                ::close(fd);
        throw std::runtime_error("no loopback port for the silent server");
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { acceptAll(); });
}

SilentServer::~SilentServer()
{
    const uint64_t one = 1;
    // The eventfd write wakes poll in acceptAll with fds[0] set, so the thread ends before the
    // sockets it uses are closed.
    [[maybe_unused]] auto n = ::write(m_wake, &one, sizeof one);
    m_thread.join();
    for (int fd : m_taken)
        ::close(fd);
    ::close(m_listen);
    ::close(m_wake);
}

void SilentServer::acceptAll()
{
    for (;;) {
        pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_listen, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        // Checking the wake first means no new connection is accepted once destruction started.
        if (fds[0].revents)
            return;
        if (const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC); fd >= 0) {
            m_taken.push_back(fd);
            m_accepted.fetch_add(1);
        }
    }
}

} // namespace lmtest
