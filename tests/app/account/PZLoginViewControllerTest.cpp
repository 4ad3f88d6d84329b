#include <cstdlib>

#include "app/account/PZLoginViewController.h"
#include "app/Classes/Session/WUser.h"
#include "app/frame/AppDelegate.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WNavigator.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Lifetime.h"
#include "platform/core/PendingWork.h"
#include "platform/services/HostedAnalytics.h"
#include "platform/services/ShareAggregator.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "testing/AccountServerFixture.h"
#include "testing/LoggedEvents.h"
#include "testing/UIDriver.h"

// The sign-in screen with its calls into other subsystems recorded, in the order made.
class PZLoginTestScreen : public PZLoginViewController {
public:
    static std::vector<std::string>& log()
    {
        // A function-local static, so every instance and the fixture share one log; SetUp clears
        // it before each test.
        static std::vector<std::string> entries;
        return entries;
    }
    void getUserInfo() override
    {
        // Logged before delegating, so the entry marks when the user-info fetch starts relative to
        // the signed-in and complete entries.
        log().push_back("userStatus");
        PZLoginViewController::getUserInfo();
    }
};
// Empty screens for the root and rules routes, so opening them only shows or pushes them.
class PZLoginTestRoot : public WViewController {};
class PZLoginTestRules : public WViewController {};
// Registered under their class names so the URL map and ClassRegistry can create them from
// strings.
LM_REGISTER_CLASS(ui::ViewController, PZLoginTestScreen);
LM_REGISTER_CLASS(ui::ViewController, PZLoginTestRoot);
LM_REGISTER_CLASS(ui::ViewController, PZLoginTestRules);

