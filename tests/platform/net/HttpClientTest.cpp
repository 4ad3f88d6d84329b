/*
 * Exercises HttpClient and HttpOperation against a LoopbackServer that answers by method, host
 * role and path and records every request it receives. Each asynchronous test passes a completion
 * made by collect() to a request and then calls wait(), which holds the loop clock until that
 * completion has fired. The test then checks both the Outcome and what the server recorded.
 * Synchronous requests, multipart bodies, redirects, time-outs and process resets all go through
 * the same server, so the checks cover what the client sent as well as what it reported back.
 */
#include <atomic>
#include <future>
#include <optional>
#include <thread>

#include "platform/core/Json.h"
#include "platform/core/ProcessState.h"
#include "platform/core/RunLoop.h"
#include "platform/net/CookieStorage.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Settings.h"
#include "testing/Fresh.h"
#include "demo/LoopbackServer.h"

using namespace net;
using lmdemo::Reply;

namespace {

// Everything one completion reported, copied in at once by collect(). done stays false until the
// completion has run, and onMain records whether it ran on the main thread.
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
        // Started here, so each test begins with a running server and registers only its own
        // replies.
        server.start();
    }

    Completion collect(Outcome& out)
    {
        // The completion holds out by reference, so out must outlive the request. It overwrites
        // the whole Outcome in one assignment, which sets done together with the rest.
        return [&out](const std::shared_ptr<HttpOperation>& op, const std::optional<Json>& reply, const std::optional<Error>& error) {
            out = Outcome{true, core::RunLoop::isMainThread(), op, reply, error};
        };
    }

    Outcome wait(Outcome& out)
    {
        // Returns a copy, but the tests go on reading their own out. The comma-chained calls below
        // wait for several outcomes one after another.
        holdClockUntil([&] { return out.done; });
        return out;
    }

    lmdemo::LoopbackServer server;
};

TEST_F(HttpClientTest, GetAndPostReachTheServerAsSent)
{
    server.reply("GET", "course", "/course/app/detail.json", Reply::json({{"data", {{"id", 7}}}}));
    server.reply("POST", "course", "/api/order/cancel.json", Reply::json({{"success", 1}}));
    // The base path is given without a trailing slash, and baseURL() shows one is added. So
    // "detail.json" resolves to /course/app/detail.json, while a leading-slash path replaces the
    // base path and lands at /api/order/cancel.json.
    auto client = HttpClient::create(server.url("course", "/course/app"));
    client->setHeader("X-Client", "lm");
    EXPECT_EQ(client->baseURL(), "http://course.example.test/course/app/");

    Outcome get, post, bare;
    // The parameter values have mixed types: the number 2 must arrive as "2" and true as "1". The
    // value "a b&c" must be escaped so that the space and ampersand survive as one value.
    client->GET("detail.json", {{"courseId", "7"}, {"page", 2}, {"all", true}, {"q", "a b&c"}}, collect(get));
    client->POST("/api/order/cancel.json", {{"orderId", "42"}, {"note", "中文 ok"}}, collect(post));
    // nullptr instead of a map, so the server should record this request with an empty query
    // string.
    client->GET("detail.json", nullptr, collect(bare));
    wait(get), wait(post), wait(bare);

    EXPECT_TRUE(get.onMain);
    EXPECT_FALSE(get.error);
    EXPECT_EQ(get.reply->at("data").at("id"), 7);
    EXPECT_EQ(get.op->response().status, 200);
    EXPECT_EQ(post.reply->at("success"), 1);

    auto gets = server.requests("course", "/course/app/detail.json");
    ASSERT_EQ(gets.size(), 2u);
    // The two GETs may reach the server in either order. The one with a query is taken as the
    // parameterised request and the other as the bare one.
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
    // POST parameters travel form-encoded in the body, the non-ASCII note included, and none go
    // into the query.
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
    // An absolute URL ignores the client's base. The third argument of url() asks for the secure
    // scheme, which the recorded request confirms.
    client->GET(server.url("live", "/heartbeat", true), Json::object(), collect(live));
    // The ftp scheme is refused with UnsupportedURL and yields no reply at all.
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
    // One row per reply: the reply kind the client expects, what the server sends, the JSON text
    // the completion's reply must dump to (none when absent) and the error code, if any.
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
        // Each case registers the route again with its own reply and builds a new client, so no
        // client setting carries over from the previous case.
        server.reply("GET", "course", "/reply", c.reply);
        auto client = HttpClient::create(server.url("course", "/"));
        client->setReplyKind(c.kind);
        // text/html is on the list, which lets the text/html case parse. image/png is not, which
        // makes that case fail with UnacceptableContentType.
        client->setAcceptableContentTypes({"text/html", "text/json", "text/plain", "application/json"});
        Outcome out;
        client->GET("reply", nullptr, collect(out));
        wait(out);
        // Comparing dumps checks the exact text: key order, null, "1" versus 1, and 1.5 must all
        // come through unchanged. A 500 both keeps its body and reports BadStatus, and an empty
        // body gives neither a reply nor an error.
        EXPECT_EQ(out.reply ? std::optional(out.reply->dump()) : std::nullopt, c.expected);
        EXPECT_EQ(out.error ? std::optional(out.error->code) : std::nullopt, c.error);
    }
}

