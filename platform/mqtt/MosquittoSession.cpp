#include <atomic>
#include <cerrno>
#include <cctype>
#include <mutex>
#include <thread>
#include <vector>

#include <mosquitto.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/core/Dispatch.h"
#include "platform/core/Guard.h"
#include "platform/core/Log.h"
#include "platform/core/PendingWork.h"
#include "platform/core/RunLoop.h"
#include "platform/core/ThreadName.h"
#include "platform/mqtt/Session.h"
#include "platform/net/Settings.h"

namespace mqtt {

namespace {

// Connects of every session, one after another, off the main thread: the name lookup and
// the TLS set-up block.
core::DispatchQueue& connectQueue()
{
    static auto* queue = new std::shared_ptr<core::DispatchQueue>(core::DispatchQueue::serial("mqtt.connect"));
    return **queue;
}

void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

StreamEvent eventFor(int rc)
{
    switch (rc) {
    case MOSQ_ERR_PROTOCOL:
    case MOSQ_ERR_MALFORMED_PACKET:
    case MOSQ_ERR_MALFORMED_UTF8:
    case MOSQ_ERR_NOT_SUPPORTED:
    case MOSQ_ERR_OVERSIZE_PACKET:
        return StreamEvent::ProtocolError;
    case MOSQ_ERR_CONN_LOST:
        return StreamEvent::Closed;
    case MOSQ_ERR_CONN_REFUSED:
        return StreamEvent::Refused;
    default:
        return StreamEvent::Error;
    }
}

// The libmosquitto session, driven by hand: a watcher thread polls its socket and posts a
// service turn to the main loop, which does every read, write and keep-alive.
class MosquittoSession final : public Session {
public:
    // nullptr, after a logged reason, when the library refuses the handle or its settings.
    static std::shared_ptr<MosquittoSession> make(SessionConfig config)
    {
        initLibrary();
        mosquitto* mosq = mosquitto_new(config.clientId.c_str(), config.cleanSession, nullptr);
        if (!mosq) {
            const int rc = errno == ENOMEM ? MOSQ_ERR_NOMEM : MOSQ_ERR_INVAL;
            failed("no session for a client id of " + std::to_string(config.clientId.size()) + " bytes", rc);
            return nullptr;
        }
        const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wake < 0) {
            mosquitto_destroy(mosq);
            failed("no wake-up descriptor", MOSQ_ERR_ERRNO);
            return nullptr;
        }
        auto session = std::shared_ptr<MosquittoSession>(new MosquittoSession(std::move(config), mosq, wake));
        if (!session->configure())
            return nullptr;
        session->m_watcher = std::thread([s = session.get()] {
            core::setCurrentThreadName("mqtt");
            s->watch();
        });
        return session;
    }

    ~MosquittoSession() override
    {
        {
            std::lock_guard g(m_mutex);
            m_stop = true;
        }
        wake();
        if (m_watcher.joinable())
            m_watcher.join();
        ::close(m_wake);
        if (m_mosq)
            mosquitto_destroy(m_mosq);
    }

    void connect(const std::string& host, int port) override
    {
        LM_ASSERT_MAIN();
        if (m_state == State::Connecting || m_state == State::Open)
            return;
        const uint64_t gen = ++m_gen;
        setState(State::Connecting);
        // Until the broker's answer (or the end of the attempt) the connect is real work out:
        // a clock moved meanwhile would run ahead of it and time it out. No screen waits for it.
        m_handshake = core::PendingWork::startInBackground("MQTT handshake " + host + ":" + std::to_string(port));
        m_connectTimer = core::Timer::schedule(m_config.connectTimeout, false, core::guarded(weak_from_this(), [this, gen](core::Timer&) {
            if (gen == m_gen && m_state == State::Connecting) {
                core::log(core::LogLevel::Warning, "mqtt: no answer from the broker in time; the connect is given up");
                end(StreamEvent::Error);
            }
        }), core::Mode::Common);
        watchSocket(-1, false);

        std::weak_ptr<Session> weak = weak_from_this();
        std::string address = host;
        int toPort = port;
        if (m_broken || net::routeRefusal("http://" + host + ":" + std::to_string(port) + "/")) {
            core::RunLoop::main().post([weak, gen] {
                if (auto self = std::static_pointer_cast<MosquittoSession>(weak.lock()))
                    self->connectStarted(gen, MOSQ_ERR_NO_CONN, false);
            });
            return;
        }
        for (const auto& route : net::hostRoutes())
            if (lower(route.host) == lower(host) && (route.port == 0 || route.port == port)) {
                address = route.address;
                toPort = route.toPort ? route.toPort : port;
            }

        ++m_workers;
        auto self = std::static_pointer_cast<MosquittoSession>(shared_from_this());
        connectQueue().async([self, gen, address, toPort, pending = core::PendingWork::startInBackground("MQTT connect " + address)] {
            const int rc = mosquitto_connect_async(self->m_mosq, address.c_str(), toPort, self->m_config.keepAlive);
            // Closed meanwhile: the main thread leaves the socket to us while we hold it.
            const bool stale = gen != self->m_gen.load();
            if (stale)
                self->reinitialise();
            core::RunLoop::main().post([weak = std::weak_ptr<Session>(self), gen, rc, stale, pending] {
                if (auto s = std::static_pointer_cast<MosquittoSession>(weak.lock()))
                    s->connectStarted(gen, rc, true, stale);
            });
        });
    }