namespace {

using lmdemo::Reply;

class PZLoginViewControllerTest : public lmtest::AccountServerFixture {
protected:
    void SetUp() override
    {
        AccountServerFixture::SetUp();
        PZLoginTestScreen::log().clear();
        // What follows the learner (the push binding, the addresses) hears of the sign-in here.
        following += WUser::sharedInstance()->isLoginedSignal().skip(1).subscribe([](bool on) {
            PZLoginTestScreen::log().push_back(on ? "signed in " + WUser::sharedInstance()->userID() : "signed out");
        });
        AppDelegate().setupUIAppearance();
        auto& aggregator = services::ShareAggregator::shared();
        // Each social service is registered with the aggregator before any screen is made, so its
        // sign-in button has a service to hand off to.
        aggregator.registerApp("key");
        aggregator.connectQQ("1101", "", "http://course.example.test");
        aggregator.connectSinaWeiboSSO("http://course.example.test/sso");
        aggregator.connectWeChat("wx01", "secret", "http://course.example.test");
        auto nav = WNavigator::navigator();
        nav->urlMap().add("lm://root", "PZLoginTestRoot");
        // Mapped as modal: the sign-in is presented over the root, which the completion block
        // checks through presentedViewController.
        nav->urlMap().add("lm://login", "PZLoginTestScreen", ui::URLPatternMap::Mode::Modal);
        URLAction::open("lm://root");
        nav->window()->makeKeyAndVisible();
        // The user-status reply carries id 5 and the nickname that the sign-in tests wait to see
        // stored.
        server.reply("GET", "course", "/api/user_status.jsonp", Reply::json({{"id", 5}, {"nickname", "小明"}}));
    }
    void TearDown() override
    {
        // Ends the signal subscription before the fixture tears down, so no later sign-out writes
        // to the log.
        following.clear();
        AccountServerFixture::TearDown();
    }
    std::shared_ptr<PZLoginTestScreen> openLogin()
    {
        // On success with nothing left presented over the root this logs "complete YES gone",
        // showing whether the sign-in had closed before it reported.
        std::function<void(bool)> complete = [this](bool ok) {
            PZLoginTestScreen::log().push_back(std::string("complete ") + (ok ? "YES" : "NO") +
                                               (WNavigator::navigator()->rootViewController()->presentedViewController() ? " open" : " gone"));
        };
        // Counted before the screen is made, so settle can tell this screen's switch request from
        // earlier ones.
        const size_t before = switchRequests();
        auto login = std::dynamic_pointer_cast<PZLoginTestScreen>(URLAction::openWithQuery("lm://login", {{"Complete", complete}}));
        settle(*login, before);
        return login;
    }
    size_t switchRequests() const { return server.requests("course", "/course/app/switches.json").size(); }
    // Waits until the host has had the WeChat switch request and its answer is in, so none is in
    // flight when the test ends. before: the switch requests before the screen was made.
    void settle(PZLoginViewController& login, size_t before)
    {
        login.loadViewIfNeeded();
        // Two conditions: a new switch request has arrived and no work is pending, meaning its
        // answer has been handled.
        EXPECT_TRUE(ui.playFramesUntil([&] { return switchRequests() > before && core::PendingWork::count() == 0; }));
        ui.playFramesUntilIdle();
    }
    // QQ, Sina Weibo, WeChat, Kelvora, shown or not.
    static std::vector<std::shared_ptr<ui::Button>> loginButtons(PZLoginViewController& login)
    {
        std::vector<std::shared_ptr<ui::Button>> out;
        // Looping over titles first keeps the result in the fixed order QQ, Weibo, WeChat, mail,
        // whatever the view-tree order; a missing title leaves the vector shorter.
        for (const char* title : {"QQ账号登录", "新浪微博登录", "微信账号登录", "Kelvora通行证登录"})
            for (const auto& b : lmtest::viewsIn<ui::Button>(login.view()))
                if (b->titleForState(ui::ControlState::Normal) == title)
                    out.push_back(b);
        return out;
    }
    // The screen's parts, found in its view tree: the green header (the slogan's), the terms
    // tick box and the terms link.
    std::shared_ptr<ui::View> header(PZLoginViewController& login)
    {
        // The header is found as the parent of the slogan label; null if no label has that text.
        for (const auto& label : lmtest::viewsIn<ui::Label>(login.view()))
            if (label->text() == "在 线 备 考 第 一 站")
                return label->superview();
        return nullptr;
    }
    static std::shared_ptr<ui::Button> termsBox(PZLoginViewController& login)
    {
        // Found by its normal-state background image, which stays the same after a tap, so the box
        // is found ticked or not.
        for (const auto& b : lmtest::viewsIn<ui::Button>(login.view()))
            if (b->backgroundImageForState(ui::ControlState::Normal) == ui::Image::named("checkbox_outline"))
                return b;
        return nullptr;
    }
    std::shared_ptr<ui::Button> rulesLink() { return std::dynamic_pointer_cast<ui::Button>(ui.findText("使用条款和隐私政策")); }

    // The mail sign-in opened from the sign-in screen, the account and password typed as a person
    // types them; answers the form.
    std::shared_ptr<ui::ViewController> typedMailForm(PZLoginViewController& login)
    {
        EXPECT_TRUE(ui.tapText("Kelvora通行证登录"));
        ui.playFramesUntilIdle();
        // The mail form comes up as the root of its own navigation controller presented over the
        // sign-in; null if nothing of that type is presented.
        auto presented = std::dynamic_pointer_cast<ui::NavigationController>(login.presentedViewController());
        if (!presented)
            return nullptr;
        auto form = presented->viewControllers().at(0);
        // The account is typed only in part; the username later sent is expected to be the full
        // address, completed by the form.
        EXPECT_TRUE(ui.typeText(lmtest::viewIn<InsetsTextField>(form->view()), "ann@kelvora.c"));
        // A tap on the form's first table row comes before the password, which is typed into the
        // field then focused.
        EXPECT_TRUE(ui.tapRow(0, 0));
        EXPECT_TRUE(ui.typeText("pw"));
        return form;
    }
    // Waits out "登录成功" and the closing of both screens.
    void waitForTheSignInToClose()
    {
        // Steps in order: the success hint, 0.6 s for the form's close to begin, the completion
        // entry, no pending work, then one more second for the hint and transitions to end.
        ASSERT_TRUE(ui.playFramesUntil([&] { return ui.findText("登录成功") != nullptr; }));
        advance(0.6);
        ASSERT_TRUE(ui.playFramesUntil([&] { return completed(); }));
        ASSERT_TRUE(ui.playFramesUntil([] { return core::PendingWork::count() == 0; }));
        advance(1);
        ui.playFramesUntilIdle();
    }

