/*
 * Runs HTTP transfers on background network threads, each thread built around one libcurl multi
 * handle. Transfer::start copies the request's method, URL and body into a private State and
 * queues the transfer on the shared engine or on a bulk one. The engine's loop thread configures
 * the transfer, checks its route and drives it with curl_multi_perform. It follows redirects by
 * reconfiguring the same easy handle and watches for idle stalls. libcurl's header and body
 * callbacks feed the subclass hooks, and finish calls onDone only for transfers still in the
 * active map. Other threads reach an engine only through the mutex-guarded add and cancel queues
 * and curl_multi_wakeup.
 */
#include "platform/net/Transfer.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <vector>

#include <curl/curl.h>

#include "platform/core/CheckedInteger.h"
#include "platform/core/Json.h"
#include "platform/core/Log.h"
#include "platform/core/ProcessState.h"
#include "platform/core/ThreadName.h"
#include "platform/net/CookieStorage.h"
#include "platform/net/Settings.h"
#include "platform/net/Url.h"

namespace net::detail {

// Per-attempt libcurl state, rewritten by configure on each hop of a redirect chain; method, url
// and body start as the request's and change as redirects are followed.
struct Transfer::State {
    CURL* easy = nullptr;
    // libcurl keeps pointers to these lists, so they must live while the easy handle uses them;
    // freeLists drops them before each reconfigure and at finish.
    curl_slist* headers = nullptr;
    curl_slist* connectTo = nullptr;
    // libcurl's error buffer; configure empties it before each attempt, so mapError falls back to
    // curl_easy_strerror when libcurl wrote nothing.
    char errorText[CURL_ERROR_SIZE] = {};
    std::string method;
    std::string url;
    std::string body;
    HttpResponse head;
    std::string location;
    // Redirects followed so far; configure does not reset it, so the limit counts the whole chain.
    int hops = 0;
    // Set once a redirect has led away from the requested scheme, host or port; sticky, so a
    // hop back never re-sends what was withheld.
    bool leftOrigin = false;
    // Set by onHeaderLine when a final head is a redirect to follow; its body is then dropped, and
    // done calls follow instead of finish.
    bool redirecting = false;
    // Set when onHead or onData returned false, so done reports Cancelled instead of libcurl's
    // write error.
    bool aborted = false;
    // The idle watch: bytes moved either way so far, and when that count last changed.
    core::Seconds idleTimeout = 0;
    // -1 never equals a byte count, so the first idle check after configure always records a
    // change and starts the clock.
    curl_off_t moved = -1;
    std::chrono::steady_clock::time_point lastMoved;

    void freeLists()
    {
        curl_slist_free_all(headers);
        curl_slist_free_all(connectTo);
        headers = connectTo = nullptr;
    }
    ~State()
    {
        freeLists();
        if (easy)
            curl_easy_cleanup(easy);
    }
};

// The network thread: one curl multi handle drives every transfer of the process, so connections
// are reused across requests and cancelling never waits for a blocked read.
class Engine {
public:
    static Engine& shared() { return core::ProcessLocal<Engine>::get(); }

    // The least busy of the bulk engines, a new one while each has work and there is room for more.
    static Engine& forBulk();

    // Bumped by each reset of the shared engine and read through processEpoch.
    static inline std::atomic<uint64_t> s_epoch = 0;

    // m_load rises before the transfer is queued, so forBulk sees this engine as busy at once; the
    // wakeup makes the loop's poll return and take the queue.
    void add(std::shared_ptr<Transfer> t)
    {
        ++m_load;
        {
            std::lock_guard g(m_mutex);
            m_adds.push_back(std::move(t));
        }
        curl_multi_wakeup(m_multi);
    }

    // The loop acts only on transfers still in m_active, so cancelling one that already ended does
    // nothing. A turn begins its adds before its cancels, so a cancel right after start still
    // finds the transfer active.
    void cancel(std::shared_ptr<Transfer> t)
    {
        {
            std::lock_guard g(m_mutex);
            m_cancels.push_back(std::move(t));
        }
        curl_multi_wakeup(m_multi);
    }

