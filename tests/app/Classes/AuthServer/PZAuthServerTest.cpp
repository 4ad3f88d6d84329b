/*
 * Tests the account sign-in client against the fixture's recorded account server. Each test
 * scripts replies for account paths and calls into PZAuthServer. It then reads back the requests
 * that were sent (query, headers, cookies, TLS or not) and what landed in the user defaults, the
 * cookie jar and the shared user. RecordingProgress and CountingDelegate take the screen's place:
 * they record overlay calls and count successes, so the asynchronous social sign-ins can be
 * awaited with holdClockUntil.
 */
#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "app/Classes/AuthServer/Hex.h"
#include "app/Classes/AuthServer/PZAuthServer.h"
#include "app/Classes/Settings/LMSettings.h"
#include "app/Classes/Session/WUser.h"
#include "platform/core/Crypto.h"
#include "platform/core/Log.h"
#include "platform/core/ProcessState.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/CookieStorage.h"
#include "testing/AccountServerFixture.h"

using core::Json;
using lmdemo::Reply;

namespace {

core::UserDefaults& defaults() { return core::UserDefaults::standard(); }

// A set, so order and duplicates in the jar do not matter; the tests compare only which names are
// present.
std::set<std::string> cookieNames()
{
    std::set<std::string> names;
    for (const auto& cookie : net::CookieStorage::shared().cookies())
        names.insert(cookie.name);
    return names;
}

// The sign-in screen's overlays, as the social sign-in drives them.
class RecordingProgress : public PZAuthServerProgress {
public:
    void showProgress() override { record("show"); }
    void hideProgress() override { record("hide"); }
    // hideAfter is cut to whole seconds, so a text shown for 2.5 seconds records as "text ... 2".
    void showText(const std::string& text, core::Seconds hideAfter) override
    {
        record("text " + text + " " + std::to_string(int(hideAfter)));
    }
    std::vector<std::string> events() const
    {
        std::lock_guard g(m_mutex);
        return m_events;
    }
    bool allOnMain() const { return m_allOnMain; }

private:
    // The flag only ever goes from true to false, so a single call off the main thread makes
    // allOnMain false for good. The event list is guarded because calls may come from any thread.
    void record(std::string event)
    {
        m_allOnMain = m_allOnMain && core::RunLoop::isMainThread();
        std::lock_guard g(m_mutex);
        m_events.push_back(std::move(event));
    }
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
    std::atomic<bool> m_allOnMain{true};
};

class CountingDelegate : public PZAuthServerDelegate {
public:
    void pzAuthServerLoginSuccessed() override { ++successes; }
    // Atomic because holdClockUntil predicates read it while the sign-in may be answered
    // elsewhere.
    std::atomic<int> successes{0};
};

class PZAuthServerTest : public lmtest::AccountServerFixture {
protected:
    // Fetched on each use: a simulated restart replaces the instance.
    std::shared_ptr<PZAuthServer> auth() { return PZAuthServer::sharedInstance(); }