    bool completed() const
    {
        const auto& log = PZLoginTestScreen::log();
        // Only a last entry beginning "complete" counts, so earlier entries alone never end a
        // wait.
        return !log.empty() && log.back().starts_with("complete");
    }
    // The order a successful sign-in logs: the signal, then getUserInfo, then the completion with
    // the sign-in already dismissed.
    const std::vector<std::string> successSequence = {"signed in 5", "userStatus", "complete YES gone"};
    core::Lifetime following;

    lmtest::UIDriver ui;
};

} // namespace

TEST_F(PZLoginViewControllerTest, LayoutFollowsTheScreenHeight)
{
    struct Case {
        double height, header, logoTop, firstButtonGap;
    };
    // Worked numbers: at 480 points the header is 130 high, the logo 20 down and the first button
    // at 64 + 130 + 28 = 222; at 667 they are 160, 30 and 64 + 160 + 52 = 276.
    for (const Case c : {Case{480, 130, 20, 28}, Case{667, 160, 30, 52}}) {
        SCOPED_TRACE(c.height);
        ui::Screen::main().setSize({320, c.height});
        auto login = std::make_shared<PZLoginViewController>();
        settle(*login, switchRequests());
        ASSERT_TRUE(header(*login));
        EXPECT_EQ(header(*login)->frame(), (ui::Rect{0, 64, 320, c.header})) << "the short header on a 480-point screen";
        EXPECT_EQ(header(*login)->subviews().at(0)->frame().minY(), c.logoTop);
        const auto buttons = loginButtons(*login);
        ASSERT_EQ(buttons.size(), 4u);
        EXPECT_EQ(Sizes::top(*buttons[0]), 64 + c.header + c.firstButtonGap);
        // The four buttons are stacked with no gap between them.
        for (size_t i = 1; i < 4; ++i)
            EXPECT_EQ(Sizes::top(*buttons[i]), Sizes::bottom(*buttons[i - 1]));
        // The tick box's bottom is 24 points above the screen's bottom edge.
        EXPECT_EQ(Sizes::bottom(*termsBox(*login)), c.height - 24);
    }
}

TEST_F(PZLoginViewControllerTest, UntickedTermsDisableAllButWeChat)
{
    auto login = openLogin();
    ASSERT_TRUE(login);
    const auto buttons = loginButtons(*login); // QQ, Sina Weibo, WeChat, Kelvora

    // The box starts ticked, so one tap unticks it.
    ASSERT_TRUE(ui.tap(termsBox(*login)));
    EXPECT_FALSE(termsBox(*login)->isSelected());
    EXPECT_FALSE(buttons[0]->isEnabled());
    EXPECT_FALSE(buttons[1]->isEnabled());
    EXPECT_FALSE(buttons[3]->isEnabled());
    EXPECT_TRUE(buttons[2]->isEnabled()) << "WeChat is meant to stay available";
    ASSERT_TRUE(ui.tap(buttons[2]));
    // WeChat still hands off while unticked: the aggregator records one opened URL.
    EXPECT_EQ(services::ShareAggregator::shared().openedURLs().size(), 1u);
    ASSERT_TRUE(ui.tap(termsBox(*login)));
    for (const auto& button : buttons)
        EXPECT_TRUE(button->isEnabled());
}

