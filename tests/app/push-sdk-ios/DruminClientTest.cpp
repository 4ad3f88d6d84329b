/*
 * Unit tests for DruminClient that swap its MQTT session for fakes from a registry installed
 * before each client is made, so every client created in a test has a FakeMqttSession the test can
 * accept, fail or feed messages into. A Calls delegate turns each delegate callback into one text
 * line, and take() drains them so each assertion sees only what happened since the previous one.
 * The fixture's helpers connect a client and clear the noise of connecting, read back the payloads
 * published on one path, and inject incoming JSON on a path. Time moves only through the inherited
 * advance() and loop().runUntilIdle(), which lets reconnect back-offs and the 20 s request
 * time-outs be checked to the tenth of a second, and persisted state is read back through
 * UserDefaults keys.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/Classes/Settings/LMSettings.h"
#include "app/push-sdk-ios/DruminClient.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "testing/FakeMqttSession.h"
#include "testing/Fresh.h"

namespace {

using lmtest::FakeMqttSession;
using mqtt::StreamEvent;

// Every topic is this domain followed by a path such as "/register"; sent() and receive() prepend
// it, so tests name only the path.
const char* const kDomain = "pz.course";
const char* const kProductKey = "0123456789abcdef0123456789abcdef";

// Every delegate call as one line, in order.
struct Calls : DruminDelegate {
    // Lines such as "connect:YES", "bind:700" or "messages:3", in the order the client called the
    // delegate.
    std::vector<std::string> lines;
    // Each batch handed to the delegate, kept whole so tests can look at element ids beyond the
    // count in lines.
    std::vector<core::Json> messages;

    void druminClientDidConnect(DruminClient&, bool success) override { lines.push_back(success ? "connect:YES" : "connect:NO"); }
    void druminClient_didRegisterDeviceResponse(DruminClient&, int32_t code) override { lines.push_back("register:" + std::to_string(code)); }
    void druminClientDidDisconnect(DruminClient&) override { lines.push_back("disconnect"); }
    void druminClient_didBindUserResponse(DruminClient&, int32_t code) override { lines.push_back("bind:" + std::to_string(code)); }
    void druminClient_didUnbindUserResponse(DruminClient&, int32_t code) override { lines.push_back("unbind:" + std::to_string(code)); }
    void druminClient_didReceiveSpecifyMessage(DruminClient&, const core::Json& m) override
    {
        // Records the batch's element count, so an empty broadcast still shows up as "messages:0".
        lines.push_back("messages:" + std::to_string(m.size()));
        messages.push_back(m);
    }
    // Returns the lines and leaves the list empty, so the next take() holds only later calls.
    std::vector<std::string> take() { return std::exchange(lines, {}); }
};

class DruminClientTest : public lmtest::Fresh {
protected:
    // The fake registry must be installed before make(): the client's session is created at
    // initWithDelegate time, which is why the first test can read session().config() without ever
    // connecting.
    void SetUp() override
    {
        Fresh::SetUp();
        fakes = FakeMqttSession::install();
        calls = std::make_shared<Calls>();
        client = make();
    }

    // Each call adds a new fake session to the registry, so after a second make() session() refers
    // to the new client's session, not the old one.
    std::shared_ptr<DruminClient> make()
    {
        auto c = DruminClient::initWithDelegate(calls, std::nullopt, kDomain, kProductKey, "TOKEN");
        // Not the built-in broker name: no lookup, the session is asked at once.
        c->setHost("127.0.0.1", 6001);
        c->useLongConnection();
        return c;
    }

    // Always the most recently created fake, which is the session of the client made last.
    FakeMqttSession& session() { return *fakes->last(); }

    // Drives a full connect, then runs the loop so the connect report and "connect:YES" happen,
    // and discards both; later assertions then see only what the test itself caused.
    void connected()
    {
        client->connect();
        session().accept();
        loop().runUntilIdle();
        calls->take();
        session().published.clear();
    }

    // The payloads published on one path, as JSON texts.
    std::vector<std::string> sent(const std::string& path)
    {
        // Topics are matched whole, so "/register" does not pick up "/registerack" or any other
        // path that shares a prefix.
        std::vector<std::string> out;
        for (const auto& p : session().published)
            if (p.topic == kDomain + path)
                out.push_back(p.payload);
        return out;
    }

    void receive(const std::string& path, const core::Json& body)
    {
        // Running the loop to idle after each message means the client's handling, delegate calls
        // and any acknowledgements are finished before the caller checks.
        session().receive(kDomain + path, core::toJsonText(body));
        loop().runUntilIdle();
    }

    // A targeted element for the user with type 1; timestamp and lastTime are set only when given,
    // so tests can check how the client treats their absence.
    static core::Json element(const std::string& id, const std::string& user, core::Json timestamp = nullptr, core::Json lastTime = nullptr)
    {
        core::Json e{{"msgId", id}, {"user", user}, {"type", 1}, {"message", {{"content", "{}"}}}};
        if (!timestamp.is_null())
            e["timestamp"] = timestamp;
        if (!lastTime.is_null())
            e["lastTime"] = lastTime;
        return e;
    }

    std::shared_ptr<FakeMqttSession::Registry> fakes;
    std::shared_ptr<Calls> calls;
    std::shared_ptr<DruminClient> client;
};

// initWithDelegate returns nullptr when the domain or product key is empty; otherwise the session
// config carries the client id, keep-alive, clean session and a retained QoS 1 will on "verify".
TEST_F(DruminClientTest, CreatesItsSessionWithTheWillAndAClientIdFromTheDomain)
{
    EXPECT_EQ(DruminClient::initWithDelegate(calls, std::nullopt, "", kProductKey, std::nullopt), nullptr);
    EXPECT_EQ(DruminClient::initWithDelegate(calls, std::nullopt, kDomain, "", std::nullopt), nullptr);

    const auto& config = session().config();
    EXPECT_THAT(client->clientId(), testing::StartsWith(std::string(kDomain) + "-"));
    // The id is the domain, a dash and 36 more characters: for "pz.course" that is 9 + 1 + 36 =
    // 46.
    EXPECT_EQ(client->clientId().size(), std::string(kDomain).size() + 1 + 36);
    EXPECT_EQ(config.clientId, client->clientId());
    EXPECT_EQ(config.keepAlive, 60);
    EXPECT_TRUE(config.cleanSession);
    ASSERT_TRUE(config.will);
    EXPECT_EQ(config.will->topic, "verify");
    EXPECT_EQ(config.will->payload, R"({"key":")" + LMSettings::shared().text("pushWillKey") + R"(","platform":6001})");
    EXPECT_EQ(config.will->qos, 1);
    EXPECT_TRUE(config.will->retain);

    // The device id lasts: a second client has the same.
    EXPECT_EQ(make()->clientId(), client->clientId());
    // A given device id is used as it stands, and a missing device token becomes "noToken".
    auto noToken = DruminClient::initWithDelegate(calls, "given", kDomain, kProductKey, std::nullopt);
    EXPECT_EQ(noToken->clientId(), "given");
    EXPECT_EQ(noToken->deviceToken(), "noToken");
}

// Table-driven: each case starts connecting or connected, applies one session event or manual
// disconnect, then checks the delegate lines, the state and whether a reconnect was already asked
// for.
TEST_F(DruminClientTest, SessionEventsMoveTheStateAndTellTheDelegate)
{
    struct Case {
        const char* name;
        bool connectedFirst;
        std::function<void(DruminClient&, FakeMqttSession&)> act;
        std::vector<std::string> told;
        bool reconnects;
    };
    // Builds a case action that makes the fake session report the given stream event.
    auto fail = [](StreamEvent e) { return [e](DruminClient&, FakeMqttSession& s) { s.fail(e); }; };
    const Case cases[] = {
        {"accepted", false, [](DruminClient&, FakeMqttSession& s) { s.accept(); }, {"connect:YES"}, false},
        {"refused while connecting", false, fail(StreamEvent::Refused), {"connect:NO"}, true},
        {"error while connecting", false, fail(StreamEvent::Error), {"connect:NO"}, true},
        {"closed while connected", true, fail(StreamEvent::Closed), {"disconnect"}, true},
        {"error while connected", true, fail(StreamEvent::Error), {"disconnect"}, true},
        {"protocol error while connected", true, fail(StreamEvent::ProtocolError), {"disconnect"}, true},
        {"manual disconnect while connecting", false, [](DruminClient& c, FakeMqttSession&) { c.disconnect(); }, {"connect:NO"}, false},
        {"manual disconnect while connected", true, [](DruminClient& c, FakeMqttSession&) { c.disconnect(); }, {"disconnect"}, false},
        {"unreachable disconnect", true, [](DruminClient& c, FakeMqttSession&) {
             net::Reachability::shared().setFakeStatus(net::ReachabilityStatus::NotReachable);
             c.disconnect(false);
         }, {"disconnect"}, false},
    };
    // Reachability is set back to WiFi and a fresh client made per case, so the NotReachable of
    // the last case cannot leak into another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        net::Reachability::shared().setFakeStatus(net::ReachabilityStatus::ViaWiFi);
        client = make();
        if (c.connectedFirst)
            connected();
        else
            client->connect();
        EXPECT_NE(client->connectStatus(), DruminClient::Disconnected);
        // A second connect while connecting or connected starts nothing.
        client->connect();
        // Still one connect on the session proves the second connect() was ignored.
        EXPECT_EQ(session().connects().size(), 1u);

        c.act(*client, session());
        loop().runUntilIdle();
        EXPECT_EQ(calls->take(), c.told);
        // Expected state: an accepted connection is Connected; a case that reconnects is
        // Connecting, because the at-once reconnect has already asked the session; the rest are
        // Disconnected.
        const bool accepted = c.told == std::vector<std::string>{"connect:YES"};
        EXPECT_EQ(client->connectStatus(), accepted ? DruminClient::Connected
                                           : c.reconnects ? DruminClient::Connecting
                                                          : DruminClient::Disconnected);
        // The first failure after a success reconnects at once.
        EXPECT_EQ(session().connects().size(), c.reconnects ? 2u : 1u);
    }
}

TEST_F(DruminClientTest, ReconnectsWithAGrowingRandomBackOff)
{
    // With the random part fixed at 5 the delays are exact: after the at-once first retry, failure
    // n waits 6n + 5 s, e.g. the second waits 6 + 5 = 11 s.
    core::Random::setSource([] { return uint64_t(5) << 32; }); // next32() gives 5
    connected();
    // n failures in a row: 0 s, then 6n + 5 % 6n s; from the 41st on 240 + 5 s.
    std::vector<double> expected{0, 11, 17, 23};
    // n is capped at 40, so failures 40 to 45 all wait 6 * 40 + 5 = 245 s.
    for (int n = 4; n <= 45; ++n)
        expected.push_back(6 * std::min(n, 40) + 5);
    session().fail(StreamEvent::Closed);
    // Each step checks that nothing connects half a second before the due time, that exactly one
    // connect happens at it, and then fails that attempt to start the next delay.
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const size_t before = session().connects().size();
        if (expected[i] > 0) {
            advance(expected[i] - 0.5);
            EXPECT_EQ(session().connects().size(), before);
        }
        advance(0.5);
        ASSERT_EQ(session().connects().size(), before + 1);
        session().fail(StreamEvent::Error);
    }
    // 46 failures in a row, yet the counter stops at the 40 of the cap.
    EXPECT_EQ(client->reconnectTimes(), 40);

    // A success starts the count again once the connection has lasted a minute.
    advance(245);
    session().accept();
    // Acceptance alone does not reset the counter; only a connection that lasts 60 s does, as the
    // 59.9 s and 0.1 s steps below show.
    EXPECT_EQ(client->reconnectTimes(), 40);
    advance(59.9);
    EXPECT_EQ(client->reconnectTimes(), 40);
    advance(0.1);
    EXPECT_EQ(client->reconnectTimes(), 0);
}

// A broker that accepts each connection and drops it a moment later sees the growing delays,
// not a reconnect at once every time.
TEST_F(DruminClientTest, AConnectionDroppedSoonAfterItsAcceptanceKeepsTheBackOffGrowing)
{
    // A zero random part makes every back-off an exact multiple of 6 s.
    core::Random::setSource([] { return uint64_t(0); });
    connected();
    std::vector<double> waits;
    for (int drop = 0; drop < 4; ++drop) {
        const size_t before = session().connects().size();
        // Each connection lasts only 2 s, well under the minute that would reset the count, so the
        // delays keep growing: 0, 6, 12, 18.
        advance(2);
        session().fail(StreamEvent::Closed);
        loop().runUntilIdle();
        double waited = 0;
        // Polls in 1 s steps, up to 100 s, to measure how long the client waited before
        // reconnecting.
        while (session().connects().size() == before && waited < 100) {
            advance(1);
            waited += 1;
        }
        waits.push_back(waited);
        session().accept();
    }
    EXPECT_EQ(waits, (std::vector<double>{0, 6, 12, 18}));

    // A connection that lasted a minute starts the count again: the next drop reconnects at once.
    advance(60);
    const size_t before = session().connects().size();
    session().fail(StreamEvent::Closed);
    loop().runUntilIdle();
    EXPECT_EQ(session().connects().size(), before + 1);
}

TEST_F(DruminClientTest, AManualDisconnectCancelsAPendingReconnect)
{
    connected();
    session().fail(StreamEvent::Closed); // the first loss reconnects at once
    loop().runUntilIdle();
    // The second loss in a row schedules a delayed reconnect instead of connecting at once, which
    // leaves the client Disconnected.
    session().fail(StreamEvent::Error); // the second waits 6 to 11 s
    ASSERT_EQ(client->connectStatus(), DruminClient::Disconnected);
    const size_t before = session().connects().size();
    client->disconnect();
    // 600 s is far beyond the largest back-off of 245 s, so a reconnect still pending would have
    // fired.
    advance(600);
    EXPECT_EQ(session().connects().size(), before);
    EXPECT_EQ(client->connectStatus(), DruminClient::Disconnected);
}

// A targeted batch queues a write of the whole state; a broadcast in the same turn writes its
// timestamp at once. The queued write must not put the old broadcast timestamp back, or the
// next launch reports it and the server sends the broadcasts again.
TEST_F(DruminClientTest, ABroadcastTimestampSurvivesATargetedBatchInTheSameTurn)
{
    connected();
    client->bindUser("7", "e", "n", "s7");
    receive("/bindack", {{"code", 200}});
    receive("/broadcast", core::Json::array({{{"msgId", "b0"}, {"timestamp", 100}}}));
    // Both messages are fed without running the loop in between, so the targeted batch and the
    // broadcast are handled in the same turn.
    session().receive(kDomain + std::string("/specify"), core::toJsonText(core::Json::array({element("m1", "7", 300, 1)})));
    session().receive(kDomain + std::string("/broadcast"), core::toJsonText(core::Json::array({{{"msgId", "b1"}, {"timestamp", 200}}})));
    loop().runUntilIdle();
    // The broadcast's timestamp of 200 must survive the targeted batch's queued write of the whole
    // state.
    EXPECT_EQ(core::UserDefaults::standard().objectForKey("DruminBroadcastMsgTimestamp"), (core::Json{{"broadcast", 200}}));

    // Destroying the client and making a new one forces the stored state to be read back, as on a
    // new launch.
    client.reset();
    client = make();
    client->connect();
    session().accept();
    loop().runUntilIdle();
    const auto reports = sent("/reconnect2");
    ASSERT_EQ(reports.size(), 1u);
    // The connect report's "broadcast" field is the domain and the stored timestamp joined by a
    // colon.
    EXPECT_EQ(core::parseJson(reports[0]).value_or(core::Json())["broadcast"], "pz.course:200");
}

TEST_F(DruminClientTest, PendingRegisterAndBindAreAnsweredOnLossAndTimeOut)
{
    connected();
    // An empty product version or an empty expire time is refused at once and returns false.
    EXPECT_FALSE(client->registerDeviceWithProductVersion("", "iPhone"));
    EXPECT_FALSE(client->bindUser("7", "", "n", "s"));
    ASSERT_TRUE(client->registerDeviceWithProductVersion("2.0", "iPhone"));
    ASSERT_TRUE(client->bindUser("7", "1700000000", "n1", "sig"));
    // A second request while one is pending sends nothing.
    EXPECT_TRUE(client->registerDeviceWithProductVersion("2.0", "iPhone"));
    EXPECT_TRUE(client->bindUser("7", "1700000000", "n1", "sig"));
    EXPECT_EQ(sent("/register").size(), 1u);
    EXPECT_EQ(sent("/reg_bind").size(), 1u);

    session().fail(StreamEvent::Closed);
    loop().runUntilIdle();
    // A lost connection answers the pending bind and register with 700, after the disconnect line.
    EXPECT_EQ(calls->take(), (std::vector<std::string>{"disconnect", "bind:700", "register:700"}));
    // 30 s is past the 20 s time-out; no 701 follows because the loss already cancelled both
    // time-outs.
    advance(30);
    EXPECT_TRUE(calls->take().empty()) << "the time-outs were cancelled";

    // Asked for while disconnected: nothing goes out, and only the time-out answers, once.
    session().published.clear();
    client->disconnect();
    loop().runUntilIdle();
    calls->take();
    client->registerDeviceWithProductVersion("2.0", "iPhone");
    client->bindUser("7", "1700000000", "n1", "sig");
    advance(19.9);
    EXPECT_TRUE(calls->take().empty());
    advance(0.1);
    // Requests made while disconnected publish nothing and are answered only by the time-out, with
    // 701.
    EXPECT_EQ(calls->take(), (std::vector<std::string>{"register:701", "bind:701"}));
    EXPECT_TRUE(session().published.empty());
    // Answers arriving after the time-out find nothing pending and reach no delegate.
    receive("/registerack", {{"code", 200}});
    receive("/bindack", {{"code", 200}});
    advance(30);
    EXPECT_TRUE(calls->take().empty());
}

// A register or bind asked for before the connection opens (the bind's signature came back
// first) goes out once it opens, after the connect report; asked for after, at once. Either way
// it is published once, into an open connection, and answered once. An attempt that fails
// first answers 700, and one that opens after the request's time-out finds nothing to send.
TEST_F(DruminClientTest, ARequestAskedForBeforeTheConnectionOpensGoesOutOnceItOpens)
{
    // Each case makes the requests either after the connection opened or while it is still
    // connecting, then lets the broker act before any answers arrive.
    struct Case {
        const char* name;
        bool askedBeforeOpen;
        std::function<void(FakeMqttSession&)> thenBroker; // after the requests, before the answers
        std::vector<std::string> sentPaths;
        std::vector<std::string> told;
    };
    const std::vector<std::string> answered{"register:200", "bind:200"};
    const Case cases[] = {
        {"asked after the connection opened", false, [](FakeMqttSession&) {}, {"/register", "/reg_bind"}, answered},
        {"asked while connecting", true, [](FakeMqttSession& s) { s.accept(); }, {"/reconnect2", "/register", "/reg_bind"}, answered},
        {"asked while connecting, which fails", true, [&](FakeMqttSession& s) {
             s.fail(StreamEvent::Error);
             loop().runUntilIdle();
             s.accept(); // the reconnect at once
         }, {"/reconnect2"}, {"connect:NO", "bind:700", "register:700"}},
        {"asked while connecting, which opens after the time-out", true, [&](FakeMqttSession& s) {
             // The 20 s time-out answers 701 before the connection opens, so again only the
             // connect report goes out.
             advance(20);
             s.accept();
         }, {"/reconnect2"}, {"register:701", "bind:701"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client = make();
        if (c.askedBeforeOpen)
            client->connect();
        else
            connected();
        std::vector<std::string> paths;
        bool allOpen = true;
        // Records each publish's path and whether the session was open at that moment, to prove
        // nothing was published into a connection still being opened.
        session().onPublish = [&](const FakeMqttSession::Published& p) {
            paths.push_back(p.topic.substr(std::string(kDomain).size()));
            allOpen = allOpen && session().isConnected();
        };
        ASSERT_TRUE(client->registerDeviceWithProductVersion("2.0", "iPhone"));
        ASSERT_TRUE(client->bindUser("7", "1700000000", "n1", "sig"));
        EXPECT_TRUE(client->bindUser("7", "1700000000", "n1", "sig")) << "pending: sends nothing";
        c.thenBroker(session());
        loop().runUntilIdle();
        // Answers are fed whenever the session is open; where nothing is pending they must change
        // nothing.
        if (session().isConnected()) {
            receive("/registerack", {{"code", 200}});
            receive("/bindack", {{"code", 200}});
        }
        advance(30);
        EXPECT_EQ(paths, c.sentPaths);
        EXPECT_TRUE(allOpen) << "published only into an open connection";
        auto told = calls->take();
        // Some cases see "connect:YES" and some do not, so it is removed before comparing the
        // rest.
        std::erase(told, "connect:YES");
        EXPECT_EQ(told, c.told);
    }
}

// Each answer path maps to a delegate code: a missing code or a body that is not JSON gives 0, an
// empty body gives 600.
TEST_F(DruminClientTest, AnswersReachTheDelegateWithTheirCodes)
{
    connected();
    struct Case {
        const char* name;
        std::function<void()> request;
        const char* path;
        std::string payload;
        std::string told;
    };
    const Case cases[] = {
        {"register", [&] { client->registerDeviceWithProductVersion("2.0", "iPhone"); }, "/registerack", R"({"code":200})", "register:200"},
        {"register without code", [&] { client->registerDeviceWithProductVersion("2.0", "iPhone"); }, "/registerack", "{}", "register:0"},
        {"register not JSON", [&] { client->registerDeviceWithProductVersion("2.0", "iPhone"); }, "/registerack", "<html>", "register:0"},
        {"bind", [&] { client->bindUser("7", "e", "n", "s"); }, "/bindack", R"({"code":403})", "bind:403"},
        {"bind without body", [&] { client->bindUser("7", "e", "n", "s"); }, "/bindack", "", "bind:600"},
        {"unbind", [&] { client->unbindUser("7"); }, "/cancel_bindack", R"({"code":200,"user":"7"})", "unbind:200"},
        {"unbind without body", [&] { client->unbindUser("7"); }, "/cancel_bindack", "", "unbind:600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.request();
        session().receive(kDomain + std::string(c.path), c.payload);
        // Nothing pending any more: a late duplicate answer is ignored (unbind answers always).
        session().receive(kDomain + std::string(c.path), c.payload);
        loop().runUntilIdle();
        auto told = calls->take();
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told[0], c.told);
        EXPECT_EQ(told.size(), std::string(c.path) == "/cancel_bindack" ? 2u : 1u);
    }
}

TEST_F(DruminClientTest, EveryRequestHasItsExactPayload)
{
    connected();
    // Extra fields are merged into the register payload; the golden text below shows oldDeviceId,
    // mask and the given xplatform value in it.
    client->registerDeviceWithProductVersion("2.0", "iPhone", {{"oldDeviceId", "OLD"}, {"mask", 1}, {"xplatform", "over"}});
    client->reportInfo({{"mask", 1}, {"deviceId", "mine"}});
    client->bindUser("7", "1700000000", "n1", "sig7", {{"extra", true}});
    client->unbindUser("7");
    const std::string id = client->clientId();
    // Replaces every "$ID" in the expected text with this client's id.
    auto golden = [&](const std::string& text) {
        std::string out = text;
        for (size_t at; (at = out.find("$ID")) != std::string::npos;)
            out.replace(at, 3, id);
        return out;
    };
    EXPECT_EQ(sent("/register"), std::vector<std::string>{golden(
        R"({"deviceId":"$ID","deviceToken":"TOKEN","productVersion":"2.0","sdkVersion":"0.4.2","productKey":"0123456789abcdef0123456789abcdef","osVersion":"7.1.2","deviceModel":"iPhone","xplatform":"over","oldDeviceId":"OLD","mask":1})")});
    EXPECT_EQ(sent("/reportInfo"), std::vector<std::string>{golden(R"({"mask":1,"deviceId":"$ID"})")});
    EXPECT_EQ(sent("/reg_bind"), std::vector<std::string>{golden(
        R"({"deviceId":"$ID","user":"7","productKey":"0123456789abcdef0123456789abcdef","deviceToken":"TOKEN","timestamp":"0","expire_time":"1700000000","nonce":"n1","signature":"sig7","extra":true})")});
    EXPECT_EQ(sent("/cancel_bind"), std::vector<std::string>{golden(R"({"deviceId":"$ID","user":"7","deviceToken":"TOKEN"})")});
    // Every request is published with QoS 1 and the retain flag.
    for (const auto& p : session().published) {
        EXPECT_EQ(p.qos, 1);
        EXPECT_TRUE(p.retain);
    }

    // The connect report names every bound user with timestamp and signature, and the broadcast times.
    receive("/bindack", {{"code", 200}});
    client->bindUser("8", "1700000000", "n2", "sig8");
    receive("/specify", core::Json::array({element("m1", "8", 1700000123)}));
    receive("/broadcast", core::Json::array({{{"msgId", "b"}, {"timestamp", "1700000200"}}}));
    session().published.clear();
    session().fail(StreamEvent::Closed);
    loop().runUntilIdle();
    session().accept();
    EXPECT_EQ(sent("/reconnect2"), std::vector<std::string>{golden(
        R"({"deviceId":"$ID","users":"pz.course:7:0:;pz.course:8:1700000123:sig8","broadcast":"pz.course:1700000200"})")});
}

TEST_F(DruminClientTest, TargetedBatchesAreDeliveredOnceAndAcknowledgedPerUser)
{
    connected();
    client->bindUser("7", "e", "n", "s");
    receive("/bindack", {{"code", 200}});
    calls->take();

    core::Json batch = core::Json::array({element("a", "7"), element("b", "9"), element("c", "7", 1700000500, 1700000400)});
    // A string type and a missing type: the acknowledgement's types field carries them as "notice"
    // and as an empty entry, e.g. ";1" for ids "a;c".
    batch[1]["type"] = "notice";
    batch[0].erase("type");
    receive("/specify", batch);
    EXPECT_EQ(calls->take(), std::vector<std::string>{"messages:3"});
    // The first batch after a bind: the stored "0" is below "lastTime", so it is the ack's timestamp.
    EXPECT_EQ(sent("/ack"), (std::vector<std::string>{R"({"user":"7","msgIds":"a;c","types":";1","timestamp":"0"})",
                                                       R"({"user":"9","msgIds":"b","types":"notice","timestamp":"0"})"}));
    session().published.clear();

    // A repeat delivers only the new element but acknowledges all; the stored time is not below lastTime now.
    receive("/specify", core::Json::array({element("a", "7"), element("d", "7", 1700000600, 1700000100)}));
    EXPECT_EQ(calls->take(), std::vector<std::string>{"messages:1"});
    EXPECT_EQ(calls->messages.back()[0]["msgId"], "d");
    EXPECT_EQ(sent("/ack"), std::vector<std::string>{R"({"user":"7","msgIds":"a;d","types":"1;1"})"});
    session().published.clear();

    // Only known ids: nothing delivered, still acknowledged. An empty batch: nothing at all.
    receive("/specify", core::Json::array({element("d", "7", 1700000700)}));
    receive("/specify", core::Json::array());
    EXPECT_TRUE(calls->take().empty());
    EXPECT_EQ(sent("/ack").size(), 1u);
    loop().runUntilIdle();
    // The stored time for user 7 becomes the timestamp of the last element received, 1700000700.
    EXPECT_EQ(core::UserDefaults::standard().objectForKey("druminMsgTimestamp")["7"], 1700000700);
}

TEST_F(DruminClientTest, TheLastHundredIdsAreRememberedAcrossARestart)
{
    connected();
    core::Json batch = core::Json::array();
    for (int i = 1; i <= 100; ++i)
        batch.push_back(element(std::to_string(i), "7"));
    receive("/specify", batch);
    client.reset();
    // Running the loop after destroying the client lets its queued writes reach UserDefaults
    // before a new client reads them.
    loop().runUntilIdle();

    client = make();
    connected();
    calls->messages.clear();
    // 101 takes the place of 1, 102 that of 2.
    receive("/specify", core::Json::array({element("50", "7"), element("101", "7"), element("102", "7")}));
    receive("/specify", core::Json::array({element("1", "7"), element("2", "7"), element("101", "7")}));
    ASSERT_EQ(calls->messages.size(), 2u);
    EXPECT_EQ(calls->messages[0].size(), 2u);
    EXPECT_EQ(calls->messages[1].size(), 2u);
    EXPECT_EQ(calls->messages[1][0]["msgId"], "1");
    EXPECT_EQ(calls->messages[1][1]["msgId"], "2");
    loop().runUntilIdle();
    const auto history = core::UserDefaults::standard().objectForKey("DruminHistoryMessages");
    ASSERT_EQ(history.size(), 100u);
    EXPECT_EQ(history[0], "101");
    EXPECT_EQ(history[1], "102");
    EXPECT_EQ(history[2], "1");
    EXPECT_EQ(history[3], "2");
    // Two more writes move the next slot from 2 to 4.
    EXPECT_EQ(core::UserDefaults::standard().integerForKey("DruminHistoryMessageIndex"), 4);
}

TEST_F(DruminClientTest, BroadcastsAreDeliveredWholeAndKeepTheirTimestamps)
{
    connected();
    // Broadcast-style paths deliver the batch whole, even the repeated id "x", and store the last
    // timestamp under the path's name.
    receive("/attachment", core::Json::array({{{"msgId", "x"}, {"timestamp", 5}}, {{"msgId", "x"}, {"timestamp", 6}}}));
    receive("/broadcast", core::Json::array());
    EXPECT_EQ(calls->take(), (std::vector<std::string>{"messages:2", "messages:0"}));
    EXPECT_TRUE(sent("/ack").empty());
    EXPECT_EQ(core::UserDefaults::standard().objectForKey("DruminBroadcastMsgTimestamp"), (core::Json{{"attachment", 6}}));
}

TEST_F(DruminClientTest, ServerAnswersForgetUsers)
{
    connected();
    for (const char* user : {"7", "8", "9"}) {
        client->bindUser(user, "e", "n", std::string("s") + user);
        receive("/bindack", {{"code", 200}});
    }
    // Without a leading "/" the topic is the domain directly followed by "reconnect2_ack"; code
    // 400 forgets users 7 and 8, and the unparsable entry "broken" is passed over.
    receive("reconnect2_ack", {{"code", 400}, {"users", "pz.course:7:0:s7;pz.course:8:0:s8;broken"}});
    // With a "/" it is not the answer to the connect report.
    receive("/reconnect2_ack", {{"code", 400}, {"users", "pz.course:9:0:s9"}});
    // A code of 200 forgets no one, so user 9 keeps its timestamp and signature.
    receive("reconnect2_ack", {{"code", 200}, {"users", "pz.course:9:0:s9"}});
    loop().runUntilIdle();
    EXPECT_EQ(core::UserDefaults::standard().objectForKey("druminMsgTimestamp"), (core::Json{{"9", "0"}}));
    EXPECT_EQ(core::UserDefaults::standard().objectForKey("DruminUserSignature"), (core::Json{{"9", "s9"}}));

    // An unbind answer for user 9 removes its stored timestamp as well.
    receive("/cancel_bindack", {{"code", 200}, {"user", "9"}});
    loop().runUntilIdle();
    EXPECT_EQ(core::UserDefaults::standard().objectForKey("druminMsgTimestamp"), core::Json::object());
}

TEST_F(DruminClientTest, OnlyTheLeadingDomainComesOffAndBadPayloadsAreDroppedWithALogLine)
{
    std::vector<std::string> logged;
    core::Log::setSink([&](core::LogLevel, std::string_view line) { logged.emplace_back(line); });
    connected();
    // The domain repeated inside the path is not stripped again.
    session().receive(std::string(kDomain) + "/spe" + kDomain + "cify", core::toJsonText(core::Json::array({element("a", "7")})));
    session().receive("other/specify", core::toJsonText(core::Json::array({element("b", "7")})));
    // A truncated text, an object instead of an array and a payload over kMaxPayload are all
    // dropped; with the two unknown topics above they deliver nothing and send no ack.
    session().receive(std::string(kDomain) + "/specify", "[{\"msgId\":");
    session().receive(std::string(kDomain) + "/specify", R"({"msgId":"c"})");
    session().receive(std::string(kDomain) + "/broadcast", "[" + std::string(DruminClient::kMaxPayload, ' ') + "]");
    loop().runUntilIdle();
    EXPECT_TRUE(calls->take().empty());
    EXPECT_TRUE(sent("/ack").empty());
    // Three log lines, none of which repeats message content such as a msgId.
    EXPECT_EQ(logged.size(), 3u);
    for (const auto& line : logged)
        EXPECT_THAT(line, testing::Not(testing::HasSubstr("msgId")));
}

TEST_F(DruminClientTest, TheBackgroundClosesTheConnectionAndTheCloseReconnects)
{
    connected();
    client->registerDeviceWithProductVersion("2.0", "iPhone");
    ui::Application::shared().enterBackground();
    loop().runUntilIdle();
    // Entering the background closes the connection, telling the delegate and then answering the
    // pending register with 700.
    EXPECT_EQ(calls->take(), (std::vector<std::string>{"disconnect", "register:700"}));
    // The close is a network error like any other: with the network there, it reconnects.
    EXPECT_EQ(session().connects().size(), 2u);
    EXPECT_EQ(client->connectStatus(), DruminClient::Connecting);

    // Back in front with a connection under way: nothing more.
    ui::Application::shared().enterForeground();
    EXPECT_EQ(session().connects().size(), 2u);

    // Closed in the background without the network: no reconnect; the foreground connects.
    session().accept();
    net::Reachability::shared().setFakeStatus(net::ReachabilityStatus::NotReachable);
    ui::Application::shared().enterBackground();
    loop().runUntilIdle();
    advance(600);
    EXPECT_EQ(session().connects().size(), 2u);
    EXPECT_EQ(client->connectStatus(), DruminClient::Disconnected);
    net::Reachability::shared().setFakeStatus(net::ReachabilityStatus::ViaWiFi);
    // With the network back, returning to the foreground connects at once.
    ui::Application::shared().enterForeground();
    EXPECT_EQ(session().connects().size(), 3u);
}

TEST_F(DruminClientTest, ReachabilityChangesDisconnectAndReconnect)
{
    connected();
    net::Reachability::shared().setFakeStatus(net::ReachabilityStatus::NotReachable);
    loop().runUntilIdle();
    // The 0.1 s step gives the client time to act on the reachability change before the check.
    advance(0.1);
    EXPECT_EQ(calls->take(), std::vector<std::string>{"disconnect"});
    advance(600);
    // No reconnect is tried while the network is unreachable.
    EXPECT_EQ(session().connects().size(), 1u);

    net::Reachability::shared().setFakeStatus(net::ReachabilityStatus::ViaWWAN);
    loop().runUntilIdle();
    advance(0.1);
    // Any reachable network, here WWAN, brings a connect.
    EXPECT_EQ(session().connects().size(), 2u);

    // After a manual disconnect a network blip brings no connect.
    client->disconnect();
    net::Reachability::shared().setFakeStatus(net::ReachabilityStatus::NotReachable);
    loop().runUntilIdle();
    advance(0.1);
    net::Reachability::shared().setFakeStatus(net::ReachabilityStatus::ViaWiFi);
    loop().runUntilIdle();
    advance(0.1);
    EXPECT_EQ(session().connects().size(), 2u);
}

} // namespace
