#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>

#include "app/Classes/Share/LMShareProvider.h"
#include "app/account/PZLoginViewController.h"
#include "app/Classes/Session/WUser.h"
#include "app/frame/AppDelegate.h"
#include "app/kit/WNavigator.h"
#include "app/kit/WViewController.h"
#include "demo/DemoPlatform.h"
#include "platform/core/ClassRegistry.h"
#include "platform/services/ShareAggregator.h"
#include "platform/services/WebAuthorizationView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"
#include "testing/KeyTaps.h"
#include "testing/UIDriver.h"

namespace {

class SocialSignInRoot : public WViewController {};

class DemoSocialSignInTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        // The base fixture's setup runs first, and the demo platform starts before any service or
        // route is touched.
        Fresh::SetUp();
        demo.start();
        AppDelegate().setupUIAppearance();
        auto& aggregator = services::ShareAggregator::shared();
        aggregator.registerApp("0123456789abcdef01234567");
        aggregator.connectQQ("1105012345", "", "http://course.example.test/");
        aggregator.connectSinaWeiboSSO("http://course.example.test/sso");
        aggregator.connectWeChat("wx0123456789abcdef", "0123456789abcdef0123456789abcdef", "http://course.example.test/");
        auto nav = WNavigator::navigator();
        // Routes map URLs to registered class names. Login is Modal, so it is presented over the
        // root and closes by dismissal, which the first test checks through
        // presentingViewController.
        nav->urlMap().add("lm://root", "SocialSignInRoot");
        nav->urlMap().add("lm://login", "PZLoginViewController", ui::URLPatternMap::Mode::Modal);
        URLAction::open("lm://root");
        nav->window()->makeKeyAndVisible();
        // The driver is made only after the window is key and visible, which is why it is held in
        // an optional instead of being built with the fixture.
        driver.emplace();
        driver->playFramesUntilIdle();
    }
    // The web sign-in page once it has loaded.
    std::shared_ptr<services::WebAuthorizationView> page()
    {
        auto& ui = *driver;
        auto& aggregator = services::ShareAggregator::shared();
        // Returns null if the driver gives up before the view exists, has stopped loading and
        // holds non-empty HTML. Callers then fail on ASSERT_TRUE instead of dereferencing null.
        if (!ui.playFramesUntil([&] {
                auto p = aggregator.webAuthorization();
                return p && !p->webView()->isLoading() && !p->webView()->html().empty();
            }))
            return nullptr;
        ui.playFramesUntilIdle();
        return aggregator.webAuthorization();
    }
    static std::string linkTo(const services::WebAuthorizationView& page, const std::string& text)
    {
        std::smatch match;
        const std::string& html = page.webView()->html();
        // The text goes into the pattern unescaped, so it must hold no regex metacharacters. For
        // "拒绝", the pattern matches href="X">拒绝< and returns X. An empty string comes back when
        // nothing matches.
        const std::regex link("href=\"([^\"]+)\">" + text + "<");
        return std::regex_search(html, match, link) ? match[1].str() : std::string();
    }

    lmdemo::DemoPlatform demo;
    // Made once the window is up.
    std::optional<lmtest::UIDriver> driver;
};

} // namespace

LM_REGISTER_CLASS(ui::ViewController, SocialSignInRoot);

