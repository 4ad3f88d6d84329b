#pragma once

#include <memory>

#include "platform/net/HttpClient.h"

// A request operation whose reply is the body exactly as received, any content type: the
// completion's reply is a text holding those bytes (nothing when the body was empty).
//   auto op = WHTTPRequestOperation::initWithRequest(net::HttpRequest::get(url));
//   op->setCompletion([](auto& op, auto& reply, auto& error) { ... });
//   op->startASynchronous();
// Main thread, like every operation; startSynchronous() may also be called from a worker.
class WHTTPRequestOperation : public net::HttpOperation {
public:
    static std::shared_ptr<WHTTPRequestOperation> initWithRequest(net::HttpRequest request);

    const std::string& responseData() const { return responseString(); }

    void startASynchronous();
    // Starts the request and returns once it has finished. On the main thread the main loop runs
    // in place meanwhile, so the reply can be delivered.
    void startSynchronous();

private:
    explicit WHTTPRequestOperation(net::HttpRequest request);
};