    // A sign-in reply with every field the client stores. The number 42 comes back from WUser as
    // the string "42".
    const Json signedIn = {{"VELD-PC", "pc1"},     {"userid", 42},         {"username", "张三"},
                           {"imageurl", "s.png"}, {"imageurl_big", "b.png"}, {"from", "mail"}};
    // The second cookie has an expiry and the first does not; both are expected back among the
    // saved cookies.
    const std::vector<std::string> sessionCookies = {"VELD_SESS=s1; Path=/; HttpOnly",
                                                     "VELD_LOGIN=l1; Path=/; Expires=Wed, 01 Jan 2048 00:00:00 GMT"};
};

TEST_F(PZAuthServerTest, FailedMailSignInRepliesMapToTheirErrors)
{
    struct Case {
        const char* name;
        Reply reply;
        std::string domain;
        long code;
        std::string description;
    };
    const std::string state = "LoginStateDomain";
    // tpcode may be a number or text ("460" maps like 460), and 500 and 503 share code 5 while 401
    // falls to 6. A failing HTTP status, a body without tpcode, or a body that is not JSON each
    // give code 1000 in the request domain. dropAfter = 0 cuts the connection, and that case's
    // code of -1 marks it as not checked.
    const Case cases[] = {
        {"412", Reply::json({{"tpcode", 412}}), state, 1, "LOGIN_STATE_MORE_TIMES_ERROR"},
        {"420", Reply::json({{"tpcode", 420}}), state, 2, "LOGIN_STATE_USERNAME_ERROR"},
        {"422", Reply::json({{"tpcode", 422}}), state, 3, "LOGIN_STATE_ACCOUNT_LOCKED"},
        {"460 as text", Reply::json({{"tpcode", "460"}}), state, 4, "LOGIN_STATE_PASSWORD_ERROR"},
        {"500", Reply::json({{"tpcode", 500}}), state, 5, "LOGIN_STATE_SERVER_ERROR"},
        {"503", Reply::json({{"tpcode", 503}}), state, 5, "LOGIN_STATE_SERVER_ERROR"},
        {"401", Reply::json({{"tpcode", 401}}), state, 6, "LOGIN_STATE_OTHER_ERROR"},
        {"user id without credential", Reply::json({{"userid", 42}, {"tpcode", 460}}), state, 4, "LOGIN_STATE_PASSWORD_ERROR"},
        {"session fields on a failing status", Reply::json({{"VELD-PC", "pc1"}, {"userid", 42}}, 500), "VeldRequestErrorDomain", 1000, "Veld Error"},
        {"no tpcode", Reply::json({{"msg", "no"}}), "VeldRequestErrorDomain", 1000, "Veld Error"},
        {"not JSON", Reply::text("<html>busy</html>", "text/html"), "VeldRequestErrorDomain", 1000, "Veld Error"},
        {"no reply", [] { Reply r = Reply::text(std::string(100, 'x')); r.dropAfter = 0; return r; }(),
         "NetworkRequestErrorDomain", -1, ""},
    };
    // The rp reply has both pci and pc, so a refusal that falls back to a token key leaves pci
    // "pci1" in userInfo.
    replyAccount("rp", {{"pci", "pci1"}, {"pc", "key"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        server.reply("GET", "account", accountPath("login"), c.reply);
        // Cleared each round so that a pci from an earlier case cannot satisfy this one's check.
        auth()->setUserInfo(nullptr);

        const auto error = auth()->loginWithUserName("learner@example.test", "secret");

        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, c.domain);
        // Only the network case skips this: its code and text come from the transport, not from
        // the table.
        if (c.code >= 0) {
            EXPECT_EQ(error->code, c.code);
            EXPECT_EQ(error->localizedDescription, c.description);
        }
        // Neither the password nor its wording may appear in what is shown to the user.
        EXPECT_EQ(error->localizedDescription.find("secret"), std::string::npos);
        EXPECT_EQ(auth()->password(), "") << "the digest is kept only while signing in";
        EXPECT_TRUE(defaults().objectForKey("userid").is_null());
        // Only a refusal outside the credential verdicts asks for a token sign-in key.
        const auto rp = accountRequests("rp");
        if (c.domain == state) {
            EXPECT_TRUE(rp.empty());
            EXPECT_TRUE(auth()->userInfo().is_null());
        } else {
            ASSERT_EQ(rp.size(), 1u);
            EXPECT_EQ(rp[0].param("tp"), "ktptoken");
            EXPECT_EQ(rp[0].param("al"), "RE1");
            EXPECT_EQ(auth()->userInfo().value("pci", ""), "pci1");
        }
    }
}

TEST_F(PZAuthServerTest, RpRepliesWithoutPciAreErrors)
{
    // The ecode given as text "17" must arrive as the numeric code 17, with the reply's msg kept
    // in userInfo.
    replyAccount("rp", {{"ecode", "17"}, {"msg", "bad tp"}});
    auto error = auth()->authServerRP("x", std::nullopt);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, "AuthServerDomain");
    EXPECT_EQ(error->code, 17);
    EXPECT_EQ(error->userInfo.value("msg", ""), "bad tp");
    // Passing std::nullopt as the second argument means the rp request carries no al parameter at
    // all.
    EXPECT_FALSE(accountRequests("rp").at(0).params.count("al"));

    // A pc without a pci is no answer either, but it fails in the request domain rather than the
    // auth domain.
    replyAccount("rp", {{"pc", "key"}});
    error = auth()->authServerRP("x", std::nullopt);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, "VeldRequestErrorDomain");
}