// Without the platforms' apps each sign-in button shows that platform's web page; agreeing signs
// the demo learner in through the account server's token sign-in, refusing ends quietly.
TEST_F(DemoSocialSignInTest, EachPlatformsWebPageSignsTheDemoLearnerInOrLeavesQuietly)
{
    struct Case {
        const char* button;
        const char* platform;
        const char* acc;
    };
    // Each case pairs the button's title, the platform name the page shows in its request line,
    // and the acc value the account server must receive for that platform.
    const Case cases[] = {{"QQ账号登录", "QQ", "cqq-course-app"},
                          {"新浪微博登录", "新浪微博", "tsina-course-app"},
                          {"微信账号登录", "微信", "weixin-app-morv"}};
    // Screenshots go to LM_SCREENSHOTS when it is set, else to the fixture's home() directory.
    const char* dir = std::getenv("LM_SCREENSHOTS");
    auto& ui = *driver;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        // The cast yields null, and the assert stops the case, if the route does not give a
        // PZLoginViewController.
        auto login = std::dynamic_pointer_cast<PZLoginViewController>(URLAction::open("lm://login"));
        ASSERT_TRUE(login);
        ui.playFramesUntilIdle();

        // Refusing: the page closes, nothing reaches the account server, the screen stays.
        ASSERT_TRUE(ui.tapText(c.button));
        auto shown = page();
        ASSERT_TRUE(shown);
        EXPECT_NE(shown->webView()->pageText().find(std::string("Morvane 申请使用你的") + c.platform + "账号登录"), std::string::npos);
        EXPECT_TRUE(ui.writePNG(std::filesystem::path(dir ? dir : home().string()) / (std::string("social-") + c.acc + ".png")));
        // The count taken before refusing lets the later checks show that neither the refusal nor
        // the bar's cancel adds a token sign-in.
        const size_t before = demo.server().requests("account", "/login/acc/login").size();
        shown->webView()->followLink(linkTo(*shown, "拒绝"));
        ui.playFramesUntilIdle();
        EXPECT_FALSE(services::ShareAggregator::shared().webAuthorization());
        // No superview means the page view was taken off screen, not just hidden.
        EXPECT_FALSE(shown->superview());
        EXPECT_EQ(demo.server().requests("account", "/login/acc/login").size(), before);
        EXPECT_FALSE(WUser::sharedInstance()->isLogined());

        // "取消" on the bar is a refusal too.
        ASSERT_TRUE(ui.tapText(c.button));
        shown = page();
        ASSERT_TRUE(shown);
        ASSERT_TRUE(ui.tap(shown->cancelButton()));
        ui.playFramesUntilIdle();
        EXPECT_FALSE(shown->superview());
        EXPECT_EQ(demo.server().requests("account", "/login/acc/login").size(), before);

        // Agreeing signs the demo learner in with the platform's token.
        ASSERT_TRUE(ui.tapText(c.button));
        shown = page();
        ASSERT_TRUE(shown);
        shown->webView()->followLink(linkTo(*shown, "授权并登录"));
        // Frames play until the shared user reports signed in. Exactly one more sign-in request
        // must then exist, carrying this platform's acc and tp "tpac".
        ASSERT_TRUE(ui.playFramesUntil([] { return WUser::sharedInstance()->isLogined(); }));
        EXPECT_EQ(WUser::sharedInstance()->userID(), demo.learner().id);
        const auto sent = demo.server().requests("account", "/login/acc/login");
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back().param("acc"), c.acc);
        EXPECT_EQ(sent.back().param("tp"), "tpac");
        // A presented screen loses its presentingViewController once it is dismissed, so this
        // waits for the login screen to close.
        ASSERT_TRUE(ui.playFramesUntil([&] { return !login->presentingViewController(); })) << "the sign-in screen closed";
        ui.playFramesUntilIdle();

        // Signing out at the end of each case makes the next platform start signed out, which its
        // isLogined check after refusing depends on.
        WUser::sharedInstance()->logout();
        ui.playFramesUntilIdle();
    }
}