    void close() override
    {
        LM_ASSERT_MAIN();
        if (m_state != State::Connecting && m_state != State::Open)
            return;
        end(StreamEvent::Closed);
    }

    bool publish(const std::string& topic, const std::string& payload, int qos, bool retain) override
    {
        LM_ASSERT_MAIN();
        if (m_state != State::Open || m_workers > 0)
            return false;
        const int rc = mosquitto_publish(m_mosq, nullptr, topic.c_str(), int(payload.size()), payload.data(), qos, retain);
        refreshWatch();
        return rc == MOSQ_ERR_SUCCESS;
    }

    bool isConnected() const override { return m_state == State::Open; }

private:
    enum class State { Idle, Connecting, Open, Closed };
    struct Incoming {
        std::optional<StreamEvent> event;
        std::string payload, topic;
    };

    MosquittoSession(SessionConfig config, mosquitto* mosq, int wake) : m_config(std::move(config)), m_mosq(mosq), m_wake(wake)
    {
        mosquitto_user_data_set(m_mosq, this);
    }

    static void failed(const std::string& what, int rc)
    {
        core::log(core::LogLevel::Error, "mqtt: " + what + " (" + mosquitto_strerror(rc) + "); the push connection is off");
    }

    // false, logged, when a setting is refused: a session without its will or its verified TLS
    // would be another session than the one asked for.
    bool configure()
    {
        int rc = mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V31);
        if (rc == MOSQ_ERR_SUCCESS && m_config.will)
            rc = mosquitto_will_set(m_mosq, m_config.will->topic.c_str(), int(m_config.will->payload.size()),
                                    m_config.will->payload.data(), m_config.will->qos, m_config.will->retain);
        if (rc == MOSQ_ERR_SUCCESS && m_config.tls) {
            const std::string ca = net::caFile();
            rc = mosquitto_tls_set(m_mosq, ca.empty() ? nullptr : ca.c_str(), ca.empty() ? "/etc/ssl/certs" : nullptr, nullptr,
                                   nullptr, nullptr);
            if (rc == MOSQ_ERR_SUCCESS)
                rc = mosquitto_tls_opts_set(m_mosq, 1 /* verify the peer */, nullptr, nullptr);
            if (rc == MOSQ_ERR_SUCCESS)
                rc = mosquitto_tls_insecure_set(m_mosq, false);
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            failed("session settings refused", rc);
            m_broken = true;
            return false;
        }
        mosquitto_int_option(m_mosq, MOSQ_OPT_TCP_NODELAY, 1);
        mosquitto_connect_callback_set(m_mosq, [](mosquitto*, void* obj, int rc) { static_cast<MosquittoSession*>(obj)->onConnack(rc); });
        mosquitto_message_callback_set(m_mosq, [](mosquitto*, void* obj, const mosquitto_message* m) {
            static_cast<MosquittoSession*>(obj)->onMessage(m);
        });
        return true;
    }

    // Drops the socket and every queued packet at once; the settings stay. A refusal leaves the
    // session broken: every later connect fails with Error.
    void reinitialise()
    {
        if (const int rc = mosquitto_reinitialise(m_mosq, m_config.clientId.c_str(), m_config.cleanSession, this); rc != MOSQ_ERR_SUCCESS) {
            failed("session reset refused", rc);
            m_broken = true;
            return;
        }
        configure();
    }

    // Ends a live connection or attempt from this side and reports event.
    void end(StreamEvent event)
    {
        const bool wasOpen = m_state == State::Open;
        setState(State::Closed);
        ++m_gen;
        if (m_workers == 0) {
            // A clean close tells the broker so, which keeps the will unsent.
            if (wasOpen)
                mosquitto_disconnect(m_mosq);
            if (mosquitto_socket(m_mosq) >= 0 && !wasOpen)
                reinitialise();
            refreshWatch();
        }
        report(event);
    }

    void connectStarted(uint64_t gen, int rc, bool fromWorker, bool workerDropped = false)
    {
        if (fromWorker)
            --m_workers;
        if (gen != m_gen || m_state != State::Connecting) {
            // Closed while the worker connected: the socket must not linger.
            if (fromWorker && !workerDropped && m_workers == 0 && mosquitto_socket(m_mosq) >= 0)
                reinitialise();
            return;
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            setState(State::Closed);
            report(StreamEvent::Error);
            return;
        }
        refreshWatch();
    }

    // Main thread. The handshake's work and its time-out end with every way out of Connecting.
    void setState(State state)
    {
        m_state = state;
        if (state == State::Connecting)
            return;
        m_handshake.reset();
        if (m_connectTimer)
            m_connectTimer->invalidate();
        m_connectTimer.reset();
    }

