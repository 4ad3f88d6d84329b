#include <gtest/gtest.h>

#include "app/push-sdk-ios/DruminClient.h"
#include "demo/MqttBroker.h"
#include "platform/core/Random.h"
#include "testing/Fresh.h"
#include "testing/SilentServer.h"

namespace {

const char* const kBrokerDomain = "pz.course";

struct Recorder : DruminDelegate {
    std::vector<std::string> lines;
    core::Json messages = core::Json::array();

    void druminClientDidConnect(DruminClient&, bool success) override { lines.push_back(success ? "connect:YES" : "connect:NO"); }
    void druminClient_didRegisterDeviceResponse(DruminClient&, int32_t code) override { lines.push_back("register:" + std::to_string(code)); }
    void druminClientDidDisconnect(DruminClient&) override { lines.push_back("disconnect"); }
    void druminClient_didBindUserResponse(DruminClient&, int32_t code) override { lines.push_back("bind:" + std::to_string(code)); }
    void druminClient_didReceiveSpecifyMessage(DruminClient&, const core::Json& m) override
    {
        for (const auto& e : m)
            messages.push_back(e);
    }
    bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

class DruminClientBrokerTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        broker.start();
        broker.servePush(kBrokerDomain, {});
        recorder = std::make_shared<Recorder>();
    }
    // A long-connection client for the broker at host (the built-in name goes through discovery).
    std::shared_ptr<DruminClient> makeClient(const std::optional<std::string>& host = "127.0.0.1")
    {
        auto client = DruminClient::initWithDelegate(recorder, std::nullopt, kBrokerDomain, "0123456789abcdef0123456789abcdef", "TOKEN");
        client->setHost(host.value_or(client->host()), uint16_t(broker.port()));
        client->useLongConnection();
        return client;
    }
    long count(const std::string& line) const { return std::count(recorder->lines.begin(), recorder->lines.end(), line); }

    lmdemo::MqttBroker broker;
    std::shared_ptr<Recorder> recorder;
};

// The real MQTT library against the broker double: the built-in host goes through discovery
// (which falls back to the stored loopback address), the session registers, binds, receives a
// batch and acknowledges it, loses its connection and comes back with the connect report.
TEST_F(DruminClientBrokerTest, RegistersBindsReceivesAndReconnectsAfterADrop)
{
    auto client = makeClient(std::nullopt);

    client->connect();
    EXPECT_EQ(client->connectStatus(), DruminClient::Connecting);
    // A bind asked for while connecting goes out once the connection is open; a register after.
    client->bindUser("7", "1700000000", "n", "sig");
    holdClockUntil([&] { return recorder->has("connect:YES"); });
    ASSERT_EQ(broker.connects().size(), 1u);
    EXPECT_EQ(broker.connects()[0].clientId, client->clientId());
    EXPECT_EQ(broker.connects()[0].protocol, "MQIsdp");

    client->registerDeviceWithProductVersion("2.0", "iPhone");
    holdClockUntil([&] { return recorder->has("register:200") && recorder->has("bind:200"); });
    EXPECT_EQ(broker.publishes(std::string(kBrokerDomain) + "/reg_bind").size(), 1u);

    broker.publishBatch(kBrokerDomain, "/specify",
                        core::Json::array({{{"msgId", "m1"}, {"user", "7"}, {"type", 1}, {"timestamp", 1700000100}, {"lastTime", 1},
                                            {"message", {{"content", R"({"value":{"type":1}})"}}}}}));
    holdClockUntil([&] { return broker.publishes(std::string(kBrokerDomain) + "/ack").size() == 1; });
    holdClockUntil([&] { return recorder->messages.size() == 1; });
    EXPECT_EQ(recorder->messages[0]["message"]["content"], R"({"value":{"type":1}})");
    EXPECT_EQ(broker.publishes(std::string(kBrokerDomain) + "/ack")[0].json(),
              (core::Json{{"user", "7"}, {"msgIds", "m1"}, {"types", "1"}, {"timestamp", "0"}}));
    // Every QoS 1 publish of the broker (the connect report's, register's and bind's answers,
    // then the batch) is acknowledged with its own packet id, in order.
    holdClockUntil([&] { return broker.pubacks().size() == 4; });
    EXPECT_EQ(broker.pubacks(), (std::vector<int>{1, 2, 3, 4}));

    broker.clearRecords();
    broker.dropConnections();
    holdClockUntil([&] { return recorder->has("disconnect"); });
    // The first loss reconnects at once.
    holdClockUntil([&] { return count("connect:YES") == 2; });
    const std::string reconnectTopic = std::string(kBrokerDomain) + "/reconnect2";
    holdClockUntil([&] { return !broker.publishes(reconnectTopic).empty(); });
    EXPECT_EQ(broker.publishes(reconnectTopic)[0].json()["users"], "pz.course:7:1700000100:sig");
    // The back-off starts again only once the new connection has stayed up a minute.
    EXPECT_EQ(client->reconnectTimes(), 1);
    advance(60);
    EXPECT_EQ(client->reconnectTimes(), 0);

    client->disconnect();
    holdClockUntil([&] { return broker.cleanDisconnects() == 1; });
}