TEST_F(HttpClientTest, TimeOutsDropsAndCancelsEndInOneCompletionWithTheirError)
{
    // /slow answers only after a delay of 30, far past the 0.3 client time-out set below. /dropped
    // has dropAfter set to 100, well short of its 5000-character payload.
    server.reply("GET", "course", "/slow", [] { auto r = Reply::json({}); r.delay = 30; return r; }());
    server.reply("GET", "course", "/dropped", [] { auto r = Reply::json({{"data", std::string(5000, 'x')}}); r.dropAfter = 100; return r; }());
    auto client = HttpClient::create(server.url("course"));
    client->setTimeout(0.3);
    EXPECT_DOUBLE_EQ(client->timeout(), 0.3);

    Outcome slow, dropped, cancelled;
    int calls = 0;
    client->GET("slow", nullptr, collect(slow));
    client->GET("dropped", nullptr, collect(dropped));
    // The cancelled request gets its own completion so that its calls can be counted.
    auto op = client->GET("slow", nullptr, [&](auto&, auto& reply, auto& error) {
        ++calls;
        cancelled = Outcome{true, true, nullptr, reply, error};
    });
    // Cancelled right after it was issued, before any loop turn, so its completion must report
    // Cancelled.
    op->cancel();
    wait(dropped), wait(cancelled);
    // The time-out runs on the loop's clock: the slow reply is still awaited until it moves.
    holdClockUntil([&] { return !server.requests("course", "/slow").empty(); });
    // Trace: 0.29 of loop time is short of the 0.3 time-out, so slow must still be waiting. The
    // further 0.01 makes exactly 0.3 and fires it.
    advance(0.29);
    loop().runUntilIdle();
    EXPECT_FALSE(slow.done);
    advance(0.01);
    loop().runUntilIdle();
    ASSERT_TRUE(slow.done);

    EXPECT_EQ(slow.error->code, ErrorCode::TimedOut);
    EXPECT_EQ(dropped.error->code, ErrorCode::ConnectionLost);
    EXPECT_FALSE(dropped.reply);
    EXPECT_EQ(cancelled.error->code, ErrorCode::Cancelled);
    EXPECT_TRUE(op->isCancelled() && op->isFinished());
    // One more idle run would bring out any second delivery to the cancelled completion, so calls
    // must still be 1.
    loop().runUntilIdle();
    EXPECT_EQ(calls, 1);
}

