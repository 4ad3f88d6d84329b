#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Classes/AuthServer/PZAuthServer.h"
#include "app/account/PZNetLoginViewController.h"
#include "app/kit/WListTableViewController.h"
#include "platform/net/HttpClient.h"
#include "platform/services/ShareAggregator.h"
#include "platform/ui/Button.h"

// The sign-in screen behind the modal route "lm://login": QQ, Sina Weibo and WeChat accounts
// through the share aggregator and the account server, a Kelvora mail or passport account through
// the mail form it presents, and the terms checkbox. After a sign-in it binds the push channel,
// refreshes the current user and the delivery addresses, closes, then calls the route's
// "Complete" callback with true.
//   URLAction::openWithQuery("lm://login", {{"Complete", std::function<void(bool)>([](bool ok) { ... })}});
// It is a list screen that shows no rows: the layout sits over its empty table. Main thread only.
class PZLoginViewController : public WListTableViewController, public PZAuthServerDelegate, public PZNetLoginViewControllerDelegate {
public:
    void initWithNavigatorURL(const std::string& url, const core::ValueMap& query) override;

    // GET "api/user_status.jsonp" into the current user; failures change nothing.
    virtual void getUserInfo() { loadUserStatus(); }
    // The same request without a screen (a sign-in made before any screen opens).
    static void loadUserStatus();

    void pzAuthServerLoginSuccessed() override { loginSucceeded(); }
    void pzAuthServerLoginFailed() override {}
    void kelvoraLoginSuccess() override { loginSucceeded(); }

    bool hasPZNavigationBar() const override { return true; }
    bool autoGenerateBackBarButtonItem() const override { return true; }
    bool hideNavigationBar() const override { return true; }
    std::string title() const override { return "登录"; }
    std::string logViewName() const override { return "EntryPage"; }

    void viewDidLoad() override;

private:
    void qqLogin();
    void sinaLogin();
    void wechatLogin();
    void netLogin();
    void checkButtonAction();
    void rulesButtonAction();
    void checkWechatStatus();
    void _logInAuthServerWithToken(const std::string& token, const std::string& openId, int type);
    void getCellphone();
    void hideWeixinLogin();
    std::shared_ptr<ui::Button> createCommonLoginButton(const std::string& title);
    void generateViews();
    void layoutTermsRow();
    void socialLogin(const char* event, services::SharePlatform platform, int type);
    void loginSucceeded();

    std::function<void(bool)> m_complete;
    std::shared_ptr<PZAuthServer> m_pzAuthServer;
    std::shared_ptr<ui::Button> m_qqLoginButton, m_sinaLoginButton, m_wechatButton, m_kelvoraLoginButton;
    // QQ, Sina Weibo, WeChat, Kelvora.
    std::vector<std::shared_ptr<ui::Button>> m_buttons;
    std::shared_ptr<ui::Button> m_checkButton, m_rulesButton;
    std::shared_ptr<ui::View> m_headerView;
    // The client of the last WeChat switch request.
    std::shared_ptr<net::HttpClient> m_switchesClient;
    bool m_isIphone4 = false;
};
