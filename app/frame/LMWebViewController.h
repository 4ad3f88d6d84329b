#pragma once

#include <memory>
#include <string>

#include "app/kit/WViewController.h"
#include "platform/ui/WebView.h"

// The generic web page: "lm://webview" with "url" and "title", and every address no other
// route takes. Only http and https addresses load; anything else leaves the page empty. A page's
// link to a route of the map ("lm://courseDetail?courseId=1024") opens that screen over the page.
// Main thread only.
class LMWebViewController : public WViewController, public ui::WebViewDelegate {
public:
    // url: the query's "url", else the route address with its scheme made http unless it
    // already names http or https; the title: the query's "title", else the product's name.
    void initWithNavigatorURL(const std::string& url, const core::ValueMap& query) override;

    std::string title() const override { return m_webTitle; }
    bool autoGenerateBackBarButtonItem() const override { return true; }
    void viewDidLoad() override;
    // Links inside the page load in place, http and https only; a link to a route opens it.
    bool webView_shouldStartLoadWithRequest(ui::WebView&, const net::HttpRequest& request, ui::WebViewNavigationType) override;

private:
    std::string m_url;
    std::string m_webTitle;
    std::shared_ptr<ui::WebView> m_webView;
};
