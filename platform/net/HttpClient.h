#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"
#include "platform/net/HttpTypes.h"
#include "platform/net/MultipartFormData.h"
#include "platform/net/Operation.h"

namespace net {

class HttpOperation;
namespace detail {
template <class T>
class InFlight;
}

// How a reply body becomes the reply object handed to completions.
enum class ReplyKind {
    Json, // parsed JSON; an unparsable body is a CannotParse error
    Text, // the body as a JSON text value, unparsed
};

// One completion for every end: (operation, parsed reply or nullopt, error or nullopt). A failing
// status still carries the reply when it parsed; a cancelled request gets a Cancelled error.
using Completion = std::function<void(const std::shared_ptr<HttpOperation>& op, const std::optional<Json>& reply,
                                      const std::optional<Error>& error)>;

// What a client decides about the replies of its requests.
struct ReplyPolicy {
    ReplyKind kind = ReplyKind::Json;
    // Media types a non-empty reply may have; empty accepts any.
    std::vector<std::string> acceptableContentTypes;
};

// An asynchronous request: the transfer runs on the network thread, the reply is checked and parsed
// on a worker, and the completion runs once on the main queue.
//   auto op = HttpOperation::create(HttpRequest::get(url), {}, [](auto& op, auto& reply, auto& error) { ... });
//   queue->addOperation(op);   // or op->start()
// cancel() may be called from any thread; the completion then reports Cancelled, even when the
// transfer had already ended but not yet been reported.
// The request's time-out is a timer on the main run loop's clock (a virtual clock in tests moves
// it); when it fires first, the transfer is cancelled and the completion reports TimedOut.
// With a completion queue the completion runs there instead of on the main queue. A completion
// group is held from the end of the transfer until the completion is scheduled, and the
// completion itself runs as a member of that group (of sharedCompletionGroup() when it has none).
class HttpOperation : public Operation {
public:
    static std::shared_ptr<HttpOperation> create(HttpRequest request, ReplyPolicy policy, Completion completion);

    // Set before the operation starts (main thread).
    void setCompletion(Completion completion) { m_completion = std::move(completion); }
    const Completion& completion() const { return m_completion; }
    const std::shared_ptr<core::DispatchQueue>& completionQueue() const { return m_completionQueue; }
    void setCompletionQueue(std::shared_ptr<core::DispatchQueue> queue) { m_completionQueue = std::move(queue); }
    const std::shared_ptr<core::DispatchGroup>& completionGroup() const { return m_completionGroup; }
    void setCompletionGroup(std::shared_ptr<core::DispatchGroup> group) { m_completionGroup = std::move(group); }
    // The group of completions of operations that have none of their own.
    static const std::shared_ptr<core::DispatchGroup>& sharedCompletionGroup();

    const HttpRequest& request() const { return m_request; }
    // The response and the outcome, once the completion has run (main thread).
    const HttpResponse& response() const { return m_response; }
    const std::optional<Error>& error() const { return m_error; }
    const std::string& responseString() const { return m_response.body; }

    void cancel() override;

    // Checks and parses a finished exchange as policy says; shared with synchronous callers.
    static std::pair<std::optional<Json>, std::optional<Error>> parseReply(const HttpResponse& response, const ReplyPolicy& policy);

protected:
    HttpOperation(HttpRequest request, ReplyPolicy policy, Completion completion);
    void main() override;

private:
    class Exchange;
    friend class detail::InFlight<HttpOperation>;
    // A process reset drops the delivery of a request in flight: it must not keep itself.
    void letGoAtReset();
    // Ends the request with a time-out unless it has already been delivered (main thread).
    void timeOut(core::Seconds after);
    // Cancels the transfer, if it began (any thread).
    void stopExchange();
    void deliver(HttpResponse response, std::optional<Json> reply, std::optional<Error> error);

