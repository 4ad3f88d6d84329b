/*
 * Shows a web page inside a scroll view: a page is fetched (or given as text), entered in a
 * back/forward history, parsed and laid out on one shared serial queue, then drawn by an inner
 * view that also turns taps into link navigation. A navigation runs start, then commit on arrival,
 * then parsed, which fetches the linked stylesheets, then layOut once they are in, then laidOut,
 * which fetches any stylesheets or images the layout still lacks and lays out again as each
 * arrives, then settled, which reports the finish. Every asynchronous step captures the sequence
 * number m_seq, and stopLoading increments it, so results of an abandoned navigation are dropped.
 * m_fetches counts the stylesheet and image fetches in flight, and a load finishes only when it is
 * zero and no layout is running.
 */
#include "platform/ui/WebView.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/core/Assert.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Guard.h"
#include "platform/core/Json.h"
#include "platform/core/PendingWork.h"
#include "platform/core/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Url.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/WebDocument.h"
#include "platform/ui/WebImage.h"

namespace ui {

namespace {

// scheme in lower case, with its colon.
bool hasScheme(const std::string& url, std::string_view scheme)
{
    // The size check keeps std::equal inside url; only url's characters are lowered, so "TEL:5"
    // matches "tel:" but an upper-case scheme argument would never match.
    return url.size() >= scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

bool isSystemURL(const std::string& url)
{
    static constexpr std::string_view kSchemes[] = {"tel:", "mailto:", "sms:"};
    return std::any_of(std::begin(kSchemes), std::end(kSchemes), [&](std::string_view scheme) { return hasScheme(url, scheme); });
}

// Longer than any number a phone would dial.
constexpr size_t kMaxPhoneNumberBytes = 64;

// A phone never calls a number from a page unasked: it shows the number and offers the call,
// and only "呼叫" places it (the system records it).
void offerCall(const std::string& url)
{
    // Callers reach this only after hasScheme(url, "tel:"), so substr(4) drops exactly that
    // prefix; "tel:" alone gives an empty number and no offer.
    const std::string number = url.substr(4);
    if (number.empty() || number.size() > kMaxPhoneNumberBytes || !Application::shared().canOpenURL(url))
        return;
    auto offer = std::make_shared<AlertView>(number, "", std::weak_ptr<AlertViewDelegate>(), "取消", std::vector<std::string>{"呼叫"});
    // The alert has a cancel button and "呼叫", so any index other than cancel means the call was
    // chosen.
    offer->setClickHandler([url](AlertView& alert, int index) {
        if (index != alert.cancelButtonIndex())
            Application::shared().openURL(url);
    });
    offer->show();
}

// What a page may pull in besides itself.
constexpr size_t kMaxPageBytes = 4 << 20;
// Each stylesheet body is capped at 256 KiB, at most kMaxStylesheets distinct URLs are recorded
// per page, and each fetch times out after kStylesheetTimeout.
constexpr size_t kMaxStylesheetBytes = 256 << 10;
constexpr size_t kMaxStylesheets = 8;
constexpr core::Seconds kStylesheetTimeout = 20;
// Pixels of decoded pictures one page may hold; later ones keep only their place.
constexpr int64_t kMaxImagePixels = 32 << 20;

// Parsing and layout, one page at a time: the engine keeps no promise about running on two
// threads at once, and a hostile page should not take every core.
core::DispatchQueue& layoutQueue()
{
    // A function-local static is created once, on first use, and is shared by every WebView.
    static const auto queue = core::DispatchQueue::serial("WebView.layout");
    return *queue;
}

net::HttpRequest bounded(net::HttpRequest request)
{
    // Matches WebSourceLimits::maxBytes, so a fetched page is never longer than the parser would
    // read.
    request.maxBodyBytes = kMaxPageBytes;
    return request;
}
} // namespace

// Draws the part of the page its scroll view shows; a tap on a link follows it.
class WebView::PageView : public View {
public:
    explicit PageView(WebView& owner) : m_owner(owner) {}

