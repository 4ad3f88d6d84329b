#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"
#include "demo/LoopbackServer.h"

using namespace ui;
using Lines = std::vector<std::string>;

namespace {

// The box, in points, of the pixels of a drawing that match; empty when none does.
Rect inkBox(const Image& shot, const std::function<bool(const Color&)>& match, const Rect& within = Rect{0, 0, 1e9, 1e9})
{
    const double s = shot.scale();
    const int x0 = std::max(0, int(within.x() * s)), y0 = std::max(0, int(within.y() * s));
    const int x1 = std::min(shot.pixelWidth(), int(within.maxX() * s)), y1 = std::min(shot.pixelHeight(), int(within.maxY() * s));
    int left = x1, top = y1, right = -1, bottom = -1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (match(shot.pixel(x, y))) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0)
        return {};
    return {left / s, top / s, (right - left + 1) / s, (bottom - top + 1) / s};
}

bool dark(const Color& c)
{
    return c.r < 0.5 && c.g < 0.5 && c.b < 0.5;
}

// The rows of a drawing that hold ink, as runs of [top, bottom) in points.
std::vector<std::pair<double, double>> inkRows(const Image& shot)
{
    std::vector<std::pair<double, double>> rows;
    bool in = false;
    for (int y = 0; y < shot.pixelHeight(); ++y) {
        bool ink = false;
        for (int x = 0; x < shot.pixelWidth() && !ink; ++x)
            ink = dark(shot.pixel(x, y));
        if (ink && !in)
            rows.push_back({y / shot.scale(), 0});
        if (!ink && in)
            rows.back().second = y / shot.scale();
        in = ink;
    }
    if (in)
        rows.back().second = shot.pixelHeight() / shot.scale();
    return rows;
}

struct WebLog : WebViewDelegate {
    Lines log;
    std::vector<WebViewNavigationType> types;
    std::string refuse; // a prefix of addresses to refuse
    std::optional<net::Error> error;
    bool webView_shouldStartLoadWithRequest(WebView&, const net::HttpRequest& r, WebViewNavigationType type) override
    {
        log.push_back("should " + r.url + (type == WebViewNavigationType::BackForward ? " (history)" : ""));
        types.push_back(type);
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
        web = std::make_shared<WebView>(Rect{0, 0, 375, 600});
        web->setDelegate(delegate);
    }
    void loadAndWait(const std::string& url)
    {
        web->loadRequest(net::HttpRequest::get(url));
        holdClockUntil([&] { return !web->isLoading(); });
    }
    // A page at an address of the course host, loaded and laid out.
    std::shared_ptr<Image> show(const std::string& path, const std::string& html)
    {
        server.reply("GET", "course", path, lmdemo::Reply::text(html, "text/html"));
        loadAndWait(server.url("course", path));
        EXPECT_TRUE(web->document());
        return web->snapshot(2);
    }
    static std::string png(int width, int height, const Color& color)
    {
        return Image::filled(color, {double(width), double(height)}, 1)->pngData();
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
    holdClockUntil([&] { return !web->isLoading(); });
    EXPECT_EQ(delegate->log, (Lines{"should " + about + " (history)", "start", "finish 关于 & 帮助"}));
    EXPECT_TRUE(web->canGoForward());
    web->goForward();
    holdClockUntil([&] { return !web->isLoading(); });
    EXPECT_EQ(web->pageTitle(), "帮助");
    EXPECT_FALSE(web->canGoForward());

    // A link followed in the page resolves against it and drops the forward pages.
    web->goBack();
    holdClockUntil([&] { return !web->isLoading(); });
    web->followLink("/help");
    holdClockUntil([&] { return !web->isLoading(); });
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
        holdClockUntil([&] { return !web->isLoading(); });
        ASSERT_TRUE(delegate->error);
        EXPECT_EQ(delegate->error->code, net::ErrorCode::UnsupportedURL) << url;
    }
    EXPECT_EQ(delegate->log, (Lines{"should pzcourse://course.example.test/course/detail/7", "start", "fail",
                                    "should file:///etc/passwd", "start", "fail"}));
    EXPECT_EQ(web->pageTitle(), "关于 & 帮助");
    EXPECT_FALSE(web->canGoBack());