TEST_F(PZAuthServerTest, CookieValueIsTheFieldOfExactlyThatName)
{
    struct Case {
        std::vector<std::string> fields;
        const char* key;
        std::optional<std::string> value;
    };
    // Names match exactly: OLD_VELD_SESS and VELD_SESSION do not count. Text after a semicolon is
    // an attribute, never a field. Spaces around the name and value are trimmed, the first of two
    // duplicates wins, and "VELD_SESS=" gives "" while a bare name gives nothing.
    const Case cases[] = {
        {{"VELD_SESS=abc; Path=/"}, "VELD_SESS", "abc"},
        {{"VELD_SESS=abc; Path=/", "VELD_LOGIN=xyz"}, "VELD_LOGIN", "xyz"},
        {{"VELD_LOGIN=l1; Expires=Wed, 01 Jan 2048 00:00:00 GMT; HttpOnly"}, "VELD_LOGIN", "l1"},
        {{"OLD_VELD_SESS=bad; Path=/", "VELD_SESS=good"}, "VELD_SESS", "good"},
        {{"VELD_SESSION=bad"}, "VELD_SESS", std::nullopt},
        {{"a=1; Comment=VELD_SESS=x"}, "VELD_SESS", std::nullopt},
        {{" VELD_SESS = spaced ; Path=/"}, "VELD_SESS", "spaced"},
        {{"VELD_SESS=first; Path=/", "VELD_SESS=second"}, "VELD_SESS", "first"},
        {{"VELD_SESS=; Path=/"}, "VELD_SESS", ""},
        {{"VELD_SESS"}, "VELD_SESS", std::nullopt},
        {{}, "VELD_SESS", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PZAuthServer::getValue(c.fields, c.key), c.value) << ::testing::PrintToString(c.fields) << " / " << c.key;
}

TEST_F(PZAuthServerTest, MailSignInStoresTheSessionAndSendsAnEscapedQueryOverHttps)
{
    std::vector<std::string> logged;
    // Every log line is captured so the password digest can be checked against it below; the sink
    // is reset at the end.
    core::Log::setSink([&](core::LogLevel, std::string_view line) { logged.emplace_back(line); });
    replyAccount("login", signedIn, sessionCookies);
    // The characters &, =, +, # and space would each break the query if sent unescaped.
    const std::string user = "a&b=c+d#e @x.test", password = "p@ss&word";

    EXPECT_FALSE(auth()->loginWithUserName(user, password));

    const auto sent = accountRequests("login");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].secure);
    EXPECT_EQ(sent[0].param("username"), user);
    // The password travels only as its MD5 hex digest, exactly once.
    EXPECT_EQ(sent[0].param("password"), core::Crypto::md5Hex(password));
    EXPECT_EQ(sent[0].params.count("password"), 1u);
    // The whole query in its exact order: the fixed parameters, then the escaped username (the @
    // stays as is), the digest, and um=true last.
    EXPECT_EQ(sent[0].query, "app=mobile&product=VELD&tp=ktptoken&cf=7&show=true&format=json&username=a%26b%3Dc%2Bd%23e%20@x.test&password=" +
                                 core::Crypto::md5Hex(password) + "&um=true");
    EXPECT_TRUE(accountRequests("rp").empty());
    // The stored username is the escaped form that was sent, not the text typed.
    EXPECT_EQ(auth()->username(), "a%26b%3Dc%2Bd%23e%20@x.test");
    EXPECT_EQ(auth()->password(), "");

    // localImg_big is stored as a copy of the reply's imageurl_big, and both cookie values are
    // stored under their names.
    const std::pair<const char*, Json> stored[] = {
        {"VELD-PC", "pc1"}, {"VELD_SESS", "s1"},        {"VELD_LOGIN", "l1"},    {"userid", 42},    {"username", "张三"},
        {"imageurl", "s.png"}, {"imageurl_big", "b.png"}, {"localImg_big", "b.png"}, {"from", "mail"},
    };
    for (const auto& [key, value] : stored)
        EXPECT_EQ(defaults().objectForKey(key), value) << key;
    EXPECT_EQ(WUser::sharedInstance()->userID(), "42");
    std::set<std::string> saved;
    // cookies_key holds the saved cookies as objects; only their name fields are compared here.
    for (const auto& cookie : defaults().objectForKey("cookies_key"))
        saved.insert(cookie.value("name", ""));
    EXPECT_EQ(saved, (std::set<std::string>{"VELD_SESS", "VELD_LOGIN"}));
    for (const auto& line : logged)
        EXPECT_EQ(line.find(core::Crypto::md5Hex(password)), std::string::npos) << line;
    core::Log::setSink({});
}

