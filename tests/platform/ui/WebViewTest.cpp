#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Image.h"
#include "platform/ui/WebView.h"
#include "testing/Fresh.h"
#include "demo/LoopbackServer.h"

using namespace ui;
using Lines = std::vector<std::string>;

namespace {

struct WebLog : WebViewDelegate {
    Lines log;
    std::string refuse; // a prefix of addresses to refuse
    std::optional<net::Error> error;
    bool webView_shouldStartLoadWithRequest(WebView&, const net::HttpRequest& r, WebViewNavigationType type) override
    {
        log.push_back("should " + r.url + (type == WebViewNavigationType::BackForward ? " (history)" : ""));
        return refuse.empty() || r.url.rfind(refuse, 0) != 0;
    }
    void webViewDidStartLoad(WebView&) override { log.push_back("start"); }
    void webViewDidFinishLoad(WebView& w) override { log.push_back("finish " + w.pageTitle()); }
    void webView_didFailLoadWithError(WebView&, const net::Error& e) override
    {
        error = e;
        log.push_back("fail");
    }
};

class WebViewTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        server.start();
        server.reply("GET", "course", "/about",
                     lmdemo::Reply::text("<html><head><title>关于 &amp; 帮助</title><style>p{}</style></head>"
                                         "<body><p>在线课程</p><script>track()</script><p>客服 &lt;24h&gt;</p></body></html>",
                                         "text/html"));
        server.reply("GET", "course", "/help", lmdemo::Reply::text("<title>帮助</title><a href=\"/about\">关于</a>", "text/html"));
        web = std::make_shared<WebView>(Rect{0, 0, 375, 200});
        web->setDelegate(delegate);
    }
    void loadAndWait(const std::string& url)
    {
        web->loadRequest(net::HttpRequest::get(url));
        runUntil([&] { return !web->isLoading(); });
    }

    lmdemo::LoopbackServer server;
    std::shared_ptr<WebLog> delegate = std::make_shared<WebLog>();
    std::shared_ptr<WebView> web;
};

} // namespace

TEST_F(WebViewTest, LoadsAPageAndWalksItsHistory)
{
    const std::string about = server.url("course", "/about"), help = server.url("course", "/help");
    loadAndWait(about);
    EXPECT_EQ(delegate->log, (Lines{"should " + about, "start", "finish 关于 & 帮助"}));
    EXPECT_EQ(web->pageText(), "在线课程\n客服 <24h>") << "no script or style text";
    EXPECT_EQ(web->currentURL(), about);
    EXPECT_FALSE(web->canGoBack());

    loadAndWait(help);
    EXPECT_TRUE(web->canGoBack());
    delegate->log.clear();
    web->goBack();
    runUntil([&] { return !web->isLoading(); });
    EXPECT_EQ(delegate->log, (Lines{"should " + about + " (history)", "start", "finish 关于 & 帮助"}));
    EXPECT_TRUE(web->canGoForward());
    web->goForward();
    runUntil([&] { return !web->isLoading(); });
    EXPECT_EQ(web->pageTitle(), "帮助");
    EXPECT_FALSE(web->canGoForward());

    // A link followed in the page resolves against it and drops the forward pages.
    web->goBack();
    runUntil([&] { return !web->isLoading(); });
    web->followLink("/help");
    runUntil([&] { return !web->isLoading(); });
    EXPECT_EQ(web->currentURL(), help);
    EXPECT_FALSE(web->canGoForward());
    EXPECT_EQ(server.requests("course", "/help").size(), 3u);
}

TEST_F(WebViewTest, RefusedAndUnsupportedAddressesLeaveThePage)
{
    loadAndWait(server.url("course", "/about"));
    delegate->log.clear();

    // The delegate takes its own links.
    delegate->refuse = "lm://";
    web->loadRequest(net::HttpRequest::get("lm://courseDetail?courseId=7"));
    EXPECT_EQ(delegate->log, (Lines{"should lm://courseDetail?courseId=7"}));
    EXPECT_FALSE(web->isLoading());

    // Other schemes fail; nothing is fetched and the page stays.
    delegate->log.clear();
    for (const std::string url : {"pzcourse://course.example.test/course/detail/7", "file:///etc/passwd"}) {
        web->loadRequest(net::HttpRequest::get(url));
        runUntil([&] { return !web->isLoading(); });
        ASSERT_TRUE(delegate->error);
        EXPECT_EQ(delegate->error->code, net::ErrorCode::UnsupportedURL) << url;
    }
    EXPECT_EQ(delegate->log, (Lines{"should pzcourse://course.example.test/course/detail/7", "start", "fail",
                                    "should file:///etc/passwd", "start", "fail"}));
    EXPECT_EQ(web->pageTitle(), "关于 & 帮助");
    EXPECT_FALSE(web->canGoBack());
}

TEST_F(WebViewTest, HtmlTextScriptsAndContentSize)
{
    std::string body;
    for (int i = 0; i < 40; ++i)
        body += "<p>第" + std::to_string(i) + "段</p>";
    web->loadHTMLString("<title>说明</title>" + body, server.url("course", "/"));
    EXPECT_TRUE(web->isLoading());
    runUntil([&] { return !web->isLoading(); });
    EXPECT_EQ(web->pageTitle(), "说明");
    EXPECT_TRUE(server.requests().empty()) << "nothing fetched";

    web->layoutIfNeeded();
    const Size size = web->contentSize();
    EXPECT_EQ(size.width, 375);
    EXPECT_GT(size.height, 40 * 14) << "forty lines of text";
    web->setContentSize({375, 1234});
    EXPECT_EQ(web->contentSize().height, 1234);

    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "");
    EXPECT_EQ(web->evaluatedScripts(), (Lines{"document.title"}));
}

TEST_F(WebViewTest, APageOfHundredsOfThousandsOfLinesOpens)
{
    // Lines of text and a run of ampersands that start no entity: both once cost time by the
    // square of their count.
    std::string html = "<title>长页</title><p>" + std::string(200000, '&') + "</p>";
    for (int i = 0; i < 200000; ++i)
        html += "<p>第" + std::to_string(i) + "行</p>";
    web->loadHTMLString(html, server.url("course", "/"));
    runUntil([&] { return !web->isLoading(); });
    EXPECT_TRUE(web->pageText().ends_with("第199999行"));

    // Its beginning shows, laid out whole.
    web->layoutIfNeeded();
    const double height = web->contentSize().height;
    EXPECT_GT(height, 20000 * 14);
    EXPECT_LT(height, 40000 * 20);
    auto shot = web->snapshot(2);
    bool inked = false;
    for (int x = 0; x < 300 && !inked; ++x)
        for (int y = 60; y < 120 && !inked; ++y)
            inked = shot->pixel(x, y).r < 0.5;
    EXPECT_TRUE(inked);
}
