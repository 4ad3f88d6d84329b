/*
 * Exercises the push client against a loopback HTTP server and fake MQTT sessions, covering token
 * registration over HTTPS, the MQTT session with its register, bind and report messages, and the
 * stored registration record. SetUp installs the fake session registry, makes the server accept
 * registrations with mask 3 and answer signature requests, then takes the shared client. A typical
 * test registers a token with sendPushInfoToServer, waits for the new session to start connecting,
 * accepts it, and reads what was published back by topic suffix. pushType holds pending work as
 * bits: as the cases show, bit 2 leads to a register message on the connection and bit 8 to a
 * report.
 */
#include <gtest/gtest.h>

#include "app/Classes/Settings/LMAppVersion.h"
#include "app/Classes/Settings/LMSettings.h"
#include "app/Classes/Settings/LMSettingStore.h"
#include "app/Classes/Session/WUser.h"
#include "app/messages/PZPushClient.h"
#include "demo/LoopbackServer.h"
#include "platform/core/Lifetime.h"
#include "platform/core/PendingWork.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/CookieStorage.h"
#include "testing/FakeMqttSession.h"
#include "testing/Fresh.h"

namespace {

using lmdemo::Reply;
using lmtest::FakeMqttSession;

class PZPushClientTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        server.start();
        // Each MQTT session the client creates is recorded here, newest last.
        fakes = FakeMqttSession::install();
        // Registrations answer mask 3 unless a test replaces the reply.
        accepts(3);
        // A successful signature reply gives binds a signature, nonce and expire time to send.
        server.reply("GET", "push", "/genSignature",
                     Reply::json({{"success", 1}, {"expire_time", 1700086400}, {"nonce", "n1"}, {"signature", "s1"}}));
        // This is the shared client, the one that reacts to sign-in and sign-out.
        client = PZPushClient::sharedInstance();
    }

    // The push server accepts registrations with this mask.
    void accepts(uint64_t mask) { server.reply("GET", "push", "/register", Reply::json({{"success", true}, {"mask", mask}})); }
    std::vector<lmdemo::RecordedRequest> registrations() { return server.requests("push", "/register"); }
    std::vector<lmdemo::RecordedRequest> signatures() { return server.requests("push", "/genSignature"); }

    // Valid only once the client has created a session.
    FakeMqttSession& session() { return *fakes->last(); }
    // Registers the token and lets the connection come up.
    void connected(const std::string& token = "a1b2c3")
    {
        client->sendPushInfoToServer(token);
        // The clock is held until a session exists and is connecting; accept() then completes its
        // handshake.
        holdClockUntil([&] { return fakes->last() && session().connecting(); });
        session().accept();
        loop().runUntilIdle();
    }
    // The JSON payloads published on one path.
    std::vector<core::Json> sent(const std::string& path)
    {
        std::vector<core::Json> out;
        // A payload that is not JSON becomes null, so it is still counted.
        for (const auto& p : session().published)
            if (p.topic.ends_with(path))
                out.push_back(core::parseJson(p.payload).value_or(nullptr));
        return out;
    }
    void receive(const std::string& path, const core::Json& body)
    {
        // Incoming topics are the course site authority followed by the path.
        session().receive(LMSettings::shared().courseSiteRoot().authority + path, core::toJsonText(body));
        loop().runUntilIdle();
    }
    static void signIn() { WUser::sharedInstance()->setUserID(core::Json("20260001")); }
    static void storeRecord(const std::string& appVersion, core::Seconds age, uint64_t mask)
    {
        // Saves a record as if this version had registered with this mask age seconds ago.
        PZDruminClientRegInfo{appVersion, core::now() - age, mask}.save();
    }

    lmdemo::LoopbackServer server;
    std::shared_ptr<FakeMqttSession::Registry> fakes;
    std::shared_ptr<PZPushClient> client;
};

} // namespace

