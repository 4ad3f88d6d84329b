#include "app/frame/LMWebViewController.h"

#include "app/kit/WNavigator.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/net/Url.h"

LM_REGISTER_CLASS(ui::ViewController, LMWebViewController);

namespace {
bool isWebAddress(const std::string& url) { return net::parseURL(url).has_value(); }

// A route of the map, not the catch-all page: pages lead to screens such as a course's detail,
// where one can sign up, as message links do.
bool isRoute(const std::string& url)
{
    if (!url.starts_with("lm://"))
        return false;
    const auto match = WNavigator::navigator()->urlMap().match(url);
    return match && match->pattern != "*";
}
} // namespace

void LMWebViewController::initWithNavigatorURL(const std::string& url, const core::ValueMap& query)
{
    LM_ASSERT_MAIN();
    WViewController::initWithNavigatorURL(url, query);
    if (const core::Value& given = core::at(query, "url"); !given.isNull()) {
        m_url = given.text();
    } else {
        const size_t colon = url.find(':');
        const std::string scheme = colon == std::string::npos ? "" : url.substr(0, colon);
        const std::string rest = colon == std::string::npos ? url : url.substr(colon + 1);
        m_url = (scheme.find("http") != std::string::npos ? scheme : "http") + ":" + rest;
    }
    const core::Value& title = core::at(query, "title");
    m_webTitle = title.isNull() ? "Morvane" : title.text();
}

void LMWebViewController::viewDidLoad()
{
    WViewController::viewDidLoad();
    m_webView = std::make_shared<ui::WebView>(view()->bounds());
    m_webView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    m_webView->setDelegate(selfAs<LMWebViewController>());
    view()->addSubview(m_webView);
    if (isWebAddress(m_url))
        m_webView->loadRequest(net::HttpRequest::get(m_url));
}

bool LMWebViewController::webView_shouldStartLoadWithRequest(ui::WebView&, const net::HttpRequest& request,
                                                            ui::WebViewNavigationType)
{
    LM_ASSERT_MAIN();
    if (isRoute(request.url)) {
        // On the next turn, as a tapped row opens its route: the page stays as it is beneath.
        WNavigator::navigator()->openOnNextTurn({request.url, {}, true});
        return false;
    }
    return isWebAddress(request.url);
}