TEST_F(PZAuthServerTest, SocialSignInSendsTheAccountPartsOfItsType)
{
    struct Case {
        int type;
        std::optional<std::string> acc;
        bool opid;
    };
    // Of the three known types, two send opid and one does not. Type 7 is none of them and sends
    // neither acc nor opid.
    const Case cases[] = {
        {PZAuthServer::WeChat, "weixin-app-morv", true},
        {PZAuthServer::SinaWeibo, "tsina-course-app", false},
        {PZAuthServer::QQ, "cqq-course-app", true},
        {7, std::nullopt, false},
    };
    replyAccount("login", {{"userid", 5}});
    auto delegate = std::make_shared<CountingDelegate>();
    auth()->setDelegate(delegate);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        server.clearRequests();
        auto progress = std::make_shared<RecordingProgress>();
        // Taken before each round because the same delegate counts across all cases.
        const int before = delegate->successes;

        // The token and open id hold characters that need escaping; the recorded param values are
        // compared as the caller gave them.
        auth()->loginInAuthServerWithToken("tok&en=1", "open+id", progress, c.type);
        holdClockUntil([&] { return delegate->successes > before; });

        const auto sent = accountRequests("login");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(sent[0].secure);
        EXPECT_EQ(sent[0].param("tp"), "tpac");
        EXPECT_EQ(sent[0].param("f"), "1");
        EXPECT_EQ(sent[0].param("access_token"), "tok&en=1");
        EXPECT_EQ(sent[0].params.count("acc"), c.acc ? 1u : 0u);
        EXPECT_EQ(sent[0].param("acc"), c.acc.value_or(""));
        EXPECT_EQ(sent[0].params.count("opid"), c.opid ? 1u : 0u);
        EXPECT_EQ(sent[0].param("opid"), c.opid ? "open+id" : "");
        // The overlay is shown, then hidden, once per successful sign-in, and always on the main
        // thread.
        EXPECT_EQ(progress->events(), (std::vector<std::string>{"show", "hide"}));
        EXPECT_TRUE(progress->allOnMain());
    }
}

TEST_F(PZAuthServerTest, SocialSignInMovesFromToTypeAndShowsATextWhenTheServerIsUnreachable)
{
    // The value comes first and the key second: "old" is stored under "from", as the check of
    // "from" below shows.
    defaults().setObject("old", "from");
    replyAccount("login", {{"userid", 5}, {"from", "qq"}, {"VELD-PC", "pc5"}}, {"VELD_SESS=s5; Path=/"});
    auto delegate = std::make_shared<CountingDelegate>();
    auth()->setDelegate(delegate);

    auth()->loginInAuthServerWithToken("t", "o", std::make_shared<RecordingProgress>(), PZAuthServer::QQ);
    holdClockUntil([&] { return delegate->successes == 1; });
    // The reply's "from" of "qq" is not stored; a social sign-in keeps the earlier value.
    EXPECT_EQ(defaults().stringForKey("from"), "old");
    EXPECT_EQ(defaults().stringForKey("VELD-PC"), "pc5");
    EXPECT_EQ(defaults().stringForKey("VELD_SESS"), "s5");
    // The reply set no VELD_LOGIN cookie, so that key holds "" rather than staying empty.
    EXPECT_EQ(defaults().objectForKey("VELD_LOGIN"), "");

    // The connection is cut before any of the body is sent: the server is unreachable for this
    // second sign-in.
    Reply cut = Reply::text(std::string(100, 'x'));
    cut.dropAfter = 0;
    server.reply("GET", "account", accountPath("login"), cut);
    auto progress = std::make_shared<RecordingProgress>();
    auth()->loginInAuthServerWithToken("t", "o", progress, PZAuthServer::QQ);
    // The text comes after hide, so the wait is for a third event rather than for the delegate.
    holdClockUntil([&] { return progress->events().size() == 3; });
    // The failure text stays up for 2 seconds, and the delegate is not called again.
    EXPECT_EQ(progress->events(), (std::vector<std::string>{"show", "hide", "text 获取用户信息失败! 2"}));
    EXPECT_EQ(delegate->successes, 1);
}