TEST_F(PZPushClientTest, CheckMaskDecidesTheWorkOfTheNextConnection)
{
    struct Case {
        const char* name;
        std::optional<std::tuple<std::string, core::Seconds, uint64_t>> record;
        int64_t before;
        int64_t after;
    };
    // With mask 3 checked, no record gives 8|2. A record under a day old from this version gives 0
    // if its mask is 3 and 8 if not. A record a second past a day old, or from another version,
    // gives 2, and the earlier 8 is dropped.
    const Case cases[] = {
        {"no record", std::nullopt, 8, 8 | 2},
        {"fresh, same mask", std::tuple{appVersion(), 86400.0, uint64_t(3)}, 0, 0},
        {"fresh, other mask", std::tuple{appVersion(), 60.0, uint64_t(1)}, 0, 8},
        {"a second too old", std::tuple{appVersion(), 86401.0, uint64_t(3)}, 8, 2},
        {"another version", std::tuple{std::string("0.9"), 60.0, uint64_t(3)}, 8, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::UserDefaults::standard().removeObjectForKey("PUSH_SETTING_REGINFO");
        if (c.record)
            storeRecord(std::get<0>(*c.record), std::get<1>(*c.record), std::get<2>(*c.record));
        // The client is made without a token, apart from the shared one.
        auto fresh = PZPushClient::initWithDeviceToken(std::nullopt);
        // Earlier pending bits come from earlier answers.
        if (c.before & 8) {
            storeRecord(appVersion(), 0, 99);
            fresh->checkMask(3);
            if (c.record)
                storeRecord(std::get<0>(*c.record), std::get<1>(*c.record), std::get<2>(*c.record));
            else
                core::UserDefaults::standard().removeObjectForKey("PUSH_SETTING_REGINFO");
        }
        ASSERT_EQ(fresh->pushType(), c.before);
        fresh->checkMask(3);
        EXPECT_EQ(fresh->pushType(), c.after);
        // checkMask keeps 3 as the mask, and rewrites the mask of any stored record to 3 without
        // creating one.
        EXPECT_EQ(fresh->mask(), 3u);
        auto stored = PZDruminClientRegInfo::load();
        EXPECT_EQ(stored.has_value(), c.record.has_value());
        if (stored) {
            EXPECT_EQ(stored->mask, 3u);
        }
    }
}

TEST_F(PZPushClientTest, OneEscapedRegistrationPerTokenAndANewTokenReplacesTheConnection)
{
    EXPECT_FALSE(client->isConnected());
    client->sendPushInfoToServer("ab cd&push=off");
    // Sending the same token twice must register only once.
    client->sendPushInfoToServer("ab cd&push=off");
    EXPECT_TRUE(client->isConnected()) << "a connection object exists before any answer";
    holdClockUntil([&] { return registrations().size() == 1 && session().connecting(); });
    auto first = registrations().front();
    EXPECT_TRUE(first.secure);
    // The space and ampersand arrive inside the token, so the client escaped them in the query
    // rather than adding a second push parameter.
    EXPECT_EQ(first.param("token"), "ab cd&push=off");
    EXPECT_EQ(first.param("push"), "on");
    EXPECT_EQ(first.param("keyfrom"), "course." + appVersion() + ".ios");
    EXPECT_EQ(client->druminClient()->deviceToken(), "ab cd&push=off");
    EXPECT_EQ(client->druminClient()->port(), 6001);

    // With course reminders off, a new registration keeps them off.
    core::UserDefaults::standard().setBool(false, LMSettingStore::kRemindKey);
    auto old = client->druminClient();
    client->sendPushInfoToServer("ef01");
    // A new token replaces the connection object.
    EXPECT_NE(client->druminClient(), old);
    holdClockUntil([&] { return registrations().size() == 2; });
    EXPECT_EQ(registrations()[1].param("push"), "off");
    EXPECT_EQ(registrations()[1].param("token"), "ef01");
}

TEST_F(PZPushClientTest, ARefusedOrFailedRegistrationConnectsNothing)
{
    // A refusal, a non-JSON body and a 500 must each leave no connection, no pending work and no
    // record.
    for (auto reply : {Reply::json({{"success", false}, {"mask", 1}}), Reply::text("<html>", "text/html"), Reply::json({}, 500)}) {
        server.reply("GET", "push", "/register", reply);
        server.clearRequests();
        // The token changes every round, taken from the count of sessions so far, so no
        // registration is skipped as a repeat.
        client->sendPushInfoToServer("t" + std::to_string(fakes->sessions.size()));
        holdClockUntil([&] { return registrations().size() == 1; });
        loop().runUntilIdle();
        // Advancing a second gives any deferred connect the chance to run before the check.
        advance(1);
        loop().runUntilIdle();
        EXPECT_TRUE(session().connects().empty());
        EXPECT_EQ(client->pushType(), 0);
        EXPECT_FALSE(PZDruminClientRegInfo::load());
    }
}

TEST_F(PZPushClientTest, FirstConnectionRegistersBindsAndTheAnswerKeepsARecordOfMaskZero)
{
    signIn();
    // The learner signs in before connecting, so a bind follows the register message.
    connected("a1b2c3");
    ASSERT_EQ(sent("/register").size(), 1u);
    EXPECT_EQ(sent("/register")[0]["oldDeviceId"], "a1b2c3");
    EXPECT_EQ(sent("/register")[0]["mask"], 3);
    EXPECT_EQ(sent("/register")[0]["productVersion"], appVersion());
    holdClockUntil([&] { return !sent("/reg_bind").empty(); });
    auto bind = sent("/reg_bind")[0];
    EXPECT_EQ(bind["user"], "20260001");
    // expire_time arrives as a number in the signature reply and is sent on as text.
    EXPECT_EQ(bind["signature"], "s1");
    EXPECT_EQ(bind["expire_time"], "1700086400");

    // Code 200 clears the pending work, stores a record with mask 0 dated now, and then the report
    // goes out.
    receive("/registerack", {{"code", 200}});
    EXPECT_EQ(client->pushType(), 0);
    auto record = PZDruminClientRegInfo::load();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->mask, 0u);
    EXPECT_EQ(record->regAppVersion, appVersion());
    EXPECT_EQ(record->regDate, core::now());
    ASSERT_EQ(sent("/reportInfo").size(), 1u);
    EXPECT_EQ(sent("/reportInfo")[0]["oldDeviceId"], "a1b2c3");
    EXPECT_EQ(sent("/reportInfo")[0]["mask"], 3);

    // The same day the server answers mask 3 to a new token: one report on the next connection.
    session().published.clear();
    // The new registration's mask 3 differs from the stored 0 within the day, so only bit 8 is set
    // and only a report is published.
    connected("d4e5f6");
    EXPECT_EQ(client->pushType(), 8);
    EXPECT_TRUE(sent("/register").empty());
    ASSERT_EQ(sent("/reportInfo").size(), 1u);
    EXPECT_EQ(sent("/reportInfo")[0]["oldDeviceId"], "d4e5f6");
    EXPECT_EQ(PZDruminClientRegInfo::load()->mask, 3u);
}

