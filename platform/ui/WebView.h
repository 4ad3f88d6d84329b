#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/HttpTypes.h"
#include "platform/ui/View.h"
#include "platform/ui/WebSource.h"

namespace net {
class HttpOperation;
}

namespace ui {

class Image;
class ScrollView;
class WebDocument;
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

// A browser view: it fetches a document over http or https (through the HTTP client, cookies
// included) or takes an HTML text with a base address, and lays it out and draws it with the
// HTML and CSS engine (WebDocument): the page's own <style> and linked stylesheets and its
// images are fetched through the HTTP client and the image cache. It runs no script; scripts it
// is asked to evaluate are recorded and answer "". A hostile page stays within WebSourceLimits:
// parsing and layout run off the main thread, so a huge page opens with its beginning shown.
// The delegate is asked before each load (and may refuse), then told of the start and of the
// finish (once the page is laid out with its stylesheets and images) or failure; a page that
// answers with an error status still loads, as a browser shows it. A tapped link goes through
// the same path as followLink. Addresses for the system ("tel:", "mailto:", "sms:") go to
// Application::openURL, as a phone's browser view hands them on; a number only once the
// learner answers "呼叫" to the offer to call (an alert of the number with "取消" and "呼叫").
// Other schemes fail with UnsupportedURL. Finished loads make a back/forward history. The page scrolls in scrollView().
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
    // The page as laid out (null before the first layout).
    const std::shared_ptr<WebDocument>& document() const { return m_document; }
    const std::shared_ptr<ScrollView>& scrollView() const { return m_scrollView; }

    // Images wider than their place are drawn at its width, aspect kept: what a page's own
    // resizing script would do, done without one. Applies to the next layout.
    bool fitsImagesToWidth() const { return m_fitImages; }
    void setFitsImagesToWidth(bool on);

    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
    const std::vector<std::string>& evaluatedScripts() const { return m_scripts; }

    // The page's size at the view's width (the screen's before the view has one), at least the
    // view's height.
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
    class PageView;
    void start(Page page, WebViewNavigationType type, int historyIndex);
    void commit(Page page, std::string html, uint64_t seq);
    void fail(net::Error error, uint64_t seq);
    void parsed(std::shared_ptr<const WebSource> source, uint64_t seq);
    void fetchStylesheet(const std::string& url);
    void fetchImage(const std::string& url);
    void layOut();
    void laidOut(std::shared_ptr<WebDocument> document, uint64_t seq);
    void settled();
    double layoutWidth() const;
    void tapped(Point inPage);

    std::weak_ptr<WebViewDelegate> m_delegate;
    std::vector<Page> m_history;
    int m_index = -1;
    int m_pendingIndex = -1;
    bool m_loading = false;
    uint64_t m_seq = 0;
    std::shared_ptr<net::HttpOperation> m_operation;
    std::vector<std::shared_ptr<net::HttpOperation>> m_sheetOperations;
    std::string m_html, m_title, m_text;
    std::vector<std::string> m_scripts;
    Size m_contentSize;
    bool m_scalesPageToFit = false;
    bool m_fitImages = false;

    // The page being shown and what its layout uses.
    std::shared_ptr<const WebSource> m_source;
    std::map<std::string, std::string> m_stylesheets;
    std::map<std::string, std::shared_ptr<Image>> m_images;
    size_t m_fetches = 0;        // stylesheets and images still on their way
    int64_t m_imagePixels = 0;   // of the pictures the page holds
    bool m_newPage = false;      // its first layout shows its top
    bool m_stylesDone = false;   // every stylesheet is in: layout may start
    bool m_layingOut = false;    // a layout runs off the main thread
    bool m_layoutDirty = false;  // inputs changed while it ran
    double m_laidOutWidth = 0;
    std::shared_ptr<WebDocument> m_document;
    std::shared_ptr<ScrollView> m_scrollView;
    std::shared_ptr<PageView> m_pageView;
};

} // namespace ui
