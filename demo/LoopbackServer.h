#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/HttpTypes.h"

namespace lmdemo {

// A scripted reply. delay, dropAfter and holdAfter use real time and end early when the server stops.
struct Reply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // repeatable, e.g. Set-Cookie
    double delay = 0;                  // seconds before the reply starts
    std::optional<size_t> dropAfter;   // closes the connection after this many body bytes (0: after the head)
    std::optional<size_t> holdAfter;   // stops after this many body bytes until release()
    bool chunked = false;              // sends the body in chunks, announcing no length (holdAfter applies)

    static Reply json(const net::Json& body, int status = 200);
    static Reply text(std::string body, std::string contentType = "text/plain", int status = 200);
};

// A request as the server received it.
struct RecordedRequest {
    std::string role; // the host role its Host header named, "" for an unknown host
    std::string host; // without port
    bool secure = false;
    std::string method;
    std::string path;
    std::string query; // raw, without "?"
    std::multimap<std::string, std::string> params; // decoded query
    std::multimap<std::string, std::string> form;   // decoded url-encoded body
    struct Part {
        std::string fileName, contentType, content;
    };
    std::multimap<std::string, Part> parts; // a multipart body as the server's parser read it, by name
    net::Headers headers;
    std::map<std::string, std::string> cookies;
    std::string body;

    std::string param(const std::string& name) const;
    std::string formValue(const std::string& name) const;
    bool hasCookie(const std::string& name) const { return cookies.count(name) > 0; }
};

using Handler = std::function<Reply(const RecordedRequest&)>;
// Runs a route's handler for a request, with whatever must come before and after it.
using HandlerScope = std::function<Reply(const RecordedRequest&, const Handler&)>;

// Names the calling thread (first 15 characters), as thread listings show it.
void nameThread(const std::string& name);

// Faults a served file can show to a ranged download.
struct FileFaults {
    bool ignoreRange = false;       // answers 200 with the whole file
    bool rangeNotSatisfiable = false; // answers 416
    std::optional<size_t> dropAfter;
    std::optional<size_t> holdAfter;

    static FileFaults ignoringRange() { FileFaults f; f.ignoreRange = true; return f; }
    static FileFaults unsatisfiable() { FileFaults f; f.rangeNotSatisfiable = true; return f; }
    static FileFaults droppedAfter(size_t bytes) { FileFaults f; f.dropAfter = bytes; return f; }
    static FileFaults heldAfter(size_t bytes) { FileFaults f; f.holdAfter = bytes; return f; }
};

// A fault the server puts on a reply, whatever route, handler or served file made it (the
// handler has run). Byte counts are of the body as sent; none means half of it, except for a
// stall, which then holds before the head.
struct Fault {
    enum class Kind {
        Drop,     // closes the connection after the head and `bytes` body bytes
        Stall,    // holds after `bytes` body bytes until release(), clearFaults() or stop(); the
                  // client may give up first
        Truncate, // declares the whole body, sends `bytes` of it, closes
        Cut,      // a complete reply of the body cut to `bytes`: a JSON text ends short
    };
    Kind kind = Kind::Drop;
    std::optional<size_t> bytes;

    static Fault drop(std::optional<size_t> afterBytes = 0) { return {Kind::Drop, afterBytes}; }
    static Fault stall(std::optional<size_t> afterBytes = std::nullopt) { return {Kind::Stall, afterBytes}; }
    static Fault truncate(std::optional<size_t> keep = std::nullopt) { return {Kind::Truncate, keep}; }
    static Fault cut(std::optional<size_t> keep = std::nullopt) { return {Kind::Cut, keep}; }
    // "drop", "drop mid-body", "stall", "stall mid-body", "truncate" or "cut", for test traces.
    std::string name() const;
};

// The loopback platform: one HTTP and one HTTPS listener on 127.0.0.1 serving every host role the
// client talks to, told apart by the Host header. start() makes a test CA and a certificate for the
// host names and points the HTTP client at them (host routes for ports 80 and 443 and the CA file,
// and closed routing: any other host fails at once),
// so requests use real-looking addresses such as "https://account.example.test/login/acc/login".
//   LoopbackServer server;  server.start();
//   server.reply("GET", "course", "/course/app/detail.json", Reply::json({{"data", 1}}));
//   ... server.requests("course", "/course/app/detail.json").size() ...
// Routes: the latest added route that matches method ("*" any), role ("*" any) and path (exact, or a
// prefix ending in "*") answers; none gives 404. Handlers run on server threads. Nothing leaves
// loopback. Destroying the server stops it.
class LoopbackServer {
public:
    using Hosts = std::vector<std::pair<std::string, std::string>>; // role -> host name