    void cancelAll()
    {
        {
            std::lock_guard g(m_mutex);
            m_cancelAll = true;
        }
        curl_multi_wakeup(m_multi);
    }

private:
    friend struct core::ProcessAccess;
    void reset()
    {
        // The epoch is bumped before the cancels are queued, so the new value is already visible
        // when onDone runs for the cancelled transfers.
        s_epoch.fetch_add(1);
        cancelAll();
    }

    // As many as the download queue runs at once.
    static constexpr size_t kMaxBulkEngines = 5;

    explicit Engine(const char* threadName = "http")
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        m_multi = curl_multi_init();
        // Without a multi handle, the loop only drains its queues, and begin ends each added
        // transfer with "no transfer engine".
        if (!m_multi)
            core::log(core::LogLevel::Error, "net: the transfer engine could not be made; every request fails");
        // As a phone's URL loading does: a few connections per host, reused, the rest wait their turn.
        curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
        // The detached thread runs loop on this object for good, so the engine must never be
        // destroyed.
        std::thread([this, threadName] {
            core::setCurrentThreadName(threadName);
            loop();
        }).detach();
    }

    static size_t onHeaderLine(char* buffer, size_t size, size_t count, void* user);
    static size_t onBody(char* buffer, size_t size, size_t count, void* user);

    // Each turn takes the queues under the lock, begins new transfers, cancels queued ones, lets
    // libcurl make progress, handles finished handles, ticks and idle-checks the rest, then waits.
    // The lock is held only for the swaps, so add and cancel never wait on network work.
    void loop()
    {
        for (;;) {
            std::vector<std::shared_ptr<Transfer>> adds, cancels;
            {
                std::lock_guard g(m_mutex);
                adds.swap(m_adds);
                cancels.swap(m_cancels);
                // cancelAll becomes one cancel per transfer active now; the shared_ptr copies keep
                // each transfer alive until its cancel is handled.
                if (std::exchange(m_cancelAll, false))
                    for (const auto& [raw, t] : m_active)
                        cancels.push_back(t);
            }
            for (auto& t : adds)
                begin(std::move(t));
            for (auto& t : cancels) {
                auto it = m_active.find(t.get());
                if (it != m_active.end()) {
                    curl_multi_remove_handle(m_multi, t->m_state->easy);
                    finish(t.get(), Error{ErrorCode::Cancelled, "cancelled"});
                }
            }
            if (!m_multi) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            int running = 0;
            curl_multi_perform(m_multi, &running);
            int left = 0;
            // done may call follow, which re-adds the handle, or finish, which removes the
            // transfer from m_active.
            while (CURLMsg* msg = curl_multi_info_read(m_multi, &left)) {
                if (msg->msg == CURLMSG_DONE)
                    done(msg->easy_handle, msg->data.result);
            }
            const auto now = std::chrono::steady_clock::now();
            // Idle transfers are gathered first and finished afterwards, because finish erases
            // from m_active and would break the iteration over it.
            std::vector<Transfer*> idle;
            for (const auto& [raw, t] : m_active) {
                t->onTick();
                if (idledOut(*t, now))
                    idle.push_back(raw);
            }
            for (Transfer* t : idle) {
                curl_multi_remove_handle(m_multi, t->m_state->easy);
                std::ostringstream text;
                text << "no data moved for " << t->m_state->idleTimeout << " seconds";
                finish(t, Error{ErrorCode::TimedOut, text.str()});
            }
            // Waits for socket activity or a wakeup: at most 100 ms while transfers run, so onTick
            // runs about ten times a second, and 1 s when none do.
            curl_multi_poll(m_multi, nullptr, 0, m_active.empty() ? 1000 : 100, nullptr);
        }
    }

