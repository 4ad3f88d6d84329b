#include "platform/services/WebAuthorizationView.h"

#include <algorithm>

#include "platform/net/HttpTypes.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace services {

class WebAuthorizationView::Navigation : public ui::WebViewDelegate {
public:
    explicit Navigation(WebAuthorizationView& owner) : m_owner(owner) {}

    bool webView_shouldStartLoadWithRequest(ui::WebView&, const net::HttpRequest& request, ui::WebViewNavigationType) override
    {
        const std::string url = request.url;
        const size_t sep = url.find("://");
        std::string scheme = sep == std::string::npos ? std::string() : url.substr(0, sep);
        std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (scheme.empty() || scheme != m_owner.m_scheme)
            return true;
        m_owner.finish(url);
        return false;
    }

private:
    WebAuthorizationView& m_owner;
};

WebAuthorizationView::WebAuthorizationView(const ui::Rect& frame, const std::string& platformName, std::string callbackScheme,
                                           std::string cancelURL, Answer answer)
    : ui::View(frame), m_scheme(std::move(callbackScheme)), m_cancelURL(std::move(cancelURL)), m_answer(std::move(answer))
{
    setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    setBackgroundColor(ui::Color::white());
    const double width = frame.size.width;

    auto bar = std::make_shared<ui::View>(ui::Rect{0, 0, width, kBarHeight});
    bar->setBackgroundColor(ui::Color::hex(0xF7F7F7));
    bar->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    addSubview(bar);
    m_title = std::make_shared<ui::Label>(ui::Rect{70, 20, width - 140, kBarHeight - 20});
    m_title->setText(platformName + " 授权登录");
    m_title->setFont(ui::Font::boldSystemFont(17));
    m_title->setTextColor(ui::Color::hex(0x222222));
    m_title->setTextAlignment(ui::TextAlignment::Center);
    m_title->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    bar->addSubview(m_title);
    m_cancel = std::make_shared<ui::Button>(ui::ButtonType::Custom, ui::Rect{8, 20, 60, kBarHeight - 20});
    m_cancel->setTitle("取消", ui::ControlState::Normal);
    m_cancel->setTitleColor(ui::Color::hex(0x09BC64), ui::ControlState::Normal);
    m_cancel->titleLabel()->setFont(ui::Font::systemFont(16));
    m_cancel->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { finish(m_cancelURL); });
    bar->addSubview(m_cancel);

    m_web = std::make_shared<ui::WebView>(ui::Rect{0, kBarHeight, width, frame.size.height - kBarHeight});
    m_web->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    m_navigation = std::make_shared<Navigation>(*this);
    m_web->setDelegate(m_navigation);
    addSubview(m_web);
}

void WebAuthorizationView::load(const std::string& pageURL) { m_web->loadRequest(net::HttpRequest::get(pageURL)); }

void WebAuthorizationView::finish(const std::string& url)
{
    // Held while it closes: the window may have held the last reference.
    auto self = selfPtr();
    auto answer = std::exchange(m_answer, nullptr);
    m_web->stopLoading();
    removeFromSuperview();
    if (answer)
        answer(url);
}

} // namespace services
