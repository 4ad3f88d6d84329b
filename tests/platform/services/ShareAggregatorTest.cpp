/*
 * Tests ShareAggregator, the single object that signs in with and shares to several social
 * platforms by opening their app URLs and taking their answers back through handleOpenURL. The
 * fixture connects every platform the way the app does at launch and captures log lines, and the
 * aggregator keeps a list of the URLs it opened. playAnswer delivers the other app's answer to the
 * pending request, and share sheets are driven by real taps on a key window.
 * core::ProcessState::resetAll() drops every connection, so tests that reset must connect again.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/ProcessState.h"
#include "platform/services/ShareAggregator.h"
#include "platform/services/ShareSheetView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "testing/UIDriver.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"

using namespace services;

namespace {

// Test credentials. The sign-in test checks that the secret, the app key and the issued token
// never appear in an opened URL or a log line.
const std::string kAppKey = "0123456789abcdef01234567";
const std::string kQQId = "1104567890";
const std::string kWeChatId = "wx0123456789abcdef";
const std::string kWeChatSecret = "00112233445566778899aabbccddeeff";
const std::string kZamraKey = "yx0123456789abcdef0123456789abcdef";
const std::string kSite = "http://course.example.test/";

// What the last sign-in callback reported. calls lets a test tell no delivery, one delivery and a
// repeated delivery apart.
struct SignIn {
    int calls = 0;
    bool success = false;
    std::string token, openId, error;
};

class ShareAggregatorTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        // Log lines are captured from the start so that tests can search them for secrets.
        core::Log::setSink([this](core::LogLevel, std::string_view line) { logLines.emplace_back(line); });
        window = std::make_shared<ui::Window>();
        // A key window lets a sheet shown with a null parent attach to it.
        window->makeKeyAndVisible();
        // As the app configures it at launch.
        agg().registerApp(kAppKey);
        agg().setLogEnabled(true);
        agg().connectSinaWeiboSSO(kSite + "sso/callback");
        agg().connectQQ(kQQId, "", kSite);
        agg().connectWeChat(kWeChatId, kWeChatSecret, kSite);
        agg().connectZamra(kZamraKey, kSite);
    }

    static ShareAggregator& agg() { return ShareAggregator::shared(); }

    void signIn(SharePlatform platform, SignIn& out)
    {
        agg().authorize(platform, [&out](bool ok, const std::string& token, const std::string& openId, const std::string& error) {
            // Each call adds one to the previous count, so two deliveries would show as calls ==
            // 2.
            out = SignIn{out.calls + 1, ok, token, openId, error};
        });
    }

    // A deliberate tap, after a look at what is shown.
    void tap(const std::shared_ptr<ui::View>& view)
    {
        lmtest::UIDriver::lookBeforeTouching();
        // Taps the view's centre, converted from its own bounds to window coordinates by the
        // nullptr target.
        window->tap(view->convertPoint({view->bounds().size.width / 2, view->bounds().size.height / 2}, nullptr));
    }

    std::shared_ptr<ui::Window> window;
    std::vector<std::string> logLines;
};

} // namespace

TEST_F(ShareAggregatorTest, HandleOpenURLTakesOnlyTheConnectedPlatformsSchemes)
{
    struct Case {
        std::string url;
        bool taken;
    } cases[] = {
        {kWeChatId + "://oauth?state=1&access_token=t&openid=o", true},
        {"WX0123456789ABCDEF://oauth", true},
        {"tencent" + kQQId + "://share?state=2", true},
        {"wb" + kAppKey + "://oauth?state=3&error=cancel", true},
        {kZamraKey + "://share", true},
        {"lm://root", false},
        {"http://course.example.test/course/detail/7", false},
        {"wx1111111111111111://oauth?access_token=t", false},
        {"tencent://oauth", false},
        {"weixin://oauth", false},
        {kWeChatId + ":oauth", false},
        {"://oauth", false},
        {"", false},
        {"%zz://\xff?&&=&%", false},
    };
    // Accepted are the callback schemes of the connected platforms, matched without regard to
    // case. Refused are other schemes, another id, a bare prefix, the platform app's own scheme, a
    // missing "//", an empty scheme or URL, and undecodable bytes.
    for (const auto& c : cases)
        EXPECT_EQ(agg().handleOpenURL(c.url), c.taken) << c.url;

    // A reset clears every connection and the registered key, so connecting alone is not enough
    // until registerApp runs again.
    core::ProcessState::resetAll();
    EXPECT_FALSE(agg().handleOpenURL(kWeChatId + "://oauth")) << "nothing connected after a reset";
    agg().connectSinaWeiboSSO(kSite);
    EXPECT_FALSE(agg().isConnected(SharePlatform::SinaWeibo)) << "its scheme needs the aggregator's key";
    agg().registerApp(kAppKey);
    EXPECT_EQ(agg().callbackScheme(SharePlatform::SinaWeibo), "wb" + kAppKey);
}

TEST_F(ShareAggregatorTest, WeChatSignInCompletesFromTheAppsAnswerAndNoSecretIsLogged)
{
    SignIn result;
    signIn(SharePlatform::WeChatSession, result);
    ASSERT_EQ(agg().openedURLs().size(), 1u);
    const std::string opened = agg().openedURLs()[0];
    // The sign-in opens the platform app's oauth URL naming our callback scheme, and the callback
    // has not run yet.
    EXPECT_EQ(opened.rfind("wechat://oauth?", 0), 0u) << opened;
    EXPECT_NE(opened.find("callback=" + kWeChatId), std::string::npos) << opened;
    EXPECT_EQ(opened.find(kWeChatSecret), std::string::npos) << "the secret never leaves the app";
    EXPECT_EQ(result.calls, 0);

    // A forged answer without the request's state completes nothing.
    EXPECT_TRUE(agg().handleOpenURL(kWeChatId + "://oauth?state=guess&access_token=evil&openid=evil"));
    EXPECT_EQ(result.calls, 0);

    // playAnswer carries the pending request's state, so this answer completes it. expires_in 7200
    // becomes an expiry 7200 past the clock's present reading.
    EXPECT_TRUE(agg().playAnswer({{"access_token", "ACCESS-TOKEN-42"}, {"openid", "oPENid_7"}, {"expires_in", "7200"}}));
    EXPECT_EQ(result.calls, 1);
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.token, "ACCESS-TOKEN-42");
    EXPECT_EQ(result.openId, "oPENid_7");
    auto account = agg().socialAccount(SharePlatform::WeChatSession);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->openId, "oPENid_7");
    EXPECT_DOUBLE_EQ(account->expiresAt, m_clock->now() + 7200);
    // An account is stored only for the platform that signed in.
    EXPECT_FALSE(agg().socialAccount(SharePlatform::QZone));

    EXPECT_TRUE(agg().playAnswer({{"access_token", "again"}, {"openid", "again"}})) << "a replay is still ours";
    EXPECT_EQ(result.calls, 1) << "but completes nothing";

    EXPECT_FALSE(logLines.empty());
    // Every log line is searched for the secret, the app key and the token issued above.
    for (const auto& line : logLines)
        for (const auto& secret : {kWeChatSecret, kAppKey, std::string("ACCESS-TOKEN-42")})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST_F(ShareAggregatorTest, SignInThatIsNotCompletedReportsFailure)
{
    struct Case {
        const char* name;
        SharePlatform platform;
        std::function<void()> play;
        std::string error;
    } cases[] = {
        {"cancelled in the app", SharePlatform::QZone, [] { agg().playAnswer({{"error", "cancel"}}); }, "cancelled"},
        {"refused by the app", SharePlatform::SinaWeibo, [] { agg().playAnswer({{"error", "access_denied"}}); }, "access_denied"},
        {"answer without an account", SharePlatform::WeChatSession, [] { agg().playAnswer({{"access_token", "t"}}); },
         "no account in the answer"},
        {"app cannot be opened", SharePlatform::QZone, [] {}, "app not installed"},
    };
    // The four ways a sign-in ends without an account. Each reports once, with the error text
    // shown, and stores nothing. The last case answers nothing, so its callback must already have
    // run inside authorize.
    for (const auto& c : cases) {
        // An opener that returns false makes the app look not installed. It stays in force until
        // setOpener({}) below.
        if (c.error == "app not installed")
            agg().setOpener([](const std::string&) { return false; });
        SignIn result;
        signIn(c.platform, result);
        c.play();
        EXPECT_EQ(result.calls, 1) << c.name;
        EXPECT_FALSE(result.success) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
        EXPECT_FALSE(agg().socialAccount(c.platform)) << c.name;
    }

    agg().setOpener({});
    SignIn first, second;
    // Starting the second request ends the first with "cancelled" before the second one completes.
    signIn(SharePlatform::QQ, first);
    signIn(SharePlatform::WeChatSession, second);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(first.error, "cancelled") << "a newer request ends the older one";
    // Index 1 is the URL opened by the second case, since the first case opened index 0. Its
    // redirect_uri is the SSO callback given in SetUp, percent-encoded.
    const std::string weibo = agg().openedURLs()[1];
    EXPECT_EQ(weibo.rfind("weibo://oauth?", 0), 0u) << weibo;
    EXPECT_NE(weibo.find("redirect_uri=http%3A%2F%2Fcourse.example.test%2Fsso%2Fcallback"), std::string::npos) << weibo;
    // The answer goes to the newest pending request, the second one.
    agg().playAnswer({{"access_token", "t"}, {"openid", "o"}});
    EXPECT_TRUE(second.success);

    // After a reset no platform is connected, so sign-in fails at once.
    core::ProcessState::resetAll();
    SignIn unconnected;
    signIn(SharePlatform::WeChatSession, unconnected);
    EXPECT_EQ(unconnected.error, "not connected");
}

TEST_F(ShareAggregatorTest, SheetOffersPlatformsInOrderAndATapSharesThatPlatformsData)
{
    const std::vector<SharePlatform> order = {SharePlatform::SinaWeibo, SharePlatform::QQ, SharePlatform::WeChatSession,
                                              SharePlatform::WeChatTimeline, SharePlatform::ZamraSession, SharePlatform::ZamraCircle};
    const std::string course = kSite + "course/detail/7";
    std::vector<ShareResult> results;
    auto image = ui::Image::filled(ui::Color::red(), {20, 20});
    // With a null parent the sheet goes to the key window. Two platforms get a link and title and
    // one gets its own text; anything not given falls back to the sheet's text and image.
    auto sheet = agg().showShareSheet(nullptr, kAppKey, "sheet text", image, order,
                                      {{SharePlatform::QQ, {.link = course, .title = "Morvane"}},
                                       {SharePlatform::WeChatSession, {.link = course, .title = "Morvane"}},
                                       {SharePlatform::SinaWeibo, {.text = "我在使用Morvane学习" + course}}},
                                      [&](const ShareResult& r) { results.push_back(r); });
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->window(), window);
    std::vector<std::string> titles, expected;
    // Button titles must follow the given order, each being the platform's display name.
    for (const auto& b : sheet->platformButtons())
        titles.push_back(b->currentTitle());
    for (auto p : order)
        expected.push_back(displayName(p));
    EXPECT_EQ(titles, expected);

    // Index 1 in the order is SharePlatform::QQ. The tap opens its share URL and removes the
    // sheet.
    tap(sheet->platformButtons()[1]);
    EXPECT_FALSE(sheet->superview()) << "a tap closes the sheet";
    ASSERT_EQ(agg().openedURLs().size(), 1u);
    EXPECT_EQ(agg().openedURLs()[0].rfind("qq://share?", 0), 0u);
    EXPECT_NE(agg().openedURLs()[0].find("scene=qq"), std::string::npos);
    EXPECT_TRUE(results.empty()) << "the result waits for the app's answer";
    // An answer with no error counts as a successful share.
    agg().playAnswer({});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].success);
    EXPECT_EQ(results[0].message.platform, SharePlatform::QQ);
    EXPECT_EQ(results[0].message.link, course);
    EXPECT_EQ(results[0].message.title, "Morvane");
    EXPECT_EQ(results[0].message.text, "sheet text") << "a platform without its own text takes the sheet's";
    EXPECT_EQ(results[0].message.image, image);

    // The data stays in force for later shares; an update overwrites only what it sets.
    agg().setDefaultShareData(SharePlatform::WeChatSession, {.title = "Morvane 2"});
    // No per-platform data is passed here, yet the link stored by the first sheet and the later
    // title update still apply.
    auto again = agg().showShareSheet(nullptr, kAppKey, "test", nullptr, order, {}, [&](const ShareResult& r) { results.push_back(r); });
    ASSERT_TRUE(again);
    // Index 2 is the WeChatSession button, and the answer given is a cancel.
    tap(again->platformButtons()[2]);
    agg().playAnswer({{"error", "cancel"}});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[1].success);
    EXPECT_EQ(results[1].error, "cancelled");
    EXPECT_EQ(results[1].message.link, course);
    EXPECT_EQ(results[1].message.title, "Morvane 2");

    // Zamra shares with no link of their own carry the connection's address; cancel sends nothing.
    auto third = agg().showShareSheet(window, kAppKey, "test", nullptr, {SharePlatform::ZamraCircle, SharePlatform::QZone});
    ASSERT_TRUE(third);
    EXPECT_EQ(third->platformButtons().size(), 2u);
    tap(third->cancelButton());
    EXPECT_FALSE(third->superview());
    EXPECT_EQ(agg().openedURLs().size(), 2u);
    // Called directly through share(), without a sheet. The playAnswer that follows delivers the
    // result.
    agg().share(SharePlatform::ZamraCircle, "test", nullptr, [&](const ShareResult& r) { results.push_back(r); });
    agg().playAnswer({});
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[2].message.link, kSite);
    EXPECT_NE(agg().openedURLs().back().find("scene=circle"), std::string::npos);

    // A share nobody listens to is still sent when the app answers, not taken for a sign-in.
    logLines.clear();
    agg().share(SharePlatform::QQ, "test", nullptr, {});
    agg().playAnswer({});
    // True when any captured line contains text. The log was cleared above, so only this share's
    // lines count.
    const auto logged = [&](const std::string& text) {
        return std::any_of(logLines.begin(), logLines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(logged("QQ share sent"));
    EXPECT_FALSE(logged("failed"));
}