// Its time-out is a timer on the main loop; begun elsewhere it would have none.
TEST_F(HttpClientTest, AnOperationBeginsOnTheMainThreadOnly)
{
#ifdef NDEBUG
    GTEST_SKIP() << "thread checks run in debug builds";
#else
    // The threadsafe style re-executes the test binary for the death check, which matters because
    // the statement spawns a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Created directly with no completion, so only start() is under test. Calling it from another
    // thread must end the process with "check failed".
    auto op = HttpOperation::create(HttpRequest::get(server.url("course", "/slow")), {}, nullptr);
    EXPECT_DEATH(std::thread([&] { op->start(); }).join(), "check failed");
#endif
}

TEST_F(HttpClientTest, SynchronousRequestsRetryTimeOuts)
{
    int seen = 0;
    // seen counts polls across every call in this test. Polls 1 and 2 are delayed by 30, past the
    // 0.3 time-out, and poll 3 onward answer at once.
    server.route("GET", "account", "/login/acc/poll", [&seen](const lmdemo::RecordedRequest&) {
        auto r = Reply::json({{"login", 1}});
        r.delay = ++seen < 3 ? 30 : 0;
        return r;
    });
    auto request = HttpRequest::get(server.url("account", "/login/acc/poll?product=VELD"));
    request.timeout = 0.3;
    request.headers.set("pc", "secret");

    // Trace: the single attempt is poll 1 and times out. The call allowing 3 attempts times out on
    // poll 2 and succeeds on poll 3, which makes three polls in all.
    const HttpResult once = sendSynchronousRequest(request);
    EXPECT_EQ(once.error->code, ErrorCode::TimedOut);
    const HttpResult retried = sendSynchronousRequest(request, 3);
    EXPECT_FALSE(retried.error);
    EXPECT_EQ(Json::parse(retried.response.body)["login"], 1);
    EXPECT_EQ(retried.response.mimeType(), "application/json");
    const auto polls = server.requests("account", "/login/acc/poll");
    ASSERT_EQ(polls.size(), 3u);
    // The last poll still carries the query from the URL and the custom header, so a retry resends
    // the request unchanged.
    EXPECT_EQ(polls[2].param("product"), "VELD");
    EXPECT_EQ(polls[2].headers.get("pc"), "secret");

    // Off the main thread the time-out is the loop's: the worker waits until the clock moves.
    server.reply("GET", "account", "/login/acc/held", [] { auto r = Reply::json({}); r.delay = 30; return r; }());
    request.url = server.url("account", "/login/acc/held");
    std::optional<HttpResult> off;
    // The worker blocks inside the synchronous call. Its time-out fires only after the main loop's
    // clock has been advanced by the full 0.3.
    std::thread worker([&] { off = sendSynchronousRequest(request); });
    holdClockUntil([&] { return server.requests("account", "/login/acc/held").size() == 1; });
    loop().runUntilIdle();
    advance(0.3);
    worker.join();
    ASSERT_TRUE(off && off->error);
    EXPECT_EQ(off->error->code, ErrorCode::TimedOut);

    // On the main thread, whose loop it blocks, the time-out is real time under the real-time cap.
    setRealTimeLimitForTesting(0.3);
    server.reply("GET", "account", "/login/acc/slow", [] { auto r = Reply::json({}); r.delay = 2; return r; }());
    request.url = server.url("account", "/login/acc/slow");
    request.timeout = 30;
    const HttpResult onMain = sendSynchronousRequest(request);
    ASSERT_TRUE(onMain.error) << "the reply came in after the cap";
    EXPECT_EQ(onMain.error->code, ErrorCode::TimedOut);
}

