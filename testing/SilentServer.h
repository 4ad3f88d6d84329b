#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace lmtest {

// A loopback TCP port that takes every connection and then never reads or answers: a server
// that hangs once connected to.
//   SilentServer silent;  session->connect("127.0.0.1", silent.port());
// Its own thread accepts; accepted() may be read from any thread. Destroying it closes the port
// and every connection it took.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int port() const { return m_port; }
    // The connections taken so far.
    int accepted() const { return m_accepted.load(); }

private:
    void acceptAll();

    int m_listen = -1;
    int m_wake = -1;
    int m_port = 0;
    std::atomic<int> m_accepted{0};
    std::vector<int> m_taken; // the accepting thread's
    std::thread m_thread;
};

} // namespace lmtest
