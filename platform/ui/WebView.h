#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/HttpTypes.h"
#include "platform/ui/View.h"

namespace net {
class HttpOperation;
}

namespace ui {

class WebView;

enum class WebViewNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    // Asked before every load; false leaves the page as it is.
    virtual bool webView_shouldStartLoadWithRequest(WebView&, const net::HttpRequest&, WebViewNavigationType) { return true; }
    virtual void webViewDidStartLoad(WebView&) {}
    virtual void webViewDidFinishLoad(WebView&) {}
    virtual void webView_didFailLoadWithError(WebView&, const net::Error&) {}
};

// A stand-in for a browser view: it fetches one document over http or https (through the HTTP
// client, cookies included) or takes an HTML text with a base address, and shows the page's
// title and text on white (of a very long page, the first twenty thousand lines). It runs no
// script and fetches nothing else (no images, no styles);
// scripts it is asked to evaluate are recorded and answer "". The delegate is asked before each
// load (and may refuse), then told of the start and of the finish or failure; a page that
// answers with an error status still loads, as a browser shows it. Other schemes fail with
// UnsupportedURL. Finished loads make a back/forward history.
//   web->setDelegate(self);  web->loadRequest(net::HttpRequest::get("https://course.example.test/about"));
//   ... web->pageTitle() ... web->goBack();
// Main thread only; results arrive on later run-loop turns. A new load, stopLoading or
// destroying the view cancels the load under way without telling the delegate.
class WebView : public View {
public:
    explicit WebView(const Rect& frame = {});
    ~WebView() override;

    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<WebViewDelegate> delegate() const { return m_delegate.lock(); }

    void loadRequest(const net::HttpRequest& request);
    // Links of the page resolve against baseURL.
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    // A link of the page followed as a tap on it would, resolved against the page's address.
    void followLink(const std::string& href);
    void reload();
    void stopLoading();
    bool isLoading() const { return m_loading; }

    bool canGoBack() const { return m_index > 0; }
    bool canGoForward() const { return m_index >= 0 && m_index + 1 < int(m_history.size()); }
    void goBack();
    void goForward();

    // The request of the page shown (empty before the first page).
    net::HttpRequest request() const;
    // The page's address after redirects ("" before the first page).
    std::string currentURL() const;
    const std::string& html() const { return m_html; }
    // From the page's <title>, entities decoded.
    const std::string& pageTitle() const { return m_title; }
    // The page's visible text: tags, scripts and styles removed, one line per block.
    const std::string& pageText() const { return m_text; }

    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
    const std::vector<std::string>& evaluatedScripts() const { return m_scripts; }

    // The page's size at the view's width: its text laid out, at least the view's height.
    // A size set here wins until it is set back to empty.
    Size contentSize() const;
    void setContentSize(Size size) { m_contentSize = size; }
    bool scalesPageToFit() const { return m_scalesPageToFit; }
    void setScalesPageToFit(bool on) { m_scalesPageToFit = on; }

    void layoutSubviews() override;

private:
    struct Page {
        net::HttpRequest request;
        std::optional<std::string> html; // a page given as text
        std::string url;                  // where it ended up
    };
    void start(Page page, WebViewNavigationType type, int historyIndex);
    void commit(Page page, std::string html, uint64_t seq);
    void fail(net::Error error, uint64_t seq);
    void show(const std::string& html);

    std::weak_ptr<WebViewDelegate> m_delegate;
    std::vector<Page> m_history;
    int m_index = -1;
    int m_pendingIndex = -1;
    bool m_loading = false;
    uint64_t m_seq = 0;
    std::shared_ptr<net::HttpOperation> m_operation;
    std::string m_html, m_title, m_text;
    std::vector<std::string> m_scripts;
    Size m_contentSize;
    bool m_scalesPageToFit = false;
    std::shared_ptr<Label> m_titleLabel, m_textLabel;
};

} // namespace ui