TEST_F(PZLoginViewControllerTest, EachEntryLogsItsEventAndTheTermsLinkOpensTheRules)
{
    services::HostedAnalytics::shared().startWithAppKey("k", 0, "App Store");
    WNavigator::navigator()->urlMap().add("lm://rules", "PZLoginTestRules");
    auto login = openLogin();
    ASSERT_TRUE(login);
    const auto buttons = loginButtons(*login);
    const std::pair<std::shared_ptr<ui::Button>, const char*> cases[] = {
        {buttons[0], "QQEntryBtn"},
        {buttons[1], "WeiboEntryBtn"},
        {buttons[2], "WechatEntryBtn"},
        {buttons[3], "KelvoraEntryBtn"},
        {rulesLink(), "ItemBtn"},
    };
    for (const auto& [button, event] : cases) {
        SCOPED_TRACE(event);
        ASSERT_TRUE(ui.tap(button));
        ui.playFramesUntilIdle();
        EXPECT_EQ(lmtest::eventsNamed(event).size(), 1u);
        // The mail entry presents a form, which is dismissed directly; each social entry is
        // answered with a cancel so none is left waiting; the rules link needs neither.
        if (button == buttons[3]) {
            ASSERT_TRUE(login->presentedViewController()) << "the mail sign-in is up";
            login->dismissViewControllerAnimated(false);
        } else if (button != rulesLink()) {
            services::ShareAggregator::shared().playAnswer({{"error", "cancel"}});
        }
        ui.playFramesUntilIdle();
    }
    ASSERT_TRUE(login->navigationController());
    EXPECT_TRUE(std::dynamic_pointer_cast<PZLoginTestRules>(login->navigationController()->topViewController()))
        << "the rules open on the sign-in's own stack";
    // Neither the entry taps nor the cancels reached the account server.
    EXPECT_TRUE(accountRequests("login").empty());
}

TEST_F(PZLoginViewControllerTest, OnlyASwitchWithTheFlagSetHidesWeChat)
{
    // Only a text/plain body whose result object sets hideWeixinLogin true hides WeChat; a flag
    // outside result, a body that is not JSON, or an HTML content type all leave it shown.
    const std::pair<Reply, bool> cases[] = {
        {Reply::text(R"({"result":{"hideWeixinLogin":false}})", "text/plain"), false},
        {Reply::text(R"({"other":{"hideWeixinLogin":true}})", "text/plain"), false},
        {Reply::text("not json", "text/plain"), false},
        {Reply::text(R"({"result":{"hideWeixinLogin":true}})", "text/html"), false},
        {Reply::text(R"({"result":{"hideWeixinLogin":true}})", "text/plain"), true},
    };
    for (const auto& [reply, hides] : cases) {
        SCOPED_TRACE(reply.body);
        server.reply("GET", "course", "/course/app/switches.json", reply);
        auto login = std::make_shared<PZLoginViewController>();
        settle(*login, switchRequests());
        const auto buttons = loginButtons(*login);
        EXPECT_EQ(buttons[2]->isHidden(), hides);
        // With WeChat shown the mail button starts 50 below Weibo's bottom; with it hidden the gap
        // closes to 38.
        EXPECT_EQ(Sizes::top(*buttons[3]), Sizes::bottom(*buttons[1]) + (hides ? 38 : 50));
    }
}

TEST_F(PZLoginViewControllerTest, SocialSignInGoesFromTheAggregatorThroughTheAccountServer)
{
    // The reply gives userid 5, the VELD-PC value and a session cookie.
    replyAccount("login", {{"userid", 5}, {"VELD-PC", "pc5"}}, {"VELD_SESS=s5; Path=/"});
    auto login = openLogin();
    auto& aggregator = services::ShareAggregator::shared();
    auto terms = ui.findText("我已阅读并同意");
    ASSERT_TRUE(terms);
    // Waits until the terms label has drawn its contents, so the screenshot includes it.
    ASSERT_TRUE(ui.playFramesUntil([&] { return terms->layer().contents() != nullptr; }));
    // LM_SCREENSHOTS picks the folder if set, otherwise the test's home directory.
    const char* dir = std::getenv("LM_SCREENSHOTS");
    EXPECT_TRUE(ui.writePNG(std::filesystem::path(dir ? dir : home().string()) / "sign-in.png"));

    // Backing out in the outside app sends nothing and leaves the screen up.
    ASSERT_TRUE(ui.tapText("QQ账号登录"));
    // The outside app answers with a cancel.
    ASSERT_TRUE(aggregator.playAnswer({{"error", "cancel"}}));
    ui.playFramesUntilIdle();
    EXPECT_TRUE(accountRequests("login").empty());
    EXPECT_TRUE(PZLoginTestScreen::log().empty());

    ASSERT_TRUE(ui.tapText("微信账号登录"));
    ASSERT_TRUE(aggregator.playAnswer({{"access_token", "tok"}, {"openid", "oid"}}));
    ASSERT_TRUE(ui.playFramesUntil([&] { return completed(); }));
    EXPECT_EQ(PZLoginTestScreen::log(), successSequence);
    const auto sent = accountRequests("login");
    ASSERT_EQ(sent.size(), 1u);
    // The token and open ID from the aggregator are forwarded to the account server, together with
    // the WeChat app's acc value.
    EXPECT_EQ(sent[0].param("access_token"), "tok");
    EXPECT_EQ(sent[0].param("acc"), "weixin-app-morv");
    EXPECT_EQ(sent[0].param("opid"), "oid");
    ASSERT_TRUE(ui.playFramesUntil([] { return WUser::sharedInstance()->userName() == "小明"; }));
    EXPECT_TRUE(WUser::sharedInstance()->isLogined());
}