    HttpRequest m_request;
    ReplyPolicy m_policy;
    Completion m_completion;
    std::shared_ptr<core::DispatchQueue> m_completionQueue;
    std::shared_ptr<core::DispatchGroup> m_completionGroup;
    std::shared_ptr<void> m_groupHold; // the completion group, entered when the transfer ended
    HttpResponse m_response;
    std::optional<Error> m_error;
    std::mutex m_exchangeMutex;
    std::shared_ptr<Exchange> m_exchange;
    std::shared_ptr<Operation> m_keepAlive; // while the transfer runs, for callers that drop the operation
    std::shared_ptr<void> m_pending;        // counts the request as work in flight until it is delivered
    std::shared_ptr<core::Timer> m_timeoutTimer; // the time-out on the run loop's clock
    bool m_delivered = false;
    uint64_t m_epoch;
};

// A request-operation manager: a base address, a reply policy, a time-out and extra headers shared by
// its requests, which it queues on its own operation queue.
//   auto api = HttpClient::create("http://course.example.test/course/app");
//   api->GET("detail.json", {{"courseId", "7"}}, [](auto& op, auto& reply, auto& error) { ... });
// Paths are resolved against the base address (a base path gets a trailing "/"); an absolute address
// stands alone; schemes other than http and https are refused with UnsupportedURL. Parameters are a
// JSON object (null sends none): a query for GET, HEAD and DELETE, a url-encoded form body otherwise.
// Configuration belongs to the main thread; a change holds for later requests only.
class HttpClient : public std::enable_shared_from_this<HttpClient> {
public:
    static std::shared_ptr<HttpClient> create(std::string baseURL = {});

    const std::string& baseURL() const { return m_baseURL; }
    // The absolute address of path, or nullopt when it is not an http(s) address.
    std::optional<std::string> urlFor(const std::string& path) const;

    const ReplyPolicy& replyPolicy() const { return m_policy; }
    void setReplyKind(ReplyKind kind) { m_policy.kind = kind; }
    void setAcceptableContentTypes(std::vector<std::string> types) { m_policy.acceptableContentTypes = std::move(types); }
    core::Seconds timeout() const { return m_timeout; }
    void setTimeout(core::Seconds seconds) { m_timeout = seconds; }
    void setHeader(const std::string& name, std::string value) { m_headers.set(name, std::move(value)); }
    const std::shared_ptr<OperationQueue>& operationQueue() const { return m_queue; }
    // Copied onto each operation made after the change; none means the main queue, no group.
    void setCompletionQueue(std::shared_ptr<core::DispatchQueue> queue) { m_completionQueue = std::move(queue); }
    void setCompletionGroup(std::shared_ptr<core::DispatchGroup> group) { m_completionGroup = std::move(group); }

    std::shared_ptr<HttpOperation> GET(const std::string& path, const Json& params, Completion completion);
    std::shared_ptr<HttpOperation> HEAD(const std::string& path, const Json& params, Completion completion);
    std::shared_ptr<HttpOperation> POST(const std::string& path, const Json& params, Completion completion);
    // A multipart form: the parameters as the first fields, then the parts body adds.
    std::shared_ptr<HttpOperation> POST(const std::string& path, const Json& params,
                                        const std::function<void(MultipartFormData&)>& body, Completion completion);
    std::shared_ptr<HttpOperation> PUT(const std::string& path, const Json& params, Completion completion);
    std::shared_ptr<HttpOperation> PATCH(const std::string& path, const Json& params, Completion completion);
    std::shared_ptr<HttpOperation> DELETE(const std::string& path, const Json& params, Completion completion);
    // Any method; the operation is queued and returned.
    std::shared_ptr<HttpOperation> send(const std::string& method, const std::string& path, const Json& params,
                                        Completion completion);
    // The request send() would make, or nullopt for an address that cannot be requested.
    std::optional<HttpRequest> makeRequest(const std::string& method, const std::string& path, const Json& params) const;
    // An operation for a prepared request with this client's reply policy, completion queue and
    // group; not queued.
    std::shared_ptr<HttpOperation> HTTPRequestOperationWithRequest(HttpRequest request, Completion completion) const;

private:
    explicit HttpClient(std::string baseURL);
    std::shared_ptr<HttpOperation> enqueue(std::optional<HttpRequest> request, const std::string& method,
                                           const std::string& path, Completion completion);

    std::string m_baseURL;
    ReplyPolicy m_policy;
    core::Seconds m_timeout = 60;
    Headers m_headers;
    std::shared_ptr<core::DispatchQueue> m_completionQueue;
    std::shared_ptr<core::DispatchGroup> m_completionGroup;
    std::shared_ptr<OperationQueue> m_queue = OperationQueue::create();
};

// Sends a request and blocks the calling thread until it ends; a time-out is retried up to retries
// more times. Never call it on the network thread (from a transfer hook). Off the main thread the
// time-out runs on the main loop's clock, as an operation's does; on it, on the transfer's own.
HttpResult sendSynchronousRequest(const HttpRequest& request, int retries = 0);

} // namespace net