TEST_F(PZAuthServerTest, LaunchCheckWithoutLoginInThePollReplySendsNoCq)
{
    // The stored credential "stored-pc" lives under VELD-PC and is sent as the poll's pc header.
    defaults().setObject("stored-pc", "VELD-PC");
    // A JSON reply without login, a body that is not JSON, and a 404 that says login: only the
    // last leads on to cq.
    const Reply polls[] = {Reply::json({{"VELD-PC", "pc2"}}), Reply::text("not json"), Reply::json({{"login", true}}, 404)};
    replyAccount("co/cq", {{"login", true}});
    for (const auto& poll : polls) {
        server.clearRequests();
        server.reply("GET", "account", accountPath("poll"), poll);
        // A 404 with "login" still counts: the launch check reads any reply body.
        const bool expected = poll.status == 404;
        EXPECT_EQ(auth()->requestUserInfoAndCookie(), expected) << poll.body;
        const auto sent = accountRequests("poll");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(sent[0].secure);
        EXPECT_EQ(sent[0].param("product"), "VELD");
        EXPECT_EQ(sent[0].headers.get("pc"), "stored-pc");
        EXPECT_EQ(accountRequests("co/cq").size(), expected ? 1u : 0u);
    }
    // With the server gone, the poll gets no reply at all.
    server.stop();
    EXPECT_FALSE(auth()->requestUserInfoAndCookie()) << "an unreachable server means no session";
}

TEST_F(PZAuthServerTest, LaunchCheckStoresThePollReplysFields)
{
    // Both replies carry a userid and a username. The stored values 9 and "from poll" show that
    // the poll's fields are kept, not cq's.
    replyAccount("poll", {{"login", false}, {"VELD-PC", "pc2"}, {"userid", 9}, {"username", "from poll"}});
    // Of these cookies only the exact VELD_SESS is stored. There is no VELD_LOGIN, so that key
    // becomes "".
    replyAccount("co/cq", {{"login", false}, {"userid", 10}, {"username", "from cq"}},
                 {"OLD_VELD_SESS=x; Path=/", "VELD_SESS=s2", "VELD_LOGIN_HINT=y"});

    EXPECT_TRUE(auth()->requestUserInfoAndCookie());

    // This test stored no VELD-PC, so the poll goes out without a pc header.
    EXPECT_TRUE(accountRequests("poll").at(0).headers.get("pc").empty()) << "no stored credential, no header";
    const auto cq = accountRequests("co/cq");
    ASSERT_EQ(cq.size(), 1u);
    EXPECT_TRUE(cq[0].secure);
    EXPECT_EQ(cq[0].headers.get("VELD-PC"), "pc2");
    // The launch check's cq sends cf=3 in this order, unlike the background check's cf=7 further
    // down.
    EXPECT_EQ(cq[0].query, "product=VELD&cf=3&um=true");
    EXPECT_EQ(defaults().objectForKey("userid"), 9);
    EXPECT_EQ(defaults().stringForKey("username"), "from poll");
    EXPECT_EQ(defaults().stringForKey("VELD-PC"), "pc2");
    EXPECT_EQ(defaults().stringForKey("VELD_SESS"), "s2");
    EXPECT_EQ(defaults().objectForKey("VELD_LOGIN"), "");

    // A cq reply without "login" is no session; nothing more is stored.
    replyAccount("poll", {{"login", true}, {"userid", 11}});
    // cq answers with no login field, so the answer is false and userid stays at the 9 from the
    // first round.
    replyAccount("co/cq", {{"userid", 12}});
    EXPECT_FALSE(auth()->requestUserInfoAndCookie());
    EXPECT_EQ(defaults().objectForKey("userid"), 9);
}

