#include <chrono>
#include <future>
#include <optional>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/core/Json.h"
#include "platform/core/PendingWork.h"
#include "platform/core/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Settings.h"
#include "testing/Fresh.h"
#include "testing/HeldReplies.h"
#include "demo/LoopbackServer.h"

using namespace net;
using lmdemo::Fault;
using lmdemo::Reply;

namespace {

// How long the client waits on a stalled host here, on the loop's clock.
constexpr core::Seconds kCap = 0.3;

struct Outcome {
    bool done = false;
    std::optional<Json> reply;
    std::optional<Error> error;
};

class LoopbackServerFaultsTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        server.start();
        // Stalls end when the client gives up: quickly, whatever the request asked for.
        setTimeLimitForTesting(kCap);
        server.reply("GET", "course", "/a.json", Reply::json({{"data", std::string(4000, 'a')}}));
        server.reply("GET", "course", "/b.json", Reply::json({{"data", "b"}}));
        server.serveFile("cdn", "/f.mp4", std::string(10000, 'f'));
        client = HttpClient::create(server.url("course"));
        client->setReplyKind(ReplyKind::Text);
    }

    // A stalled reply is given up on by moving the clock past the cap.
    Outcome get(const std::string& url, bool stalled = false)
    {
        Outcome out;
        client->GET(url, nullptr, [&out](auto&, auto& reply, auto& error) { out = Outcome{true, reply, error}; });
        if (stalled) {
            EXPECT_TRUE(lmtest::outwaitHeldReplies(server, kCap));
        }
        holdClockUntil([&] { return out.done; });
        return out;
    }

    lmdemo::LoopbackServer server;
    std::shared_ptr<HttpClient> client;
};

} // namespace

TEST_F(LoopbackServerFaultsTest, EachFaultEndsTheExchangeItsOwnWayOnRepliesAndServedFiles)
{
    struct Case {
        Fault fault;
        std::optional<ErrorCode> error; // none: a reply, short by the fault
    };
    const Case cases[] = {
        {Fault::drop(), ErrorCode::ConnectionLost},      {Fault::drop(100), ErrorCode::ConnectionLost},
        {Fault::stall(), ErrorCode::TimedOut},           {Fault::stall(100), ErrorCode::TimedOut},
        {Fault::truncate(), ErrorCode::ConnectionLost},  {Fault::cut(), std::nullopt},
    };
    EXPECT_EQ(client->timeout(), 60) << "the cap, not the client, makes stalls short";
    for (const auto& c : cases) {
        for (const auto& [role, url, size] : {std::tuple{"course", server.url("course", "/a.json"), size_t(4011)},
                                              std::tuple{"cdn", server.url("cdn", "/f.mp4"), size_t(10000)}}) {
            SCOPED_TRACE(c.fault.name() + " on " + role);
            server.injectFault(role, c.fault);
            const Outcome faulted = get(url, c.fault.kind == Fault::Kind::Stall);
            if (c.error) {
                ASSERT_TRUE(faulted.error);
                EXPECT_EQ(faulted.error->code, *c.error);
            } else {
                ASSERT_FALSE(faulted.error);
                EXPECT_EQ(faulted.reply->get<std::string>().size(), size / 2);
            }
            server.clearFaults();
            const Outcome next = get(url);
            ASSERT_FALSE(next.error) << "a fault is used up by one request";
            EXPECT_EQ(next.reply->get<std::string>().size(), size);
        }
    }
    // A JSON reply cut short does not parse.
    client->setReplyKind(ReplyKind::Json);
    server.injectFault("course", Fault::cut());
    EXPECT_EQ(get("a.json").error->code, ErrorCode::CannotParse);
}

