#include "platform/ui/WebView.h"

#include <algorithm>
#include <cctype>

#include "platform/core/Guard.h"
#include "platform/core/Json.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Utf8.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Url.h"
#include "platform/ui/Label.h"

namespace ui {

namespace {
constexpr double kMargin = 8;
// The most of a page's text the view lays out, so that any page opens in bounded time; a longer
// page shows its beginning (pageText() keeps it all).
constexpr size_t kMaxShownLines = 20000;
constexpr size_t kMaxShownBytes = 1 << 20;

std::string shownPart(const std::string& text)
{
    size_t end = 0, lines = 0;
    while (end < text.size() && lines < kMaxShownLines) {
        const size_t nl = text.find('\n', end);
        const size_t next = nl == std::string::npos ? text.size() : nl + 1;
        if (next > kMaxShownBytes)
            break;
        end = next;
        ++lines;
    }
    if (end == 0 && text.size() > kMaxShownBytes) { // a first line beyond the byte limit: cut it between characters
        end = kMaxShownBytes;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
    }
    while (end > 0 && text[end - 1] == '\n')
        --end;
    return text.substr(0, end);
}

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

void appendUtf8(std::string& out, unsigned long cp)
{
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    core::appendUtf8(out, char32_t(cp));
}

// The common named entities and numeric references; anything else stays as written.
std::string decodeEntities(const std::string& s)
{
    static const std::pair<const char*, const char*> named[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}, {"copy", "©"}, {"mdash", "—"},
    };
    std::string out;
    for (size_t i = 0; i < s.size();) {
        // A reference is short: look for its end only that far, or a run of '&' costs its square.
        const size_t semi = s[i] == '&' ? s.substr(i, 11).find(';') : std::string::npos;
        if (semi == std::string::npos) {
            out += s[i++];
            continue;
        }
        const std::string name = s.substr(i + 1, semi - 1);
        bool done = false;
        if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string digits = name.substr(hex ? 2 : 1);
            if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [hex](unsigned char c) {
                    return hex ? std::isxdigit(c) : std::isdigit(c);
                })) {
                appendUtf8(out, std::stoul(digits, nullptr, hex ? 16 : 10));
                done = true;
            }
        } else {
            for (auto& [n, v] : named)
                if (name == n) {
                    out += v;
                    done = true;
                }
        }
        if (done)
            i += semi + 1;
        else
            out += s[i++];
    }
    return out;
}

std::string collapseSpaces(const std::string& s)
{
    std::string out;
    bool space = false;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') {
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += c;
    }
    return out;
}

std::string titleOf(const std::string& html)
{
    const std::string l = lower(html);
    const size_t open = l.find("<title");
    if (open == std::string::npos)
        return "";
    const size_t start = l.find('>', open);
    if (start == std::string::npos)
        return "";
    const size_t end = l.find("</title", start);
    return collapseSpaces(decodeEntities(html.substr(start + 1, (end == std::string::npos ? l.size() : end) - start - 1)));
}

bool isBlockTag(const std::string& name)
{
    static const char* blocks[] = {"p", "br", "div", "li", "ul", "ol", "tr", "table", "h1", "h2", "h3", "h4", "h5", "h6",
                                   "section", "article", "header", "footer", "blockquote", "pre", "hr"};
    return std::any_of(std::begin(blocks), std::end(blocks), [&](const char* b) { return name == b; });
}

// The text a reader sees: the body's text with one line per block.
std::string textOf(const std::string& html)
{
    const std::string l = lower(html);
    std::string raw;
    size_t i = 0;
    while (i < html.size()) {
        if (html[i] != '<') {
            raw += html[i++];
            continue;
        }
        if (l.compare(i, 4, "<!--") == 0) {
            const size_t end = l.find("-->", i + 4);
            i = end == std::string::npos ? l.size() : end + 3;
            continue;
        }
        const size_t close = l.find('>', i);
        if (close == std::string::npos)
            break;
        size_t n = i + 1 + (l[i + 1] == '/' ? 1 : 0);
        size_t e = n;
        while (e < close && std::isalnum(static_cast<unsigned char>(l[e])))
            ++e;
        const std::string name = l.substr(n, e - n);
        i = close + 1;
        // Whatever sits in these is never shown.
        if (l[n - 1] != '/' && (name == "script" || name == "style" || name == "title" || name == "head")) {
            const size_t end = l.find("</" + name, i);
            i = end == std::string::npos ? l.size() : l.find('>', end) + 1;
            if (i == 0)
                i = l.size();
            continue;
        }
        if (isBlockTag(name))
            raw += '\n';
    }
    std::string out;
    size_t start = 0;
    while (start <= raw.size()) {
        size_t nl = raw.find('\n', start);
        if (nl == std::string::npos)
            nl = raw.size();
        const std::string line = collapseSpaces(decodeEntities(raw.substr(start, nl - start)));
        if (!line.empty())
            out += (out.empty() ? "" : "\n") + line;
        start = nl + 1;
    }
    return out;
}
} // namespace

WebView::WebView(const Rect& frame)
    : View(frame), m_titleLabel(std::make_shared<Label>()), m_textLabel(std::make_shared<Label>())
{
    setBackgroundColor(Color::white());
    setClipsToBounds(true);
    m_titleLabel->setFont(Font::boldSystemFont(17));
    m_titleLabel->setNumberOfLines(0);
    m_textLabel->setFont(Font::systemFont(14));
    m_textLabel->setNumberOfLines(0);
    addSubview(m_titleLabel);
    addSubview(m_textLabel);
}

