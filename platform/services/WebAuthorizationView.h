#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

namespace ui {
class Button;
class Label;
} // namespace ui

namespace services {

// An outside platform's web sign-in page over the whole window, for when the platform's app is
// not there: a bar with the platform's name and "取消", and the page below. The page answers by
// leading to an address of the callback scheme; that address, or a cancel answer when the learner
// leaves with "取消", closes the view and goes to `answer`.
//   auto view = std::make_shared<WebAuthorizationView>(window->bounds(), "QQ", "tencent100", answer);
//   window->addSubview(view);  view->load(pageURL);
class WebAuthorizationView : public ui::View {
public:
    using Answer = std::function<void(const std::string& url)>;

    WebAuthorizationView(const ui::Rect& frame, const std::string& platformName, std::string callbackScheme,
                         std::string cancelURL, Answer answer);

    void load(const std::string& pageURL);
    const std::shared_ptr<ui::WebView>& webView() const { return m_web; }
    const std::shared_ptr<ui::Button>& cancelButton() const { return m_cancel; }

    static constexpr double kBarHeight = 64;

private:
    class Navigation;
    // Closes the view and hands the address on, once.
    void finish(const std::string& url);

    std::string m_scheme;
    std::string m_cancelURL;
    Answer m_answer;
    std::shared_ptr<ui::WebView> m_web;
    std::shared_ptr<ui::Button> m_cancel;
    std::shared_ptr<ui::Label> m_title;
    std::shared_ptr<Navigation> m_navigation;
};

} // namespace services