    // A phone number or mail address goes to the system; the page stays and nothing loads. The
    // system offers to call the number first, and calls only on "呼叫"; a mail goes at once.
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    window->addSubview(web);
    lmtest::UIDriver ui;
    delegate->log.clear();
    for (const char* answer : {"取消", "呼叫"}) {
        SCOPED_TRACE(answer);
        web->loadRequest(net::HttpRequest::get("tel:400-600-1234"));
        ui.playFramesUntilIdle();
        EXPECT_FALSE(web->isLoading());
        ASSERT_TRUE(ui.findText("400-600-1234") && ui.findText("取消") && ui.findText("呼叫")) << ui.dumpTree();
        EXPECT_TRUE(Application::shared().openedURLs().empty()) << "nothing called before the answer";
        ASSERT_TRUE(ui.tapText(answer));
        ui.playFramesUntilIdle();
        EXPECT_FALSE(ui.findText("呼叫"));
    }
    web->loadRequest(net::HttpRequest::get("tel:" + std::string(4000, '1')));
    ui.playFramesUntilIdle();
    EXPECT_FALSE(ui.findText("呼叫")) << "no number is that long";
    web->followLink("MAILTO:help@course.example.test");
    EXPECT_FALSE(web->isLoading());
    EXPECT_EQ(Application::shared().openedURLs(), (Lines{"tel:400-600-1234", "MAILTO:help@course.example.test"}));
    EXPECT_EQ(delegate->log, (Lines{"should tel:400-600-1234", "should tel:400-600-1234", "should tel:" + std::string(4000, '1'),
                                    "should MAILTO:help@course.example.test"}));
    EXPECT_EQ(web->pageTitle(), "关于 & 帮助");
}

