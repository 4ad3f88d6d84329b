/*
 * Runs the sign-in screen. viewDidLoad builds a green header, four stacked sign-in buttons with
 * icons and separators, and the terms row, then asks the course site whether WeChat sign-in should
 * be hidden. The QQ, Weibo and WeChat buttons authorize through the share aggregator and hand the
 * token to the shared account server, which reports back through the delegate methods. The mail
 * button presents its own form, which reports through kelvoraLoginSuccess. Both paths end in
 * loginSucceeded, which marks the user logged in, refreshes the user status, closes the screen and
 * then calls the "Complete" callback taken from the route's query. Button actions and network
 * replies are guarded by a weak reference, so they do nothing once the screen is gone.
 */
#include "app/account/PZLoginViewController.h"

#include "app/Classes/Settings/LMSettings.h"
#include "app/Classes/Session/WUser.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WLabel.h"
#include "app/kit/WNavigationController.h"
#include "app/kit/WNavigator.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/net/Url.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"

LM_REGISTER_CLASS(ui::ViewController, PZLoginViewController);

namespace {

// The account client's overlays over the sign-in screen's view: a spinner while the social
// sign-in request runs, then a text when it failed.
class LoginProgressHUD : public PZAuthServerProgress {
public:
    // Both the view and the spinner are held weakly, so this object keeps neither alive, and once
    // either is gone the matching call does nothing.
    explicit LoginProgressHUD(std::weak_ptr<ui::View> view) : m_view(std::move(view)) {}

    void showProgress() override
    {
        if (auto view = m_view.lock()) {
            // The spinner animates in and removes itself from its superview when hidden. Only the
            // latest spinner is remembered, so hideProgress hides the last one shown.
            auto hud = ui::ProgressHUD::showHUDAddedTo(view, true);
            hud->setRemoveFromSuperViewOnHide(true);
            m_spinner = hud;
        }
    }
    void hideProgress() override
    {
        // Hides without animation; if no spinner was shown, or it has already been released,
        // nothing happens.
        if (auto hud = m_spinner.lock())
            hud->hide(false);
    }
    void showText(const std::string& text, core::Seconds hideAfter) override
    {
        auto view = m_view.lock();
        if (!view)
            return;
        auto hud = ui::ProgressHUD::showHUDAddedTo(view, true);
        hud->setRemoveFromSuperViewOnHide(true);
        hud->setMode(ui::ProgressHUDMode::Text);
        hud->setLabelText(text);
        // The text overlay hides itself, animated, after hideAfter seconds and then leaves its
        // superview.
        hud->hide(true, hideAfter);
    }

private:
    std::weak_ptr<ui::View> m_view;
    std::weak_ptr<ui::ProgressHUD> m_spinner;
};

std::string courseHost()
{
    // Uses the authority of the course site root, so a root with a port keeps the host:port form
    // in the switches URL built below.
    return LMSettings::shared().courseSiteRoot().authority;
}

} // namespace

void PZLoginViewController::initWithNavigatorURL(const std::string&, const core::ValueMap& query)
{
    LM_ASSERT_MAIN();
    // The route's "Complete" entry is read as a bool callback; loginSucceeded calls it only when
    // it is set.
    m_complete = core::at(query, "Complete").callback<void(bool)>();
}

// Layout