TEST_F(HttpClientTest, MultipartPostSendsTheParametersThenTheAddedParts)
{
    server.reply("POST", "course", "/course/app/upload.json", Reply::json({{"data", 1}}));
    auto client = HttpClient::create(server.url("course", "/course/app"));
    // The length argument keeps the embedded NUL. The ten bytes also hold CR LF and "--", to show
    // that binary content reaches the server byte for byte.
    const std::string bytes("\x89PNG\0\r\n--x", 10);
    Outcome out;
    // Parameters go first, and the array value becomes one "tags[]" part per element. The lambda
    // then appends a text part and a file part.
    client->POST("upload.json", {{"courseId", "7"}, {"tags", {"a", "b"}}}, [&](MultipartFormData& form) {
        form.appendPart("note", "中文 ok");
        form.appendPart("avatar", "me.png", "image/png", bytes);
    }, collect(out));
    wait(out);
    EXPECT_FALSE(out.error);
    EXPECT_EQ(out.reply->at("data"), 1);

    const auto posts = server.requests("course", "/course/app/upload.json");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_TRUE(posts[0].headers.get("Content-Type").starts_with("multipart/form-data; boundary="));
    using Part = lmdemo::RecordedRequest::Part;
    const auto field = [](const char* value) { return Part{"", "", value}; };
    // A multimap iterates by name: avatar, courseId, note, then tags[] twice with "a" before "b",
    // since equal keys keep their insertion order. The walk pairs each entry with the next
    // recorded part, so the recorded parts must iterate in that same order.
    std::multimap<std::string, Part> expected{{"courseId", field("7")}, {"tags[]", field("a")}, {"tags[]", field("b")},
                                              {"note", field("中文 ok")}, {"avatar", Part{"me.png", "image/png", bytes}}};
    ASSERT_EQ(posts[0].parts.size(), expected.size());
    auto got = posts[0].parts.begin();
    for (const auto& [name, part] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(got->first, name);
        EXPECT_EQ(got->second.fileName, part.fileName);
        EXPECT_EQ(got->second.content, part.content);
        // Only file parts have a content type worth checking. Plain fields are compared by name,
        // by their empty file name and by content.
        if (!part.fileName.empty()) {
            EXPECT_EQ(got->second.contentType, part.contentType);
        }
        ++got;
    }
}

TEST(MultipartFormDataTest, PartsKeepTheirOrderAndHeaderValuesCannotAddHeaders)
{
    MultipartFormData form;
    form.appendParameters({{"courseId", 7}});
    // The quote in the part name is percent-encoded as %22 instead of closing the quoted value.
    form.appendPart("a\"b", "x");
    // The quote and CR LF in the file name become %22%0D%0A, and the content type simply loses its
    // CR LF, so neither can start a header line of its own. The content "\r\n--" is written
    // unchanged.
    form.appendPart("file", "me\"\r\nX-Evil: 1.png", "image/png\r\nX-Evil: 2", "\r\n--");
    const std::string b = "--" + form.boundary();
    EXPECT_EQ(form.contentType(), "multipart/form-data; boundary=" + form.boundary());
    // Each part opens with "--" plus the boundary and ends with CR LF. The closing delimiter adds
    // "--" after the boundary.
    EXPECT_EQ(form.body(), b + "\r\nContent-Disposition: form-data; name=\"courseId\"\r\n\r\n7\r\n" +
                               b + "\r\nContent-Disposition: form-data; name=\"a%22b\"\r\n\r\nx\r\n" +
                               b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"me%22%0D%0AX-Evil: 1.png\"\r\n"
                                   "Content-Type: image/pngX-Evil: 2\r\n\r\n\r\n--\r\n" +
                               b + "--\r\n");
    EXPECT_NE(MultipartFormData().boundary(), form.boundary());
}