    // Whether no byte moved either way for the transfer's idle time-out. libcurl's own low-speed
    // check averages over several seconds, so a stall after a few bytes went unnoticed that long.
    static bool idledOut(Transfer& t, std::chrono::steady_clock::time_point now)
    {
        auto& s = *t.m_state;
        if (s.idleTimeout <= 0 || !s.easy)
            return false;
        curl_off_t down = 0, up = 0;
        long head = 0;
        curl_easy_getinfo(s.easy, CURLINFO_SIZE_DOWNLOAD_T, &down);
        curl_easy_getinfo(s.easy, CURLINFO_SIZE_UPLOAD_T, &up);
        curl_easy_getinfo(s.easy, CURLINFO_HEADER_SIZE, &head);
        // Header bytes count too, so a server that sends its head and then stalls is timed from
        // the head. For example, with idleTimeout 5, if moved stays 1200 from t=10 s, the check at
        // t=15 s or later reports idle.
        const curl_off_t moved = down + up + head;
        if (moved != s.moved) {
            s.moved = moved;
            s.lastMoved = now;
            return false;
        }
        return now - s.lastMoved >= std::chrono::duration<double>(s.idleTimeout);
    }

    void begin(std::shared_ptr<Transfer> t)
    {
        auto& s = *t->m_state;
        const auto unusable = m_multi ? configure(*t) : Error{ErrorCode::Other, "no transfer engine"};
        // The transfer enters m_active before any failure is reported, because finish ignores
        // transfers that are not in the map; otherwise onDone would never run for it.
        m_active[t.get()] = t;
        if (unusable)
            return finish(t.get(), unusable);
        // A refused URL never reaches libcurl, so no name lookup or connection is attempted.
        if (auto refusal = routeRefusal(s.url))
            return finish(t.get(), std::move(refusal));
        if (curl_multi_add_handle(m_multi, s.easy) != CURLM_OK)
            finish(t.get(), Error{ErrorCode::Other, "cannot start transfer"});
    }