void PZLoginViewController::viewDidLoad()
{
    WListTableViewController::viewDidLoad();
    // Keeps the shared account server and points its delegate at this screen through a weak
    // reference, so social sign-in results arrive in pzAuthServerLoginSuccessed and
    // pzAuthServerLoginFailed.
    auto weak = weakSelf<PZLoginViewController>();
    m_pzAuthServer = PZAuthServer::sharedInstance();
    m_pzAuthServer->setDelegate(weak);

    const double screenWidth = ui::Screen::main().bounds().width();
    view()->setBackgroundColor(ui::Color::white());
    // Screens under 500 points tall get a 130-point header, a logo 20 points from its top and a
    // 28-point gap before the first button. Taller screens get 160, 30 and 52.
    m_isIphone4 = ui::Screen::main().bounds().height() < 500;

    m_headerView = std::make_shared<ui::View>(ui::Rect{0, pzNavigationBarHeight(), screenWidth, m_isIphone4 ? 130.0 : 160.0});
    m_headerView->setBackgroundColor(WColorWithHex(0x09BC64));
    view()->addSubview(m_headerView);
    auto logo = std::make_shared<ui::ImageView>(ui::Image::named("登录logo"));
    Sizes::setTop(*logo, m_isIphone4 ? 20 : 30);
    Sizes::setCenterX(*logo, screenWidth / 2);
    m_headerView->addSubview(logo);
    auto slogan = std::make_shared<ui::Label>();
    slogan->setTextColor(ui::Color::white());
    slogan->setFont(WSystemFont(15));
    slogan->setText("在 线 备 考 第 一 站");
    slogan->sizeToFit();
    Sizes::setCenterX(*slogan, screenWidth / 2);
    Sizes::setTop(*slogan, Sizes::bottom(*logo) + 13);
    m_headerView->addSubview(slogan);

    m_qqLoginButton = createCommonLoginButton("QQ账号登录");
    m_sinaLoginButton = createCommonLoginButton("新浪微博登录");
    m_wechatButton = createCommonLoginButton("微信账号登录");
    m_kelvoraLoginButton = createCommonLoginButton("Kelvora通行证登录");
    m_buttons = {m_qqLoginButton, m_sinaLoginButton, m_wechatButton, m_kelvoraLoginButton};
    // Stacks the 50-point buttons with no gap, in m_buttons order. A header ending at y 200 on a
    // tall screen puts them at 252, 302, 352 and 402.
    double top = Sizes::bottom(*m_headerView) + (m_isIphone4 ? 28 : 52);
    for (const auto& button : m_buttons) {
        Sizes::setTop(*button, top);
        top = Sizes::bottom(*button);
    }
    // Runs after the stacking because it reads each button's final frame for the separators and
    // icons.
    generateViews();

    // Wraps a member action in a control handler that runs only while the screen is alive; this is
    // used only inside that guard.
    auto on = [this, weak](void (PZLoginViewController::*action)()) {
        return core::guarded(weak, [this, action](ui::Control&) { (this->*action)(); });
    };
    m_qqLoginButton->addAction(ui::ControlEvent::TouchUpInside, on(&PZLoginViewController::qqLogin));
    m_sinaLoginButton->addAction(ui::ControlEvent::TouchUpInside, on(&PZLoginViewController::sinaLogin));
    m_kelvoraLoginButton->addAction(ui::ControlEvent::TouchUpInside, on(&PZLoginViewController::netLogin));
    m_wechatButton->addAction(ui::ControlEvent::TouchUpInside, on(&PZLoginViewController::wechatLogin));

    m_checkButton = ui::Button::make(ui::ButtonType::Custom);
    m_checkButton->setFrame({0, 0, 26, 26});
    m_checkButton->setBackgroundImage(ui::Image::named("checkbox_outline"), ui::ControlState::Normal);
    m_checkButton->setBackgroundImage(ui::Image::named("checkbox"), ui::ControlState::Selected);
    // The box starts ticked, matching the sign-in buttons, which start enabled.
    m_checkButton->setSelected(true);
    m_checkButton->addAction(ui::ControlEvent::TouchUpInside, on(&PZLoginViewController::checkButtonAction));
    m_rulesButton = ui::Button::make(ui::ButtonType::Custom);
    m_rulesButton->setTitle("使用条款和隐私政策", ui::ControlState::Normal);
    m_rulesButton->setTitleColor(WColorWithHex(0x09BC64), ui::ControlState::Normal);
    m_rulesButton->titleLabel()->setFont(WSystemFont(14));
    m_rulesButton->sizeToFit();
    m_rulesButton->addAction(ui::ControlEvent::TouchUpInside, on(&PZLoginViewController::rulesButtonAction));
    // Must follow the rules button's sizeToFit, because the row is centered from the widths of the
    // box, the label and that button.
    layoutTermsRow();

    // Runs last, once the WeChat and Kelvora buttons have their frames, because hiding WeChat
    // moves the Kelvora button.
    checkWechatStatus();
}

std::shared_ptr<ui::Button> PZLoginViewController::createCommonLoginButton(const std::string& title)
{
    auto button = ui::Button::make(ui::ButtonType::Custom);
    button->setTitle(title, ui::ControlState::Normal);
    button->setTitleColor(WColorWithGray(153), ui::ControlState::Normal);
    button->titleLabel()->setFont(WSystemFont(14));
    button->setFrame({0, 0, 150, 50});
    // Centered 18 points right of the view's middle; generateViews hangs each icon just left of
    // this frame.
    Sizes::setCenterX(*button, Sizes::width(*view()) / 2 + 18);
    view()->addSubview(button);
    return button;
}

