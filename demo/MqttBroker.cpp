#include "demo/MqttBroker.h"
#include "demo/LoopbackServer.h"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lmdemo {

namespace {

// Upper bound on a packet's remaining length; a larger claim ends the connection before any body
// memory is allocated.
constexpr size_t kMaxPacket = 1 << 20;

// Loops until exactly size bytes have arrived, because one recv or SSL_read may return fewer. A
// closed peer, an error or a shut-down socket yields n <= 0 and false, which is how serve sees the
// end of the stream.
bool readFull(int fd, SSL* ssl, void* buffer, size_t size)
{
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t n = ssl ? SSL_read(ssl, p, int(std::min<size_t>(size, 1 << 20))) : ::recv(fd, p, size, 0);
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Reads a length-prefixed field; false when the body is too short.
bool readField(const std::string& body, size_t& at, std::string& out)
{
    if (at + 2 > body.size())
        return false;
    // Big-endian two-byte length: bytes 0x00 0x04 followed by "MQTT" give len 4 and leave at six
    // bytes past where it started.
    const size_t len = (uint8_t(body[at]) << 8) | uint8_t(body[at + 1]);
    at += 2;
    if (at + len > body.size())
        return false;
    out = body.substr(at, len);
    at += len;
    return true;
}

// Writes the two-byte big-endian length prefix that readField reads, then the text.
void putField(std::string& out, const std::string& text)
{
    out += char(text.size() >> 8);
    out += char(text.size() & 0xff);
    out += text;
}

// Frames one MQTT packet: the header byte, then the body length in 7-bit groups, lowest first,
// with the high bit set when more follow, then the body. For 321 bytes: 321 % 128 = 65 with 2
// left, so 0xC1, then 0x02. An empty body gets the single byte 0x00.
std::string packet(uint8_t header, const std::string& body)
{
    std::string out(1, char(header));
    size_t len = body.size();
    do {
        uint8_t byte = len % 128;
        len /= 128;
        if (len)
            byte |= 0x80;
        out += char(byte);
    } while (len);
    return out + body;
}

} // namespace

core::Json MqttPublish::json() const
{
    // A payload that does not parse gives a default-constructed Json.
    return core::parseJson(payload).value_or(core::Json());
}

struct MqttBroker::Impl : std::enable_shared_from_this<Impl> {
    // One accepted socket, shared by its reader thread, the connection list and any snapshot taken
    // through open, so it lives until the last of them lets go.
    struct Connection {
        int fd = -1;
        SSL* ssl = nullptr;
        // Keeps each packet's bytes together on the socket and guards nextId.
        std::mutex writeMutex;
        // Packet id of the broker's next QoS 1 publish here; it wraps from 65535 past 0 back to 1.
        uint16_t nextId = 1;
        // Cleared under the broker's mutex when the reader ends or the connection is dropped, and
        // open() filters on it; the descriptor itself is closed only in stop.
        bool open = true;
        bool session = false; // its CONNECT was accepted (under the broker's mutex)
        std::thread thread;
    };

    // Runs once the broker and every thread holding shared_from_this have let go.
    ~Impl()
    {
        if (tls)
            SSL_CTX_free(tls);
    }

    // Guards settings, records and the connection list; start and stop set listenFd, port and
    // acceptor outside it.
    mutable std::mutex mutex;
    std::condition_variable stallCv;
    SSL_CTX* tls = nullptr;
    int listenFd = -1;
    int port = 0;
    bool stopping = false;
    // While true, each reader blocks after reading one packet and before handling it; stopping
    // releases it.
    bool stalled = false;
    // CONNACK return code for the next CONNECT; a non-zero code refuses the session and ends that
    // connection.
    int connackCode = 0;
    Responder responder;
    std::list<std::shared_ptr<Connection>> connections;
    std::vector<MqttConnect> connects;
    std::vector<MqttPublish> publishes;
    int pings = 0;
    std::vector<int> pubacks;
    int cleanDisconnects = 0;
    std::thread acceptor;

