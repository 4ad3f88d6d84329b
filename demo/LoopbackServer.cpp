#include "demo/LoopbackServer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <openssl/pem.h>

#include "platform/core/Json.h"
#include "platform/net/Settings.h"
#include "platform/net/Url.h"
#include "demo/NamedPool.h"
#include "demo/OpenFile.h"
#include "demo/TestCertificates.h"

namespace lmdemo {

namespace {

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Query or form text as a multimap; repeated keys keep the order in which they came.
std::multimap<std::string, std::string> parsePairs(const std::string& text)
{
    std::multimap<std::string, std::string> out;
    for (auto& [key, value] : net::parseQuery(text))
        out.emplace(std::move(key), std::move(value));
    return out;
}

// The first value for key, or empty when there is none.
std::string first(const std::multimap<std::string, std::string>& m, const std::string& key)
{
    auto it = m.find(key);
    return it == m.end() ? std::string() : it->second;
}

// Where a request's Content-Encoding waits while the library reads its body, for roles that keep
// encoded bodies.
const char* const kHeldEncoding = "X-Held-Content-Encoding";

// The Host header, lowercased and without its port. A bracketed IPv6 literal loses its brackets:
// "[::1]:8080" gives "::1".
std::string hostOf(const httplib::Request& req)
{
    std::string host = lower(req.get_header_value("Host"));
    if (host.starts_with('['))
        return host.substr(1, host.find(']') - 1);
    return host.substr(0, host.find(':'));
}

bool pathMatches(const std::string& pattern, const std::string& path)
{
    if (pattern.ends_with('*'))
        return path.starts_with(pattern.substr(0, pattern.size() - 1));
    return pattern == path;
}

} // namespace

Reply Reply::json(const net::Json& body, int status)
{
    Reply r;
    r.status = status;
    r.body = body.dump();
    return r;
}

Reply Reply::text(std::string body, std::string contentType, int status)
{
    Reply r;
    r.status = status;
    r.contentType = std::move(contentType);
    r.body = std::move(body);
    return r;
}

std::string Fault::name() const
{
    switch (kind) {
    case Kind::Drop:
        return bytes == size_t(0) ? "drop" : "drop mid-body";
    case Kind::Stall:
        return bytes ? "stall mid-body" : "stall";
    case Kind::Truncate:
        return "truncate";
    case Kind::Cut:
        return "cut";
    }
    return {};
}

std::string RecordedRequest::param(const std::string& name) const
{
    return first(params, name);
}

std::string RecordedRequest::formValue(const std::string& name) const
{
    return first(form, name);
}

namespace {

// How much of a body goes out at a time.
constexpr size_t kPiece = 256 * 1024;

// A request as a hold knows it: the releases counted when it came in, and its method and target
// ("GET /path?query"), so a test can tell which requests are held, not merely how many.
struct Arrival {
    uint64_t epoch = 0;
    std::string target;
};

// A reply's body: bytes held in memory, or an open file read a piece at a time as it is sent.
struct Body {
    std::shared_ptr<const std::string> bytes;
    std::shared_ptr<const OpenFile> file;