    void drawRect(GraphicsContext& ctx, const Rect&) override
    {
        if (!m_owner.m_document)
            return;
        double x1, y1, x2, y2;
        // The clip extents are the area being redrawn, in page coordinates, so the document draws
        // only that rectangle.
        cairo_clip_extents(ctx.cairo(), &x1, &y1, &x2, &y2);
        m_owner.m_document->draw(ctx, Rect{x1, y1, x2 - x1, y2 - y1});
    }

private:
    WebView& m_owner;
};

// The scroll view fills the bounds and resizes with them; the page view sits inside it, so a tap
// location taken in the page view is already in page coordinates.
WebView::WebView(const Rect& frame)
    : View(frame), m_scrollView(std::make_shared<ScrollView>(Rect{{0, 0}, frame.size})), m_pageView(std::make_shared<PageView>(*this))
{
    setBackgroundColor(Color::white());
    setClipsToBounds(true);
    m_scrollView->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    m_scrollView->setBackgroundColor(Color::clear());
    m_pageView->setBackgroundColor(Color::clear());
    m_scrollView->addSubview(m_pageView);
    addSubview(m_scrollView);
    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->addAction([this](GestureRecognizer& g) {
        // Only a finished tap follows a link.
        if (g.state() == GestureState::Ended)
            tapped(g.locationInView(m_pageView.get()));
    });
    m_pageView->addGestureRecognizer(tap);
}

WebView::~WebView()
{
    if (m_operation)
        m_operation->cancel();
    for (auto& op : m_sheetOperations)
        op->cancel();
}

void WebView::loadRequest(const net::HttpRequest& request)
{
    LM_ASSERT_MAIN();
    // Index -1 asks commit for a new history entry after the current one.
    start({request, std::nullopt, request.url}, WebViewNavigationType::Other, -1);
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL)
{
    LM_ASSERT_MAIN();
    // The GET of the base URL is what the delegate is asked about and what reload repeats; the
    // text itself travels in Page, so no fetch happens.
    start({net::HttpRequest::get(baseURL), html, baseURL}, WebViewNavigationType::Other, -1);
}

void WebView::followLink(const std::string& href)
{
    LM_ASSERT_MAIN();
    // A relative href resolves against the current page; if resolving fails, the href is used as
    // written.
    auto url = net::resolveURL(currentURL(), href);
    // A link to another scheme still goes to the delegate, which may take it.
    start({net::HttpRequest::get(url.value_or(href)), std::nullopt, url.value_or(href)}, WebViewNavigationType::LinkClicked, -1);
}

void WebView::reload()
{
    LM_ASSERT_MAIN();
    // The stored Page is reused whole, so a page loaded from text reloads from that text.
    if (m_index >= 0)
        start(m_history[size_t(m_index)], WebViewNavigationType::Reload, m_index);
}

void WebView::goBack()
{
    LM_ASSERT_MAIN();
    // Passing the target index makes commit overwrite that history slot instead of appending.
    if (canGoBack())
        start(m_history[size_t(m_index - 1)], WebViewNavigationType::BackForward, m_index - 1);
}

void WebView::goForward()
{
    LM_ASSERT_MAIN();
    if (canGoForward())
        start(m_history[size_t(m_index + 1)], WebViewNavigationType::BackForward, m_index + 1);
}

void WebView::stopLoading()
{
    LM_ASSERT_MAIN();
    // Every callback compares its captured seq with m_seq, so this increment silences all of them;
    // m_fetches is zeroed because those callbacks now return before decrementing it.
    ++m_seq;
    m_loading = false;
    if (auto op = std::exchange(m_operation, nullptr))
        op->cancel();
    for (auto& op : std::exchange(m_sheetOperations, {}))
        op->cancel();
    m_fetches = 0;
}

net::HttpRequest WebView::request() const
{
    LM_ASSERT_MAIN();
    return m_index >= 0 ? m_history[size_t(m_index)].request : net::HttpRequest{};
}

std::string WebView::currentURL() const
{
    LM_ASSERT_MAIN();
    return m_index >= 0 ? m_history[size_t(m_index)].url : std::string();
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script)
{
    LM_ASSERT_MAIN();
    m_scripts.push_back(script);
    return "";
}

void WebView::start(Page page, WebViewNavigationType type, int historyIndex)
{
    // A delegate refusal comes before stopLoading, so the page already loading or shown is left
    // untouched.
    auto self = std::static_pointer_cast<WebView>(selfPtr());
    if (auto d = delegate(); d && !d->webView_shouldStartLoadWithRequest(*this, page.request, type))
        return;
    // A phone number or a mail address is the system's to handle, as on the phone: it is handed
    // on (and recorded there), a number after the offer to call, and the page stays as it is.
    if (isSystemURL(page.request.url)) {
        // Neither branch stops the current load or changes history.
        if (hasScheme(page.request.url, "tel:"))
            offerCall(page.request.url);
        else
            Application::shared().openURL(page.request.url);
        return;
    }
    stopLoading();
    // This seq, taken after stopLoading incremented m_seq, identifies this navigation in every
    // later callback.
    const uint64_t seq = m_seq;
    m_loading = true;
    // History changes only in commit, so a navigation that fails leaves the back/forward list as
    // it was.
    m_pendingIndex = historyIndex;
    if (auto d = delegate())
        d->webViewDidStartLoad(*this);
    std::weak_ptr<WebView> weak = self;
    if (page.html) {
        // Given text still loads on a later turn, as a fetched page would.
        core::RunLoop::main().post(core::guarded(weak, [this, page, seq] { commit(page, *page.html, seq); }));
        return;
    }
    if (!net::parseURL(page.request.url)) {
        // A URL without "://" is reported as bad; one with it that parseURL still rejects is
        // reported as unsupported.
        const auto code = page.request.url.find("://") == std::string::npos ? net::ErrorCode::BadURL : net::ErrorCode::UnsupportedURL;
        net::Error error{code, "unsupported URL: " + page.request.url, 0};
        core::RunLoop::main().post(core::guarded(weak, [this, error, seq] { fail(error, seq); }));
        return;
    }
    m_operation = net::HttpOperation::create(
        bounded(page.request), {net::ReplyKind::Text, {}},
        core::guarded(weak, [this, page, seq](const std::shared_ptr<net::HttpOperation>& op, const std::optional<net::Json>&,
                                              const std::optional<net::Error>& error) {
            // A page that answers with an error status is still a page.
            if (error && error->code != net::ErrorCode::BadStatus) {
                fail(*error, seq);
                return;
            }
            Page done = page;
            // When the response carries a URL, it replaces the requested one, so currentURL and
            // relative links use the address that answered.
            if (!op->response().url.empty())
                done.url = op->response().url;
            commit(std::move(done), op->response().body, seq);
        }));
    m_operation->start();
}

void WebView::commit(Page page, std::string html, uint64_t seq)
{
    // Drops a page from an abandoned navigation or one stopped after its bytes arrived.
    if (seq != m_seq || !m_loading)
        return;
    m_operation.reset();
    // Reload, back and forward replace their own slot; anything else discards forward entries and
    // appends, e.g. history [A, B, C] at index 0 then a link to D gives [A, D] at index 1.
    if (m_pendingIndex >= 0 && m_pendingIndex < int(m_history.size())) {
        m_index = m_pendingIndex;
        m_history[size_t(m_index)] = std::move(page);
    } else {
        m_history.erase(m_history.begin() + (m_index + 1), m_history.end());
        m_history.push_back(std::move(page));
        m_index = int(m_history.size()) - 1;
    }
    m_html = std::move(html);
    // Parsing a long page takes a while: off the main thread.
    auto weak = weakSelf<WebView>();
    // The PendingWork token rides along into the main-thread callback, so the work counts as
    // pending until the parse result reaches the main thread or is dropped.
    layoutQueue().async([weak, html = m_html, seq, pending = core::PendingWork::start("web page parse")] {
        // The default limits bound the copy handed to layout, whatever the page holds.
        auto source = std::make_shared<const WebSource>(WebSource::parse(html));
        core::dispatchMainAsync(core::guarded(weak, [source, seq, pending](WebView& web) { web.parsed(source, seq); }));
    });
}

void WebView::parsed(std::shared_ptr<const WebSource> source, uint64_t seq)
{
    if (seq != m_seq || !m_loading)
        return;
    m_source = std::move(source);
    m_title = m_source->title;
    m_text = m_source->text;
    // Per-page state is reset before any fetch, and m_newPage makes the first layout of this page
    // scroll to the top.
    m_stylesheets.clear();
    m_images.clear();
    m_imagePixels = 0;
    m_stylesDone = false;
    m_newPage = true;
    for (const std::string& href : m_source->stylesheets)
        fetchStylesheet(net::resolveURL(currentURL(), href).value_or(href));
    // No fetch was started (none linked, or all duplicate or unparsable), so nothing will mark the
    // styles done: lay out now.
    if (m_fetches == 0) {
        m_stylesDone = true;
        layOut();
    }
}

void WebView::fetchStylesheet(const std::string& url)
{
    // A URL already recorded is never fetched twice, and unparsable or failed URLs count toward
    // the cap because they keep an entry.
    if (m_stylesheets.count(url) || m_stylesheets.size() >= kMaxStylesheets)
        return;
    // The empty entry is made before the URL check, so an unparsable stylesheet still appears to
    // layout, with no rules.
    m_stylesheets[url] = "";
    if (!net::parseURL(url))
        return;
    auto request = net::HttpRequest::get(url);
    request.maxBodyBytes = kMaxStylesheetBytes;
    request.timeout = kStylesheetTimeout;
    // Stylesheets and images share this counter; settled waits for it to reach zero.
    ++m_fetches;
    auto weak = weakSelf<WebView>();
    const uint64_t seq = m_seq;
    auto op = net::HttpOperation::create(request, {net::ReplyKind::Text, {}},
                                         core::guarded(weak, [this, url, seq](const std::shared_ptr<net::HttpOperation>& op,
                                                                              const std::optional<net::Json>&, const std::optional<net::Error>& error) {
                                             if (seq != m_seq)
                                                 return;
                                             // A failed sheet keeps its empty text and the page is
                                             // laid out without it.
                                             if (!error)
                                                 m_stylesheets[url] = op->responseString();
                                             --m_fetches;
                                             if (!m_stylesDone && m_fetches == 0)
                                                 m_stylesDone = true;
                                             // Before the initial sheets are all in, layOut
                                             // returns at once; the last one to arrive triggers
                                             // the first layout, and sheets found later each cause
                                             // a relayout.
                                             layOut();
                                         }));
    m_sheetOperations.push_back(op);
    op->start();
}

void WebView::fetchImage(const std::string& url)
{
    if (m_images.count(url))
        return;
    // The null entry marks the URL as in flight, so a later layout asking for it again does not
    // refetch it.
    m_images[url] = nullptr;
    ++m_fetches;
    auto weak = weakSelf<WebView>();
    const uint64_t seq = m_seq;
    // A picture that cannot be had (or is too large to decode) stays null: the page keeps the
    // size its attributes give.
    WebImage::load(url, core::guarded(weak, [this, url, seq](std::shared_ptr<Image> image) {
        if (seq != m_seq)
            return;
        // The product is taken in 64 bits; e.g. three 4000×3000 images add 12M pixels each, and
        // the third would bring the total to 36M, above the 33,554,432 allowed, so it stays null.
        const int64_t pixels = image ? int64_t(image->pixelWidth()) * image->pixelHeight() : 0;
        if (m_imagePixels + pixels > kMaxImagePixels)
            image = nullptr;
        else
            m_imagePixels += pixels;
        m_images[url] = std::move(image);
        --m_fetches;
        layOut();
    }));
}

double WebView::layoutWidth() const
{
    const double width = bounds().width();
    // Before the view has a width, the screen's width is used.
    return width > 0 ? width : Screen::main().size().width;
}

void WebView::layOut()
{
    if (!m_source || !m_stylesDone)
        return;
    // At most one layout runs per view; requests made meanwhile collapse into a single follow-up
    // started by laidOut.
    if (m_layingOut) {
        m_layoutDirty = true;
        return;
    }
    m_layingOut = true;
    m_layoutDirty = false;
    WebDocument::Input input;
    input.baseURL = currentURL();
    input.width = layoutWidth();
    input.viewportHeight = bounds().height() > 0 ? bounds().height() : Screen::main().size().height;
    input.fitImages = m_fitImages;
    // The maps are copied on the main thread, so the layout queue never reads maps that later
    // fetches change.
    input.stylesheets = m_stylesheets;
    input.images = m_images;
    m_laidOutWidth = input.width;
    auto weak = weakSelf<WebView>();
    layoutQueue().async([weak, input = std::move(input), source = m_source, seq = m_seq, pending = core::PendingWork::start("web page layout")]() mutable {
        // Head and body are copied on the layout queue rather than the main thread.
        input.head = source->head;
        input.body = source->body;
        auto document = WebDocument::build(input);
        core::dispatchMainAsync(core::guarded(weak, [document, seq, pending](WebView& web) { web.laidOut(document, seq); }));
    });
}

void WebView::laidOut(std::shared_ptr<WebDocument> document, uint64_t seq)
{
    // Cleared before the seq check, so a layout waiting for this one can start either way.
    m_layingOut = false;
    if (seq != m_seq) {
        // A layout of a page since left: lay out the one shown, if any waits.
        if (m_layoutDirty)
            layOut();
        return;
    }
    m_document = std::move(document);
    const Size size = m_document->size();
    // The page view is at least as wide as the web view so the white background fills it.
    m_pageView->setFrame({0, 0, std::max(size.width, bounds().width()), size.height});
    m_scrollView->setContentSize({std::max(size.width, bounds().width()), size.height});
    m_pageView->setNeedsDisplay();
    // Only the first layout of a new page resets the scroll position; relayouts after a stylesheet
    // or image keep it.
    if (std::exchange(m_newPage, false))
        m_scrollView->setContentOffset({0, 0});
    // URLs already recorded are skipped by the fetch functions, so a document asking again for the
    // same resources starts no new fetches.
    for (const std::string& url : m_document->missingStylesheets())
        fetchStylesheet(url);
    for (const std::string& url : m_document->missingImages())
        fetchImage(url);
    if (m_layoutDirty)
        layOut();
    else
        settled();
}

void WebView::settled()
{
    // A load finishes only after a layout with no fetch and no further layout pending.
    if (!m_loading || m_fetches > 0 || m_layingOut || !m_document)
        return;
    // The delegate may drop the last outside reference to this view; the local pointer keeps it
    // alive until the call returns.
    auto keep = selfPtr();
    m_loading = false;
    if (auto d = delegate())
        d->webViewDidFinishLoad(*this);
}

void WebView::setFitsImagesToWidth(bool on)
{
    LM_ASSERT_MAIN();
    if (m_fitImages == on)
        return;
    m_fitImages = on;
    layOut();
}

void WebView::tapped(Point inPage)
{
    if (!m_document)
        return;
    // linkAt gives the raw href; followLink resolves it against the current page.
    if (auto href = m_document->linkAt(inPage))
        followLink(*href);
}

void WebView::fail(net::Error error, uint64_t seq)
{
    if (seq != m_seq || !m_loading)
        return;
    // Same as in settled: keeps the view alive across the delegate call.
    auto keep = selfPtr();
    m_loading = false;
    m_operation.reset();
    if (auto d = delegate())
        d->webView_didFailLoadWithError(*this, error);
}

Size WebView::contentSize() const
{
    LM_ASSERT_MAIN();
    // A content size set on the view wins; otherwise the height is the document's, but never less
    // than the view's.
    if (!m_contentSize.isEmpty())
        return m_contentSize;
    const double height = m_document ? m_document->size().height : 0;
    return {layoutWidth(), std::max(height, bounds().height())};
}

void WebView::layoutSubviews()
{
    View::layoutSubviews();
    m_scrollView->setFrame(bounds());
    // Only a width change needs a new layout; a height change alone keeps the current one.
    if (m_document && bounds().width() > 0 && bounds().width() != m_laidOutWidth)
        layOut();
}

} // namespace ui