    void send(Connection& c, const std::string& bytes)
    {
        std::lock_guard g(c.writeMutex);
        write(c, bytes);
    }

    // With c.writeMutex held.
    static void write(Connection& c, const std::string& bytes)
    {
        size_t at = 0;
        while (at < bytes.size()) {
            const ssize_t n = c.ssl ? SSL_write(c.ssl, bytes.data() + at, int(bytes.size() - at))
                                    : ::send(c.fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            at += size_t(n);
        }
    }

    // Builds a QoS 1 PUBLISH (header 0x32): the topic field, the packet id drawn under writeMutex,
    // then the payload, which has no length of its own because the remaining length bounds it.
    void sendPublish(Connection& c, const MqttPublish& p)
    {
        std::string body;
        putField(body, p.topic);
        uint16_t id;
        {
            std::lock_guard g(c.writeMutex);
            id = c.nextId++;
            if (c.nextId == 0)
                c.nextId = 1;
        }
        body += char(id >> 8);
        body += char(id & 0xff);
        body += p.payload;
        send(c, packet(0x32, body));
    }

    // Returns at once unless stalled; it also wakes when stop sets stopping, so a stalled reader
    // can be joined.
    void waitWhileStalled()
    {
        std::unique_lock lk(mutex);
        stallCv.wait(lk, [this] { return !stalled || stopping; });
    }

    // Reads the TLS context once under the mutex, so useTLS only affects connections accepted
    // later. A failed handshake marks the connection closed and returns, leaving the descriptor
    // for stop to close.
    void serve(const std::shared_ptr<Connection>& c)
    {
        SSL_CTX* ctx;
        {
            std::lock_guard g(mutex);
            ctx = tls;
        }
        if (ctx) {
            c->ssl = SSL_new(ctx);
            SSL_set_fd(c->ssl, c->fd);
            if (SSL_accept(c->ssl) != 1) {
                std::lock_guard g(mutex);
                c->open = false;
                return;
            }
        }
        for (;;) {
            uint8_t header;
            if (!readFull(c->fd, c->ssl, &header, 1))
                break;
            // Remaining length, at most four bytes of seven bits each: 0xC1 0x02 gives 65 + (2 <<
            // 7) = 321. A fifth continuation byte (i == 4) or a short read ends the connection.
            size_t len = 0;
            int shift = 0;
            bool ok = true;
            for (int i = 0;; ++i) {
                uint8_t byte;
                if (i == 4 || !readFull(c->fd, c->ssl, &byte, 1)) {
                    ok = false;
                    break;
                }
                len |= size_t(byte & 0x7f) << shift;
                shift += 7;
                if (!(byte & 0x80))
                    break;
            }
            if (!ok || len > kMaxPacket)
                break;
            std::string body(len, '\0');
            if (len && !readFull(c->fd, c->ssl, body.data(), len))
                break;
            // The packet is already read; a stall holds it unhandled, so no answer goes out until
            // setStalled(false) or stop.
            waitWhileStalled();
            if (!handle(*c, header, body))
                break;
        }
        // Shutting down both directions makes writes from other threads fail too; the descriptor
        // is closed only in stop, after this thread is joined.
        std::lock_guard g(mutex);
        c->open = false;
        ::shutdown(c->fd, SHUT_RDWR);
    }

    // False ends the connection.
    bool handle(Connection& c, uint8_t header, const std::string& body)
    {
        switch (header >> 4) {
        case 1: { // CONNECT
            MqttConnect rec;
            size_t at = 0;
            // Variable header: the protocol name field, then level, flags and a big-endian
            // keep-alive, then the client id. Username and password are not read.
            if (!readField(body, at, rec.protocol) || at + 4 > body.size())
                return false;
            rec.level = uint8_t(body[at]);
            rec.flags = uint8_t(body[at + 1]);
            rec.keepAlive = (uint8_t(body[at + 2]) << 8) | uint8_t(body[at + 3]);
            at += 4;
            if (!readField(body, at, rec.clientId))
                return false;
            // Flag bits: 0x02 clean session, 0x04 will, bits 3-4 will QoS, 0x20 will retain. The
            // will topic and message follow the client id only when the will bit is set.
            rec.cleanSession = rec.flags & 0x02;
            rec.hasWill = rec.flags & 0x04;
            if (rec.hasWill) {
                rec.willQos = (rec.flags >> 3) & 3;
                rec.willRetain = rec.flags & 0x20;
                if (!readField(body, at, rec.willTopic) || !readField(body, at, rec.willMessage))
                    return false;
            }
            // Publishes go out only after the CONNACK, and never to a connection being refused:
            // a line sent there would count as heard and be lost. Holding the writes, a publish
            // that finds the session waits for the CONNACK to be written.
            int code;
            // Lock order here is writeMutex, then mutex; no other path nests them the other way.
            std::lock_guard writes(c.writeMutex);
            {
                std::lock_guard g(mutex);
                connects.push_back(rec);
                code = connackCode;
                c.session = code == 0;
            }
            // CONNACK body: a zero acknowledge-flags byte, then the return code. A non-zero code
            // returns false, so serve ends the connection.
            write(c, packet(0x20, std::string{char(0), char(code)}));
            return code == 0;
        }
        case 3: { // PUBLISH
            MqttPublish p;
            // QoS from header bits 1-2 and retain from bit 0: 0x32 gives QoS 1 with no retain.
            p.qos = (header >> 1) & 3;
            p.retain = header & 1;
            size_t at = 0;
            if (!readField(body, at, p.topic))
                return false;
            if (p.qos > 0) {
                if (at + 2 > body.size())
                    return false;
                // The PUBACK echoes the client's two-byte packet id and goes out before the
                // publish is recorded or answered.
                send(c, packet(0x40, body.substr(at, 2)));
                at += 2;
            }
            p.payload = body.substr(at);
            // Copied under the mutex and run outside it, so the responder may call back into the
            // broker, and a concurrent setResponder does not change this call.
            Responder r;
            {
                std::lock_guard g(mutex);
                publishes.push_back(p);
                r = responder;
            }
            if (r)
                for (const auto& answer : r(p))
                    sendPublish(c, answer);
            return true;
        }
        case 12: // PINGREQ
            {
                std::lock_guard g(mutex);
                ++pings;
            }
            send(c, packet(0xD0, {}));
            return true;
        case 14: // DISCONNECT
        {
            std::lock_guard g(mutex);
            ++cleanDisconnects;
            // Returning false ends serve's loop, which marks the connection closed.
            return false;
        }
        case 4: // PUBACK of one of our publishes
            // Only a two-byte id is recorded; other lengths are ignored.
            if (body.size() == 2) {
                std::lock_guard g(mutex);
                pubacks.push_back((uint8_t(body[0]) << 8) | uint8_t(body[1]));
            }
            return true;
        default:
            return true;
        }
    }

    // Blocks in accept outside the mutex. Stop's shutdown of the listening socket makes accept
    // fail, and the stopping check then returns, closing any socket that was accepted in between.
    void acceptLoop()
    {
        for (;;) {
            const int fd = ::accept(listenFd, nullptr, nullptr);
            std::lock_guard g(mutex);
            if (stopping) {
                if (fd >= 0)
                    ::close(fd);
                return;
            }
            if (fd < 0)
                continue;
            // TCP_NODELAY lets small packets such as CONNACK and PINGRESP leave without Nagle's
            // delay.
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            auto c = std::make_shared<Connection>();
            c->fd = fd;
            // The connection is listed and its thread started under the mutex, so stop's snapshot
            // holds every thread it must join. The captured shared_from_this keeps Impl alive
            // while the thread runs.
            connections.push_back(c);
            c->thread = std::thread([self = shared_from_this(), c] {
                nameThread("broker-client");
                self->serve(c);
            });
        }
    }

    // Takes a snapshot under the mutex so callers can write without holding it; sessionsOnly keeps
    // only connections whose CONNECT was accepted.
    std::vector<std::shared_ptr<Connection>> open(bool sessionsOnly = false) const
    {
        std::lock_guard g(mutex);
        std::vector<std::shared_ptr<Connection>> out;
        for (const auto& c : connections)
            if (c->open && (c->session || !sessionsOnly))
                out.push_back(c);
        return out;
    }
};

MqttBroker::MqttBroker()
    : m_impl(std::make_shared<Impl>())
{
}

MqttBroker::~MqttBroker()
{
    stop();
}

void MqttBroker::start()
{
    // A second start does nothing. A failed bind or listen leaves listenFd at -1 and port at 0.
    if (m_impl->listenFd >= 0)
        return;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back.
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return;
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_impl->listenFd = fd;
    m_impl->port = ntohs(addr.sin_port);
    m_impl->acceptor = std::thread([impl = m_impl] {
        nameThread("broker-accept");
        impl->acceptLoop();
    });
}

void MqttBroker::stop()
{
    auto& impl = *m_impl;
    if (impl.listenFd < 0)
        return;
    // Copied under the mutex so the threads can be joined without it, since serve takes the mutex
    // on its way out.
    std::list<std::shared_ptr<Impl::Connection>> connections;
    {
        std::lock_guard g(impl.mutex);
        // No connection is added after this, because acceptLoop checks stopping under the same
        // mutex.
        impl.stopping = true;
        connections = impl.connections;
        for (auto& c : connections)
            ::shutdown(c->fd, SHUT_RDWR);
    }
    // Wakes readers blocked in waitWhileStalled so they see stopping.
    impl.stallCv.notify_all();
    ::shutdown(impl.listenFd, SHUT_RDWR);
    impl.acceptor.join();
    // SSL objects and descriptors are released only after their thread is joined.
    for (auto& c : connections) {
        c->thread.join();
        if (c->ssl)
            SSL_free(c->ssl);
        ::close(c->fd);
    }
    ::close(impl.listenFd);
    impl.listenFd = -1;
    std::lock_guard g(impl.mutex);
    impl.connections.clear();
}

void MqttBroker::useTLS(const std::string& certPem, const std::string& keyPem)
{
    // Builds a server context from PEM texts in memory, then frees the local certificate, key and
    // BIOs. The new context replaces the old one under the mutex.
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    BIO* certBio = BIO_new_mem_buf(certPem.data(), int(certPem.size()));
    BIO* keyBio = BIO_new_mem_buf(keyPem.data(), int(keyPem.size()));
    X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    SSL_CTX_use_certificate(ctx, cert);
    SSL_CTX_use_PrivateKey(ctx, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(certBio);
    BIO_free(keyBio);
    std::lock_guard g(m_impl->mutex);
    if (m_impl->tls)
        SSL_CTX_free(m_impl->tls);
    m_impl->tls = ctx;
}

int MqttBroker::port() const
{
    return m_impl->port;
}

void MqttBroker::setConnackCode(int code)
{
    std::lock_guard g(m_impl->mutex);
    m_impl->connackCode = code;
}

void MqttBroker::setResponder(Responder responder)
{
    std::lock_guard g(m_impl->mutex);
    m_impl->responder = std::move(responder);
}

void MqttBroker::servePush(std::string domain, PushScript script)
{
    // Answers requests on <domain>/register, /reg_bind, /cancel_bind and /reconnect2 with a QoS 1
    // JSON publish on the matching ack topic. The body is {"code": n} merged with any extra
    // fields, and a nullopt code sends nothing.
    setResponder([fixed = std::move(domain), script](const MqttPublish& p) -> std::vector<MqttPublish> {
        // Without a fixed domain, any topic ending in a request path names its own domain.
        std::string domain = fixed;
        // With no fixed domain, the topic "pz.course/register" loses the suffix "/register" and
        // gives the domain "pz.course".
        if (domain.empty())
            for (const char* path : {"/register", "/reg_bind", "/cancel_bind", "/reconnect2"})
                if (p.topic.ends_with(path))
                    domain = p.topic.substr(0, p.topic.size() - std::string(path).size());
        auto answer = [&](const std::string& path, std::optional<int> code, core::Json extra = core::Json::object()) {
            std::vector<MqttPublish> out;
            if (!code)
                return out;
            core::Json body{{"code", *code}};
            body.update(extra);
            out.push_back({domain + path, core::toJsonText(body), 1, false});
            return out;
        };
        if (p.topic == domain + "/register")
            return answer("/registerack", script.registerCode);
        if (p.topic == domain + "/reg_bind")
            return answer("/bindack", script.bindCode);
        if (p.topic == domain + "/cancel_bind")
            return answer("/cancel_bindack", script.cancelBindCode, {{"user", core::at(p.json(), "user")}});
        if (p.topic == domain + "/reconnect2") {
            core::Json extra = core::Json::object();
            // "users" appears only when reconnectUsers is non-empty.
            if (!script.reconnectUsers.empty())
                extra["users"] = script.reconnectUsers;
            return answer("reconnect2_ack", script.reconnectCode, extra);
        }
        return {};
    });
}

bool MqttBroker::publish(const std::string& topic, const std::string& payload)
{
    // Goes only to connections whose CONNECT was accepted, each with its own packet id sequence.
    auto open = m_impl->open(true);
    for (auto& c : open)
        m_impl->sendPublish(*c, {topic, payload, 1, false});
    return !open.empty();
}

bool MqttBroker::publishBatch(const std::string& domain, const std::string& path, const core::Json& elements)
{
    return publish(domain + path, core::toJsonText(elements));
}

bool MqttBroker::sendRaw(const std::string& bytes)
{
    // Goes to every open connection, accepted session or not, so raw bytes can reach a client
    // before its CONNACK.
    auto open = m_impl->open();
    for (auto& c : open)
        m_impl->send(*c, bytes);
    return !open.empty();
}

void MqttBroker::dropConnections()
{
    // Shutdown makes each reader's next read fail, which ends its loop; descriptors are closed
    // only in stop.
    for (auto& c : m_impl->open()) {
        std::lock_guard g(m_impl->mutex);
        c->open = false;
        ::shutdown(c->fd, SHUT_RDWR);
    }
}

void MqttBroker::setStalled(bool stalled)
{
    {
        std::lock_guard g(m_impl->mutex);
        m_impl->stalled = stalled;
    }
    // Notifies after the lock is released; each waiter re-checks stalled.
    m_impl->stallCv.notify_all();
}

std::vector<MqttConnect> MqttBroker::connects() const
{
    std::lock_guard g(m_impl->mutex);
    return m_impl->connects;
}

std::vector<MqttPublish> MqttBroker::publishes() const
{
    std::lock_guard g(m_impl->mutex);
    return m_impl->publishes;
}

std::vector<MqttPublish> MqttBroker::publishes(const std::string& topic) const
{
    std::vector<MqttPublish> out;
    // Copies the records under the lock, then filters the copy.
    for (auto& p : publishes())
        if (p.topic == topic)
            out.push_back(p);
    return out;
}

int MqttBroker::openConnections() const
{
    // Counts open connections whether or not their CONNECT was accepted.
    return int(m_impl->open().size());
}

int MqttBroker::pings() const
{
    std::lock_guard g(m_impl->mutex);
    return m_impl->pings;
}

std::vector<int> MqttBroker::pubacks() const
{
    std::lock_guard g(m_impl->mutex);
    return m_impl->pubacks;
}

int MqttBroker::cleanDisconnects() const
{
    std::lock_guard g(m_impl->mutex);
    return m_impl->cleanDisconnects;
}

void MqttBroker::clearRecords()
{
    // Settings, the responder and the connections stay as they are.
    std::lock_guard g(m_impl->mutex);
    m_impl->connects.clear();
    m_impl->publishes.clear();
    m_impl->pings = 0;
    m_impl->pubacks.clear();
    m_impl->cleanDisconnects = 0;
}

} // namespace lmdemo