    size_t size() const { return file ? file->size() : bytes->size(); }
    // Writes n bytes from offset: a memory body straight from the shared string, a file body
    // through a read into a temporary piece. False when either step fails, which ends the reply.
    bool write(httplib::DataSink& sink, size_t offset, size_t n) const
    {
        if (!file)
            return sink.write(bytes->data() + offset, n);
        std::string piece;
        return file->read(offset, n, piece) && sink.write(piece.data(), n);
    }
};

// Shuts down every connection accepted on one of ports. The library keeps its connections'
// sockets to itself, and a worker writing to a reader that stopped reading would wait out the
// write time-out; a socket shut down fails its wait at once. Each descriptor is looked at and shut
// down through a copy of it, so one closed and reused meanwhile is never touched.
void shutDownConnections(const std::vector<int>& ports)
{
    std::error_code ec;
    // Each name under /proc/self/fd is one of this process's descriptor numbers.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        // Duplicating a descriptor that is already closed fails, and that entry is skipped.
        const int copy = ::fcntl(std::atoi(entry.path().filename().c_str()), F_DUPFD_CLOEXEC, 0);
        if (copy < 0)
            continue;
        sockaddr_in addr{};
        socklen_t length = sizeof addr;
        int listening = 1;
        socklen_t size = sizeof listening;
        // Only IPv4 sockets bound to one of the ports that are not listening, which are accepted
        // connections, are shut down; the listeners themselves are left to the library.
        if (::getsockname(copy, reinterpret_cast<sockaddr*>(&addr), &length) == 0 && addr.sin_family == AF_INET
            && std::find(ports.begin(), ports.end(), int(ntohs(addr.sin_port))) != ports.end()
            && ::getsockopt(copy, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && !listening)
            ::shutdown(copy, SHUT_RDWR);
        ::close(copy);
    }
}

} // namespace

void nameThread(const std::string& name)
{
    // The kernel keeps 15 characters.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

// State of one server, used by the caller's thread and by both listeners' workers; the mutable
// fields are read and written under mutex.
struct LoopbackServer::Impl {
    struct File {
        std::shared_ptr<const std::string> bytes; // null: read from path at each request
        std::filesystem::path path;
        FileFaults faults;
        std::string contentType;
    };
    struct Route {
        std::string method, role, path;
        Handler handler;
        std::optional<File> file;
    };

    struct PendingFault {
        std::string role, path;
        Fault fault;
        int left; // 0: until cleared
    };

    Hosts hosts;
    bool keepAlive = false;
    // Workers per listener. setWorkers keeps it at 1 or more.
    size_t workers = 32;
    std::string threadName = "loopback";
    HandlerScope handlerScope;
    std::filesystem::path dir;

    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    // Arrivals are stamped with the epoch; a hold whose stamp is below releasedBelow goes on.
    uint64_t releases = 0; // the epoch
    uint64_t releasedBelow = 0;
    std::vector<Route> routes;
    struct Relay {
        std::string role, prefix, origin;
    };
    std::vector<Relay> relays;
    std::vector<RecordedRequest> record;
    // No limit until keepNewestRequests sets one.
    size_t recordLimit = std::numeric_limits<size_t>::max();
    std::vector<PendingFault> faults;
    // Counts every fault taken, including faults that last until cleared.
    size_t faultsApplied = 0;
    std::multiset<std::string> heldTargets; // each reply waiting for release(): its request's method and target
    std::map<uint64_t, size_t> heldSince; // of those, how many by the releases counted when they began
    // Roles whose encoded bodies reach their handlers still encoded; see holdEncoding.
    std::set<std::string> encodedBodyRoles;

    std::unique_ptr<httplib::Server> http;
    std::unique_ptr<httplib::SSLServer> https;
    std::thread httpThread, httpsThread;

    // Empty for a host not in hosts; only routes with role "*" then match.
    std::string roleOf(const std::string& host) const
    {
        for (const auto& [role, name] : hosts)
            if (name == host)
                return role;
        return {};
    }

    // Copies what a test may check out of the library's request, then appends it to the record.
    // The query is what follows the first '?' in the raw target. Form fields are parsed only for
    // urlencoded bodies, and multipart parts are kept by field name.
    RecordedRequest recordRequest(const httplib::Request& req, bool secure)
    {
        RecordedRequest r;
        r.host = hostOf(req);
        r.role = roleOf(r.host);
        r.secure = secure;
        r.method = req.method;
        r.path = req.path;
        if (const auto q = req.target.find('?'); q != std::string::npos)
            r.query = req.target.substr(q + 1);
        r.params = parsePairs(r.query);
        r.body = req.body;
        if (req.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded"))
            r.form = parsePairs(req.body);
        for (const auto& [name, part] : req.files)
            r.parts.emplace(name, RecordedRequest::Part{part.filename, part.content_type, part.content});
        for (const auto& [name, value] : req.headers)
            r.headers.add(name == kHeldEncoding ? "Content-Encoding" : name, value);
        // Cookie headers are split on ';' with leading spaces dropped. A pair without '=' is
        // skipped, and a repeated name keeps its last value: "a=1; b=2; a=3" gives a=3 and b=2.
        for (const auto& line : r.headers.values("Cookie")) {
            size_t pos = 0;
            while (pos < line.size()) {
                const size_t semi = std::min(line.find(';', pos), line.size());
                std::string pair = line.substr(pos, semi - pos);
                pair.erase(0, pair.find_first_not_of(' '));
                if (const auto eq = pair.find('='); eq != std::string::npos)
                    r.cookies[pair.substr(0, eq)] = pair.substr(eq + 1);
                pos = semi + 1;
            }
        }
        // Only the append is locked; the value returned is the caller's own copy.
        std::lock_guard g(mutex);
        record.push_back(r);
        dropOldestRequests();
        return r;
    }

    // Under the lock.
    void dropOldestRequests()
    {
        // Trims from the front, so the newest recordLimit entries stay.
        if (record.size() > recordLimit)
            record.erase(record.begin(), record.begin() + std::ptrdiff_t(record.size() - recordLimit));
    }

    // The library inflates a body marked gzip before routing and refuses one that does not
    // inflate; a role that unpacks its own bodies gets the mark renamed until it is recorded.
    void holdEncoding(httplib::Request& req)
    {
        auto [from, to] = req.headers.equal_range("Content-Encoding");
        if (from == to)
            return;
        {
            std::lock_guard g(mutex);
            // The role set is read under the lock, as keepEncodedBodies may add to it from another
            // thread.
            if (!encodedBodyRoles.count(roleOf(hostOf(req))))
                return;
        }
        // The values are collected before the erase, since the range's iterators end with it. Each
        // goes back, in order, under kHeldEncoding.
        std::vector<std::string> values;
        for (auto it = from; it != to; ++it)
            values.push_back(it->second);
        req.headers.erase(from, to);
        for (auto& value : values)
            req.headers.emplace(kHeldEncoding, std::move(value));
    }

    // The first fault for this request, used up by it.
    std::optional<Fault> takeFault(const RecordedRequest& r)
    {
        std::lock_guard g(mutex);
        for (auto it = faults.begin(); it != faults.end(); ++it) {
            // Faults are tried in the order they were injected; role "*" matches any role.
            if ((it->role != "*" && it->role != r.role) || !pathMatches(it->path, r.path))
                continue;
            const Fault fault = it->fault;
            // A count of 0 never runs down, so that fault stays until clearFaults. With times 2
            // the fault serves two requests and is then erased; the loop returns before using its
            // iterator again.
            if (it->left > 0 && --it->left == 0)
                faults.erase(it);
            ++faultsApplied;
            return fault;
        }
        return std::nullopt;
    }

    // Sends bytes[offset, offset + length) as the body of res, with fault on top of the
    // dropAfter and holdAfter a reply or file asks for. False when the server is stopping.
    bool sendFaulted(httplib::Response& res, const Body& body, size_t offset, size_t length,
                     const std::string& type, std::optional<size_t> dropAfter, std::optional<size_t> holdAfter,
                     const std::optional<Fault>& fault, const Arrival& arrival)
    {
        if (fault) {
            // The fault's byte count, or half the body when it gives none, never more than the
            // body: a 1000-byte body with no count gives 500.
            const size_t n = std::min(fault->bytes.value_or(length / 2), length);
            switch (fault->kind) {
            case Fault::Kind::Drop:
            case Fault::Kind::Truncate:
                dropAfter = n;
                break;
            // A stall without a byte count holds the reply before its head is set; with one, the
            // body pauses after that many bytes.
            case Fault::Kind::Stall:
                if (!fault->bytes) {
                    if (!pause(-1, arrival))
                        return false;
                } else {
                    holdAfter = n;
                }
                break;
            // A cut shortens the length itself, so the reply ends cleanly at n bytes with a
            // matching Content-Length.
            case Fault::Kind::Cut:
                length = n;
                break;
            }
        }
        // A file, or a large body, goes out a piece at a time rather than copied whole.
        if (dropAfter || holdAfter || (length > 0 && (body.file || length > kPiece)))
            sendBody(res, body, offset, length, type, dropAfter, holdAfter, arrival);
        else
            res.set_content(body.bytes ? body.bytes->substr(offset, length) : std::string(), type);
        return true;
    }

    // Waits up to seconds, or until release() when seconds < 0; false once the server is stopping.
    bool pause(double seconds, const Arrival& arrival)
    {
        // A hold (seconds < 0) counts itself in heldSince and heldTargets while it waits, for
        // heldReplies and releasedRepliesStillHeld, and removes itself on waking. A timed pause is
        // not counted and ends early on stop.
        std::unique_lock lk(mutex);
        auto done = [&] { return stopping || (seconds < 0 && arrival.epoch < releasedBelow); };
        if (seconds < 0) {
            ++heldSince[arrival.epoch];
            // The iterator is kept so only this hold's entry is erased when equal targets wait.
            const auto target = heldTargets.insert(arrival.target);
            wake.wait(lk, done);
            heldTargets.erase(target);
            if (--heldSince[arrival.epoch] == 0)
                heldSince.erase(arrival.epoch);
        } else {
            wake.wait_for(lk, std::chrono::duration<double>(seconds), done);
        }
        return !stopping;
    }

    void sendBody(httplib::Response& res, const Body& body, size_t offset, size_t length, const std::string& type,
                  std::optional<size_t> dropAfter, std::optional<size_t> holdAfter, const Arrival& arrival)
    {
        // The library calls this with the count already sent. Each call writes at most kPiece
        // bytes, cut short at dropAfter or holdAfter. At dropAfter it returns false, which ends
        // the connection mid-body; at holdAfter it waits for a release, then sends the rest. With
        // dropAfter 300000: 262144 bytes, then 37856, then false. The body and arrival are
        // captured by value, as the provider outlives this call.
        res.set_content_provider(length, type, [this, body, offset, dropAfter, holdAfter, arrival](size_t off, size_t left, httplib::DataSink& sink) {
            size_t n = std::min(left, kPiece);
            if (dropAfter) {
                if (off >= *dropAfter)
                    return false;
                n = std::min(n, *dropAfter - off);
            }
            if (holdAfter) {
                if (off >= *holdAfter) {
                    if (!pause(-1, arrival))
                        return false;
                } else {
                    n = std::min(n, *holdAfter - off);
                }
            }
            return body.write(sink, offset + off, n);
        });
    }

    // A file route is a GET route; dispatch also lets it answer HEAD.
    void serveFile(const std::string& role, const std::string& path, File file)
    {
        std::lock_guard g(mutex);
        routes.push_back({"GET", role, path, nullptr, std::move(file)});
    }

    void serveFile(const httplib::Request& req, httplib::Response& res, const File& file, const std::optional<Fault>& fault,
                   const Arrival& arrival)
    {
        // Bytes in memory, or the file opened afresh for each request; neither gives 404.
        const Body body{file.bytes, file.bytes ? nullptr : OpenFile::open(file.path)};
        if (!body.bytes && !body.file) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        const size_t size = body.size();
        // By default the range is the whole body, with an inclusive end. For an empty body end is
        // 0 and the length passed below is 0.
        size_t start = 0, end = size ? size - 1 : 0;
        bool ranged = false;
        const std::string range = req.get_header_value("Range");
        if (range.starts_with("bytes=") && !file.faults.ignoreRange) {
            unsigned long long a = 0, b = 0;
            // Reads "bytes=a-b" or "bytes=a-". A suffix form such as "bytes=-500" reads nothing
            // and is served whole. An end past the file is clipped: bytes=0-99999 of a 1000-byte
            // file gives 0-999.
            const int got = std::sscanf(range.c_str(), "bytes=%llu-%llu", &a, &b);
            if (got >= 1) {
                ranged = true;
                start = size_t(a);
                if (got == 2)
                    end = std::min(size_t(b), end);
            }
        }
        // 416 when the file's faults ask for it, or when the start is past the end: bytes=1000- of
        // a 1000-byte file.
        if (file.faults.rangeNotSatisfiable || (ranged && (start >= size || end < start))) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            res.set_content("", "text/plain");
            return;
        }
        res.status = ranged ? 206 : 200;
        if (ranged)
            res.set_header("Content-Range", "bytes " + std::to_string(start) + "-" + std::to_string(end) + "/" + std::to_string(size));
        res.set_header("Accept-Ranges", "bytes");
        // A stop during a stall that comes before the head marks the reply 503.
        if (!sendFaulted(res, body, start, size ? end - start + 1 : 0, file.contentType, file.faults.dropAfter,
                         file.faults.holdAfter, fault, arrival))
            res.status = 503;
    }

    void dispatch(const httplib::Request& req, httplib::Response& res, bool secure)
    {
        // Ranges are ours to answer (faults included): keep the library from applying them again.
        const_cast<httplib::Request&>(req).ranges.clear();
        // A hold ends at the first release() after the request came in: a test that saw the
        // request and released it must not find the hold armed later, once the reply is made.
        Arrival arrival{0, req.method + " " + req.target};
        {
            std::lock_guard g(mutex);
            // The epoch is taken before the request is recorded, so a release() by a test that saw
            // the request in the record always covers its hold.
            arrival.epoch = releases;
        }
        const RecordedRequest r = recordRequest(req, secure);
        std::optional<Route> route;
        {
            std::lock_guard g(mutex);
            std::string role = r.role, path = r.path;
            // A relay maps "<prefix>/rest" on its role to "/rest" on the origin role, and the
            // first relay that matches wins. With prefix "/mirror", "/mirror/a.mp4" becomes the
            // origin's "/a.mp4"; a path equal to the prefix is not relayed.
            for (const auto& relay : relays)
                if (relay.role == role && path.size() > relay.prefix.size() && path.starts_with(relay.prefix + "/")) {
                    role = relay.origin;
                    path = path.substr(relay.prefix.size());
                    break;
                }
            // Routes are tried newest first, so a later route or reply overrides an earlier one
            // for the same method, role and path.
            for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
                const bool method = it->method == "*" || it->method == r.method || (it->file && r.method == "HEAD" && it->method == "GET");
                if (method && (it->role == "*" || it->role == role) && pathMatches(it->path, path)) {
                    // The route is copied out so its handler runs without the lock held.
                    route = *it;
                    break;
                }
            }
        }
        if (!route) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        // A file route takes its fault at once. A handler's fault is taken after the handler runs,
        // so a fault the handler injects applies to its own reply.
        if (route->file)
            return serveFile(req, res, *route->file, takeFault(r), arrival);
        // handlerScope, when set, wraps each handler call.
        Reply reply = handlerScope ? handlerScope(r, route->handler) : route->handler(r);
        const auto fault = takeFault(r);
        // A stop during the delay returns with res not yet filled from the reply.
        if (reply.delay > 0 && !pause(reply.delay, arrival))
            return;
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            res.headers.emplace(name, value);
        auto bytes = std::make_shared<const std::string>(std::move(reply.body));
        // A chunked reply goes out in 16 KiB chunks when no fault or drop applies; holdAfter still
        // applies.
        if (reply.chunked && !fault && !reply.dropAfter) {
            const auto holdAfter = reply.holdAfter;
            res.set_chunked_content_provider(reply.contentType, [this, bytes, holdAfter, arrival](size_t off, httplib::DataSink& sink) {
                // What is left, at most 16 KiB; zero once off reaches the end.
                size_t n = std::min<size_t>(bytes->size() - std::min(off, bytes->size()), 16 * 1024);
                // At holdAfter, and only while bytes remain, the provider waits for a release; a
                // holdAfter at or past the end holds nothing.
                if (holdAfter && off >= *holdAfter && off < bytes->size() && !pause(-1, arrival))
                    return false;
                if (holdAfter && off < *holdAfter)
                    n = std::min(n, *holdAfter - off);
                if (n > 0 && !sink.write(bytes->data() + off, n))
                    return false;
                // done() ends the chunked stream after the last piece; an empty body ends on the
                // first call.
                if (off + n >= bytes->size())
                    sink.done();
                return true;
            });
            return;
        }
        sendFaulted(res, Body{bytes, nullptr}, 0, bytes->size(), reply.contentType, reply.dropAfter, reply.holdAfter, fault, arrival);
    }

    void configure(httplib::Server& server, bool secure)
    {
        const std::string name = threadName + (secure ? "-https" : "-http");
        // Every listed method goes to dispatch, so all routing is done here and the library's own
        // patterns match anything.
        auto handler = [this, secure](const httplib::Request& req, httplib::Response& res) { dispatch(req, res, secure); };
        server.Get(".*", handler);
        server.Post(".*", handler);
        server.Put(".*", handler);
        server.Patch(".*", handler);
        server.Delete(".*", handler);
        server.Options(".*", handler);
        // Runs after the head is read and before the body is.
        server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            holdEncoding(const_cast<httplib::Request&>(req));
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // A connection holds a worker while it is open.
        server.new_task_queue = [this, name] { return new NamedPool(workers, name); };
        server.set_tcp_nodelay(true);
        // Without keep-alive each connection serves one request, so each request takes a fresh
        // connection and worker.
        server.set_keep_alive_max_count(keepAlive ? 1000 : 1);
        // Idle connections close after a second and stalled reads after two, so a connection does
        // not hold a worker for long; writes wait up to five seconds.
        server.set_keep_alive_timeout(1);
        server.set_read_timeout(2);
        server.set_write_timeout(5);
    }
};

// Role to host name. These names are what the test certificate covers and what attachClient
// routes.
LoopbackServer::Hosts LoopbackServer::defaultHosts()
{
    return {{"course", "course.example.test"}, {"live", "live.example.test"}, {"account", "account.example.test"},
            {"push", "push.example.test"}, {"analytics", "analytics.example.test"}, {"cdn", "cdn.example.test"}, {"edge", "edge.cdn.example.test"},
            {"passport", "passport.example.test"},
            {"feedback", "feedback.example.test"}, {"foreign", "www.elsewhere.test"}};
}

LoopbackServer::LoopbackServer(Hosts hosts)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->hosts = std::move(hosts);
}