WebView::~WebView()
{
    if (m_operation)
        m_operation->cancel();
}

void WebView::loadRequest(const net::HttpRequest& request)
{
    start({request, std::nullopt, request.url}, WebViewNavigationType::Other, -1);
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL)
{
    start({net::HttpRequest::get(baseURL), html, baseURL}, WebViewNavigationType::Other, -1);
}

void WebView::followLink(const std::string& href)
{
    auto url = net::resolveURL(currentURL(), href);
    // A link to another scheme still goes to the delegate, which may take it.
    start({net::HttpRequest::get(url.value_or(href)), std::nullopt, url.value_or(href)}, WebViewNavigationType::LinkClicked, -1);
}

void WebView::reload()
{
    if (m_index >= 0)
        start(m_history[size_t(m_index)], WebViewNavigationType::Reload, m_index);
}

void WebView::goBack()
{
    if (canGoBack())
        start(m_history[size_t(m_index - 1)], WebViewNavigationType::BackForward, m_index - 1);
}

void WebView::goForward()
{
    if (canGoForward())
        start(m_history[size_t(m_index + 1)], WebViewNavigationType::BackForward, m_index + 1);
}

void WebView::stopLoading()
{
    ++m_seq;
    m_loading = false;
    if (auto op = std::exchange(m_operation, nullptr))
        op->cancel();
}

net::HttpRequest WebView::request() const
{
    return m_index >= 0 ? m_history[size_t(m_index)].request : net::HttpRequest{};
}

std::string WebView::currentURL() const
{
    return m_index >= 0 ? m_history[size_t(m_index)].url : std::string();
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script)
{
    m_scripts.push_back(script);
    return "";
}

void WebView::start(Page page, WebViewNavigationType type, int historyIndex)
{
    auto self = std::static_pointer_cast<WebView>(selfPtr());
    if (auto d = delegate(); d && !d->webView_shouldStartLoadWithRequest(*this, page.request, type))
        return;
    stopLoading();
    const uint64_t seq = m_seq;
    m_loading = true;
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
        const auto code = page.request.url.find("://") == std::string::npos ? net::ErrorCode::BadURL : net::ErrorCode::UnsupportedURL;
        net::Error error{code, "unsupported URL: " + page.request.url, 0};
        core::RunLoop::main().post(core::guarded(weak, [this, error, seq] { fail(error, seq); }));
        return;
    }
    m_operation = net::HttpOperation::create(
        page.request, {net::ReplyKind::Text, {}},
        core::guarded(weak, [this, page, seq](const std::shared_ptr<net::HttpOperation>& op, const std::optional<net::Json>&,
                                              const std::optional<net::Error>& error) {
            // A page that answers with an error status is still a page.
            if (error && error->code != net::ErrorCode::BadStatus) {
                fail(*error, seq);
                return;
            }
            Page done = page;
            if (!op->response().url.empty())
                done.url = op->response().url;
            commit(std::move(done), op->response().body, seq);
        }));
    m_operation->start();
}

void WebView::commit(Page page, std::string html, uint64_t seq)
{
    if (seq != m_seq || !m_loading)
        return;
    auto keep = selfPtr();
    m_loading = false;
    m_operation.reset();
    if (m_pendingIndex >= 0 && m_pendingIndex < int(m_history.size())) {
        m_index = m_pendingIndex;
        m_history[size_t(m_index)] = std::move(page);
    } else {
        m_history.erase(m_history.begin() + (m_index + 1), m_history.end());
        m_history.push_back(std::move(page));
        m_index = int(m_history.size()) - 1;
    }
    show(html);
    if (auto d = delegate())
        d->webViewDidFinishLoad(*this);
}

void WebView::fail(net::Error error, uint64_t seq)
{
    if (seq != m_seq || !m_loading)
        return;
    auto keep = selfPtr();
    m_loading = false;
    m_operation.reset();
    if (auto d = delegate())
        d->webView_didFailLoadWithError(*this, error);
}

void WebView::show(const std::string& html)
{
    m_html = html;
    m_title = titleOf(html);
    m_text = textOf(html);
    m_titleLabel->setText(m_title);
    m_textLabel->setText(shownPart(m_text));
    setNeedsLayout();
}

Size WebView::contentSize() const
{
    if (!m_contentSize.isEmpty())
        return m_contentSize;
    const double width = bounds().width();
    const double inner = std::max(0.0, width - 2 * kMargin);
    double height = kMargin;
    for (auto* l : {m_titleLabel.get(), m_textLabel.get()})
        if (!l->text().empty())
            height += l->sizeThatFits({inner, kUnlimited}).height + kMargin;
    return {width, std::max(height, bounds().height())};
}

void WebView::layoutSubviews()
{
    View::layoutSubviews();
    const double inner = std::max(0.0, bounds().width() - 2 * kMargin);
    double y = kMargin;
    for (auto* l : {m_titleLabel.get(), m_textLabel.get()}) {
        const double h = l->text().empty() ? 0 : l->sizeThatFits({inner, kUnlimited}).height;
        l->setFrame({kMargin, y, inner, h});
        y += h + (h > 0 ? kMargin : 0);
    }
}

} // namespace ui
