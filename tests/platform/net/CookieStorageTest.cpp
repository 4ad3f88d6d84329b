/*
 * Exercises the shared CookieStorage through real HTTP exchanges with a loopback server, through
 * the test clock, through saving and restoring by properties, and through its static parsers.
 * cookiesSentTo sends one GET with a new HttpClient and holds the clock until completion. It then
 * returns the cookies the server saw on its latest request, so each call shows what the jar
 * attached. Set-Cookie headers in the server's replies fill the jar through the client, and later
 * requests read it back.
 */
#include "platform/core/Clock.h"
#include "platform/core/Json.h"
#include "platform/net/CookieStorage.h"
#include "platform/net/HttpClient.h"
#include "testing/Fresh.h"
#include "demo/LoopbackServer.h"

using namespace net;
using lmdemo::Reply;

namespace {

class CookieStorageTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        server.start();
    }

    // Sends a GET and answers the cookies the server saw.
    std::map<std::string, std::string> cookiesSentTo(const std::string& url)
    {
        bool done = false;
        auto client = HttpClient::create();
        client->GET(url, nullptr, [&](auto&, auto&, auto&) { done = true; });
        holdClockUntil([&] { return done; });
        auto all = server.requests();
        // An empty map when the server recorded nothing, so a request that never arrived reads as
        // no cookies.
        return all.empty() ? std::map<std::string, std::string>{} : all.back().cookies;
    }

    CookieStorage& jar() { return CookieStorage::shared(); }
    lmdemo::LoopbackServer server;
};

TEST_F(CookieStorageTest, CookiesOfOneHostRoleReachItsSiblingsButNotForeignHostsAndSecureOnesOnlyOverHttps)
{
    // A catch-all reply, so requests to any host role and path succeed.
    server.reply("GET", "*", "*", Reply::json({}));
    Reply login = Reply::json({{"userid", "1"}});
    // Six cookies: two for the parent domain (one Secure), two host-only for the account host (one
    // limited to /login), one for a foreign domain and one for a top-level domain. The last two
    // must be refused, leaving four.
    login.headers = {{"Set-Cookie", "VELD_SESS=abc; Domain=.example.test; Path=/; HttpOnly"},
                     {"Set-Cookie", "VELD_LOGIN=xyz; Domain=example.test; Path=/; Secure"},
                     {"Set-Cookie", "hostonly=1; Path=/"},
                     {"Set-Cookie", "scoped=1; Path=/login"},
                     {"Set-Cookie", "stolen=1; Domain=elsewhere.test"},
                     {"Set-Cookie", "tld=1; Domain=test"}};
    server.reply("GET", "account", "/login/acc/login", login);

    // The login request itself carries nothing, because the jar was empty when it was sent.
    auto onAccount = cookiesSentTo(server.url("account", "/login/acc/login", true));
    EXPECT_TRUE(onAccount.empty());
    EXPECT_EQ(jar().cookies().size(), 4u) << "a foreign or top-level domain is refused";

    // A sibling host gets only the domain cookies, and over plain http the Secure one is withheld.
    auto overHttp = cookiesSentTo(server.url("course", "/course/app/index.json"));
    EXPECT_EQ(overHttp, (std::map<std::string, std::string>{{"VELD_SESS", "abc"}}));
    auto overHttps = cookiesSentTo(server.url("course", "/course/app/index.json", true));
    EXPECT_EQ(overHttps, (std::map<std::string, std::string>{{"VELD_SESS", "abc"}, {"VELD_LOGIN", "xyz"}}));
    auto backHome = cookiesSentTo(server.url("account", "/login/acc/poll", true));
    EXPECT_EQ(backHome.size(), 4u);
    EXPECT_TRUE(cookiesSentTo(server.url("foreign", "/")).empty());
    // scoped has path /login, longer than /, so it comes first. The rest share / and keep the
    // order they were set in.
    EXPECT_EQ(jar().cookieHeaderForURL("https://account.example.test/login/acc/x"), "scoped=1; VELD_SESS=abc; VELD_LOGIN=xyz; hostonly=1")
        << "longest path first, then oldest first";
}

