#pragma once

#include <memory>
#include <string>

#include "app/kit/WViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/WebView.h"

// A passport page (registration, password recovery) with back, forward and reload buttons on a
// tool bar under the page.
//   auto page = std::make_shared<PZNetLoginWebViewController>();
//   page->initWithURL("http://passport.example.test/reg/regClient.jsp", "注册新账号");
// Main thread only.
class PZNetLoginWebViewController : public WViewController, public ui::WebViewDelegate {
public:
    static constexpr double kToolBarHeight = 40;

    void initWithURL(const std::string& url, const std::string& title);
    // "URL": the page; "Title": the screen's title.
    void initWithNavigatorURL(const std::string& url, const core::ValueMap& query) override;

    bool hasPZNavigationBar() const override { return true; }
    bool autoGenerateBackBarButtonItem() const override { return true; }
    bool hideNavigationBar() const override { return true; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void webViewDidFinishLoad(ui::WebView& webView) override;

private:
    // The tool bar's actions; sharing is not offered (its button stays hidden).
    void back();
    void forward();
    void refresh();
    void share() {}
    std::shared_ptr<ui::Button> makeToolButton(const std::string& image, const std::string& disabledImage, void (PZNetLoginWebViewController::*action)());

    std::string m_url;
    std::shared_ptr<ui::WebView> m_webView;
    std::shared_ptr<ui::View> m_toolBar;
    std::shared_ptr<ui::Button> m_backButton, m_forwardButton, m_refreshButton, m_shareButton;
};