void PZLoginViewController::generateViews()
{
    // Icon names in the same order as m_buttons, so index i pairs a button with its icon: four
    // names for four buttons.
    static const char* const kIcons[] = {"腾讯", "微博", "微信", "Kelvora"};
    const double screenWidth = ui::Screen::main().bounds().width();
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const auto& button = m_buttons[i];
        if (button != m_kelvoraLoginButton) {
            // Every button except the Kelvora one gets a one-pixel separator along its bottom
            // edge, inset 48 points on each side. 1 / scale is one pixel, for example 0.5 points
            // on a 2x screen.
            auto line = std::make_shared<ui::View>(ui::Rect{48, Sizes::bottom(*button), screenWidth - 96, 1 / ui::Screen::main().scale()});
            line->setBackgroundColor(WColorWithGray(200));
            view()->addSubview(line);
        }
        auto icon = std::make_shared<ui::ImageView>(ui::Image::named(kIcons[i]));
        Sizes::setCenterY(*icon, Sizes::centerY(*button));
        // The icon's center sits 5 points left of the button's left edge, level with the button's
        // vertical center.
        Sizes::setCenterX(*icon, Sizes::left(*button) - 5);
        view()->addSubview(icon);
    }
}

void PZLoginViewController::layoutTermsRow()
{
    auto label = std::make_shared<WLabel>();
    label->setFont(WSystemFont(14));
    label->setTextColor(WColorWithHex(0x9B9B9B));
    label->setText("我已阅读并同意");
    Sizes::w_sizeToFit(*label);

    const double W = Sizes::width(*view());
    Sizes::setBottom(*m_checkButton, Sizes::height(*view()) - 24);
    // Centers the row as a whole. With a 320-point view and widths of 26, 98 and 126 for the box,
    // label and link, the box starts at (320 - 126 - 26 - 98 - 8) / 2 = 31.
    Sizes::setLeft(*m_checkButton, (W - Sizes::width(*m_rulesButton) - Sizes::width(*m_checkButton) - Sizes::width(*label) - 8) / 2);
    // The label starts 12 points right of the box and the link right after the label. Both are
    // centered vertically on the box, whose bottom sits 24 points above the view's bottom.
    Sizes::setLeft(*label, Sizes::right(*m_checkButton) + 12);
    Sizes::setLeft(*m_rulesButton, Sizes::right(*label));
    Sizes::setCenterY(*label, Sizes::centerY(*m_checkButton));
    Sizes::setCenterY(*m_rulesButton, Sizes::centerY(*m_checkButton));
    for (const std::shared_ptr<ui::View>& v : {std::shared_ptr<ui::View>(m_checkButton), std::shared_ptr<ui::View>(label),
                                               std::shared_ptr<ui::View>(m_rulesButton)})
        view()->addSubview(v);
}

// Terms

void PZLoginViewController::checkButtonAction()
{
    LM_ASSERT_MAIN();
    // The box flips first so the loop below reads its new state. Unticking disables the QQ, Weibo
    // and Kelvora buttons, and ticking enables them again.
    m_checkButton->setSelected(!m_checkButton->isSelected());
    // WeChat stays available whatever the box says.
    for (const auto& button : {m_qqLoginButton, m_sinaLoginButton, m_kelvoraLoginButton})
        button->setEnabled(m_checkButton->isSelected());
}

void PZLoginViewController::rulesButtonAction()
{
    LM_ASSERT_MAIN();
    PZLogEvent("ItemBtn");
    URLAction::open("lm://rules");
}

void PZLoginViewController::checkWechatStatus()
{
    LM_ASSERT_MAIN();
    // Creates a new client on each call and keeps it in m_switchesClient, so the member holds it
    // while the request runs.
    m_switchesClient = net::HttpClient::create();
    m_switchesClient->setReplyKind(net::ReplyKind::Text);
    m_switchesClient->setAcceptableContentTypes({"text/plain"});
    auto weak = weakSelf<PZLoginViewController>();
    m_switchesClient->GET("http://" + courseHost() + "/course/app/switches.json", nullptr,
                          core::guarded(weak, [this](const auto&, const std::optional<core::Json>& reply, const std::optional<net::Error>& error) {
                              // A network error, no reply, text that is not a JSON object, or a
                              // missing "result" all leave WeChat visible.
                              if (error || !reply)
                                  return;
                              const auto switches = core::parseJson(core::asText(*reply));
                              if (!switches || !switches->is_object() || !switches->contains("result"))
                                  return;
                              // Only a "hideWeixinLogin" entry inside "result" that reads as true
                              // hides the button.
                              if (core::asBool(core::at(core::asDict(switches->at("result")), "hideWeixinLogin")))
                                  hideWeixinLogin();
                          }));
}