TEST_F(PZAuthServerTest, BackgroundCheckStoresOnlyWhenLoginIsTrue)
{
    // No VELD-PC is stored yet, so the background check sends nothing.
    auth()->_autoLogin();
    EXPECT_TRUE(accountRequests("co/cq").empty()) << "no stored credential, no check";

    defaults().setObject("pc3", "VELD-PC");
    // true, 1 and "true" count as signed in. false, 0, "0" and a missing field (nullptr means
    // leave it out) do not.
    const std::pair<Json, bool> cases[] = {
        {true, true}, {1, true}, {"true", true}, {false, false}, {0, false}, {"0", false}, {nullptr, false},
    };
    for (const auto& [login, stores] : cases) {
        SCOPED_TRACE(login.dump());
        // Removed each round so that a stored userid can come only from this case's reply.
        defaults().removeObjectForKey("userid");
        server.clearRequests();
        Json reply = {{"userid", 3}, {"VELD-PC", "pc3"}};
        if (!login.is_null())
            reply["login"] = login;
        replyAccount("co/cq", reply, {"VELD_SESS=s3; Path=/"});

        auth()->_autoLogin();

        const auto cq = accountRequests("co/cq");
        ASSERT_EQ(cq.size(), 1u);
        EXPECT_TRUE(cq[0].secure);
        EXPECT_EQ(cq[0].query, "cf=7&product=VELD&um=true");
        EXPECT_EQ(cq[0].headers.get("VELD-PC"), "pc3");
        EXPECT_EQ(defaults().objectForKey("userid").is_null(), !stores);
        // Even when it stores the user, the background check leaves VELD_SESS unset, though the
        // reply sets that cookie.
        EXPECT_TRUE(defaults().objectForKey("VELD_SESS").is_null()) << "cookie values are not read here";
    }
}

TEST_F(PZAuthServerTest, ABackgroundCheckOverlappedByASignOutStoresNothing)
{
    // The launch check signs out while the background check still waits for its reply.
    const Json session = {{"login", true}, {"userid", 3}, {"VELD-PC", "pc3"}};
    defaults().setObject("pc3", "VELD-PC");
    // The handler signs out while the request is still open, so the reply arrives after the
    // sign-out it must not undo.
    routeAccount("co/cq", [&](const lmdemo::RecordedRequest&) {
        PZAuthServer::sharedInstance()->logout();
        return accountReply(session, {"VELD_SESS=s3; Path=/"});
    });

    auth()->_autoLogin();

    // Nothing from the late reply is stored, and the sign-out's clearing of VELD-PC holds.
    EXPECT_TRUE(defaults().objectForKey("VELD-PC").is_null());
    EXPECT_TRUE(defaults().objectForKey("userid").is_null());
    EXPECT_TRUE(defaults().objectForKey("cookies_key").is_null());
    EXPECT_TRUE(cookieNames().empty()) << "the stale reply's cookies stay out of the jar";

    // A check that no sign-out overlaps still stores, cookies included.
    defaults().setObject("pc3", "VELD-PC");
    // The same reply without the overlapping sign-out stores the userid and puts VELD_SESS in the
    // jar.
    replyAccount("co/cq", session, {"VELD_SESS=s3; Path=/"});
    auth()->_autoLogin();
    EXPECT_EQ(defaults().objectForKey("userid"), 3);
    EXPECT_EQ(cookieNames(), std::set<std::string>{"VELD_SESS"});
}

TEST_F(PZAuthServerTest, LogoutKeepsTheCurrentUsersKeys)
{
    replyAccount("login", signedIn, sessionCookies);
    ASSERT_FALSE(auth()->loginWithUserName("u", "p"));
    ASSERT_FALSE(net::CookieStorage::shared().cookies().empty());

    auth()->logout();

    // The jar is emptied along with the session keys listed below.
    EXPECT_TRUE(net::CookieStorage::shared().cookies().empty());
    for (const char* key : {"cookies_key", "VELD-PC", "VELD_SESS", "VELD_LOGIN", "imageurl_big", "imageurl", "from"})
        EXPECT_TRUE(defaults().objectForKey(key).is_null()) << key;
    // userid, username and localImg_big outlive the sign-out.
    EXPECT_EQ(defaults().objectForKey("userid"), 42);
    EXPECT_EQ(defaults().stringForKey("username"), "张三");
    EXPECT_EQ(defaults().stringForKey("localImg_big"), "b.png");
}