// A product domain far longer than any host makes a client id the MQTT library refuses: the push
// client is not made, and nothing else happens.
TEST_F(DruminClientBrokerTest, AClientIdTheLibraryRefusesLeavesNoClient)
{
    auto recorder = std::make_shared<Recorder>();
    EXPECT_EQ(DruminClient::initWithDelegate(recorder, std::nullopt, std::string(70000, 'd'), "0123456789abcdef0123456789abcdef", "TOKEN"),
              nullptr);
    advance(1);
    EXPECT_TRUE(recorder->lines.empty());
}

// A broker that accepts every connection and closes it a moment later: the back-off grows from
// one drop to the next instead of starting again at every acceptance.
TEST_F(DruminClientBrokerTest, ABrokerThatAcceptsThenClosesSeesTheBackOffGrow)
{
    core::Random::setSource([] { return uint64_t(0); });
    auto client = makeClient();
    auto connects = [&] { return count("connect:YES"); };
    auto drops = [&] { return count("disconnect"); };

    client->connect();
    holdClockUntil([&] { return connects() == 1; });
    broker.dropConnections();
    holdClockUntil([&] { return drops() == 1; });
    // The first loss reconnects at once.
    holdClockUntil([&] { return connects() == 2; });
    broker.dropConnections();
    holdClockUntil([&] { return drops() == 2; });
    EXPECT_EQ(client->reconnectTimes(), 2);
    EXPECT_EQ(client->connectStatus(), DruminClient::Disconnected);
    advance(5.9);
    EXPECT_EQ(client->connectStatus(), DruminClient::Disconnected);
    advance(0.1);
    // The answer may already be in when the loop turns after the timer.
    EXPECT_NE(client->connectStatus(), DruminClient::Disconnected) << "the reconnect starts at 6 s";
    holdClockUntil([&] { return connects() == 3; });
    EXPECT_EQ(broker.connects().size(), 3u);
    client->disconnect();
}

// A broker that takes the connection and never answers: each attempt is given up at the connect
// time-out, on the loop's clock, and the reconnect rules follow (at once after the first, then
// the back-off); a bind waiting for the connection hears that it failed.
TEST_F(DruminClientBrokerTest, ABrokerThatNeverAnswersTimesEachAttemptOutAndBacksOff)
{
    core::Random::setSource([] { return uint64_t(0); });
    lmtest::SilentServer silent;
    auto client = makeClient();
    client->setHost("127.0.0.1", uint16_t(silent.port()));
    client->connect();
    ASSERT_TRUE(client->bindUser("7", "1700000000", "n", "sig"));
    holdClockUntil([&] { return silent.accepted() == 1; });
    advance(9.9);
    loop().runUntilIdle();
    EXPECT_EQ(client->connectStatus(), DruminClient::Connecting);
    EXPECT_TRUE(recorder->lines.empty());
    advance(0.1);
    holdClockUntil([&] { return recorder->lines.size() == 2; });
    EXPECT_EQ(recorder->lines, (std::vector<std::string>{"connect:NO", "bind:700"}));

    // The first failure tries again at once, the second after 6 s.
    holdClockUntil([&] { return silent.accepted() == 2; });
    advance(10);
    holdClockUntil([&] { return count("connect:NO") == 2; });
    EXPECT_EQ(client->reconnectTimes(), 2);
    advance(5.9);
    EXPECT_EQ(client->connectStatus(), DruminClient::Disconnected);
    advance(0.1);
    EXPECT_EQ(client->connectStatus(), DruminClient::Connecting);
    holdClockUntil([&] { return silent.accepted() == 3; });
    client->disconnect();
}

// A broker that stops answering after the connection: a pending register gets no answer and
// ends with the time-out's code; the broker's return to service changes nothing afterwards.
TEST_F(DruminClientBrokerTest, AStalledBrokerLeavesARegisterToItsTimeOut)
{
    auto client = makeClient();
    client->connect();
    holdClockUntil([&] { return recorder->has("connect:YES"); });
    holdClockUntil([&] { return broker.pubacks().size() == 1; }); // the connect report's answer

    broker.setStalled(true);
    ASSERT_TRUE(client->registerDeviceWithProductVersion("2.0", "iPhone"));
    advance(19.9);
    loop().runUntilIdle();
    EXPECT_FALSE(recorder->has("register:701"));
    advance(0.1);
    holdClockUntil([&] { return recorder->has("register:701"); });
    broker.setStalled(false);
    // The register's late answer reaches the client (acknowledged) and changes nothing.
    holdClockUntil([&] { return broker.pubacks().size() == 2; });
    loop().runUntilIdle();
    EXPECT_EQ(count("register:701"), 1);
    EXPECT_FALSE(recorder->has("register:200")) << "a late answer to a timed-out register is dropped";
    client->disconnect();
}

} // namespace