    // course (API and site root), live, account, passport, push, analytics, cdn, a CDN edge and
    // feedback under example.test, and a foreign host under elsewhere.test.
    static Hosts defaultHosts();

    explicit LoopbackServer(Hosts hosts = defaultHosts());
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    void start();
    // Points the HTTP client at the running server again, e.g. after a process reset cleared its routes.
    void attachClient();
    // Stops listening and ends every open connection, a reply still being sent included.
    void stop();
    // Before start(): how many requests each listener (HTTP, HTTPS) serves at once (32 unless
    // told), and the name its threads carry ("<name>-http", "<name>-https", "<name>-accept").
    void setWorkers(size_t perListener, std::string threadName);
    // Before start(): every route's handler runs inside scope, on the thread serving its request
    // (a served file's requests have no handler). E.g. what a handler changes kept once at its end.
    void setHandlerScope(HandlerScope scope);
    // Keep-alive is off by default so stopping never waits for idle connections.
    void setKeepAlive(bool on);
    // Requests to role keep a body marked "Content-Encoding: gzip" as sent, for a receiver that
    // unpacks it itself; other roles' bodies are inflated before routing, as a plain server does.
    void keepEncodedBodies(const std::string& role);

    std::string host(const std::string& role) const;
    // "http://host/path" or "https://host/path" for a role.
    std::string url(const std::string& role, const std::string& path = "/", bool secure = false) const;
    int httpPort() const { return m_httpPort; }
    int httpsPort() const { return m_httpsPort; }
    const std::filesystem::path& caFile() const { return m_caFile; }

    void route(const std::string& method, const std::string& role, const std::string& path, Handler handler);
    // Requests to role whose path starts with prefix + "/" are answered as requests to origin for
    // the rest of the path, files and ranges included: an edge server relaying its origin.
    void relay(const std::string& role, const std::string& prefix, const std::string& origin);
    void reply(const std::string& method, const std::string& role, const std::string& path, Reply reply);
    // Serves bytes at path for GET and HEAD, honouring a single byte range unless faults say otherwise.
    void serveFile(const std::string& role, const std::string& path, std::string contents, FileFaults faults = {},
                   std::string contentType = "video/mp4");
    // The same bytes at several paths without a copy for each.
    void serveFile(const std::string& role, const std::string& path, std::shared_ptr<const std::string> contents,
                   FileFaults faults = {}, std::string contentType = "video/mp4");
    // The bytes of a file on disk, read at each request as they are sent: nothing of it is held
    // between requests, and a request while the file cannot be read finds 404.
    void serveFileFrom(const std::string& role, const std::string& path, std::filesystem::path file, FileFaults faults = {},
                       std::string contentType = "video/mp4");
    // Lets every held reply of a request that came in before this call continue, also one whose
    // hold begins only later (its reply still being made).
    void release();
    // Marks the requests come in so far; release(mark) later lets only their held replies go on,
    // not those of requests that came in after the mark.
    uint64_t markArrivals();
    void release(uint64_t mark);

    // Puts fault on the next `times` requests (0: every one until clearFaults()) of role ("*" any)
    // whose path matches (exact, or a prefix ending in "*").
    void injectFault(const std::string& role, Fault fault, int times = 1, const std::string& path = "*");
    // Removes every fault not yet used and lets held replies continue.
    void clearFaults();
    // How many requests got a fault so far.
    size_t faultsApplied() const;
    // How many replies wait for release() now.
    size_t heldReplies() const;
    // Their requests' methods and targets ("GET /path?query"), one per held reply.
    std::vector<std::string> heldRequests() const;
    // Of those, how many were released already and have yet to go on: replies of requests that
    // came in after the last release, or after the mark it released, are not counted.
    size_t releasedRepliesStillHeld() const;

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests(const std::string& role, const std::string& path) const;
    void clearRequests();
    // Keeps only the newest `limit` requests (every one unless set): a server that runs for a
    // whole session, as the demo beside the program does, holds a bounded record.
    void keepNewestRequests(size_t limit);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    int m_httpPort = 0;
    int m_httpsPort = 0;
    std::filesystem::path m_caFile;
};

} // namespace lmdemo
