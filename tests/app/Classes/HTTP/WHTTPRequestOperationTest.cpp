/*
 * Tests an HTTP request operation against a loopback server that each test's SetUp starts. One
 * test checks that a binary body and a 404 body come through byte for byte, and that the
 * completion runs once with the reply, the error, or both. The other runs a synchronous start on a
 * worker thread while the main thread keeps the clock going. It also checks that an asynchronous
 * start finishes with no one waiting on it.
 */
#include <atomic>
#include <thread>

#include "app/Classes/HTTP/WHTTPRequestOperation.h"
#include "platform/core/Json.h"
#include "testing/Fresh.h"
#include "demo/LoopbackServer.h"

using lmdemo::Reply;

namespace {

class WHTTPRequestOperationTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        server.start();
    }

    lmdemo::LoopbackServer server;
};

} // namespace

TEST_F(WHTTPRequestOperationTest, KeepsTheReplyAsReceivedWhateverItsType)
{
    // Ten bytes that include a NUL and a 0xff byte; passing the length keeps the bytes after the
    // NUL, which the C-string constructor would drop.
    const std::string png("\x89PNG\r\n\x1a\n\0\xff", 10);
    server.reply("GET", "cdn", "/logo.png", Reply::text(png, "image/png"));
    // The 404 body is cut-off JSON, so it cannot parse and has to reach the caller as plain text.
    server.reply("GET", "cdn", "/missing", Reply::text("{\"error\":", "application/json", 404));

    struct Case {
        const char* path;
        std::optional<std::string> reply;
        std::optional<net::ErrorCode> error;
    };
    for (const Case& c : {Case{"/logo.png", png, std::nullopt}, Case{"/missing", "{\"error\":", net::ErrorCode::BadStatus}}) {
        SCOPED_TRACE(c.path);
        auto op = WHTTPRequestOperation::initWithRequest(net::HttpRequest::get(server.url("cdn", c.path)));
        std::optional<net::Json> reply;
        std::optional<net::Error> error;
        int calls = 0;
        // The completion counts its calls so the test can require exactly one, with the reply and
        // the error captured for the checks below.
        op->setCompletion([&](auto&, auto& r, auto& e) { ++calls, reply = r, error = e; });
        op->startSynchronous();
        EXPECT_TRUE(op->isFinished());
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(reply ? std::optional(reply->get<std::string>()) : std::nullopt, c.reply);
        EXPECT_EQ(error ? std::optional(error->code) : std::nullopt, c.error);
        // The stored body matches what was sent even for the 404 case.
        EXPECT_EQ(op->responseData(), *c.reply);
    }
}

TEST_F(WHTTPRequestOperationTest, StartsOnTheMainThreadWhenAWorkerWaitsForIt)
{
    server.reply("GET", "cdn", "/notice.txt", Reply::text("公告", "text/plain"));
    auto op = WHTTPRequestOperation::initWithRequest(net::HttpRequest::get(server.url("cdn", "/notice.txt")));
    std::atomic<bool> returned = false, finishedFirst = false;
    std::thread worker([&] {
        op->startSynchronous();
        // Reads isFinished at the moment startSynchronous returns, so this shows the operation
        // finished before it returned rather than some time later.
        finishedFirst = op->isFinished();
        returned = true;
    });
    // The main thread keeps its clock running until the worker's call returns, because the
    // operation starts on the main thread while the worker waits for it.
    holdClockUntil([&] { return bool(returned); });
    worker.join();
    EXPECT_TRUE(finishedFirst);
    EXPECT_EQ(op->responseData(), "公告");

    // Started without waiting, it ends on its own.
    auto later = WHTTPRequestOperation::initWithRequest(net::HttpRequest::get(server.url("cdn", "/notice.txt")));
    later->startASynchronous();
    holdClockUntil([&] { return later->isFinished(); });
    EXPECT_EQ(later->responseData(), "公告");
}