// A sign-in while the connection comes up: the signature's reply arrives before the broker's
// answer. The bind goes out once the connection is open, and only once, though the open
// connection asks for a signature again.
TEST_F(PZPushClientTest, ASignInWhileTheConnectionOpensIsBoundOnceItIsOpen)
{
    client->sendPushInfoToServer("a1b2c3");
    holdClockUntil([&] { return fakes->last() && session().connecting(); });
    bool openAtEachBind = true;
    // Notes whether the session was connected at every bind that is published.
    session().onPublish = [&](const FakeMqttSession::Published& p) {
        if (p.topic.ends_with("/reg_bind"))
            openAtEachBind = openAtEachBind && session().isConnected();
    };
    signIn();
    // The sign-in's signature request and all pending work finish while the session is still
    // connecting, so no bind may go out yet.
    holdClockUntil([&] { return signatures().size() == 1 && core::PendingWork::count() == 0; });
    loop().runUntilIdle();
    EXPECT_TRUE(sent("/reg_bind").empty());

    session().accept();
    // Opening asks for a second signature, yet only one bind follows.
    holdClockUntil([&] { return signatures().size() == 2 && core::PendingWork::count() == 0; });
    loop().runUntilIdle();
    ASSERT_EQ(sent("/reg_bind").size(), 1u);
    EXPECT_EQ(sent("/reg_bind")[0]["user"], "20260001");
    EXPECT_TRUE(openAtEachBind);
}