TEST_F(CookieStorageTest, CookiesExpireOnTheClockAndSurviveASaveAndRestoreThroughProperties)
{
    const std::string url = "http://course.example.test/course/app/";
    // Max-Age counts seconds from the test clock's now. A cookie without expiry stays a session
    // cookie, and one whose Expires has already passed is not stored.
    jar().setCookiesFromHeaders({"short=1; Max-Age=60", "session=2", "dated=3; Expires=Wed, 09 Jun 2100 10:18:14 GMT",
                                 "gone=4; Expires=Thu, 01 Jan 1970 00:00:00 GMT"},
                                url);
    EXPECT_EQ(jar().cookieHeaderForURL(url), "short=1; session=2; dated=3");
    // Sixty-one seconds passes short's expiry, so it drops out of the header.
    advance(61);
    EXPECT_EQ(jar().cookieHeaderForURL(url), "session=2; dated=3");

    Json saved = Json::array();
    for (const auto& c : jar().cookies())
        saved.push_back(c.properties());
    // With short gone, index 0 is the session cookie and index 1 is dated. Only dated carries an
    // expires property.
    EXPECT_EQ(saved[1]["expires"], 4116219494.0);
    // Without a Domain attribute, the stored domain is the request host.
    EXPECT_EQ(saved[0]["domain"], "course.example.test");
    EXPECT_FALSE(saved[0].contains("expires"));

    jar().deleteAllCookies();
    EXPECT_TRUE(jar().cookies().empty());
    for (const auto& p : saved)
        jar().setCookie(*Cookie::fromProperties(p));
    EXPECT_EQ(jar().cookieHeaderForURL(url), "session=2; dated=3");
    jar().deleteCookie(*Cookie::fromProperties(saved[0]));
    EXPECT_EQ(jar().cookieHeaderForURL(url), "dated=3");
    // A property set without a name gives no cookie.
    EXPECT_FALSE(Cookie::fromProperties(Json{{"value", "no name"}}));

    // Max-Age=0 under the same name, domain and path removes the stored cookie instead of adding
    // one.
    jar().setCookiesFromHeaders({"dated=; Max-Age=0"}, url);
    EXPECT_TRUE(jar().cookies().empty()) << "an expired cookie deletes the stored one";
}

TEST_F(CookieStorageTest, SetCookieParsingFollowsRfc6265)
{
    struct Case {
        const char* header;
        const char* from;
        std::optional<std::string> domain; // nullopt: refused
        bool hostOnly;
        std::string path;
    };
    // A nullopt domain means the header is refused. The default path is the request path up to its
    // last slash, and a relative Path falls back to that default. A Domain attribute is lowercased
    // and clears hostOnly even when it equals the host. Refusals cover a non-matching domain, an
    // IP mismatch, a missing '=', an empty name and a non-http scheme.
    const Case cases[] = {
        {"a=1", "http://x.example.test/course/app/list.json", "x.example.test", true, "/course/app"},
        {"a=1; Path=relative", "http://x.example.test/dir/", "x.example.test", true, "/dir"},
        {"a=1; Domain=EXAMPLE.test; Path=/p", "http://x.example.test/", "example.test", false, "/p"},
        {"a=1; Domain=x.example.test", "http://x.example.test/", "x.example.test", false, "/"},
        {"a=1; Domain=y.example.test", "http://x.example.test/", std::nullopt, false, ""},
        {"a=1; Domain=127.0.0.1", "http://127.0.0.2/", std::nullopt, false, ""},
        {"novalue", "http://x.example.test/", std::nullopt, false, ""},
        {"=1", "http://x.example.test/", std::nullopt, false, ""},
        {"a=1", "ftp://x.example.test/", std::nullopt, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        auto cookie = CookieStorage::parseSetCookie(c.header, c.from, core::now());
        ASSERT_EQ(cookie.has_value(), c.domain.has_value());
        if (!cookie)
            continue;
        EXPECT_EQ(cookie->domain, *c.domain);
        EXPECT_EQ(cookie->hostOnly, c.hostOnly);
        EXPECT_EQ(cookie->path, c.path);
    }

    // The three standard formats and a looser one parse, and the two-digit-year form gives the
    // same value as the four-digit ones. An out-of-range day or hour, or text with no date, yields
    // nullopt.
    const std::pair<const char*, std::optional<double>> dates[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
        {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
        {"Sun Nov  6 08:49:37 1994", 784111777},
        {"6 Nov 2038 8:9:7", 2172643747},
        {"Sun, 32 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
        {"garbage", std::nullopt},
    };
    for (const auto& [text, expected] : dates)
        EXPECT_EQ(CookieStorage::parseCookieDate(text), expected) << text;
}

} // namespace