TEST_F(WebViewTest, HtmlTextScriptsAndContentSize)
{
    std::string body;
    for (int i = 0; i < 40; ++i)
        body += "<p>第" + std::to_string(i) + "段</p>";
    web->loadHTMLString("<title>说明</title>" + body, server.url("course", "/"));
    EXPECT_TRUE(web->isLoading());
    holdClockUntil([&] { return !web->isLoading(); });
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

TEST_F(WebViewTest, HostilePagesOpenAndDrawTheirBeginning)
{
    // Lines of text and a run of ampersands that start no entity: both once cost time by the
    // square of their count. The page stays this long (a few seconds of parsing) because that is
    // what shows the fault: at this size a cost by the square runs far past the wait below, while
    // at a tenth of it it would still pass.
    std::string html = "<title>长页</title><p>" + std::string(200000, '&') + "</p>";
    for (int i = 0; i < 200000; ++i)
        html += "<p>第" + std::to_string(i) + "行</p>";
    web->loadHTMLString(html, server.url("course", "/"));
    holdClockUntil([&] { return !web->isLoading(); }, 60);
    EXPECT_TRUE(web->pageText().ends_with("第199999行"));
    // Its beginning is laid out, not all of it.
    const double height = web->contentSize().height;
    EXPECT_GT(height, 5000 * 20);
    EXPECT_LT(height, 200000 * 20);
    auto shot = web->snapshot(2);
    EXPECT_FALSE(inkBox(*shot, dark, {0, 40, 375, 160}).isEmpty()) << "the first lines show";

    // A picture claiming 30000 x 30000 is refused by its header: the page lays out around the
    // place its attributes give and nothing is decoded.
    std::string huge = png(1, 1, Color::white());
    const char ihdr[] = {0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30}; // width and height 30000
    std::copy(ihdr, ihdr + 8, huge.begin() + 16);
    server.reply("GET", "course", "/huge.png", lmdemo::Reply::text(huge, "image/png"));
    shot = show("/huge", "<img src=\"/huge.png\" width=\"300\" height=\"200\"><p>图下的字</p>");
    EXPECT_EQ(server.requests("course", "/huge.png").size(), 1u);
    const Rect text = inkBox(*shot, dark);
    EXPECT_GT(text.y(), 200) << "below the picture's place";

    // Nested ten thousand deep, scripts and handlers: the page opens and shows its text.
    std::string deep;
    for (int i = 0; i < 10000; ++i)
        deep += "<div><b onclick=\"x()\">";
    shot = show("/deep", "<script>while(1){}</script><p>深</p>" + deep + "底");
    EXPECT_FALSE(inkBox(*shot, dark).isEmpty());
    EXPECT_EQ(web->pageText().substr(0, 3), "深");
}

TEST_F(WebViewTest, HeadingsListsAndStylesDrawAsStyled)
{
    server.reply("GET", "course", "/site.css", lmdemo::Reply::text(".band { background: #00ff00; height: 20px; }", "text/css"));
    auto shot = show("/styled", "<link rel=\"stylesheet\" href=\"/site.css\"><style>.warn { color: #ff0000; }</style>"
                                "<h1>标题</h1><p>正文文字</p><ul><li>第一项</li><li>第二项</li></ul>"
                                "<p class=\"warn\">红字</p><div class=\"band\"></div>");
    EXPECT_EQ(server.requests("course", "/site.css").size(), 1u) << "a linked stylesheet is fetched through the HTTP client";

    // The heading's line is taller than the body's.
    auto rows = inkRows(*shot);
    ASSERT_GE(rows.size(), 4u);
    const double heading = rows[0].second - rows[0].first, body = rows[1].second - rows[1].first;
    EXPECT_GT(heading, body * 1.5) << heading << " vs " << body;

    // Each item has its marker in the list's indent, left of its text.
    const Rect items = inkBox(*shot, dark, {0, rows[2].first, 375, rows[3].second - rows[2].first});
    const Rect markers = inkBox(*shot, dark, {0, rows[2].first, 40, rows[3].second - rows[2].first});
    EXPECT_FALSE(markers.isEmpty()) << "markers";
    EXPECT_LT(markers.maxX(), 40);
    EXPECT_GE(items.maxX(), 80) << "the items' text";

    // The page's own and its linked stylesheets apply.
    EXPECT_FALSE(inkBox(*shot, [](const Color& c) { return c.r > 0.8 && c.g < 0.3 && c.b < 0.3; }).isEmpty()) << "red text";
    const Rect band = inkBox(*shot, [](const Color& c) { return c.g > 0.9 && c.r < 0.1 && c.b < 0.1; });
    EXPECT_NEAR(band.height(), 20, 1);
    EXPECT_NEAR(band.width(), 375 - 16, 1) << "the body's margins";
}

TEST_F(WebViewTest, ImagesFitTheViewWhenAsked)
{
    server.reply("GET", "course", "/wide.png", lmdemo::Reply::text(png(1000, 200, Color::hex(0xFF0000)), "image/png"));
    const std::string page = "<p>图</p><img src=\"wide.png\">";
    auto red = [](const Color& c) { return c.r > 0.9 && c.g < 0.1 && c.b < 0.1; };

    // As a page by address has it: the picture at its own width, the page scrolls sideways.
    auto shot = show("/wide", page);
    EXPECT_GE(web->scrollView()->contentSize().width, 1000);
    EXPECT_EQ(inkBox(*shot, red).maxX(), 375) << "cut at the view's edge";

    // Fitted: no wider than the view, its aspect kept.
    web->setFitsImagesToWidth(true);
    holdClockUntil([&] { return web->scrollView()->contentSize().width <= 375; });
    shot = web->snapshot(2);
    const Rect fitted = inkBox(*shot, red);
    EXPECT_LE(fitted.maxX(), 375);
    EXPECT_GE(fitted.width(), 350);
    EXPECT_NEAR(fitted.height(), fitted.width() / 5, 1.5);
    EXPECT_EQ(server.requests("course", "/wide.png").size(), 1u) << "from the image cache the second time";
}

TEST_F(WebViewTest, ATappedLinkDrawsAsALinkAndReachesTheDelegate)
{
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    web->setFrame({0, 0, 375, 600});
    window->addSubview(web);
    auto shot = show("/links", "<p>看看 <a href=\"help?from=intro\">帮助页面</a> 吧</p>");
    const Rect link = inkBox(*shot, [](const Color& c) { return c.b > 0.7 && c.r < 0.3 && c.g < 0.3; });
    ASSERT_FALSE(link.isEmpty()) << "the link in link colour";

    delegate->log.clear();
    delegate->types.clear();
    delegate->refuse = "http";
    lmtest::UIDriver driver(window);
    ASSERT_TRUE(driver.tapAt({link.x() + link.width() / 2, link.y() + link.height() / 2}));
    EXPECT_EQ(delegate->log, (Lines{"should " + server.url("course", "/help?from=intro")}));
    EXPECT_EQ(delegate->types, (std::vector<WebViewNavigationType>{WebViewNavigationType::LinkClicked}));

    // Text beside the link is no link.
    delegate->log.clear();
    ASSERT_TRUE(driver.tapAt({link.x() - 20, link.y() + link.height() / 2}));
    EXPECT_TRUE(delegate->log.empty());
}

TEST_F(WebViewTest, ALongPageScrollsUnderAFinger)
{
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    web->setFrame({0, 0, 375, 600});
    window->addSubview(web);
    std::string html;
    for (int i = 0; i < 100; ++i)
        html += "<p>第" + std::to_string(i) + "段</p>";
    show("/long", html);
    EXPECT_GT(web->scrollView()->contentSize().height, 3000);
    lmtest::UIDriver driver(window);
    ASSERT_TRUE(driver.drag({200, 500}, {200, 100}));
    driver.playFramesUntilIdle();
    EXPECT_GT(web->scrollView()->contentOffset().y, 300);
    auto shot = web->snapshot(2);
    EXPECT_FALSE(inkBox(*shot, dark, {0, 0, 375, 300}).isEmpty()) << "what scrolled in is drawn";
}

TEST_F(WebViewTest, ChineseLinesNeverStartWithClosingPunctuationNorEndAfterOpening)
{
    // Ten 20 px ideographs fill a 200 px line; the eleventh character decides where it breaks.
    web->setFrame({0, 0, 200, 400});
    struct Case {
        const char* text;
        bool firstLineFull; // all ten on the first line
    };
    const Case cases[] = {
        {"一二三四五六七八九十一二", true},    // ideographs break between any two
        {"一二三四五六七八九十，口语写作", false}, // "，" stays with the character before it
        {"一二三四五六七八九十。", false},       // no lone "。" on a line
        {"一二三四五六七八九十、三", false},
        {"一二三四五六七八九十！", false},
        {"一二三四五六七八九十」", false},       // "」" keeps to what it closes
        {"一二三四五六七八九「十」", false},     // "「" goes down with what it opens
        {"一二三四五六七八九（十）", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto shot = show("/cjk", std::string("<style>body { margin: 0 }</style><p style=\"margin:0;font-size:20px\">") + c.text + "</p>");
        const auto rows = inkRows(*shot);
        ASSERT_GE(rows.size(), 2u);
        const Rect first = inkBox(*shot, dark, {0, rows[0].first, 200, rows[0].second - rows[0].first});
        if (c.firstLineFull)
            EXPECT_GT(first.maxX(), 190);
        else
            EXPECT_LT(first.maxX(), 182) << "the line ends a character early";
    }
}

TEST_F(WebViewTest, FittedImagesNeverWidenThePageWhateverTheirAttributes)
{
    server.reply("GET", "course", "/wide.png", lmdemo::Reply::text(png(600, 60, Color::hex(0xFF0000)), "image/png"));
    auto red = [](const Color& c) { return c.r > 0.9 && c.g < 0.1 && c.b < 0.1; };
    web->setFitsImagesToWidth(true);
    struct Case {
        const char* name;
        const char* image;
        double aspect; // width over height of the picture drawn
    };
    const Case cases[] = {
        {"its own size", "<img src=\"wide.png\">", 10}, // the reference: fitted by max-width
        {"attributes wider than the view", "<img src=\"wide.png\" width=\"30000\" height=\"3000\">", 10},
        {"attributes of a picture that cannot be had", "<img src=\"gone.png\" width=\"30000\" height=\"3000\">", 10},
        {"a style width", "<img src=\"wide.png\" style=\"width:30000px;height:3000px\">", 10},
        {"only a width", "<img src=\"wide.png\" width=\"30000\">", 10},
    };
    double textTop = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto shot = show("/fit", std::string("<style>body { margin: 0 }</style>") + c.image + "<p style=\"margin:0\">图下的字</p>");
        EXPECT_LE(web->scrollView()->contentSize().width, 375);
        // The words under the picture stand where they stand under a 375 px wide picture.
        const Rect text = inkBox(*shot, dark);
        ASSERT_FALSE(text.isEmpty());
        if (textTop < 0)
            textTop = text.y();
        EXPECT_NEAR(text.y(), textTop, 1.5);
        const Rect picture = inkBox(*shot, red);
        if (!picture.isEmpty()) {
            EXPECT_NEAR(picture.width() / picture.height(), c.aspect, 0.5);
        }
    }
}
