/*
 * Shows a page in a web view, with a bottom tool bar holding back, forward, refresh and a hidden
 * share button. initWithURL or initWithNavigatorURL has to run before the view loads, because
 * viewDidLoad requests m_url. viewDidLoad then builds the web view and the tool bar,
 * viewDidLayoutSubviews places the buttons, and each finished load sets back and forward from the
 * web view's history. Button taps reach the member actions through core::guarded and a weak
 * reference to the controller.
 */
#include "app/account/PZNetLoginWebViewController.h"

#include "app/kit/UIImage+Stretch.h"
#include "app/kit/UIView+Sizes.h"
#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace {
constexpr double kEdge = 12;     // tool bar items' distance from its ends
constexpr double kFixedSpace = 20;
} // namespace

void PZNetLoginWebViewController::initWithURL(const std::string& url, const std::string& title)
{
    LM_ASSERT_MAIN();
    // Goes through the navigator entry with an empty URL argument, which initWithNavigatorURL
    // ignores; the page address travels in the query under "URL".
    initWithNavigatorURL("", {{"URL", url}, {"Title", title}});
}

void PZNetLoginWebViewController::initWithNavigatorURL(const std::string&, const core::ValueMap& query)
{
    LM_ASSERT_MAIN();
    // Only stored here; nothing loads until viewDidLoad.
    m_url = core::at(query, "URL").text();
    setTitle(core::at(query, "Title").text());
}

// Builds a custom button sized to its image, sets the disabled image only when one is named, adds
// the button to m_toolBar and returns it, so m_toolBar must already exist. The tap handler
// captures a raw this and hands core::guarded a weak reference instead of a strong one, so the
// button does not keep the controller alive.
std::shared_ptr<ui::Button> PZNetLoginWebViewController::makeToolButton(const std::string& image, const std::string& disabledImage,
                                                                        void (PZNetLoginWebViewController::*action)())
{
    auto button = ui::Button::make(ui::ButtonType::Custom);
    button->setImage(ui::Image::named(image), ui::ControlState::Normal);
    if (!disabledImage.empty())
        button->setImage(ui::Image::named(disabledImage), ui::ControlState::Disabled);
    button->sizeToFit();
    auto weak = weakSelf<PZNetLoginWebViewController>();
    button->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this, action](ui::Control&) { (this->*action)(); }));
    m_toolBar->addSubview(button);
    return button;
}

void PZNetLoginWebViewController::viewDidLoad()
{
    WViewController::viewDidLoad();
    const ui::Rect bounds = view()->bounds();
    const double bar = pzNavigationBarHeight();

    // The web view fills the space between the kit's bar and the tool bar. For example, on a
    // 667-high view with a 64 bar it spans y 64 to 627 and is 563 high.
    m_webView = std::make_shared<ui::WebView>(ui::Rect{0, bar, bounds.width(), bounds.height() - bar - kToolBarHeight});
    m_webView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    m_webView->setDelegate(selfAs<PZNetLoginWebViewController>());
    view()->addSubview(m_webView);

    // A flexible top margin keeps the bar pinned to the bottom edge when the view resizes.
    m_toolBar = std::make_shared<ui::View>(ui::Rect{0, bounds.height() - kToolBarHeight, bounds.width(), kToolBarHeight});
    m_toolBar->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleTopMargin);
    auto background = std::make_shared<ui::ImageView>(Stretch::imageWithColor(ui::Color::white()));
    background->setFrame(m_toolBar->bounds());
    background->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    m_toolBar->addSubview(background);
    view()->addSubview(m_toolBar);

    // Back and forward start disabled and stay so until webViewDidFinishLoad reads the history.
    m_backButton = makeToolButton("goback", "goback_disable", &PZNetLoginWebViewController::back);
    m_forwardButton = makeToolButton("goforward", "goforward_disable", &PZNetLoginWebViewController::forward);
    m_refreshButton = makeToolButton("refresh", "", &PZNetLoginWebViewController::refresh);
    m_shareButton = makeToolButton("share", "", &PZNetLoginWebViewController::share);
    m_shareButton->setHidden(true);
    m_backButton->setEnabled(false);
    m_forwardButton->setEnabled(false);

    // Loaded last, after the buttons exist, because the finish callback touches them.
    m_webView->loadRequest(net::HttpRequest::get(m_url));
}

void PZNetLoginWebViewController::viewDidLayoutSubviews()
{
    WViewController::viewDidLayoutSubviews();
    // Layout can run before viewDidLoad has built the tool bar; the button pointers would still be
    // null then.
    if (!m_toolBar)
        return;
    // back, a fixed space, forward | flexible space | share, a fixed space, refresh
    const double mid = Sizes::height(*m_toolBar) / 2;
    // With 30-wide buttons on a 320-wide bar, back sits at x 12 and forward at 62, refresh ends at
    // 308 (left 278), and share ends at 258.
    Sizes::setLeft(*m_backButton, kEdge);
    Sizes::setLeft(*m_forwardButton, Sizes::right(*m_backButton) + kFixedSpace);
    Sizes::setRight(*m_refreshButton, Sizes::width(*m_toolBar) - kEdge);
    Sizes::setRight(*m_shareButton, Sizes::left(*m_refreshButton) - kFixedSpace);
    for (auto* button : {&m_backButton, &m_forwardButton, &m_refreshButton, &m_shareButton})
        Sizes::setCenterY(**button, mid);
}

void PZNetLoginWebViewController::webViewDidFinishLoad(ui::WebView& webView)
{
    LM_ASSERT_MAIN();
    // Runs after every finished load, including loads reached by back or forward, so the buttons
    // follow the history.
    m_backButton->setEnabled(webView.canGoBack());
    m_forwardButton->setEnabled(webView.canGoForward());
}

void PZNetLoginWebViewController::back()
{
    LM_ASSERT_MAIN();
    // Checked again here because the button state only changes when the next load finishes.
    if (m_webView->canGoBack())
        m_webView->goBack();
}

void PZNetLoginWebViewController::forward()
{
    LM_ASSERT_MAIN();
    if (m_webView->canGoForward())
        m_webView->goForward();
}

void PZNetLoginWebViewController::refresh()
{
    LM_ASSERT_MAIN();
    // Reloads whatever page is current, which after navigation need not be m_url.
    m_webView->reload();
}