    // The error when libcurl refuses the handle, the address or the header lists.
    std::optional<Error> configure(Transfer& t)
    {
        auto& s = *t.m_state;
        const HttpRequest& r = t.m_request;
        // A redirect reuses the easy handle: curl_easy_reset clears its options, and the lines
        // below set every option again for the new URL and method.
        if (!s.easy)
            s.easy = curl_easy_init();
        else
            curl_easy_reset(s.easy);
        if (!s.easy)
            return Error{ErrorCode::Other, "cannot make a transfer"};
        // Per-attempt state starts over; hops and leftOrigin are kept so that they span the
        // redirect chain.
        s.freeLists();
        s.head = HttpResponse{};
        s.redirecting = false;
        s.aborted = false;
        s.location.clear();
        s.errorText[0] = 0;
        CURL* e = s.easy;

        if (curl_easy_setopt(e, CURLOPT_URL, s.url.c_str()) != CURLE_OK)
            return Error{ErrorCode::BadURL, "address refused"};
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        // NOSIGNAL keeps libcurl from using signals, which a multi-threaded process needs.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, s.errorText);
        if (const auto ca = caFile(); !ca.empty())
            curl_easy_setopt(e, CURLOPT_CAINFO, ca.c_str());

        // HEAD asks for no body. Any method other than a bodiless GET sends s.body: POST as it is,
        // other methods through CUSTOMREQUEST, for example PUT with a body or DELETE with none
        // (size 0). POSTFIELDS does not copy the data, so the body stays in State until the
        // transfer ends.
        if (s.method == "HEAD") {
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else if (s.method != "GET" || !s.body.empty()) {
            if (s.method != "POST")
                curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, s.method.c_str());
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, s.body.data());
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(s.body.size()));
        }

        if (!setHeaders(t))
            return Error{ErrorCode::Other, "cannot build the request's headers"};
        if (!setRoutes(t))
            return Error{ErrorCode::Other, "cannot build the request's routes"};
        // The idle time-out is capped by the real-time limit, and moved = -1 restarts the idle
        // watch for this attempt.
        setTimeouts(e, r, t.m_backstop);
        s.idleTimeout = limitedRealTimeout(r.idleTimeout);
        s.moved = -1;
        if (const long size = t.bufferSize(); size > 0)
            curl_easy_setopt(e, CURLOPT_BUFFERSIZE, size);

        // The callbacks get the Transfer itself, which stays alive while active because m_active
        // holds a shared_ptr to it; CURLOPT_PRIVATE lets done find it from the easy handle.
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Engine::onHeaderLine);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Engine::onBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
        return std::nullopt;
    }

    // False when libcurl refuses a line.
    static bool setHeaders(Transfer& t)
    {
        auto& s = *t.m_state;
        const HttpRequest& r = t.m_request;
        // The caller's credentials go to the origin it named; the jar's cookies go by the jar's rules.
        std::string cookie = s.leftOrigin ? std::string() : r.headers.get("Cookie");
        bool headersOK = true;
        for (const auto& [name, value] : r.headers.fields()) {
            // The Cookie field is skipped here and sent merged below; credential headers are
            // skipped once the chain has left the origin.
            if (::strcasecmp(name.c_str(), "Cookie") != 0 && !(s.leftOrigin && r.isCredentialHeader(name)))
                headersOK = headersOK && appendTo(s.headers, name + ": " + value);
        }
        // Caller and jar cookies merge into one Cookie line: request "a=1" and jar "b=2" give
        // "Cookie: a=1; b=2". After leaving the origin, only the jar's part is sent.
        if (r.handleCookies) {
            const auto jar = CookieStorage::shared().cookieHeaderForURL(s.url);
            if (!jar.empty())
                cookie += (cookie.empty() ? "" : "; ") + jar;
        }
        if (!cookie.empty())
            headersOK = headersOK && appendTo(s.headers, "Cookie: " + cookie);
        // An empty "Expect:" stops libcurl from adding Expect: 100-continue to requests with a
        // body. After any append fails, headersOK is false and the && skips every later append.
        if (!appendTo(s.headers, "Expect:") || !headersOK)
            return false;
        curl_easy_setopt(s.easy, CURLOPT_HTTPHEADER, s.headers);
        return true;
    }

    // The host routes, and no proxy when only routed hosts may be reached; false when libcurl
    // refuses an entry.
    static bool setRoutes(Transfer& t)
    {
        auto& s = *t.m_state;
        for (const auto& route : hostRoutes()) {
            const std::string entry = route.host + ":" + (route.port ? std::to_string(route.port) : "") + ":" + route.address
                + ":" + (route.toPort ? std::to_string(route.toPort) : "");
            if (!appendTo(s.connectTo, entry))
                return false;
        }
        if (s.connectTo)
            curl_easy_setopt(s.easy, CURLOPT_CONNECT_TO, s.connectTo);
        // An empty proxy string turns off proxies, including those set in environment variables,
        // so routed requests go straight to the routed address.
        if (onlyRoutedHosts())
            curl_easy_setopt(s.easy, CURLOPT_PROXY, "");
        return true;
    }

    static void setTimeouts(CURL* e, const HttpRequest& r, core::Seconds backstop)
    {
        // Converts seconds to whole milliseconds, rounded up and at least 1: 2.5 gives 2500 and
        // 0.0004 gives 1, so a tiny positive limit never becomes libcurl's 0, which means no
        // limit.
        auto millis = [](core::Seconds t) { return long(std::max(1.0, std::ceil(t * 1000))); };
        // A backstop replaces the capped request time-out and ignores the test cap, and the
        // connect time-out equals the total one. With no overall time-out, the idle time-out
        // bounds the connect phase, where no bytes move for the idle watch to see.
        const core::Seconds timeout = backstop > 0 ? backstop : limitedTimeout(r.timeout), idleTimeout = limitedRealTimeout(r.idleTimeout);
        if (timeout > 0) {
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, millis(timeout));
            curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, millis(timeout));
        }
        // The idle time-out itself is the engine's watch (idledOut).
        if (idleTimeout > 0 && timeout <= 0)
            curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, millis(idleTimeout));
    }

    // A refused append leaves the list as it was (libcurl answers null and keeps it).
    static bool appendTo(curl_slist*& list, const std::string& line)
    {
        curl_slist* longer = curl_slist_append(list, line.c_str());
        if (!longer)
            return false;
        list = longer;
        return true;
    }

    static std::optional<Error> mapError(CURLcode rc, const char* detail)
    {
        if (rc == CURLE_OK)
            return std::nullopt;
        // libcurl's detailed error text is used when it has one; otherwise its generic message for
        // the code.
        const std::string message = *detail ? detail : curl_easy_strerror(rc);
        switch (rc) {
        case CURLE_UNSUPPORTED_PROTOCOL:
            return Error{ErrorCode::UnsupportedURL, message};
        case CURLE_URL_MALFORMAT:
            return Error{ErrorCode::BadURL, message};
        case CURLE_OPERATION_TIMEDOUT:
            return Error{ErrorCode::TimedOut, message};
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return Error{ErrorCode::CannotConnect, message};
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return Error{ErrorCode::ConnectionLost, message};
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
            return Error{ErrorCode::SecureConnectionFailed, message};
        default:
            return Error{ErrorCode::Other, message};
        }
    }

    void done(CURL* easy, CURLcode rc)
    {
        Transfer* t = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &t);
        // The handle leaves the multi before anything else, since follow re-adds it and finish
        // frees it.
        curl_multi_remove_handle(m_multi, easy);
        if (!t)
            return;
        auto& s = *t->m_state;
        // A redirect whose transfer failed is reported like any other error instead of being
        // followed.
        if (s.redirecting && rc == CURLE_OK) {
            follow(t);
            return;
        }
        std::optional<Error> error = s.aborted ? Error{ErrorCode::Cancelled, "aborted"} : mapError(rc, s.errorText);
        finish(t, std::move(error));
    }

    void follow(Transfer* t)
    {
        auto& s = *t->m_state;
        const long status = s.head.status;
        const auto next = resolveURL(s.url, s.location);
        // The 11th redirect ends the transfer with TooManyRedirects.
        if (++s.hops > 10)
            return finish(t, Error{ErrorCode::TooManyRedirects, "too many redirects"});
        if (!next)
            return finish(t, Error{ErrorCode::UnsupportedURL, "redirect to an unsupported address"});
        // A 303 always, and a 301 or 302 after a POST, becomes a GET with no body; 307 and 308
        // keep both method and body.
        if (status == 303 || ((status == 301 || status == 302) && s.method == "POST")) {
            s.method = "GET";
            s.body.clear();
        }
        const auto from = parseURL(t->m_request.url), to = parseURL(*next);
        if (!from || !to || from->scheme != to->scheme || from->host != to->host || from->port != to->port)
            s.leftOrigin = true;
        s.url = *next;
        // configure rebuilds the headers with leftOrigin already set, so withheld cookies and
        // credentials stay out of this hop.
        if (auto unusable = configure(*t))
            return finish(t, std::move(unusable));
        if (auto refusal = routeRefusal(s.url))
            return finish(t, std::move(refusal));
        if (curl_multi_add_handle(m_multi, s.easy) != CURLM_OK)
            finish(t, Error{ErrorCode::Other, "cannot follow redirect"});
    }

    void finish(Transfer* t, std::optional<Error> error)
    {
        // Only a transfer still in m_active is finished, which turns a second call into a no-op
        // and keeps onDone to one call per transfer.
        auto it = m_active.find(t);
        if (it == m_active.end())
            return;
        // keep holds an owning reference, so the Transfer survives its own onDone.
        auto keep = std::move(it->second);
        m_active.erase(it);
        --m_load;
        auto& s = *t->m_state;
        HttpResponse head = std::move(s.head);
        head.url = s.url;
        // The error carries the status of the last head parsed, which after a failed redirect is
        // the redirect's status.
        if (error)
            error->status = head.status;
        curl_easy_cleanup(s.easy);
        s.easy = nullptr;
        s.freeLists();
        t->onDone(std::move(head), std::move(error));
    }

    std::mutex m_mutex;
    std::vector<std::shared_ptr<Transfer>> m_adds;
    std::vector<std::shared_ptr<Transfer>> m_cancels;
    bool m_cancelAll = false;
    CURLM* m_multi = nullptr;
    std::unordered_map<Transfer*, std::shared_ptr<Transfer>> m_active;
    std::atomic<int> m_load = 0; // transfers added and not yet finished
};