TEST_F(LoopbackServerFaultsTest, FaultsCountRequestsOfTheirRoleAndPathAndAStallEndsAtRelease)
{
    server.injectFault("course", Fault::drop(), 2, "/a*");
    EXPECT_FALSE(get("b.json").error) << "another path";
    EXPECT_FALSE(get(server.url("cdn", "/f.mp4")).error) << "another role";
    EXPECT_TRUE(get("a.json").error);
    EXPECT_TRUE(get("a.json").error);
    EXPECT_FALSE(get("a.json").error) << "two requests, then none";
    EXPECT_EQ(server.faultsApplied(), 2u);

    server.injectFault("*", Fault::drop(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(get(i % 2 ? "b.json" : server.url("cdn", "/f.mp4")).error) << "until cleared";
    server.clearFaults();
    EXPECT_FALSE(get("b.json").error);

    // A held reply goes on when released, before the client gives up.
    setTimeLimitForTesting(0);
    server.injectFault("course", Fault::stall(10));
    Outcome held;
    client->GET("a.json", nullptr, [&held](auto&, auto& reply, auto& error) { held = Outcome{true, reply, error}; });
    holdClockUntil([&] { return server.faultsApplied() == 6; });
    EXPECT_FALSE(held.done);
    server.release();
    holdClockUntil([&] { return held.done; });
    ASSERT_FALSE(held.error);
    EXPECT_EQ(held.reply->get<std::string>().size(), 4011u);
}

// A test sees a request come in and releases it; the stall is armed only once the reply is
// made, which may be later. The release still counts.
TEST_F(LoopbackServerFaultsTest, AReleaseAfterTheRequestCameInEndsAStallArmedLater)
{
    setTimeLimitForTesting(0);
    std::promise<void> made;
    auto gate = made.get_future().share();
    server.route("GET", "course", "/slow.json", [gate](const lmdemo::RecordedRequest&) {
        gate.wait();
        return Reply::json({{"data", "slow"}});
    });
    server.injectFault("course", Fault::stall(), 1, "/slow.json");
    Outcome held;
    client->GET("slow.json", nullptr, [&held](auto&, auto& reply, auto& error) { held = Outcome{true, reply, error}; });
    holdClockUntil([&] { return server.requests("course", "/slow.json").size() == 1; });
    server.release();
    made.set_value();
    holdClockUntil([&] { return held.done; }, 5);
    EXPECT_TRUE(held.done) << "still held";
    EXPECT_FALSE(held.error);
}

TEST_F(LoopbackServerFaultsTest, ABoundedRecordKeepsTheNewestRequests)
{
    for (const char* path : {"/a.json", "/b.json", "/a.json"})
        ASSERT_TRUE(get(path).reply);
    server.keepNewestRequests(2);
    auto kept = server.requests();
    ASSERT_EQ(kept.size(), 2u) << "bounding drops the oldest at once";
    EXPECT_EQ(kept[0].path, "/b.json");
    ASSERT_TRUE(get("/b.json").reply);
    kept = server.requests();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].path, "/a.json");
    EXPECT_EQ(kept[1].path, "/b.json");
}

// A reply held after a release waits for the next one, and is not counted among the released
// replies still on their way.
TEST_F(LoopbackServerFaultsTest, AReplyHeldAfterAReleaseWaitsForTheNextAndIsNotCountedAsReleased)
{
    setTimeLimitForTesting(0);
    server.injectFault("course", Fault::stall(10), 0);
    Outcome first, second;
    client->GET("a.json", nullptr, [&first](auto&, auto& reply, auto& error) { first = Outcome{true, reply, error}; });
    holdClockUntil([&] { return server.heldReplies() == 1; });
    EXPECT_EQ(server.releasedRepliesStillHeld(), 0u);
    server.release();
    client->GET("b.json", nullptr, [&second](auto&, auto& reply, auto& error) { second = Outcome{true, reply, error}; });
    holdClockUntil([&] { return first.done && server.faultsApplied() == 2 && server.heldReplies() == 1; });
    ASSERT_TRUE(first.done);
    EXPECT_FALSE(first.error);
    EXPECT_FALSE(second.done);
    EXPECT_EQ(server.releasedRepliesStillHeld(), 0u) << "the second came after the release";

    server.clearFaults();
    holdClockUntil([&] { return second.done; });
    EXPECT_FALSE(second.error);
    EXPECT_EQ(server.heldReplies(), 0u);
}

// A request sent while the clock moves past the held ones' time-out is waiting for its reply: the
// give-up lets go of the replies held before the clock moved, not of that one.
TEST_F(LoopbackServerFaultsTest, AGiveUpLetsGoOnlyOfTheRepliesHeldBeforeTheClockMoved)
{
    server.injectFault("course", Fault::stall(10), 0);
    Outcome first, second;
    client->GET("a.json", nullptr, [&first](auto&, auto& reply, auto& error) { first = Outcome{true, reply, error}; });
    // Sent by a timer half-way, and held before the give-up ends.
    auto sendLater = core::Timer::schedule(kCap / 2, false, [&](core::Timer&) {
        client->GET("b.json", nullptr, [&second](auto&, auto& reply, auto& error) { second = Outcome{true, reply, error}; });
        loop().runUntil([&] { return server.heldReplies() == 2; });
    });
    EXPECT_TRUE(lmtest::outwaitHeldReplies(server, kCap));
    holdClockUntil([&] { return first.done; });
    ASSERT_TRUE(first.error);
    EXPECT_EQ(first.error->code, ErrorCode::TimedOut);
    ASSERT_EQ(server.heldReplies(), 1u) << "the later request's reply is still held";
    loop().runUntilIdle();
    EXPECT_FALSE(second.done) << "no reply came in for the later request";

    // Its own give-up ends it the same way.
    EXPECT_TRUE(lmtest::outwaitHeldReplies(server, kCap));
    holdClockUntil([&] { return second.done; });
    ASSERT_TRUE(second.error);
    EXPECT_EQ(second.error->code, ErrorCode::TimedOut);
}