// The mail sign-in with the mouse alone: the demo learner's address and password typed with taps
// on the drawn keyboard sign in.
TEST_F(DemoSocialSignInTest, TheMailSignInTakesTheDemoLearnerTypedOnTheDrawnKeysAlone)
{
    auto& ui = *driver;
    auto login = std::dynamic_pointer_cast<PZLoginViewController>(URLAction::open("lm://login"));
    ASSERT_TRUE(login);
    ui.playFramesUntilIdle();
    ASSERT_TRUE(ui.tapText("Kelvora通行证登录"));
    ui.playFramesUntilIdle();
    const auto learner = demo.learner();
    // Fields are found by placeholder and filled in order: the mail address, then the password.
    const std::pair<const char*, std::string> fields[] = {{"Kelvora邮箱", learner.mail}, {"邮箱密码", learner.password}};
    for (const auto& [placeholder, text] : fields) {
        SCOPED_TRACE(placeholder);
        ASSERT_TRUE(ui.tapText(placeholder)) << ui.dumpTree();
        ui.playFramesUntilIdle();
        // tapKeys fails if a character cannot be reached on the drawn keyboard. The keyboard
        // panel's dump then shows which keys were drawn.
        ASSERT_TRUE(lmtest::tapKeys(ui, text)) << ui.dumpTree(ui.find<ui::KeyboardPanel>());
        // A touch beside the fields closes the keyboard and the completions over the password.
        ASSERT_TRUE(ui.tapAt({5, 400}));
        ui.playFramesUntilIdle();
    }
    ASSERT_TRUE(ui.tapText("登录"));
    ASSERT_TRUE(ui.playFramesUntil([] { return WUser::sharedInstance()->isLogined(); }));
    EXPECT_EQ(WUser::sharedInstance()->userID(), learner.id);
    // The last request's username is the typed mail, so the mail form goes through the same
    // sign-in path as the platform tokens.
    EXPECT_EQ(demo.server().requests("account", "/login/acc/login").back().param("username"), learner.mail);
}

// Without the platforms' apps a share goes to the demo's stand-in, which shows what was shared
// and says nothing left the machine; going back answers the client as the app would.
TEST_F(DemoSocialSignInTest, EachShareGoesThroughTheDemosStandInAndSaysSo)
{
    using P = services::SharePlatform;
    auto& ui = *driver;
    auto& aggregator = services::ShareAggregator::shared();
    auto screen = WNavigator::navigator()->topViewController();
    ASSERT_TRUE(screen);
    // For each of the four platforms, an alert titled with the platform's displayName must appear.
    for (const P platform : {P::WeChatSession, P::WeChatTimeline, P::QQ, P::SinaWeibo}) {
        const std::string name = services::displayName(platform);
        SCOPED_TRACE(name);
        // As the sheet's button does, with a callback to hear the answer.
        std::optional<services::ShareResult> result;
        // The default share data is the course URL, the title "Morvane", and no image.
        aggregator.setDefaultShareData(platform, {"http://course.example.test/course/detail/1024", "Morvane", std::nullopt});
        aggregator.share(platform, "雅思7分冲刺精品班", nullptr, [&](const services::ShareResult& r) { result = r; });
        ASSERT_TRUE(ui.playFramesUntil([&] { return ui.findText("已分享到" + name) != nullptr; }));
        auto alert = ui.find<ui::AlertView>();
        ASSERT_TRUE(alert);
        EXPECT_NE(alert->message().find("http://course.example.test/course/detail/1024"), std::string::npos) << alert->message();
        EXPECT_NE(alert->message().find("不会真的发出"), std::string::npos) << alert->message();
        // The callback must not fire while the alert is up. It answers only after "返回Morvane" is
        // tapped.
        EXPECT_FALSE(result) << "answered before the learner went back";
        ASSERT_TRUE(ui.playFramesUntilIdle());
        ASSERT_TRUE(ui.tapText("返回Morvane")) << ui.dumpTree();
        // This waits for both the answer and the alert's removal, so the next platform starts with
        // no alert on screen.
        ASSERT_TRUE(ui.playFramesUntil([&] { return result.has_value() && !ui.find<ui::AlertView>(); }));
        EXPECT_TRUE(result->success) << result->error;
    }

    // The sheet's own button goes the same way.
    LMShareProvider::shareOnViewController(*screen);
    ASSERT_TRUE(ui.playFramesUntilIdle());
    ASSERT_TRUE(ui.tapText("微信好友"));
    EXPECT_TRUE(ui.playFramesUntil([&] { return ui.findText("已分享到微信好友") != nullptr; }));
}