// The engines of bulk transfers: made as needed, never destroyed (like the shared one), all
// stopped at a process reset.
struct BulkEngines {
    std::mutex mutex;
    std::vector<Engine*> pool;

    void reset()
    {
        std::lock_guard g(mutex);
        for (Engine* e : pool)
            e->cancelAll();
    }
};

// With two engines at loads 1 and 3, a third is made, since even the least busy has work; with
// five engines all busy, the lowest load wins. Loads are read without each engine's lock, so the
// choice is approximate.
Engine& Engine::forBulk()
{
    auto& bulk = core::ProcessLocal<BulkEngines, core::DependsOn<Engine>>::get();
    std::lock_guard g(bulk.mutex);
    Engine* least = nullptr;
    for (Engine* e : bulk.pool)
        if (!least || e->m_load < least->m_load)
            least = e;
    if (!least || (least->m_load > 0 && bulk.pool.size() < kMaxBulkEngines)) {
        least = new Engine("http-bulk");
        bulk.pool.push_back(least);
    }
    return *least;
}

size_t Engine::onHeaderLine(char* buffer, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    auto& s = *t->m_state;
    const size_t n = size * count;
    std::string line(buffer, n);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    // Each status line starts a fresh head, so 1xx and redirect heads leave no headers in the
    // final one. "HTTP/1.1 404 Not Found" gives 404, and a line without a parsable number gives 0.
    if (line.starts_with("HTTP/")) {
        s.head = HttpResponse{};
        const auto space = line.find(' ');
        s.head.status = space == std::string::npos ? 0 : core::checkedInteger<int>(core::leadingInteger(line.substr(space + 1))).value_or(0);
        return n;
    }
    if (!line.empty()) {
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            // Leading spaces and tabs are dropped from the value: "Content-Type:  text/html" gives
            // "text/html". A header repeated on several lines is added once per line.
            const auto value = line.find_first_not_of(" \t", colon + 1);
            s.head.headers.add(line.substr(0, colon), value == std::string::npos ? "" : line.substr(value));
        }
        return n;
    }
    // The blank line ends one response head; 1xx heads are followed by the real one.
    if (s.head.status < 200)
        return n;
    const HttpRequest& r = t->m_request;
    // Cookies are stored from every final head, redirects included, before any decision to follow.
    if (r.handleCookies)
        CookieStorage::shared().setCookiesFromHeaders(s.head.headers.values("Set-Cookie"), s.url);
    const long st = s.head.status;
    // A redirect with a Location is never shown to the subclass; only its first Location is kept,
    // and follow later resolves it against the current URL.
    if (r.followRedirects && (st == 301 || st == 302 || st == 303 || st == 307 || st == 308) && s.head.headers.has("Location")) {
        s.redirecting = true;
        s.location = s.head.headers.values("Location").front();
        return n;
    }
    s.head.url = s.url;
    if (!t->onHead(s.head)) {
        s.aborted = true;
        // Returning fewer bytes than given makes libcurl fail the transfer, which done then
        // reports as aborted.
        return 0;
    }
    return n;
}