TEST_F(PZAuthServerTest, SavedCookiesCarryTheSessionAcrossARestart)
{
    replyAccount("login", signedIn, sessionCookies);
    ASSERT_FALSE(auth()->loginWithUserName("u", "p"));

    // A restart: a new process state over the same home.
    core::ProcessState::resetAll();
    // After resetAll drops all process state, the jar is empty; attachClient connects the
    // fixture's server to the new state.
    server.attachClient();
    ASSERT_TRUE(net::CookieStorage::shared().cookies().empty());
    replyAccount("poll", {{"login", true}});
    replyAccount("co/cq", {{"login", false}});

    // autoLogin refills the jar from the cookies saved at sign-in.
    auth()->autoLogin();
    EXPECT_EQ(cookieNames(), (std::set<std::string>{"VELD_SESS", "VELD_LOGIN"}));
    EXPECT_TRUE(auth()->requestUserInfoAndCookie());
    const auto poll = accountRequests("poll");
    ASSERT_EQ(poll.size(), 1u);
    // The poll carries the restored cookies and the pc saved before the restart.
    EXPECT_EQ(poll[0].cookies, (std::map<std::string, std::string>{{"VELD_LOGIN", "l1"}, {"VELD_SESS", "s1"}}));
    EXPECT_EQ(poll[0].headers.get("pc"), "pc1");
    // Waits until the server has seen two cq requests, so none is still out when the test ends.
    holdClockUntil([&] { return accountRequests("co/cq").size() == 2; });
}

TEST_F(PZAuthServerTest, APciNeedsBothItAndTheKeyInTheRpReply)
{
    struct Case {
        Json reply;
        bool answer;
    };
    // Only a reply with both pci and pc gives true. An ecode alone is a refusal like the others.
    const Case cases[] = {
        {{{"pci", "p1"}, {"pc", "30820122"}}, true},
        {{{"pci", "p1"}}, false},
        {{{"pc", "30820122"}}, false},
        {{{"ecode", 17}}, false},
    };
    for (const Case& c : cases) {
        auth()->setUserInfo(Json::object());
        replyAccount("rp", c.reply);
        EXPECT_EQ(auth()->getPciWithTp("ktptoken"), c.answer) << c.reply.dump();
        const auto sent = accountRequests("rp").back();
        EXPECT_EQ(sent.param("tp"), "ktptoken");
        EXPECT_FALSE(sent.params.count("al"));
    }
}

TEST_F(PZAuthServerTest, TheEncryptedSignInSendsTheCredentialsOnlyAsCipherTextOverTls)
{
    // A fresh RSA key stands in for the account server's: its DER public key, in hex, is what an
    // rp reply carries as pc.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(1024), EVP_PKEY_free);
    ASSERT_TRUE(key);
    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY(key.get(), &der);
    const std::string hexKey = Hex::hexString(std::string(reinterpret_cast<char*>(der), size_t(length)));
    OPENSSL_free(der);
    replyAccount("login", signedIn, sessionCookies);
    auth()->setUsername("a%40b.test");
    auth()->setPassword(core::Crypto::md5Hex("secret"));

    // pci "p&1" goes into the query escaped as p%261, while the credentials are left out of the
    // query entirely.
    EXPECT_FALSE(auth()->loginKTPWithHTTP({{"pc", hexKey}, {"pci", "p&1"}}));

    const auto sent = accountRequests("login");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].secure);
    EXPECT_EQ(sent[0].query, "app=mobile&product=VELD&tp=ktptoken&cf=7&show=true&format=json&pci=p%261&um=true");
    // The lo header is the hex of the cipher text. It is decrypted below with the private key and
    // PKCS#1 v1.5 padding, to what the client encrypted.
    const auto cipher = Hex::dataFromHexString(sent[0].headers.get("lo"));
    ASSERT_TRUE(cipher);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key.get(), nullptr), EVP_PKEY_CTX_free);
    ASSERT_GT(EVP_PKEY_decrypt_init(ctx.get()), 0);
    EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING);
    // The cipher text's size bounds the plain text; the buffer is cut to the real length once
    // decrypted.
    std::string plain(cipher->size(), '\0');
    size_t plainLength = plain.size();
    ASSERT_GT(EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &plainLength,
                               reinterpret_cast<const unsigned char*>(cipher->data()), cipher->size()),
              0);
    plain.resize(plainLength);
    // The plain text is the stored username, already escaped, followed by the stored digest.
    EXPECT_EQ(plain, "username=a%40b.test&password=" + core::Crypto::md5Hex("secret"));
    EXPECT_EQ(defaults().objectForKey("VELD-PC"), "pc1") << "the reply is handled as a sign-in's";
    EXPECT_EQ(defaults().objectForKey("VELD_SESS"), "s1");

    // A key that is none sends nothing.
    auto error = auth()->loginKTPWithHTTP({{"pc", "00112233"}, {"pci", "p1"}});
    // "00112233" is no public key, so the call fails before anything is sent; the login count
    // stays at 1.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, "VeldRequestErrorDomain");
    EXPECT_EQ(accountRequests("login").size(), 1u);
}