TEST_F(HttpClientTest, ACompletionQueueRunsTheCompletionAndItsGroupHoldsUntilTheCompletionEnds)
{
    server.reply("GET", "course", "/reply", Reply::json({{"data", 1}}));
    auto client = HttpClient::create(server.url("course"));
    auto queue = core::DispatchQueue::serial("completions");
    auto group = std::make_shared<core::DispatchGroup>();
    client->setCompletionQueue(queue);
    client->setCompletionGroup(group);

    // The completion blocks on the gate's future until set_value, so the test can see the group
    // still busy while the completion runs. The shared_future is captured by value, so the lambda
    // holds its own copy.
    std::promise<void> gate;
    auto open = gate.get_future().share();
    // Atomics, because the completion writes these on the queue's thread while the test thread
    // reads them. onMain starts true, so a completion that never ran would fail its check.
    std::atomic<bool> ran = false, onQueue = false, onMain = true;
    auto op = client->GET("reply", nullptr, [&, open](auto&, const std::optional<Json>& reply, auto&) {
        onQueue = queue->isCurrent();
        onMain = core::RunLoop::isMainThread();
        ran = reply && reply->at("data") == 1;
        open.wait();
    });
    EXPECT_EQ(op->completionQueue(), queue);
    // The operation counts as finished before its completion has returned, which is why
    // group->wait(0) below is still false.
    holdClockUntil([&] { return op->isFinished(); });
    EXPECT_FALSE(group->wait(0)) << "a completion not yet ended keeps its group busy";
    gate.set_value();
    // Once the gate opens, the completion returns and the group drains within the 10 allowed.
    EXPECT_TRUE(group->wait(10));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(onMain);

    // Without a queue the completion runs on the main thread.
    client->setCompletionQueue(nullptr);
    Outcome out;
    client->GET("reply", nullptr, collect(out));
    wait(out);
    EXPECT_TRUE(out.onMain);
}

TEST_F(HttpClientTest, UnservedHostsFailAtOnceWithoutANameLookup)
{
    // A 302 to a host the server does not serve. The /away hop itself is answered and recorded
    // once, and following its Location is what fails.
    server.reply("GET", "course", "/away", [] {
        auto r = Reply::text("", "text/plain", 302);
        r.headers.emplace_back("Location", "http://www.example.com/");
        return r;
    }());
    // Each would need a name lookup (or a proxy); the refusal names the host, curl's would not.
    const std::vector<std::string> urls = {"http://webview/", "https://unknown.example.test/x", "http://course.example.test:8080/",
                                           server.url("course", "/away")};
    // All four must end in CannotConnect with "not served" in the message. The redirect case
    // qualifies because its second hop goes to an unserved host.
    for (const auto& url : urls) {
        const HttpResult result = sendSynchronousRequest(HttpRequest::get(url));
        ASSERT_TRUE(result.error) << url;
        EXPECT_EQ(result.error->code, ErrorCode::CannotConnect) << url;
        EXPECT_NE(result.error->message.find("not served"), std::string::npos) << url << ": " << result.error->message;
    }
    EXPECT_EQ(server.requests("course", "/away").size(), 1u);

    // Loopback addresses are always served; outside the demo and tests nothing is refused.
    EXPECT_FALSE(routeRefusal("http://127.0.0.1:" + std::to_string(server.httpPort()) + "/"));
    // With the only-routed-hosts rule switched off, the same unserved host gets no refusal.
    setOnlyRoutedHosts(false);
    EXPECT_FALSE(routeRefusal("http://webview/"));
}

TEST_F(HttpClientTest, RequestsInFlightAtAProcessResetNeverCallBack)
{
    server.reply("GET", "course", "/slow", [] { auto r = Reply::json({}); r.delay = 30; return r; }());
    int calls = 0;
    // The completion only counts calls. After resetAll it must stay at 0, even though the
    // operation still finishes.
    auto op = HttpClient::create(server.url("course"))->GET("slow", nullptr, [&](auto&, auto&, auto&) { ++calls; });
    holdClockUntil([&] { return server.requests().size() == 1; });
    core::ProcessState::resetAll();
    holdClockUntil([&] { return op->isFinished(); });
    loop().runUntilIdle();
    EXPECT_EQ(calls, 0);
}