    void onConnack(int rc)
    {
        if (m_state != State::Connecting)
            return;
        setState(rc == 0 ? State::Open : State::Closed);
        m_incoming.push_back({rc == 0 ? StreamEvent::Connected : StreamEvent::Refused, {}, {}});
    }

    void onMessage(const mosquitto_message* m)
    {
        if (m_state != State::Open || !m || !m->topic)
            return;
        std::string payload(static_cast<const char*>(m->payload), m->payload ? size_t(m->payloadlen) : 0);
        m_incoming.push_back({std::nullopt, std::move(payload), m->topic});
    }

    // A turn on the main loop after the watcher saw the socket ready (or a second pass).
    void service(short revents)
    {
        {
            std::lock_guard g(m_mutex);
            m_servicePending = false;
        }
        if (m_workers > 0)
            return;
        if (mosquitto_socket(m_mosq) < 0) {
            refreshWatch();
            return;
        }
        const bool wasLive = m_state == State::Connecting || m_state == State::Open;
        int rc = MOSQ_ERR_SUCCESS;
        if (revents & (POLLIN | POLLERR | POLLHUP))
            rc = mosquitto_loop_read(m_mosq, 64);
        if (rc == MOSQ_ERR_SUCCESS && mosquitto_want_write(m_mosq))
            rc = mosquitto_loop_write(m_mosq, 64);
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_loop_misc(m_mosq);
        if (rc == MOSQ_ERR_NO_CONN && !wasLive)
            rc = MOSQ_ERR_SUCCESS; // the rest of a clean close
        if (rc != MOSQ_ERR_SUCCESS) {
            if (m_state == State::Connecting || m_state == State::Open) {
                setState(State::Closed);
                m_incoming.push_back({eventFor(rc), {}, {}});
            }
        }
        if (m_state == State::Closed && mosquitto_socket(m_mosq) >= 0 && rc != MOSQ_ERR_SUCCESS)
            reinitialise();
        if (!m_incoming.empty() && m_incoming.back().event == StreamEvent::Refused)
            reinitialise();
        refreshWatch();

        auto self = shared_from_this();
        const uint64_t gen = m_gen;
        auto incoming = std::move(m_incoming);
        m_incoming.clear();
        for (auto& in : incoming) {
            // The delegate may have closed or reconnected us meanwhile.
            if (m_gen != gen)
                break;
            if (in.event)
                report(*in.event);
            else
                deliver(in.payload, in.topic);
        }
    }

    void refreshWatch()
    {
        watchSocket(m_workers > 0 ? -1 : mosquitto_socket(m_mosq), mosquitto_want_write(m_mosq));
    }

    void watchSocket(int fd, bool wantWrite)
    {
        {
            std::lock_guard g(m_mutex);
            m_fd = fd;
            m_wantWrite = wantWrite;
        }
        wake();
    }

    void wake()
    {
        const uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(m_wake, &one, sizeof one);
    }

    void watch()
    {
        for (;;) {
            int fd;
            bool wantWrite, busy;
            {
                std::lock_guard g(m_mutex);
                if (m_stop)
                    return;
                fd = m_fd;
                wantWrite = m_wantWrite;
                busy = m_servicePending;
            }
            pollfd fds[2] = {{m_wake, POLLIN, 0}, {fd, short(POLLIN | (wantWrite ? POLLOUT : 0)), 0}};
            const nfds_t count = fd >= 0 && !busy ? 2 : 1;
            // A second a turn at least, for the keep-alive.
            const int r = ::poll(fds, count, 1000);
            if (fds[0].revents) {
                uint64_t drained;
                [[maybe_unused]] auto n = ::read(m_wake, &drained, sizeof drained);
            }
            if (count < 2 || (r > 0 && fds[1].revents == 0))
                continue;
            const short revents = r > 0 ? fds[1].revents : 0;
            {
                std::lock_guard g(m_mutex);
                if (m_stop || m_fd != fd)
                    continue;
                m_servicePending = true;
            }
            core::RunLoop::main().post([weak = weak_from_this(), revents] {
                if (auto self = std::static_pointer_cast<MosquittoSession>(weak.lock()))
                    self->service(revents);
            });
        }
    }

    SessionConfig m_config;
    mosquitto* m_mosq = nullptr;
    // Main thread.
    State m_state = State::Idle;
    core::PendingWork::Handle m_handshake; // held while Connecting
    std::shared_ptr<core::Timer> m_connectTimer; // armed while Connecting
    std::atomic<bool> m_broken{false}; // also set by a connect worker's reset
    std::atomic<uint64_t> m_gen{0};
    int m_workers = 0; // connects in flight; the socket is theirs meanwhile
    std::vector<Incoming> m_incoming;
    // Shared with the watcher.
    std::mutex m_mutex;
    int m_fd = -1;
    bool m_wantWrite = false;
    bool m_servicePending = false;
    bool m_stop = false;
    int m_wake = -1;
    std::thread m_watcher;
};

} // namespace

std::shared_ptr<Session> makeMosquittoSession(const SessionConfig& config)
{
    return MosquittoSession::make(config);
}

} // namespace mqtt
