#include <optional>

#include "platform/core/ProcessState.h"
#include "platform/core/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "testing/Fresh.h"
#include "demo/LoopbackServer.h"

using namespace net;
using lmdemo::Reply;

namespace {

struct Outcome {
    bool done = false;
    bool onMain = false;
    std::shared_ptr<HttpOperation> op;
    std::optional<Json> reply;
    std::optional<Error> error;
};

class HttpClientTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        server.start();
    }

    Completion collect(Outcome& out)
    {
        return [&out](const std::shared_ptr<HttpOperation>& op, const std::optional<Json>& reply, const std::optional<Error>& error) {
            out = Outcome{true, core::RunLoop::isMainThread(), op, reply, error};
        };
    }

    Outcome wait(Outcome& out)
    {
        runUntil([&] { return out.done; });
        return out;
    }

    lmdemo::LoopbackServer server;
};

TEST_F(HttpClientTest, GetAndPostReachTheServerAsSent)
{
    server.reply("GET", "course", "/course/app/detail.json", Reply::json({{"data", {{"id", 7}}}}));
    server.reply("POST", "course", "/api/order/cancel.json", Reply::json({{"success", 1}}));
    auto client = HttpClient::create(server.url("course", "/course/app"));
    client->setHeader("X-Client", "lm");
    EXPECT_EQ(client->baseURL(), "http://course.example.test/course/app/");

    Outcome get, post, bare;
    client->GET("detail.json", {{"courseId", "7"}, {"page", 2}, {"all", true}, {"q", "a b&c"}}, collect(get));
    client->POST("/api/order/cancel.json", {{"orderId", "42"}, {"note", "中文 ok"}}, collect(post));
    client->GET("detail.json", nullptr, collect(bare));
    wait(get), wait(post), wait(bare);

    EXPECT_TRUE(get.onMain);
    EXPECT_FALSE(get.error);
    EXPECT_EQ(get.reply->at("data").at("id"), 7);
    EXPECT_EQ(get.op->response().status, 200);
    EXPECT_EQ(post.reply->at("success"), 1);

    auto gets = server.requests("course", "/course/app/detail.json");
    ASSERT_EQ(gets.size(), 2u);
    const auto& g = gets[0].query.empty() ? gets[1] : gets[0];
    EXPECT_EQ(g.method, "GET");
    EXPECT_EQ(g.param("courseId"), "7");
    EXPECT_EQ(g.param("page"), "2");
    EXPECT_EQ(g.param("all"), "1");
    EXPECT_EQ(g.param("q"), "a b&c");
    EXPECT_EQ(g.headers.get("X-Client"), "lm");
    EXPECT_EQ((gets[0].query.empty() ? gets[0] : gets[1]).query, "") << "a null parameter map sends no query";

    auto posts = server.requests("course", "/api/order/cancel.json");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].formValue("orderId"), "42");
    EXPECT_EQ(posts[0].formValue("note"), "中文 ok");
    EXPECT_EQ(posts[0].query, "");
    EXPECT_EQ(posts[0].headers.get("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(HttpClientTest, AbsoluteAddressesBypassTheBaseAndOtherSchemesAreRefused)
{
    server.reply("GET", "live", "/heartbeat", Reply::json({{"issucc", true}}));
    auto client = HttpClient::create(server.url("course", "/course/app"));
    Outcome live, ftp;
    client->GET(server.url("live", "/heartbeat", true), Json::object(), collect(live));
    client->GET("ftp://course.example.test/file", nullptr, collect(ftp));
    wait(live), wait(ftp);
    EXPECT_FALSE(live.error);
    ASSERT_EQ(server.requests("live", "/heartbeat").size(), 1u);
    EXPECT_TRUE(server.requests("live", "/heartbeat")[0].secure);
    ASSERT_TRUE(ftp.error);
    EXPECT_EQ(ftp.error->code, ErrorCode::UnsupportedURL);
    EXPECT_FALSE(ftp.reply);
}

TEST_F(HttpClientTest, RepliesAreParsedAndCheckedByTheClientsPolicy)
{
    struct Case {
        const char* name;
        ReplyKind kind;
        Reply reply;
        std::optional<std::string> expected; // the reply's JSON text
        std::optional<ErrorCode> error;
    };
    const Case cases[] = {
        {"nulls, order and number versus text survive", ReplyKind::Json,
         Reply::json(Json::parse(R"({"z":null,"a":"1","b":1,"c":1.5,"d":[null,{}]})")),
         R"({"z":null,"a":"1","b":1,"c":1.5,"d":[null,{}]})", std::nullopt},
        {"JSON served as text/html is read", ReplyKind::Json, Reply::text(R"({"success":0})", "text/html; charset=utf-8"),
         R"({"success":0})", std::nullopt},
        {"malformed JSON", ReplyKind::Json, Reply::text(R"({"data": [1, 2)", "application/json"), std::nullopt, ErrorCode::CannotParse},
        {"a type the client does not accept", ReplyKind::Json, Reply::text("{}", "image/png"), std::nullopt,
         ErrorCode::UnacceptableContentType},
        {"a failing status keeps its parsed reply", ReplyKind::Json, Reply::json({{"error", "no"}}, 500), R"({"error":"no"})",
         ErrorCode::BadStatus},
        {"an empty reply is no reply", ReplyKind::Json, Reply::text("", "application/json"), std::nullopt, std::nullopt},
        {"deep nesting is refused, not recursed", ReplyKind::Json, Reply::text(std::string(100000, '['), "application/json"),
         std::nullopt, ErrorCode::CannotParse},
        {"plain replies are handed on as text", ReplyKind::Text, Reply::text("callback({})", "text/plain"), R"x("callback({})")x",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply("GET", "course", "/reply", c.reply);
        auto client = HttpClient::create(server.url("course", "/"));
        client->setReplyKind(c.kind);
        client->setAcceptableContentTypes({"text/html", "text/json", "text/plain", "application/json"});
        Outcome out;
        client->GET("reply", nullptr, collect(out));
        wait(out);
        EXPECT_EQ(out.reply ? std::optional(out.reply->dump()) : std::nullopt, c.expected);
        EXPECT_EQ(out.error ? std::optional(out.error->code) : std::nullopt, c.error);
    }
}

TEST_F(HttpClientTest, TimeOutsDropsAndCancelsEndInOneCompletionWithTheirError)
{
    server.reply("GET", "course", "/slow", [] { auto r = Reply::json({}); r.delay = 30; return r; }());
    server.reply("GET", "course", "/dropped", [] { auto r = Reply::json({{"data", std::string(5000, 'x')}}); r.dropAfter = 100; return r; }());
    auto client = HttpClient::create(server.url("course"));
    client->setTimeout(0.3);
    EXPECT_DOUBLE_EQ(client->timeout(), 0.3);

    Outcome slow, dropped, cancelled;
    int calls = 0;
    client->GET("slow", nullptr, collect(slow));
    client->GET("dropped", nullptr, collect(dropped));
    auto op = client->GET("slow", nullptr, [&](auto&, auto& reply, auto& error) {
        ++calls;
        cancelled = Outcome{true, true, nullptr, reply, error};
    });
    op->cancel();
    wait(slow), wait(dropped), wait(cancelled);

    EXPECT_EQ(slow.error->code, ErrorCode::TimedOut);
    EXPECT_EQ(dropped.error->code, ErrorCode::ConnectionLost);
    EXPECT_FALSE(dropped.reply);
    EXPECT_EQ(cancelled.error->code, ErrorCode::Cancelled);
    EXPECT_TRUE(op->isCancelled() && op->isFinished());
    loop().runUntilIdle();
    EXPECT_EQ(calls, 1);
}

TEST_F(HttpClientTest, SynchronousRequestsRetryTimeOuts)
{
    int seen = 0;
    server.route("GET", "account", "/login/acc/poll", [&seen](const lmdemo::RecordedRequest&) {
        auto r = Reply::json({{"login", 1}});
        r.delay = ++seen < 3 ? 30 : 0;
        return r;
    });
    auto request = HttpRequest::get(server.url("account", "/login/acc/poll?product=VELD"));
    request.timeout = 0.3;
    request.headers.set("pc", "secret");

    const HttpResult once = sendSynchronousRequest(request);
    EXPECT_EQ(once.error->code, ErrorCode::TimedOut);
    const HttpResult retried = sendSynchronousRequest(request, 3);
    EXPECT_FALSE(retried.error);
    EXPECT_EQ(Json::parse(retried.response.body)["login"], 1);
    EXPECT_EQ(retried.response.mimeType(), "application/json");
    const auto polls = server.requests("account", "/login/acc/poll");
    ASSERT_EQ(polls.size(), 3u);
    EXPECT_EQ(polls[2].param("product"), "VELD");
    EXPECT_EQ(polls[2].headers.get("pc"), "secret");
}

TEST_F(HttpClientTest, RequestsInFlightAtAProcessResetNeverCallBack)
{
    server.reply("GET", "course", "/slow", [] { auto r = Reply::json({}); r.delay = 30; return r; }());
    int calls = 0;
    auto op = HttpClient::create(server.url("course"))->GET("slow", nullptr, [&](auto&, auto&, auto&) { ++calls; });
    runUntil([&] { return server.requests().size() == 1; });
    core::ProcessState::resetAll();
    runUntil([&] { return op->isFinished(); });
    loop().runUntilIdle();
    EXPECT_EQ(calls, 0);
}

} // namespace
