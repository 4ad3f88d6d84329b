#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "platform/net/HttpTypes.h"

namespace net::detail {

class Engine;

// Counts process-state resets. Work started before a reset reports nothing after it: its transfers
// are cancelled and its completions dropped, so one test's requests never call into the next.
uint64_t processEpoch();

// One HTTP exchange driven by the network thread: redirects followed, cookies sent from the shared
// jar and stored from every response, TLS verified. Credential headers go only to the scheme, host
// and port first asked for: a redirect elsewhere drops them. Subclasses receive the final response.
// The hooks run on the network thread; onDone runs exactly once, also after cancel().
class Transfer : public std::enable_shared_from_this<Transfer> {
public:
    explicit Transfer(HttpRequest request);
    virtual ~Transfer();

    const HttpRequest& request() const { return m_request; }

    // Before start(): the transfer gives up on its own only after this many seconds, under no test
    // cap, because the request's time-out runs as a timer on the run loop's clock.
    void setBackstop(core::Seconds seconds) { m_backstop = seconds; }
    // Hands the transfer to the network thread.
    void start();
    // Stops it; onDone follows with a Cancelled error unless it had already ended.
    void cancel();

protected:
    // The head of the final response; returning false aborts the transfer.
    virtual bool onHead(const HttpResponse& head) { return true; }
    // A piece of the final response's body; returning false aborts the transfer.
    virtual bool onData(const char* data, size_t size) = 0;
    virtual void onDone(HttpResponse head, std::optional<Error> error) = 0;
    // Called on every turn of the network thread (at least ten times a second while transfers run).
    virtual void onTick() {}
    // Receive buffer size; larger for bulk downloads.
    virtual long bufferSize() const { return 0; }
    // A bulk transfer (a file download) runs on a network thread shared with few others, so several
    // large files are received and written at once instead of one thread carrying them all.
    virtual bool isBulk() const { return false; }

private:
    friend class Engine;
    struct State;
    HttpRequest m_request;
    std::unique_ptr<State> m_state;
    std::atomic<Engine*> m_engine = nullptr;
    core::Seconds m_backstop = 0;
};

} // namespace net::detail