TEST_F(PZLoginViewControllerTest, AnUnreachableAccountServerShowsItsTextOnTheScreen)
{
    Reply cut = Reply::text(std::string(100, 'x'));
    // dropAfter = 0 cuts the reply off, so the account request fails instead of answering.
    cut.dropAfter = 0;
    server.reply("GET", "account", accountPath("login"), cut);
    auto login = openLogin();

    ASSERT_TRUE(ui.tapText("新浪微博登录"));
    ASSERT_TRUE(services::ShareAggregator::shared().playAnswer({{"access_token", "tok"}, {"openid", "uid"}}));
    ASSERT_TRUE(ui.playFramesUntil([&] { return !accountRequests("login").empty(); }));
    ASSERT_TRUE(ui.playFramesUntil([&] {
        auto hud = ui::ProgressHUD::HUDForView(login->view());
        return hud && hud->labelText() == "获取用户信息失败!";
    }));
    EXPECT_EQ(ui::ProgressHUD::allHUDsForView(login->view()).size(), 1u) << "the spinner has gone";
    // The error hint is gone 3 s later.
    advance(3);
    EXPECT_TRUE(ui::ProgressHUD::allHUDsForView(login->view()).empty());
    // No signed-in or complete entry: a failed sign-in reports nothing to the opener.
    EXPECT_TRUE(PZLoginTestScreen::log().empty());
}

TEST_F(PZLoginViewControllerTest, MailSignInClosesBothScreensThenReportsOnce)
{
    replyAccount("login", {{"userid", 5}, {"VELD-PC", "pc5"}});
    auto login = openLogin();
    ASSERT_TRUE(ui.tapText("Kelvora通行证登录"));
    ui.playFramesUntilIdle();
    auto presented = std::dynamic_pointer_cast<ui::NavigationController>(login->presentedViewController());
    ASSERT_TRUE(presented);
    auto form = std::dynamic_pointer_cast<PZNetLoginViewController>(presented->viewControllers().at(0));
    ASSERT_TRUE(form);

    ASSERT_TRUE(ui.tap(lmtest::viewIn<InsetsTextField>(form->view())));
    ASSERT_TRUE(ui.typeText("ann@kelvora.c"));
    ASSERT_TRUE(ui.tapRow(0, 0));
    ASSERT_TRUE(ui.typeText("pw"));
    ASSERT_TRUE(ui.tapText("登录"));
    ASSERT_TRUE(ui.playFramesUntil([&] { return ui.findText("登录成功") != nullptr; }));
    EXPECT_TRUE(PZLoginTestScreen::log().empty()) << "nothing before the form has closed";
    // At 0.4 s the form is still presented; by 0.6 s it has begun to leave.
    advance(0.4);
    EXPECT_EQ(login->presentedViewController(), presented);
    advance(0.2);
    // A cross-dissolve: the form fades out where it stands.
    const auto leaving = presented->view();
    EXPECT_EQ(leaving->presentationFrame().y(), 0);
    EXPECT_GT(leaving->presentationAlpha(), 0);
    EXPECT_LT(leaving->presentationAlpha(), 1);
    ASSERT_TRUE(ui.playFramesUntil([&] { return completed(); }));
    EXPECT_EQ(leaving->alpha(), 1) << "a view presented again starts whole";
    EXPECT_EQ(PZLoginTestScreen::log(), successSequence);
    EXPECT_EQ(accountRequests("login").at(0).param("username"), "ann@kelvora.com");
    ASSERT_TRUE(ui.playFramesUntil([] { return WUser::sharedInstance()->userName() == "小明"; }));
    EXPECT_EQ(PZLoginTestScreen::log().size(), successSequence.size()) << "reported once";
    EXPECT_FALSE(WNavigator::navigator()->rootViewController()->presentedViewController());
}

