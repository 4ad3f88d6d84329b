/*
 * Runs HTTP requests asynchronously as queued operations and synchronously as a blocking call.
 * Both go through one body-collecting transfer that reports its end from the network thread. For
 * an operation, the reply is then parsed on a worker and delivered on the main loop. A loop timer,
 * a cancel and the transfer's end race there, and deliver() lets only the first of them through.
 * HttpClient builds requests from its base address, headers and time-out, then queues them.
 * sendSynchronousRequest settles a promise from whichever of the transfer's end or its timer comes
 * first.
 */
#include "platform/net/HttpClient.h"
#include "platform/net/InFlight.h"

#include <algorithm>
#include <cmath>
#include <future>

#include "platform/core/Assert.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Guard.h"
#include "platform/core/Json.h"
#include "platform/core/PendingWork.h"
#include "platform/core/ProcessState.h"
#include "platform/core/RunLoop.h"
#include "platform/net/Settings.h"
#include "platform/net/Transfer.h"
#include "platform/net/Url.h"

namespace net {

namespace {

// How much later than the run loop's time-out the transfer library gives up on its own: only a
// backstop, for a loop too blocked to fire the timer or a clock that tests hold still.
constexpr core::Seconds kBackstopMargin = 30;

Error timedOut(core::Seconds after)
{
    // The time-out is shown in whole milliseconds, rounded: 2.5 seconds gives "Operation timed out
    // after 2500 milliseconds".
    return Error{ErrorCode::TimedOut, "Operation timed out after " + std::to_string(std::lround(after * 1000)) + " milliseconds"};
}

// Holds a completion group entered until the last owner lets go.
std::shared_ptr<void> holdGroup(const std::shared_ptr<core::DispatchGroup>& group)
{
    struct Hold {
        // Entered on construction and left on destruction; copying is deleted so each enter is
        // matched by exactly one leave, however many shared owners the returned pointer has.
        explicit Hold(std::shared_ptr<core::DispatchGroup> g) : group(std::move(g)) { group->enter(); }
        Hold(const Hold&) = delete;
        ~Hold() { group->leave(); }
        std::shared_ptr<core::DispatchGroup> group;
    };
    // A null group yields a null hold, so nothing is entered or left.
    return group ? std::make_shared<Hold>(group) : nullptr;
}

// Collects a whole reply in memory; the owner learns of the end through done.
class BufferedTransfer : public detail::Transfer {
public:
    using Done = std::function<void(HttpResponse, std::optional<Error>)>;
    BufferedTransfer(HttpRequest request, Done done)
        : Transfer(request), m_done(std::move(done)), m_limit(request.maxBodyBytes)
    {
    }

protected:
    bool onData(const char* data, size_t size) override
    {
        // Reaching the limit, not only passing it, stops the transfer. With limit 100, a 90-byte
        // body and a 20-byte chunk, 10 bytes are kept; a 10-byte chunk also ends it at exactly
        // 100.
        if (m_limit && m_body.size() + size >= m_limit) {
            m_body.append(data, m_limit - m_body.size());
            m_cut = true;
            return false;
        }
        m_body.append(data, size);
        return true;
    }
    void onDone(HttpResponse head, std::optional<Error> error) override
    {
        // The error that stopping the transfer from onData causes is dropped, so a cut reply
        // arrives as a success with its body truncated to the limit.
        if (m_cut)
            error.reset();
        head.body = std::move(m_body);
        // The callback is taken out of the member before it runs.
        auto done = std::move(m_done);
        done(std::move(head), std::move(error));
    }

private:
    Done m_done;
    std::string m_body;
    size_t m_limit = 0;
    bool m_cut = false;
};

} // namespace

class HttpOperation::Exchange : public BufferedTransfer {
    using BufferedTransfer::BufferedTransfer;
};

std::shared_ptr<HttpOperation> HttpOperation::create(HttpRequest request, ReplyPolicy policy, Completion completion)
{
    return std::shared_ptr<HttpOperation>(new HttpOperation(std::move(request), std::move(policy), std::move(completion)));
}

HttpOperation::HttpOperation(HttpRequest request, ReplyPolicy policy, Completion completion)
    : m_request(std::move(request))
    , m_policy(std::move(policy))
    , m_completion(std::move(completion))
    , m_epoch(detail::processEpoch())
{
}

std::pair<std::optional<Json>, std::optional<Error>> HttpOperation::parseReply(const HttpResponse& response, const ReplyPolicy& policy)
{
    std::optional<Error> error;
    // A status outside 200–299 is noted but parsing goes on, so a 404 with a JSON body yields both
    // the reply and BadStatus.
    if (response.status < 200 || response.status > 299)
        error = Error{ErrorCode::BadStatus, "request failed with status " + std::to_string(response.status), response.status};
    if (response.body.empty())
        return {std::nullopt, error};
    const auto& types = policy.acceptableContentTypes;
    // A wrong content type replaces any status error and drops the reply; an empty body never
    // reaches this check.
    if (!types.empty() && std::find(types.begin(), types.end(), response.mimeType()) == types.end())
        return {std::nullopt, Error{ErrorCode::UnacceptableContentType, "unacceptable content type \"" + response.mimeType() + "\"", response.status}};
    if (policy.kind == ReplyKind::Text)
        return {Json(response.body), error};
    auto reply = core::parseJson(response.body);
    if (!reply)
        return {std::nullopt, error ? error : Error{ErrorCode::CannotParse, "reply is not JSON", response.status}};
    return {std::move(reply), error};
}

void HttpOperation::main()
{
    LM_ASSERT_MAIN();
    if (!parseURL(m_request.url)) {
        auto self = std::static_pointer_cast<HttpOperation>(shared_from_this());
        // Delivered through a post, not directly, so the completion never runs inside the call
        // that started the operation.
        core::RunLoop::main().post([self] { self->deliver({}, std::nullopt, Error{ErrorCode::UnsupportedURL, "unsupported URL \"" + self->m_request.url + "\""}); });
        return;
    }
    auto weak = weakSelf<HttpOperation>();
    // The time-out runs on the loop's clock, so it follows the clock a test moves; the transfer
    // keeps a later one of its own in case the loop cannot fire it.
    const core::Seconds timeout = limitedTimeout(m_request.timeout);
    // A non-positive limited time-out gets neither a loop timer nor a backstop.
    const bool onLoop = timeout > 0;
    if (onLoop) {
        // Guarded by the weak pointer, so the timer does not keep the operation alive and does
        // nothing once it is gone.
        m_timeoutTimer = core::Timer::schedule(timeout, false, core::guarded(weak, [timeout](HttpOperation& op, core::Timer&) {
            op.timeOut(timeout);
        }), core::Mode::Common);
    }
    auto exchange = std::make_shared<Exchange>(m_request, [weak, policy = m_policy, group = m_completionGroup](HttpResponse response,
                                                                                                             std::optional<Error> error) {
        // Entered on the network thread as the transfer ends; the hold travels to the worker and
        // then into m_groupHold, which deliver() releases.
        auto hold = holdGroup(group);
        // Parsing happens on a worker, never on the network thread or the main thread.
        core::DispatchQueue::global().async([weak, policy, hold, response = std::move(response), error = std::move(error)]() mutable {
            std::optional<Json> reply;
            if (!error)
                std::tie(reply, error) = parseReply(response, policy);
            core::RunLoop::main().post(core::guarded(weak, [hold, response = std::move(response), reply = std::move(reply), error = std::move(error)](HttpOperation& op) mutable {
                op.m_groupHold = std::move(hold);
                op.deliver(std::move(response), std::move(reply), std::move(error));
            }));
        });
    });
    if (onLoop)
        exchange->setBackstop(m_request.timeout + kBackstopMargin);
    {
        // Locked because cancel(), and so stopExchange(), may read m_exchange from any thread.
        std::lock_guard g(m_exchangeMutex);
        m_exchange = exchange;
    }
    // The operation owns itself until deliver() or letGoAtReset() drops this.
    m_keepAlive = shared_from_this();
    m_pending = core::PendingWork::start("HTTP " + m_request.method + " " + m_request.url);
    core::ProcessLocal<detail::InFlight<HttpOperation>>::get().add(weak);
    exchange->start();
}

void HttpOperation::timeOut(core::Seconds after)
{
    // A timer that fires after delivery does nothing.
    if (m_delivered)
        return;
    // The transfer's own end, cancelled or not, finds the operation delivered and is dropped.
    stopExchange();
    deliver({}, std::nullopt, timedOut(after));
}

void HttpOperation::stopExchange()
{
    std::shared_ptr<Exchange> exchange;
    {
        std::lock_guard g(m_exchangeMutex);
        // Copied under the lock and cancelled outside it, so the transfer's cancel never runs with
        // the mutex held.
        exchange = m_exchange;
    }
    if (exchange)
        exchange->cancel();
}

void HttpOperation::letGoAtReset()
{
    m_completion = nullptr;
    m_keepAlive.reset();
    m_pending.reset();
}

void HttpOperation::cancel()
{
    // A second cancel() finds the operation already marked and does nothing.
    if (!markCancelled())
        return;
    stopExchange();
    auto self = std::static_pointer_cast<HttpOperation>(shared_from_this());
    // The post keeps the operation alive until it runs; if the transfer's own end is delivered
    // first, deliver() still turns its outcome into Cancelled.
    core::RunLoop::main().post([self] { self->deliver({}, std::nullopt, Error{ErrorCode::Cancelled, "cancelled"}); });
}

const std::shared_ptr<core::DispatchGroup>& HttpOperation::sharedCompletionGroup()
{
    static const auto group = std::make_shared<core::DispatchGroup>();
    return group;
}

void HttpOperation::deliver(HttpResponse response, std::optional<Json> reply, std::optional<Error> error)
{
    // Left once the completion is scheduled, whichever way this ends.
    auto hold = std::move(m_groupHold);
    // Only the first of the transfer's end, the time-out and the cancel gets through; later calls
    // only release their hold.
    if (m_delivered)
        return;
    m_delivered = true;
    m_pending.reset();
    if (auto timer = std::exchange(m_timeoutTimer, nullptr))
        timer->invalidate();
    // A changed epoch means a process reset happened after creation: the operation finishes
    // without running its completion.
    if (m_epoch != detail::processEpoch()) {
        m_completion = nullptr;
        m_keepAlive.reset();
        finish();
        return;
    }
    // Cancellation wins over any other outcome, including a parsed reply or TimedOut.
    if (isCancelled() && (!error || error->code != ErrorCode::Cancelled)) {
        reply.reset();
        error = Error{ErrorCode::Cancelled, "cancelled"};
    }
    m_response = std::move(response);
    m_error = error;
    // The local self keeps the operation alive through the completion, since finish() runs and
    // m_keepAlive is dropped before it.
    auto self = std::static_pointer_cast<HttpOperation>(shared_from_this());
    auto completion = std::move(m_completion);
    m_completion = nullptr;
    m_keepAlive.reset();
    finish();
    if (!completion)
        return;
    // The completion runs inside the group, its own or the shared one, and leaves it when it
    // returns.
    auto group = m_completionGroup ? m_completionGroup : sharedCompletionGroup();
    if (m_completionQueue) {
        group->enter();
        m_completionQueue->async([group, self, completion = std::move(completion), reply = std::move(reply), error = std::move(error)] {
            completion(self, reply, error);
            group->leave();
        });
        return;
    }
    group->enter();
    completion(self, reply, error);
    group->leave();
}

HttpClient::HttpClient(std::string baseURL)
    : m_baseURL(std::move(baseURL))
{
    const auto authority = m_baseURL.find("://");
    if (authority != std::string::npos && m_baseURL.find('/', authority + 3) != std::string::npos && !m_baseURL.ends_with('/'))
        m_baseURL += '/';
}

std::shared_ptr<HttpClient> HttpClient::create(std::string baseURL)
{
    return std::shared_ptr<HttpClient>(new HttpClient(std::move(baseURL)));
}

std::optional<std::string> HttpClient::urlFor(const std::string& path) const
{
    return resolveURL(m_baseURL, path);
}

std::optional<HttpRequest> HttpClient::makeRequest(const std::string& method, const std::string& path, const Json& params) const
{
    auto url = urlFor(path);
    if (!url)
        return std::nullopt;
    HttpRequest request;
    request.method = method;
    request.timeout = m_timeout;
    request.headers = m_headers;
    // Only these methods carry the parameters in the query; every other method sends them as a
    // url-encoded body.
    const bool inQuery = method == "GET" || method == "HEAD" || method == "DELETE";
    if (inQuery) {
        request.url = appendQuery(*url, formEncode(params));
    } else {
        request.url = *url;
        request.body = formEncode(params);
        request.headers.set("Content-Type", "application/x-www-form-urlencoded");
    }
    return request;
}

std::shared_ptr<HttpOperation> HttpClient::HTTPRequestOperationWithRequest(HttpRequest request, Completion completion) const
{
    auto op = HttpOperation::create(std::move(request), m_policy, std::move(completion));
    op->setCompletionQueue(m_completionQueue);
    op->setCompletionGroup(m_completionGroup);
    return op;
}

std::shared_ptr<HttpOperation> HttpClient::enqueue(std::optional<HttpRequest> request, const std::string& method,
                                                   const std::string& path, Completion completion)
{
    if (!request) {
        // Keeps the address so the operation's check refuses it with UnsupportedURL.
        request = HttpRequest{};
        request->method = method;
        request->url = path;
    }
    auto op = HTTPRequestOperationWithRequest(std::move(*request), std::move(completion));
    m_queue->addOperation(op);
    return op;
}

std::shared_ptr<HttpOperation> HttpClient::send(const std::string& method, const std::string& path, const Json& params, Completion completion)
{
    return enqueue(makeRequest(method, path, params), method, path, std::move(completion));
}

std::shared_ptr<HttpOperation> HttpClient::POST(const std::string& path, const Json& params,
                                                const std::function<void(MultipartFormData&)>& body, Completion completion)
{
    // Null parameters here; the multipart form below replaces the url-encoded body and its
    // Content-Type.
    auto request = makeRequest("POST", path, nullptr);
    if (request) {
        MultipartFormData form;
        form.appendParameters(params);
        if (body)
            body(form);
        request->body = form.body();
        request->headers.set("Content-Type", form.contentType());
    }
    return enqueue(std::move(request), "POST", path, std::move(completion));
}

std::shared_ptr<HttpOperation> HttpClient::GET(const std::string& path, const Json& params, Completion completion)
{
    return send("GET", path, params, std::move(completion));
}

std::shared_ptr<HttpOperation> HttpClient::HEAD(const std::string& path, const Json& params, Completion completion)
{
    return send("HEAD", path, params, std::move(completion));
}

std::shared_ptr<HttpOperation> HttpClient::POST(const std::string& path, const Json& params, Completion completion)
{
    return send("POST", path, params, std::move(completion));
}

std::shared_ptr<HttpOperation> HttpClient::PUT(const std::string& path, const Json& params, Completion completion)
{
    return send("PUT", path, params, std::move(completion));
}

std::shared_ptr<HttpOperation> HttpClient::PATCH(const std::string& path, const Json& params, Completion completion)
{
    return send("PATCH", path, params, std::move(completion));
}

std::shared_ptr<HttpOperation> HttpClient::DELETE(const std::string& path, const Json& params, Completion completion)
{
    return send("DELETE", path, params, std::move(completion));
}

HttpResult sendSynchronousRequest(const HttpRequest& request, int retries)
{
    // One answer wins: the transfer's end or the time-out on the loop's clock.
    struct Wait {
        std::promise<HttpResult> promise;
        std::atomic<bool> settled = false;
        std::shared_ptr<core::Timer> timer; // main thread only
        void settle(HttpResult result)
        {
            // The flag lets only the first answer set the promise; setting a promise a second time
            // would throw.
            if (!settled.exchange(true))
                promise.set_value(std::move(result));
        }
    };
    for (;;) {
        if (!parseURL(request.url))
            return HttpResult{{}, Error{ErrorCode::UnsupportedURL, "unsupported URL \"" + request.url + "\""}};
        auto wait = std::make_shared<Wait>();
        auto future = wait->promise.get_future();
        // Off the main thread the time-out runs on the main loop's clock like every other; on it
        // the loop is blocked here, so the transfer keeps the time-out itself, in real time.
        const core::Seconds timeout = limitedTimeout(request.timeout);
        // On the main thread the loop is blocked in future.get(), so a loop timer could never fire
        // there.
        const bool onLoop = timeout > 0 && !core::RunLoop::isMainThread();
        // Its timer is the loop's work until the transfer ends.
        auto pending = onLoop ? core::PendingWork::start("HTTP " + request.method + " " + request.url + " (waited for)") : nullptr;
        HttpRequest sent = request;
        if (!onLoop && core::RunLoop::isMainThread())
            sent.timeout = limitedRealTimeout(request.timeout);
        auto transfer = std::make_shared<BufferedTransfer>(sent, [wait, onLoop, pending](HttpResponse response, std::optional<Error> error) mutable {
            wait->settle(HttpResult{std::move(response), std::move(error)});
            pending.reset();
            if (onLoop)
                core::RunLoop::main().post([wait] {
                    if (wait->timer)
                        wait->timer->invalidate();
                });
        });
        if (onLoop)
            transfer->setBackstop(request.timeout + kBackstopMargin);
        // Only the local copy goes; the one captured by the callback counts the work until the
        // transfer ends.
        pending.reset();
        // Posted before the transfer starts, so a test that sees the request arrive finds the timer.
        if (onLoop) {
            core::RunLoop::main().post([wait, weak = std::weak_ptr<BufferedTransfer>(transfer), timeout] {
                // A transfer that already ended needs no timer.
                if (wait->settled)
                    return;
                // Weak: the timer is the wait's, and the waiting thread keeps the wait.
                wait->timer = core::Timer::schedule(timeout, false, [waiting = std::weak_ptr<Wait>(wait), weak, timeout](core::Timer&) {
                    // Settled first: the cancelled transfer's own end must find the answer given.
                    if (auto w = waiting.lock())
                        w->settle(HttpResult{{}, timedOut(timeout)});
                    // Cancelling after settling means the cancelled transfer's end finds the
                    // answer already given and is ignored.
                    if (auto t = weak.lock())
                        t->cancel();
                }, core::Mode::Common);
            });
        }
        transfer->start();
        HttpResult result = future.get();
        // Only a time-out is retried, each time with a fresh wait and timer: retries of 2 allows
        // three attempts in all.
        if (result.error && result.error->code == ErrorCode::TimedOut && retries-- > 0)
            continue;
        return result;
    }
}

} // namespace net