TEST_F(PZPushClientTest, OtherRegisterAnswersLeaveTheWorkPending)
{
    connected();
    // Codes 500 and 701 both leave bit 2 set and store no record.
    for (int code : {500, 701}) {
        receive("/registerack", {{"code", code}});
        EXPECT_EQ(client->pushType(), 2);
    }
    EXPECT_FALSE(PZDruminClientRegInfo::load());
}

TEST_F(PZPushClientTest, SignatureRepliesBindOnlyOnSuccess)
{
    connected();
    struct Case {
        const char* name;
        Reply reply;
        std::optional<std::string> bound;
    };
    // The bind uses the reply's userId when one is given, else the id passed in; any other reply
    // binds nobody.
    const Case cases[] = {
        {"reply's user", Reply::json({{"success", 1}, {"userId", "77"}, {"expire_time", "e"}, {"nonce", "n"}, {"signature", "s"}}), "77"},
        {"given user", Reply::json({{"success", true}, {"expire_time", 5}, {"nonce", "n"}, {"signature", "s"}}), "42"},
        {"success 0", Reply::json({{"success", 0}, {"userId", "77"}}), std::nullopt},
        {"no success", Reply::json({{"userId", "77"}}), std::nullopt},
        {"not a dictionary", Reply::json(core::Json::array({1})), std::nullopt},
        {"not JSON", Reply::text("oops"), std::nullopt},
        {"empty", Reply::text(""), std::nullopt},
        {"server error", Reply::json({{"success", 1}}, 500), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply("GET", "push", "/genSignature", c.reply);
        server.clearRequests();
        session().published.clear();
        client->bindUser("42");
        holdClockUntil([&] { return signatures().size() == 1; });
        loop().runUntilIdle();
        holdClockUntil([&] { return !c.bound || !sent("/reg_bind").empty(); });
        const auto binds = sent("/reg_bind");
        ASSERT_EQ(binds.size(), c.bound ? 1u : 0u);
        if (c.bound) {
            EXPECT_EQ(binds[0]["user"], *c.bound);
            // After each successful bind, the ack is sent back before the next case.
            receive("/bindack", {{"code", 200}});
        }
        EXPECT_TRUE(signatures()[0].secure);
        EXPECT_EQ(signatures()[0].param("keyfrom"), "course." + appVersion() + ".ios");
    }

    server.clearRequests();
    // An empty user asks for no signature.
    client->bindUser("");
    loop().runUntilIdle();
    EXPECT_TRUE(signatures().empty());
}

TEST_F(PZPushClientTest, TheSignatureRequestCarriesTheSignInCookiesOverHttpsOnly)
{
    // The cookie for the account domain must go with the signature request to the push host.
    net::CookieStorage::shared().setCookiesFromHeaders({"VELD_SESS=abc; Domain=example.test; Path=/"}, "https://account.example.test/");
    client->bindUser("42");
    holdClockUntil([&] { return signatures().size() == 1; });
    EXPECT_TRUE(signatures()[0].hasCookie("VELD_SESS"));

    // A push server set up without TLS gets no signature request at all.
    LMSettings::shared().setText("pushRoot", "http://push.example.test");
    server.clearRequests();
    client->bindUser("42");
    loop().runUntilIdle();
    advance(1);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(PZPushClientTest, PushSwitchOffHoldsAcrossReconnects)
{
    // With push switched off, neither the sign-in nor the explicit bindUser may bind anyone.
    core::UserDefaults::standard().setBool(false, LMSettingStore::kPushKey);
    signIn(); // binds nobody either
    connected();
    client->bindUser("20260001");
    // The live classroom's reconnect.
    client->connectDruminClient();
    loop().runUntilIdle();
    holdClockUntil([&] { return session().connecting(); });
    session().accept();
    loop().runUntilIdle();
    advance(1);
    loop().runUntilIdle();
    EXPECT_EQ(client->druminClient()->connectStatus(), DruminClient::Connected);
    // Two connections were made, yet no signature was asked for and no bind was published.
    EXPECT_EQ(session().connects().size(), 2u);
    EXPECT_TRUE(signatures().empty());
    EXPECT_TRUE(sent("/reg_bind").empty());

    // Unbinding still publishes one cancel_bind while push is off.
    client->unbindUser("20260001");
    EXPECT_EQ(sent("/cancel_bind").size(), 1u);
}

TEST_F(PZPushClientTest, OffPushNeedsATokenAndSaysOff)
{
    // Without a token, offPush, unbindUser and connectDruminClient make no request and no session.
    client->offPush();
    client->unbindUser("7");
    client->connectDruminClient();
    loop().runUntilIdle();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(fakes->sessions.empty());

    connected("tok/1");
    server.clearRequests();
    client->offPush();
    holdClockUntil([&] { return registrations().size() == 1; });
    const auto off = registrations()[0];
    EXPECT_EQ(off.param("token"), "tok/1");
    EXPECT_EQ(off.param("push"), "off");
    EXPECT_TRUE(off.secure);
    // The off registration also carries an imei parameter.
    EXPECT_EQ(off.params.count("imei"), 1u);
    EXPECT_EQ(client->pushType(), 2) << "the connection's work is untouched";
}

TEST_F(PZPushClientTest, SignalsDeliverOnTheMainQueue)
{
    std::vector<std::string> seen;
    core::Lifetime lifetime;
    // Each handler records what arrived, and marks it when it runs off the main thread.
    auto onMain = [&](std::string what) {
        seen.push_back(what + (core::RunLoop::isMainThread() ? "" : " off main"));
    };
    lifetime += client->messageSignal().subscribe([&](const core::Json& batch) { onMain("messages " + std::to_string(batch.size())); });
    lifetime += client->connectSignal().subscribe([&](const bool& ok) { onMain(ok ? "connect YES" : "connect NO"); });
    lifetime += client->disconnectSignal().subscribe([&](const std::shared_ptr<DruminClient>& c) {
        onMain(c == client->druminClient() ? "disconnect" : "disconnect other");
    });
    int callbacks = 0;
    client->setDidReceiveMessage([&](PZPushClient&, const core::Json&) { ++callbacks; });

    connected();
    // One message in the batch makes "messages 1" and one call to the callback.
    receive("/specify", core::Json::array({{{"msgId", "m1"}, {"user", "8"}, {"type", 1}, {"message", {{"content", "{}"}}}}}));
    // Closing the stream gives "disconnect", and the refused reconnect then gives "connect NO".
    session().fail(mqtt::StreamEvent::Closed);
    loop().runUntilIdle();
    holdClockUntil([&] { return session().connecting(); });
    session().fail(mqtt::StreamEvent::Refused);
    loop().runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"connect YES", "messages 1", "disconnect", "connect NO"}));
    EXPECT_EQ(callbacks, 1);
}

TEST_F(PZPushClientTest, TheSharedClientBindsEachSignInAndUnbindsThatLearnerAtSignOut)
{
    connected();
    ASSERT_TRUE(sent("/reg_bind").empty()) << "nobody is signed in";
    signIn();
    holdClockUntil([&] { return !sent("/reg_bind").empty(); });
    EXPECT_EQ(sent("/reg_bind")[0]["user"], "20260001");

    // Logout clears the user id, yet the cancel names the learner who was bound.
    WUser::sharedInstance()->logout();
    loop().runUntilIdle();
    ASSERT_EQ(sent("/cancel_bind").size(), 1u);
    EXPECT_EQ(sent("/cancel_bind")[0]["user"], "20260001") << "the learner bound before, though the id is gone";
}
