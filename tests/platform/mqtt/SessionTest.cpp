/*
 * Drives an mqtt::Session against an in-process demo broker, a silent TCP server and a TLS broker,
 * and checks the StreamEvent sequence the session reports to its delegate. SetUp starts the
 * broker, creates a session with a will, and attaches a Recorder that collects events and incoming
 * messages. Tests call connect, or connect directly, then pump the loop with holdClockUntil until
 * the recorder or the broker reaches the expected state. Faults come from the broker: dropping,
 * stalling, raw bytes, a CONNACK code, or a stopped listener. Case tables run under SCOPED_TRACE
 * and clear the recorder between cases, so event indexes stay meaningful.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "demo/MqttBroker.h"
#include "demo/TestCertificates.h"
#include "platform/core/Log.h"
#include "platform/core/PendingWork.h"
#include "platform/mqtt/Session.h"
#include "platform/net/Settings.h"
#include "testing/Fresh.h"
#include "testing/SilentServer.h"

namespace {

using mqtt::StreamEvent;

// Delegate that keeps every StreamEvent in arrival order and every received message as a (topic,
// payload) pair, so tests can compare whole sequences instead of single flags.
struct Recorder : mqtt::SessionDelegate {
    std::vector<StreamEvent> events;
    std::vector<std::pair<std::string, std::string>> messages; // topic, payload
    std::function<void(mqtt::Session&, StreamEvent)> onEvent;

    void session(mqtt::Session& s, StreamEvent e) override
    {
        // The event is recorded before onEvent runs, so a hook already sees the current event in
        // events.
        events.push_back(e);
        if (onEvent)
            onEvent(s, e);
    }
    // The library hands payload before topic, but the pair is stored topic first to match the
    // expectations written in the tests.
    void session(mqtt::Session&, const std::string& payload, const std::string& topic) override
    {
        messages.emplace_back(topic, payload);
    }
};

class SessionTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the broker starts. The delegate is attached before any
        // connect, so no event can arrive unrecorded.
        Fresh::SetUp();
        broker.start();
        recorder = std::make_shared<Recorder>();
        // The will set here is read back field by field from the broker's recorded CONNECT in the
        // first test.
        session = mqtt::Session::create({.clientId = "pz.course-DEVICE-1",
                                         .keepAlive = 60,
                                         .will = mqtt::Will{"verify", R"({"key":"k","platform":6001})", 1, true}});
        session->setDelegate(recorder);
    }

    // Expects exactly one Connected event, so the recorder must be empty beforehand; tests that
    // connect more than once clear events first.
    void connect()
    {
        session->connect("127.0.0.1", broker.port());
        holdClockUntil([&] { return !recorder->events.empty(); });
        ASSERT_EQ(recorder->events, std::vector{StreamEvent::Connected});
    }

    lmdemo::MqttBroker broker;
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<mqtt::Session> session;
};

TEST_F(SessionTest, ConnectsAsMqtt31WithItsWillAndExchangesPublishes)
{
    connect();
    const auto connects = broker.connects();
    ASSERT_EQ(connects.size(), 1u);
    // A protocol name and level of 3 are those of MQTT 3.1. The remaining fields must echo the
    // SessionConfig given in SetUp.
    EXPECT_EQ(connects[0].protocol, "MQIsdp");
    EXPECT_EQ(connects[0].level, 3);
    EXPECT_EQ(connects[0].keepAlive, 60);
    EXPECT_EQ(connects[0].clientId, "pz.course-DEVICE-1");
    EXPECT_TRUE(connects[0].cleanSession);
    EXPECT_TRUE(connects[0].hasWill);
    EXPECT_EQ(connects[0].willTopic, "verify");
    EXPECT_EQ(connects[0].willMessage, R"({"key":"k","platform":6001})");
    EXPECT_EQ(connects[0].willQos, 1);
    EXPECT_TRUE(connects[0].willRetain);

    // publish answers true here, but the broker only records the message as the clock is held,
    // hence the wait.
    EXPECT_TRUE(session->publish("pz.course/ack", R"({"user":"7"})", 1, true));
    holdClockUntil([&] { return broker.publishes().size() == 1; });
    const auto sent = broker.publishes()[0];
    EXPECT_EQ(sent.topic, "pz.course/ack");
    EXPECT_EQ(sent.payload, R"({"user":"7"})");
    EXPECT_EQ(sent.qos, 1);
    EXPECT_TRUE(sent.retain);

    // A broker-side publish reaches the delegate through its topic/payload callback.
    broker.publish("pz.course/specify", "[1]");
    holdClockUntil([&] { return !recorder->messages.empty(); });
    EXPECT_EQ(recorder->messages[0], std::make_pair(std::string("pz.course/specify"), std::string("[1]")));
}

TEST_F(SessionTest, ReportsHowAConnectionEnds)
{
    struct Case {
        const char* name;
        std::function<void(lmdemo::MqttBroker&)> fault;
        StreamEvent expected;
    };
    // Each case breaks a live connection a different way. A dropped socket must read as Closed,
    // and bytes the session cannot parse must read as ProtocolError.
    const Case cases[] = {
        {"dropped", [](lmdemo::MqttBroker& b) { b.dropConnections(); }, StreamEvent::Closed},
        {"malformed", [](lmdemo::MqttBroker& b) { b.sendRaw(std::string("\xF0\x00", 2)); }, StreamEvent::ProtocolError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing events lets connect see a lone Connected, which leaves index 1 for the event
        // that ends the connection.
        recorder->events.clear();
        connect();
        c.fault(broker);
        holdClockUntil([&] { return recorder->events.size() == 2; });
        EXPECT_EQ(recorder->events[1], c.expected);
        EXPECT_FALSE(session->isConnected());
    }
}

// The keep-alive runs on the MQTT library's own clock (and the library takes nothing below five
// seconds), so this one waits about fifteen real seconds: an idle session pings, an answered ping
// keeps the connection, and a broker that stops answering (stalled) ends it instead of leaving it
// hanging.
TEST_F(SessionTest, AnIdleSessionPingsAndAStalledBrokerEndsTheConnection)
{
    // Replaces the fixture's session with one that has a five-second keep-alive and no will, and
    // attaches the same recorder to it.
    session = mqtt::Session::create(
        {.clientId = "pz.course-DEVICE-2", .keepAlive = 5, .cleanSession = true, .will = std::nullopt, .tls = false});
    session->setDelegate(recorder);
    connect();
    // The second argument widens the wait beyond the keep-alive period, so at least one ping falls
    // due and gets answered.
    holdClockUntil([&] { return broker.pings() >= 1; }, 20);
    EXPECT_EQ(recorder->events.size(), 1u) << "an answered ping keeps the connection";
    EXPECT_TRUE(session->isConnected());

    // Once stalled, the broker leaves the next ping unanswered. The session must report some end
    // event other than Connected, without a particular one being required.
    broker.setStalled(true);
    holdClockUntil([&] { return recorder->events.size() == 2; }, 20);
    EXPECT_NE(recorder->events[1], StreamEvent::Connected);
    EXPECT_FALSE(session->isConnected());
    broker.setStalled(false);
}

TEST_F(SessionTest, ARefusedConnectIsReportedAndHearsNoPublish)
{
    // The broker holds the CONNECT: the connection is open, yet nobody there can hear a publish.
    broker.setConnackCode(5);
    broker.setStalled(true);
    session->connect("127.0.0.1", broker.port());
    holdClockUntil([&] { return broker.openConnections() == 1; });
    // The broker reports false because no connection has finished its handshake to receive the
    // message.
    EXPECT_FALSE(broker.publish("pz.course/specify", "[1]"));
    // Releasing the stall sends the refusing CONNACK. Refused must be the only event, and no
    // message may arrive.
    broker.setStalled(false);
    holdClockUntil([&] { return !recorder->events.empty(); });
    EXPECT_EQ(recorder->events, std::vector{StreamEvent::Refused});
    EXPECT_TRUE(recorder->messages.empty());
}

TEST_F(SessionTest, CloseReportsClosedBeforeItReturnsAndTellsTheBroker)
{
    connect();
    // close reports Closed synchronously, so events are checked without pumping the clock; only
    // the broker's DISCONNECT needs the wait.
    session->close();
    EXPECT_EQ(recorder->events, (std::vector{StreamEvent::Connected, StreamEvent::Closed}));
    holdClockUntil([&] { return broker.cleanDisconnects() == 1; });
    // A second close has nothing to report.
    session->close();
    EXPECT_EQ(recorder->events.size(), 2u);

    // Closed while the connect is still under way: reported once, and the late connect is dropped.
    session->connect("127.0.0.1", broker.port());
    session->close();
    EXPECT_EQ(recorder->events.back(), StreamEvent::Closed);
    const auto before = recorder->events.size();
    holdClockUntil([] { return core::PendingWork::count() == 0; }); // the connect ends on its queue
    loop().runUntilIdle();
    EXPECT_EQ(recorder->events.size(), before);
    EXPECT_FALSE(session->isConnected());
}

// A broker that takes the connection and never answers, as a bare TCP port or as an MQTT broker
// that holds the CONNECT: the attempt is given up with Error once the connect time-out has
// passed on the loop's clock. Until then the handshake is work out for the clock, though not
// for a screen, which settles without it. The session then connects afresh.
TEST_F(SessionTest, ABrokerThatNeverAnswersIsGivenUpAtTheConnectTimeOut)
{
    // Both cases accept the TCP connection but never answer. taken counts accepted connections, so
    // the wait ends once the socket is open.
    lmtest::SilentServer silent;
    struct Case {
        const char* name;
        std::function<int()> port;
        std::function<int()> taken;
    };
    const Case cases[] = {
        {"a silent port", [&] { return silent.port(); }, [&] { return silent.accepted(); }},
        {"a stalled broker", [&] {
             // Stalling inside the port lambda keeps the broker answering until this case actually
             // runs.
             broker.setStalled(true);
             return broker.port();
         }, [&] { return broker.openConnections(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->events.clear();
        // A new session per case with an eight-second connect time-out: 7.9 seconds of advanced
        // clock must leave it pending, and 0.1 more must fire it.
        session = mqtt::Session::create({.clientId = "pz.course-DEVICE-3", .keepAlive = 60, .connectTimeout = 8, .cleanSession = true, .will = std::nullopt, .tls = false});
        session->setDelegate(recorder);
        session->connect("127.0.0.1", c.port());
        holdClockUntil([&] { return c.taken() == 1; });
        // Pending work shows the handshake still counts for the clock, while runUntilQuiet
        // succeeding shows the loop settles regardless.
        EXPECT_GT(core::PendingWork::count(), 0);
        EXPECT_TRUE(loop().runUntilQuiet(0.2, 30)) << "a screen does not wait for the handshake";
        advance(7.9);
        loop().runUntilIdle();
        EXPECT_TRUE(recorder->events.empty());
        // The Error is delivered during advance itself, with no extra loop run.
        advance(0.1);
        EXPECT_EQ(recorder->events, std::vector{StreamEvent::Error});
        EXPECT_FALSE(session->isConnected());
        // Lets the abandoned attempt drain, so the next case starts with no pending work.
        holdClockUntil([] { return core::PendingWork::count() == 0; });
    }
    broker.setStalled(false);
    // The last case's Error is at index 0, so a successful reconnect on the unstalled broker
    // appears at index 1.
    session->connect("127.0.0.1", broker.port());
    holdClockUntil([&] { return recorder->events.size() == 2; });
    EXPECT_EQ(recorder->events[1], StreamEvent::Connected);
}

TEST_F(SessionTest, UnroutedHostsFailWithoutALookupUnderClosedRouting)
{
    ASSERT_TRUE(net::onlyRoutedHosts());
    // The Error must not be reported inside connect. It arrives later on the loop, and no name
    // lookup happens for an unlisted host.
    session->connect("push.elsewhere.test", 6001);
    EXPECT_TRUE(recorder->events.empty());
    holdClockUntil([&] { return !recorder->events.empty(); });
    EXPECT_EQ(recorder->events, std::vector{StreamEvent::Error});

    // A routed name goes to its loopback address.
    recorder->events.clear();
    // The route maps this name and port to the broker's loopback address and port.
    net::addHostRoute({"push.example.test", 6001, "127.0.0.1", broker.port()});
    session->connect("push.example.test", 6001);
    holdClockUntil([&] { return !recorder->events.empty(); });
    EXPECT_EQ(recorder->events, std::vector{StreamEvent::Connected});
}

TEST_F(SessionTest, ANothingListeningPortIsAnError)
{
    // Starting and then stopping a broker yields a port that was just in use and now has no
    // listener.
    lmdemo::MqttBroker gone;
    gone.start();
    const int port = gone.port();
    gone.stop();
    session->connect("127.0.0.1", port);
    holdClockUntil([&] { return !recorder->events.empty(); });
    EXPECT_EQ(recorder->events, std::vector{StreamEvent::Error});
}

TEST_F(SessionTest, ASessionTheLibraryRefusesIsNoneAndSaysWhy)
{
    std::vector<std::string> lines;
    // The sink gathers every log line, so each refused config can be checked for exactly one line.
    core::Log::setSink([&](core::LogLevel, std::string_view line) { lines.emplace_back(line); });
    struct Case {
        const char* why;
        std::string clientId;
        std::optional<mqtt::Will> will;
    } cases[] = {
        {"a client id longer than MQTT can carry", std::string(70000, 'h'), std::nullopt},
        {"a client id that is not UTF-8", "dev-\xff\xfe", std::nullopt},
        {"a will topic with a wildcard", "dev-1", mqtt::Will{"verify/#", "{}", 1, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        lines.clear();
        mqtt::SessionConfig config;
        config.clientId = c.clientId;
        config.will = c.will;
        // create returns nullptr instead of a session when the library rejects the config.
        EXPECT_EQ(mqtt::Session::create(config), nullptr);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("the push connection is off"), std::string::npos) << lines[0];
        // A bound under 200 characters rules out echoing the 70000-character client id.
        EXPECT_LT(lines[0].size(), 200u) << "the refused value is not echoed";
    }
}

TEST_F(SessionTest, TlsTrustsOnlyTheConfiguredAuthorities)
{
    const auto certs = lmdemo::makeTestCertificates({"push.example.test"});
    // Generated separately for the same host name, so its authority differs from the one behind
    // the server's certificate.
    const auto stranger = lmdemo::makeTestCertificates({"push.example.test"});
    lmdemo::MqttBroker secure;
    secure.useTLS(certs.certPem, certs.keyPem);
    secure.start();
    struct Case {
        const char* name;
        std::string caPem;
        StreamEvent expected;
    };
    const Case cases[] = {{"its own authority", certs.caPem, StreamEvent::Connected},
                          {"another authority", stranger.caPem, StreamEvent::Error}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The CA file is rewritten and set before each session is created, so each case connects
        // with only that authority configured.
        const auto file = home() / "ca.pem";
        std::ofstream(file) << c.caPem;
        net::setCAFile(file.string());
        auto tls = mqtt::Session::create({.clientId = "tls-client", .keepAlive = 60, .cleanSession = true, .will = std::nullopt, .tls = true});
        auto told = std::make_shared<Recorder>();
        tls->setDelegate(told);
        tls->connect("127.0.0.1", secure.port());
        holdClockUntil([&] { return !told->events.empty(); });
        // Only the matching authority connects. The other fails as Error before any CONNECT, which
        // the broker's single recorded CONNECT below confirms.
        EXPECT_EQ(told->events[0], c.expected);
    }
    ASSERT_EQ(secure.connects().size(), 1u);
    EXPECT_EQ(secure.connects()[0].clientId, "tls-client");
}

} // namespace