// Only transfers pass for held replies: a decode still out keeps the clock, even while the host
// holds more replies than the client has transfers out (it holds one the client cancelled).
TEST_F(LoopbackServerFaultsTest, AGiveUpWaitsForOtherWorkThoughTheHostHoldsMoreThanIsOut)
{
    server.injectFault("course", Fault::stall(10), 0);
    Outcome first, second;
    auto cancelled = client->GET("a.json", nullptr, [&first](auto&, auto& reply, auto& error) { first = Outcome{true, reply, error}; });
    client->GET("b.json", nullptr, [&second](auto&, auto& reply, auto& error) { second = Outcome{true, reply, error}; });
    holdClockUntil([&] { return server.heldReplies() == 2; });
    cancelled->cancel();
    holdClockUntil([&] { return first.done; });
    ASSERT_EQ(server.heldReplies(), 2u) << "the host still holds the cancelled request's reply";
    {
        auto decode = core::PendingWork::start("image decode");
        const core::Seconds before = core::now();
        EXPECT_FALSE(lmtest::giveUpOnHeldReplies(server, kCap));
        EXPECT_EQ(core::now(), before) << "the clock stays while a decode is out";
    }
    EXPECT_TRUE(lmtest::outwaitHeldReplies(server, kCap));
    holdClockUntil([&] { return second.done; });
    ASSERT_TRUE(second.error);
    EXPECT_EQ(second.error->code, ErrorCode::TimedOut);
}

// Held replies are told by their requests, not counted: a transfer the host is still answering
// keeps the clock, though it makes as many transfers out as the host holds replies (one, of a
// request the client cancelled).
TEST_F(LoopbackServerFaultsTest, AGiveUpWaitsForATransferTheHostDoesNotHold)
{
    server.injectFault("course", Fault::stall(10), 1, "/a.json");
    Outcome first;
    auto cancelled = client->GET("a.json", nullptr, [&first](auto&, auto& reply, auto& error) { first = Outcome{true, reply, error}; });
    holdClockUntil([&] { return server.heldReplies() == 1; });
    cancelled->cancel();
    holdClockUntil([&] { return first.done; });

    Reply slow = Reply::json({{"data", "slow"}});
    slow.delay = 30; // real seconds: ends when the server stops
    server.reply("GET", "course", "/slow.json", slow);
    auto answering = client->GET("slow.json", nullptr, [](auto&, auto&, auto&) {});
    holdClockUntil([&] { return !server.requests("course", "/slow.json").empty(); });
    const core::Seconds before = core::now();
    EXPECT_FALSE(lmtest::giveUpOnHeldReplies(server, kCap));
    EXPECT_EQ(core::now(), before) << "the clock stays while a reply is merely slow";
    answering->cancel();
}

// A player torn down mid-stream leaves its connection open and reads no more: stopping the server
// ends the connection at once instead of waiting for the write to time out.
TEST_F(LoopbackServerFaultsTest, StoppingClosesAConnectionWhoseReaderStoppedReading)
{
    const size_t size = 64 << 20; // far more than the socket buffers hold
    server.serveFile("cdn", "/class.flv", std::make_shared<const std::string>(size, 'v'));
    const int reader = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(reader, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(server.httpPort()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(reader, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    const std::string ask = "GET /class.flv HTTP/1.1\r\nHost: " + server.host("cdn") + "\r\n\r\n";
    ASSERT_EQ(::send(reader, ask.data(), ask.size(), 0), ssize_t(ask.size()));
    holdClockUntil([&] { return server.requests("cdn", "/class.flv").size() == 1; });

    auto stopped = std::async(std::launch::async, [&] { server.stop(); });
    // A watchdog well under the server's five-second write time-out.
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(3)), std::future_status::ready) << "stopping waited for the reader";
    stopped.wait();
    size_t got = 0;
    char buffer[1 << 16];
    for (ssize_t n; (n = ::recv(reader, buffer, sizeof buffer, 0)) > 0;)
        got += size_t(n);
    EXPECT_LT(got, size) << "the connection ended with the server";
    ::close(reader);
}