TEST_F(HttpClientTest, CredentialsStayWithTheOriginTheyWereSentTo)
{
    struct Case {
        const char* name;
        std::string target;  // where the first hop redirects to
        std::string role;    // the role that answers there
        bool keepsCredentials;
        bool jarCookie;      // whether the jar's example.test cookie goes there
    };
    // Credentials survive only a redirect to the same scheme and host. The example.test jar cookie
    // still follows an https-to-http hop. Once credentials are dropped on a foreign hop, they stay
    // dropped when the chain returns to course.
    const Case cases[] = {
        {"same scheme and host", server.url("course", "/landing", true), "course", true, true},
        {"https to http on the same host", server.url("course", "/landing"), "course", false, true},
        {"to another host", server.url("foreign", "/landing", true), "foreign", false, false},
        {"to another host and back", server.url("foreign", "/bounce", true), "course", false, true},
    };
    // /bounce is a second redirect, from the foreign role back to course's /landing over the
    // secure scheme.
    server.reply("GET", "foreign", "/bounce", [&] {
        Reply r = Reply::text("", "text/plain", 302);
        r.headers = {{"Location", server.url("course", "/landing", true)}};
        return r;
    }());
    // The "*" role answers /landing on any host, so whichever role a case ends on records the
    // landing request.
    server.reply("GET", "*", "/landing", Reply::json({{"ok", 1}}));
    // The jar cookie is stored once for all cases. The per-request Cookie "given" is the one
    // expected to behave as a credential.
    CookieStorage::shared().setCookiesFromHeaders({"jar=1; Domain=example.test; Path=/"}, server.url("course"));

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so requests() counts only this case's hops.
        server.clearRequests();
        Reply redirect = Reply::text("", "text/plain", 302);
        redirect.headers = {{"Location", c.target}};
        server.reply("GET", "course", "/start", redirect);

        auto request = HttpRequest::get(server.url("course", "/start", true));
        request.headers.set("Authorization", "Bearer token");
        request.headers.set("Proxy-Authorization", "Basic cHJveHk=");
        request.headers.set("Cookie", "given=1");
        request.headers.set("VELD-PC", "session");
        request.headers.set("X-Plain", "kept");
        // Listed in lower case although the header was set as VELD-PC, so the match ignores case.
        // X-Plain is not listed and must reach the landing unchanged.
        request.credentialHeaders = {"veld-pc"};
        const HttpResult result = sendSynchronousRequest(request);
        ASSERT_FALSE(result.error);

        ASSERT_EQ(server.requests(c.role, "/landing").size(), 1u);
        const auto landing = server.requests(c.role, "/landing")[0];
        for (const char* name : {"Authorization", "Proxy-Authorization", "VELD-PC"})
            EXPECT_EQ(landing.headers.has(name), c.keepsCredentials) << name;
        EXPECT_EQ(landing.hasCookie("given"), c.keepsCredentials);
        EXPECT_EQ(landing.hasCookie("jar"), c.jarCookie);
        EXPECT_EQ(landing.headers.get("X-Plain"), "kept");
        // The first hop still carried every credential; only the later hops lose them.
        EXPECT_EQ(server.requests("course", "/start")[0].headers.get("VELD-PC"), "session");
    }
}

} // namespace

TEST_F(HttpClientTest, ABodyLimitKeepsTheBeginningOfALongerReply)
{
    // Trace: 3 << 20 is 3,145,728 x's plus "end", and the limit 1 << 20 is 1,048,576. So the long
    // reply is kept to its first 1,048,576 bytes with status 200 and no error, while the 5-byte
    // /short reply is under the limit and arrives whole.
    const std::string body(3 << 20, 'x');
    server.reply("GET", "course", "/long", Reply::text(body + "end", "text/html"));
    server.reply("GET", "course", "/short", Reply::text("short", "text/html"));
    Outcome cut, whole;
    auto request = HttpRequest::get(server.url("course", "/long"));
    request.maxBodyBytes = 1 << 20;
    // Operations built directly with a Text reply kind and default options, then started by hand
    // rather than through a client.
    HttpOperation::create(request, {ReplyKind::Text, {}}, collect(cut))->start();
    request.url = server.url("course", "/short");
    HttpOperation::create(request, {ReplyKind::Text, {}}, collect(whole))->start();
    wait(cut), wait(whole);
    EXPECT_FALSE(cut.error);
    EXPECT_EQ(cut.op->response().status, 200);
    EXPECT_EQ(cut.op->responseString().size(), size_t(1 << 20));
    EXPECT_FALSE(whole.error);
    EXPECT_EQ(whole.op->responseString(), "short");
}
