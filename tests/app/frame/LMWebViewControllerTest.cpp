/*
 * Checks the web page screen against a loopback server. The server serves an about page that links
 * to a help page. The fixture maps the web page route and a catch-all to the screen. open() pushes
 * the screen for a route and query, loads its view and holds the clock until the web view stops
 * loading. The tests cover where the address and title come from, and how the catch-all leaves a
 * link's own query alone. They also cover in-place link loading and addresses that are not web
 * pages, which load nothing.
 */
#include <cstdlib>
#include <filesystem>

#include "app/frame/LMWebViewController.h"
#include "app/kit/WNavigator.h"
#include "platform/net/Url.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"
#include "demo/LoopbackServer.h"

namespace {

class LMWebViewControllerTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        server.start();
        server.reply("GET", "course", "/about", lmdemo::Reply::text("<title>关于</title><a href=\"/help\">帮助</a>", "text/html"));
        server.reply("GET", "course", "/help", lmdemo::Reply::text("<title>帮助</title>", "text/html"));
        auto& map = WNavigator::navigator()->urlMap();
        map.add("lm://webview", "LMWebViewController");
        map.add("*", "LMWebViewController");
        // Opens one web page screen with no query and advances the clock one step before each
        // test.
        URLAction::open("lm://webview");
        advance(1);
    }
    // The page's web view, as it shows in the screen.
    static std::shared_ptr<ui::WebView> web(LMWebViewController& page) { return lmtest::viewIn<ui::WebView>(page.view()); }
    std::shared_ptr<LMWebViewController> open(const std::string& route, const core::ValueMap& query = {})
    {
        auto page = std::dynamic_pointer_cast<LMWebViewController>(URLAction::openWithQuery(route, query, false));
        // Uses EXPECT, not ASSERT, so a failed cast still returns. Callers assert on the null
        // pointer themselves.
        EXPECT_TRUE(page);
        if (page) {
            page->loadViewIfNeeded();
            // Loading is only waited for when the cast worked and a web view exists.
            holdClockUntil([&] { return !web(*page)->isLoading(); });
        }
        return page;
    }

    lmdemo::LoopbackServer server;
};

} // namespace

TEST_F(LMWebViewControllerTest, AddressAndTitleComeFromTheQueryOrTheRouteItself)
{
    struct Case {
        std::string route;
        core::ValueMap query;
        std::string url, title;
    };
    // With no title in the query, the screen shows its default title. A pzcourse route is turned
    // into an http address with the same host and path. A plain https route loads as it stands,
    // query included.
    const Case cases[] = {
        {"lm://webview", {{"url", "https://course.example.test/kf"}}, "https://course.example.test/kf", "Morvane"},
        {"lm://webview", {{"url", "https://course.example.test/kf"}, {"title", "在线客服"}}, "https://course.example.test/kf", "在线客服"},
        {"pzcourse://course.example.test/course/detail/7", {}, "http://course.example.test/course/detail/7", "Morvane"},
        {"https://course.example.test/zone?id=3", {}, "https://course.example.test/zone?id=3", "Morvane"},
    };
    for (const Case& c : cases) {
        auto page = std::make_shared<LMWebViewController>();
        // Built and initialised directly rather than through the navigator, which tests
        // initWithNavigatorURL alone.
        page->initWithNavigatorURL(c.route, c.query);
        page->loadViewIfNeeded();
        holdClockUntil([&] { return !web(*page)->isLoading(); });
        EXPECT_EQ(web(*page)->request().url, c.url) << c.route;
        EXPECT_EQ(page->title(), c.title) << c.route;
        EXPECT_TRUE(page->autoGenerateBackBarButtonItem());
    }
}

TEST_F(LMWebViewControllerTest, ALinkTakenByTheCatchAllShowsItselfWhateverItsQuerySays)
{
    server.reply("GET", "course", "/topic/special", lmdemo::Reply::text("<title>专题</title><h1>专题页</h1><p>这是链接本身的页面。</p>", "text/html"));
    const std::string other = server.url("course", "/about");
    const std::string encoded = net::percentEncode(other);
    struct Case {
        std::string route;
        std::string url, title;
    };
    // Each case pairs a route with the address the web view must request and show, and with the
    // screen's title.
    const Case cases[] = {
        // A web link's own parameters are the page's business, not the screen's.
        {server.url("course", "/topic/special") + "?url=" + encoded + "&title=X", server.url("course", "/topic/special") + "?url=" + encoded + "&title=X", "Morvane"},
        {server.url("course", "/topic/special") + "?title=X&id=3", server.url("course", "/topic/special") + "?title=X&id=3", "Morvane"},
        // The web page's own route still reads them from its address.
        {"lm://webview?url=" + encoded + "&title=%E5%85%B3%E4%BA%8E", other, "关于"},
    };
    for (const Case& c : cases) {
        auto page = open(c.route);
        ASSERT_TRUE(page) << c.route;
        EXPECT_EQ(page->title(), c.title) << c.route;
        EXPECT_EQ(web(*page)->request().url, c.url) << c.route;
        EXPECT_EQ(web(*page)->currentURL(), c.url) << c.route;
    }
    // The page's own title tag is read by the web view. The screen's title stays the default, and
    // the UI shows that default.
    auto page = open(server.url("course", "/topic/special") + "?url=" + encoded + "&title=X");
    EXPECT_EQ(web(*page)->pageTitle(), "专题");
    lmtest::UIDriver ui;
    WNavigator::navigator()->window()->makeKeyAndVisible();
    ASSERT_TRUE(ui.playFramesUntilIdle());
    EXPECT_TRUE(ui.findText("Morvane"));
    const char* keep = std::getenv("LM_KEEP_PNG_DIR");
    EXPECT_TRUE(ui.writePNG((keep ? std::filesystem::path(keep) : home()) / "catch-all-link-with-url.png"));
}

TEST_F(LMWebViewControllerTest, LoadsTheWebPageAndItsLinksInPlace)
{
    const std::string about = server.url("course", "/about");
    auto page = open("lm://webview", {{"url", about}});
    ASSERT_TRUE(page);
    EXPECT_EQ(web(*page)->currentURL(), about);
    EXPECT_EQ(web(*page)->pageTitle(), "关于");
    EXPECT_EQ(web(*page)->frame(), page->view()->bounds());

    // The relative link resolves against the server's address and loads in the same web view,
    // which leaves a back entry.
    web(*page)->followLink("/help");
    holdClockUntil([&] { return !web(*page)->isLoading(); });
    EXPECT_EQ(web(*page)->currentURL(), server.url("course", "/help"));
    EXPECT_TRUE(web(*page)->canGoBack());
}

TEST_F(LMWebViewControllerTest, AddressesThatAreNotWebPagesLoadNothing)
{
    // Local files, script addresses, the empty address and a blank page all leave the request and
    // the current address empty.
    for (const std::string url : {"file:///etc/passwd", "javascript:alert(1)", "", "about:blank"}) {
        auto page = open("lm://webview", {{"url", url}});
        ASSERT_TRUE(page);
        EXPECT_EQ(web(*page)->currentURL(), "") << url;
        EXPECT_TRUE(web(*page)->request().url.empty()) << url;
    }
    // Nor does a link to one inside a page.
    auto page = open("lm://webview", {{"url", server.url("course", "/about")}});
    // A request for a local file from a loaded page starts no load, and the shown page keeps its
    // title.
    web(*page)->loadRequest(net::HttpRequest::get("file:///etc/passwd"));
    EXPECT_FALSE(web(*page)->isLoading());
    EXPECT_EQ(web(*page)->pageTitle(), "关于");
}