LoopbackServer::~LoopbackServer()
{
    stop();
}

void LoopbackServer::setWorkers(size_t perListener, std::string threadName)
{
    m_impl->workers = std::max<size_t>(1, perListener);
    m_impl->threadName = std::move(threadName);
}

void LoopbackServer::setHandlerScope(HandlerScope scope)
{
    m_impl->handlerScope = std::move(scope);
}

void LoopbackServer::setKeepAlive(bool on)
{
    m_impl->keepAlive = on;
}

void LoopbackServer::keepEncodedBodies(const std::string& role)
{
    std::lock_guard g(m_impl->mutex);
    m_impl->encodedBodyRoles.insert(role);
}

void LoopbackServer::start()
{
    // Only the first call starts the server; later ones return at once.
    if (m_impl->http)
        return;
    std::vector<std::string> names;
    for (const auto& [role, name] : m_impl->hosts)
        names.push_back(name);
    // One certificate for all host names, signed by a test CA; the CA's PEM goes to a file the
    // network layer is given.
    const TestCertificates certs = makeTestCertificates(names);

    std::string tmpl = (std::filesystem::temp_directory_path() / "lmserver-XXXXXX").string();
    m_impl->dir = ::mkdtemp(tmpl.data()) ? std::filesystem::path(tmpl) : std::filesystem::temp_directory_path();
    m_caFile = m_impl->dir / "ca.pem";
    std::ofstream(m_caFile) << certs.caPem;

    BIO* certBio = BIO_new_mem_buf(certs.certPem.data(), int(certs.certPem.size()));
    BIO* keyBio = BIO_new_mem_buf(certs.keyPem.data(), int(certs.keyPem.size()));
    // Certificate and key are parsed from memory; the SSL server's constructor loads them into its
    // context, after which these copies are freed.
    X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    m_impl->https = std::make_unique<httplib::SSLServer>(cert, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(certBio);
    BIO_free(keyBio);
    m_impl->http = std::make_unique<httplib::Server>();

    m_impl->configure(*m_impl->http, false);
    m_impl->configure(*m_impl->https, true);
    // The system picks the ports on loopback before listening starts, so both are known when start
    // returns.
    m_httpPort = m_impl->http->bind_to_any_port("127.0.0.1");
    m_httpsPort = m_impl->https->bind_to_any_port("127.0.0.1");
    m_impl->httpThread = std::thread([s = m_impl->http.get(), name = m_impl->threadName] {
        nameThread(name + "-accept");
        s->listen_after_bind();
    });
    m_impl->httpsThread = std::thread([s = m_impl->https.get(), name = m_impl->threadName] {
        nameThread(name + "-accept");
        s->listen_after_bind();
    });
    // Spins until both listeners accept, so a request made just after start finds them.
    while (!m_impl->http->is_running() || !m_impl->https->is_running())
        std::this_thread::yield();

    attachClient();
}

void LoopbackServer::attachClient()
{
    // Each host name's ports 80 and 443 go to the local listeners, so the names reach this server
    // and no other.
    for (const auto& [role, name] : m_impl->hosts) {
        net::addHostRoute({name, 80, "127.0.0.1", m_httpPort});
        net::addHostRoute({name, 443, "127.0.0.1", m_httpsPort});
    }
    net::setCAFile(m_caFile.string());
    net::setOnlyRoutedHosts(true);
}

void LoopbackServer::stop()
{
    if (!m_impl->http)
        return;
    {
        // Stopping is set and every waiter woken first, so held and delayed replies return. Then
        // the listeners stop accepting and open connections are shut, so workers blocked in reads
        // or writes return; only after that are the accept threads joined.
        std::lock_guard g(m_impl->mutex);
        m_impl->stopping = true;
    }
    m_impl->wake.notify_all();
    m_impl->http->stop();
    m_impl->https->stop();
    // Open connections end with the server, as a process's sockets end with it.
    shutDownConnections({m_httpPort, m_httpsPort});
    m_impl->httpThread.join();
    m_impl->httpsThread.join();
    m_impl->http.reset();
    m_impl->https.reset();
    std::error_code ec;
    // Removes the CA file and its folder; errors are ignored.
    std::filesystem::remove_all(m_impl->dir, ec);
}

std::string LoopbackServer::host(const std::string& role) const
{
    for (const auto& [r, name] : m_impl->hosts)
        if (r == role)
            return name;
    // Empty for an unknown role, which gives a url with no host.
    return {};
}

std::string LoopbackServer::url(const std::string& role, const std::string& path, bool secure) const
{
    return (secure ? "https://" : "http://") + host(role) + path;
}

void LoopbackServer::route(const std::string& method, const std::string& role, const std::string& path, Handler handler)
{
    std::lock_guard g(m_impl->mutex);
    m_impl->routes.push_back({method, role, path, std::move(handler), std::nullopt});
}

void LoopbackServer::relay(const std::string& role, const std::string& prefix, const std::string& origin)
{
    std::lock_guard g(m_impl->mutex);
    m_impl->relays.push_back({role, prefix, origin});
}

void LoopbackServer::reply(const std::string& method, const std::string& role, const std::string& path, Reply reply)
{
    // A fixed reply is a route whose handler returns a copy of it each time.
    route(method, role, path, [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

void LoopbackServer::serveFile(const std::string& role, const std::string& path, std::string contents, FileFaults faults, std::string contentType)
{
    serveFile(role, path, std::make_shared<const std::string>(std::move(contents)), faults, std::move(contentType));
}

void LoopbackServer::serveFile(const std::string& role, const std::string& path, std::shared_ptr<const std::string> contents,
                               FileFaults faults, std::string contentType)
{
    m_impl->serveFile(role, path, {std::move(contents), {}, faults, std::move(contentType)});
}

void LoopbackServer::serveFileFrom(const std::string& role, const std::string& path, std::filesystem::path file,
                                   FileFaults faults, std::string contentType)
{
    m_impl->serveFile(role, path, {nullptr, std::move(file), faults, std::move(contentType)});
}

void LoopbackServer::release()
{
    // Releases every hold that began before this call: the epoch moves on, and all earlier stamps
    // fall below it.
    release(markArrivals());
}

uint64_t LoopbackServer::markArrivals()
{
    std::lock_guard g(m_impl->mutex);
    // A new epoch is started and returned. Requests arriving from now on carry it, so a later
    // release(mark) frees holds from before the mark but not after it: with mark 3, holds stamped
    // 0 to 2 go, while 3 and later stay.
    return ++m_impl->releases;
}

void LoopbackServer::release(uint64_t mark)
{
    {
        std::lock_guard g(m_impl->mutex);
        // max keeps an older mark from lowering the line a later release already moved.
        m_impl->releasedBelow = std::max(m_impl->releasedBelow, mark);
    }
    m_impl->wake.notify_all();
}

void LoopbackServer::injectFault(const std::string& role, Fault fault, int times, const std::string& path)
{
    std::lock_guard g(m_impl->mutex);
    // A negative count is stored as 0, which keeps the fault until cleared.
    m_impl->faults.push_back({role, path, fault, std::max(times, 0)});
}

void LoopbackServer::clearFaults()
{
    {
        std::lock_guard g(m_impl->mutex);
        m_impl->faults.clear();
    }
    // Clearing also releases every current hold, so stalls from the cleared faults end.
    release();
}

size_t LoopbackServer::faultsApplied() const
{
    std::lock_guard g(m_impl->mutex);
    return m_impl->faultsApplied;
}

size_t LoopbackServer::heldReplies() const
{
    std::lock_guard g(m_impl->mutex);
    return m_impl->heldTargets.size();
}

std::vector<std::string> LoopbackServer::heldRequests() const
{
    std::lock_guard g(m_impl->mutex);
    return {m_impl->heldTargets.begin(), m_impl->heldTargets.end()};
}

// Holds a release has already passed whose threads have not yet woken and removed themselves.
size_t LoopbackServer::releasedRepliesStillHeld() const
{
    std::lock_guard g(m_impl->mutex);
    size_t n = 0;
    for (const auto& [arrival, count] : m_impl->heldSince)
        if (arrival < m_impl->releasedBelow)
            n += count;
    return n;
}

std::vector<RecordedRequest> LoopbackServer::requests() const
{
    std::lock_guard g(m_impl->mutex);
    return m_impl->record;
}

// Filters a copy of the record by exact role and path; path patterns are not applied here.
std::vector<RecordedRequest> LoopbackServer::requests(const std::string& role, const std::string& path) const
{
    std::vector<RecordedRequest> out;
    for (auto& r : requests())
        if (r.role == role && r.path == path)
            out.push_back(std::move(r));
    return out;
}

void LoopbackServer::keepNewestRequests(size_t limit)
{
    std::lock_guard g(m_impl->mutex);
    // Trims the record at once; each new request then keeps only the newest limit.
    m_impl->recordLimit = limit;
    m_impl->dropOldestRequests();
}

void LoopbackServer::clearRequests()
{
    std::lock_guard g(m_impl->mutex);
    m_impl->record.clear();
}

} // namespace lmdemo