void PZLoginViewController::hideWeixinLogin()
{
    LM_ASSERT_MAIN();
    m_wechatButton->setHidden(true);
    // Lifts the Kelvora button to 38 points under the Weibo button, into the space the hidden
    // WeChat button leaves.
    Sizes::setTop(*m_kelvoraLoginButton, Sizes::bottom(*m_sinaLoginButton) + 38);
}

// Sign-in

void PZLoginViewController::qqLogin() { socialLogin("QQEntryBtn", services::SharePlatform::QZone, PZAuthServer::QQ); }
void PZLoginViewController::sinaLogin() { socialLogin("WeiboEntryBtn", services::SharePlatform::SinaWeibo, PZAuthServer::SinaWeibo); }
void PZLoginViewController::wechatLogin() { socialLogin("WechatEntryBtn", services::SharePlatform::WeChatSession, PZAuthServer::WeChat); }

void PZLoginViewController::socialLogin(const char* event, services::SharePlatform platform, int type)
{
    // The tap is logged before authorizing. A failed authorization or a missing stored account
    // ends the attempt silently, and type is passed on unchanged.
    PZLogEvent(event);
    auto weak = weakSelf<PZLoginViewController>();
    services::ShareAggregator::shared().authorize(
        platform, core::guarded(weak, [this, platform, type](bool success, const std::string&, const std::string&, const std::string&) {
            if (!success)
                return;
            // The token and open id come from the aggregator's stored account for the same
            // platform, not from the callback's strings.
            if (auto account = services::ShareAggregator::shared().socialAccount(platform))
                _logInAuthServerWithToken(account->accessToken, account->openId, type);
        }));
}

void PZLoginViewController::_logInAuthServerWithToken(const std::string& token, const std::string& openId, int type)
{
    LM_ASSERT_MAIN();
    // Each attempt gets a new overlay object over this screen's view; the result comes back
    // through the delegate set in viewDidLoad.
    PZAuthServer::sharedInstance()->loginInAuthServerWithToken(token, openId, std::make_shared<LoginProgressHUD>(view()), type);
}

void PZLoginViewController::netLogin()
{
    LM_ASSERT_MAIN();
    PZLogEvent("KelvoraEntryBtn");
    auto form = std::make_shared<PZNetLoginViewController>();
    // The form reports a mail sign-in to this screen through kelvoraLoginSuccess, which leads to
    // loginSucceeded like the social paths.
    form->setLoginDelegate(selfAs<PZLoginViewController>());
    auto navigation = std::make_shared<WNavigationController>();
    // The navigation controller is initialized before it takes the form as its root.
    navigation->init();
    navigation->initWithRootViewController(form);
    presentViewController(navigation, true);
}

void PZLoginViewController::loginSucceeded()
{
    // The user is marked logged in before getUserInfo sends its status request.
    WUser::sharedInstance()->didLogin();
    getUserInfo();
    // The screen is gone when the opener hears of the sign-in.
    auto complete = m_complete;
    // The callback was copied by value, so the completion reads nothing from the screen; an unset
    // callback is skipped.
    dismissViewControllerAnimated(true, [complete] {
        if (complete)
            complete(true);
    });
}

void PZLoginViewController::loadUserStatus()
{
    // Completes after the screen has started closing: nothing here may need the screen.
    LMHTTPManager::baseManager()->GET("api/user_status.jsonp", nullptr, [](const auto&, const std::optional<core::Json>& reply,
                                                                           const std::optional<net::Error>& error) {
        // Captures nothing, so it works without a screen. Only a JSON object reply updates the
        // user; an error or any other reply leaves the user unchanged.
        if (!error && reply && reply->is_object())
            WUser::sharedInstance()->updateWithDictionary(*reply);
    });
}

void PZLoginViewController::getCellphone()
{
    LM_ASSERT_MAIN();
    // Sent with an empty JSON object as its parameters.
    LMHTTPManager::baseManager()->GET("user/getUserMobile.json", core::Json::object(),
                                      [](const auto&, const std::optional<core::Json>& reply, const std::optional<net::Error>& error) {
                                          if (error || !reply)
                                              return;
                                          const core::Json& result = core::at(*reply, "result");
                                          // A null "result" clears the stored number and a
                                          // non-empty text sets it; an empty text leaves the
                                          // stored value as it was.
                                          if (result.is_null())
                                              WUser::sharedInstance()->setCellphone(std::nullopt);
                                          else if (const std::string phone = core::asText(result); !phone.empty())
                                              WUser::sharedInstance()->setCellphone(phone);
                                      });
}