TEST_F(PZAuthServerTest, TheBrowserSignInAddressEscapesItsValuesAndUsesTls)
{
    // Both values are escaped character by character: the return address keeps none of its
    // :/?&=[]#. The sign-in address itself is https, though the return address is plain http.
    EXPECT_EQ(PZAuthServer::formLoginUrlForSafariWithPci("p 1", "http://course.example.test/a?b=1&c=[2]#d"),
              "https://account.example.test"
                  "/login/acc/cross/second?pci=p%201&ru=http%3A%2F%2Fcourse.example.test%2Fa%3Fb%3D1%26c%3D%5B2%5D%23d");
    // Every reserved character is escaped, % included, so an escape already in a value is not read
    // twice.
    EXPECT_EQ(PZAuthServer::formLoginUrlForSafariWithPci("p", "!*'();:@&=+$,/?%#[]"),
              "https://account.example.test/login/acc/cross/second?pci=p&ru=%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D");
}

TEST_F(PZAuthServerTest, ACookieSavedUnderAKeyComesBackUnderTheNameAskedFor)
{
    net::Cookie session;
    session.name = "VELD_SESS";
    session.value = "s1";
    session.domain = "example.test";
    session.hostOnly = false;
    session.path = "/course";
    session.secure = true;
    // Each part is stored under the key plus a suffix. A cookie that is not host-only is stored
    // with a leading dot on its domain, and the version is "0".
    PZAuthServer::saveCookie(session, "veld");
    EXPECT_EQ(defaults().objectForKey("veld_value"), "s1");
    EXPECT_EQ(defaults().objectForKey("veld_domain"), ".example.test");
    EXPECT_EQ(defaults().objectForKey("veld_path"), "/course");
    EXPECT_EQ(defaults().objectForKey("veld_version"), "0");

    // The rebuilt cookie takes the name asked for, loses the dot, and keeps hostOnly false and
    // secure true.
    const auto rebuilt = PZAuthServer::cookieByKey("veld", "COPY");
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->name, "COPY");
    EXPECT_EQ(rebuilt->value, "s1");
    EXPECT_EQ(rebuilt->domain, "example.test");
    EXPECT_FALSE(rebuilt->hostOnly);
    EXPECT_EQ(rebuilt->path, "/course");
    EXPECT_TRUE(rebuilt->secure) << "a cookie for TLS stays one";

    EXPECT_FALSE(PZAuthServer::cookieByKey("other", "COPY")) << "nothing stored";
    session.value = "";
    PZAuthServer::saveCookie(session, "veld");
    // A cookie saved with an empty value does not come back at all.
    EXPECT_FALSE(PZAuthServer::cookieByKey("veld", "COPY")) << "an empty value";
}

TEST_F(PZAuthServerTest, AddressesFollowTheAccountRootSetting)
{
    // A plain-http account root with a trailing slash.
    LMSettings::shared().setText("accountRoot", "http://account.example.test/");
    replyAccount("login", signedIn);
    replyAccount("poll", Json::object());
    ASSERT_FALSE(auth()->loginWithUserName("u", "p"));
    auth()->requestUserInfoAndCookie();
    EXPECT_TRUE(accountRequests("login").at(0).secure) << "sign-in is always sent over TLS";
    // The poll follows the root's scheme and goes without TLS.
    EXPECT_FALSE(accountRequests("poll").at(0).secure);
}

} // namespace