size_t Engine::onBody(char* buffer, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Bodies of redirect responses are read and dropped.
    if (t->m_state->redirecting)
        return n;
    if (!t->onData(buffer, n)) {
        t->m_state->aborted = true;
        return 0;
    }
    return n;
}

uint64_t processEpoch()
{
    // Touches the shared engine so that it exists before the count is read.
    Engine::shared();
    return Engine::s_epoch.load();
}

Transfer::Transfer(HttpRequest request)
    : m_request(std::move(request))
{
}

Transfer::~Transfer() = default;

void Transfer::start()
{
    // The State copies change as redirects are followed, while m_request keeps what the caller
    // asked for, which follow's origin check compares against.
    m_state = std::make_unique<State>();
    m_state->method = m_request.method;
    m_state->url = m_request.url;
    m_state->body = m_request.body;
    Engine& engine = isBulk() ? Engine::forBulk() : Engine::shared();
    // The chosen engine is remembered so that cancel reaches the engine running this transfer.
    m_engine = &engine;
    engine.add(shared_from_this());
}

void Transfer::cancel()
{
    // Before start, the shared engine is asked; the transfer is not active there, so the cancel
    // does nothing.
    Engine* engine = m_engine;
    (engine ? *engine : Engine::shared()).cancel(shared_from_this());
}

} // namespace net::detail
