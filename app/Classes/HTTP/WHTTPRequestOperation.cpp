#include "app/Classes/HTTP/WHTTPRequestOperation.h"

#include <future>

#include "platform/core/Json.h"
#include "platform/core/RunLoop.h"

std::shared_ptr<WHTTPRequestOperation> WHTTPRequestOperation::initWithRequest(net::HttpRequest request)
{
    return std::shared_ptr<WHTTPRequestOperation>(new WHTTPRequestOperation(std::move(request)));
}

WHTTPRequestOperation::WHTTPRequestOperation(net::HttpRequest request)
    : net::HttpOperation(std::move(request), net::ReplyPolicy{net::ReplyKind::Text, {}}, nullptr)
{
}

void WHTTPRequestOperation::startASynchronous()
{
    start();
}

void WHTTPRequestOperation::startSynchronous()
{
    auto& loop = core::RunLoop::main();
    if (core::RunLoop::isMainThread()) {
        start();
        // The request's own time-out bounds this wait.
        while (!isFinished())
            loop.runOnce(0.05);
        return;
    }
    // Operations start and finish on the main thread: start there and wait for the completion,
    // or for its loss when a process reset drops the request (the promise then breaks).
    auto finished = std::make_shared<std::promise<void>>();
    auto done = finished->get_future();
    auto self = std::static_pointer_cast<WHTTPRequestOperation>(shared_from_this());
    loop.post([self, finished = std::move(finished)]() mutable {
        self->setCompletion([finished = std::move(finished), completion = self->completion()](
                                const std::shared_ptr<net::HttpOperation>& op, const std::optional<net::Json>& reply,
                                const std::optional<net::Error>& error) {
            if (completion)
                completion(op, reply, error);
            finished->set_value();
        });
        self->start();
    });
    done.wait();
}