// A person's second tap on "登录" lands wherever the first left things: on the overlay while the
// sign-in is out, or on the form itself while "登录成功" shows. Neither signs in again, and the
// opener hears of the sign-in once.
TEST_F(PZLoginViewControllerTest, ASecondTapOnSignInSignsInOnce)
{
    replyAccount("login", {{"userid", 5}, {"VELD-PC", "pc5"}});
    struct Case {
        const char* name;
        core::Seconds gap;
        bool answerFirst; // "登录成功" shows before the second tap
    };
    // Two timings: 50 ms apart, so the second tap lands while the request is out; 250 ms, after
    // the success hint has appeared.
    const Case cases[] = {{"within 50 ms", 0.05, false}, {"during 登录成功", 0.25, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto login = openLogin();
        PZLoginTestScreen::log().clear();
        ASSERT_TRUE(typedMailForm(*login));
        const size_t before = accountRequests("login").size();
        // What must hold before the second tap: the hint shown, or the first request sent.
        const auto between = [&] { return c.answerFirst ? ui.findText("登录成功") != nullptr : accountRequests("login").size() > before; };
        ASSERT_TRUE(ui.doubleTap(ui.findText("登录"), c.gap, between));
        waitForTheSignInToClose();
        EXPECT_EQ(accountRequests("login").size(), before + 1);
        EXPECT_EQ(PZLoginTestScreen::log(), successSequence);
        EXPECT_FALSE(WNavigator::navigator()->rootViewController()->presentedViewController());
        // Signs out so the next case starts signed out again.
        WUser::sharedInstance()->logout();
    }
}

// A field tapped while "登录成功" shows starts editing; the next tap, on "登录" (off, so it goes
// to the form behind it), ends that editing. The button stays off through it, and no tap then
// signs in again.
TEST_F(PZLoginViewControllerTest, AFieldTappedDuringSignedInLeavesSignInOff)
{
    replyAccount("login", {{"userid", 5}, {"VELD-PC", "pc5"}});
    auto login = openLogin();
    PZLoginTestScreen::log().clear();
    auto form = typedMailForm(*login);
    ASSERT_TRUE(form);
    auto signIn = std::dynamic_pointer_cast<ui::Button>(ui.findText("登录"));
    ASSERT_TRUE(signIn);
    const size_t before = accountRequests("login").size();
    ASSERT_TRUE(ui.tap(signIn));
    ASSERT_TRUE(ui.playFramesUntil([&] { return ui.findText("登录成功") != nullptr; }));
    auto password = lmtest::viewsIn<InsetsTextField>(form->view()).at(1);
    // Focused at once, while the hint shows: the form has just moved there, so a finger would
    // first have to look at it.
    ASSERT_TRUE(password->becomeFirstResponder());
    ASSERT_TRUE(password->isFirstResponder());
    // 登录 pressed at once, as a tap there would (ending the editing first), though the form has
    // just moved under it and a finger would have to look: the closing screen would not wait.
    ui.window()->endEditing(true);
    // The action is sent directly, after ending editing as a real tap would, rather than tapping a
    // form that has just moved.
    signIn->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_FALSE(password->isFirstResponder());
    // The button is off after the first action, so the second send makes no new request.
    EXPECT_FALSE(signIn->isEnabled());
    signIn->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    waitForTheSignInToClose();
    EXPECT_EQ(accountRequests("login").size(), before + 1);
    EXPECT_EQ(PZLoginTestScreen::log(), successSequence);
}
