/*
 * Drives the demo pages inside the app's web page screen. The fixture starts the demo platform and
 * routes the app's own schemes to their screens. A catch-all sends any other address to the web
 * page screen. It opens a plain root screen and shows the window, then creates the UI driver and
 * settles it. openPage pushes a web page screen for an address and waits until the page has
 * finished loading and has markup. The test then follows a course link in that markup and checks
 * that the course detail is pushed above the page.
 */
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "app/catalog/LMCourseDetailViewController.h"
#include "app/frame/LMWebViewController.h"
#include "app/kit/WNavigator.h"
#include "app/kit/WViewController.h"
#include "demo/DemoPlatform.h"
#include "platform/core/ClassRegistry.h"
#include "platform/net/Url.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"

namespace {

class DemoWebPagesRoot : public WViewController {};

class DemoWebPagesTest : public lmtest::Fresh {
protected:
    // The base setup runs first. The driver is emplaced only after the window is key and visible,
    // so it works against the shown window.
    void SetUp() override
    {
        Fresh::SetUp();
        demo.start();
        auto& map = WNavigator::navigator()->urlMap();
        map.add("lm://root", "DemoWebPagesRoot");
        map.add("lm://webview", "LMWebViewController");
        map.add("lm://courseDetail", "LMCourseDetailViewController");
        // The catch-all comes last among the routes. Any address not matched by the three app
        // routes opens in the web page screen.
        map.add("*", "LMWebViewController");
        URLAction::open("lm://root");
        WNavigator::navigator()->window()->makeKeyAndVisible();
        driver.emplace();
        driver->playFramesUntilIdle();
    }
    // The page shown in the web page screen, once it has loaded.
    std::shared_ptr<ui::WebView> openPage(const std::string& url)
    {
        auto page = std::dynamic_pointer_cast<LMWebViewController>(URLAction::openWithQuery("lm://webview", {{"url", url}}, false));
        if (!page)
            return nullptr;
        page->loadViewIfNeeded();
        auto web = lmtest::viewIn<ui::WebView>(page->view());
        // The page must have stopped loading and hold some markup. The following idle pass lets
        // layout settle before callers read the page.
        driver->playFramesUntil([&] { return !web->isLoading() && !web->html().empty(); });
        driver->playFramesUntilIdle();
        return web;
    }

    lmdemo::DemoPlatform demo;
    std::optional<lmtest::UIDriver> driver;
};

} // namespace

// Registers the root class under its name, which lets the route map build it from the string
// "DemoWebPagesRoot".
LM_REGISTER_CLASS(ui::ViewController, DemoWebPagesRoot);

// The courses the banner page and a teacher's page name open their detail, where one signs up,
// over the page; the page stays beneath.
TEST_F(DemoWebPagesTest, ACourseLinkOfABannerOrTeacherPageOpensTheCoursesDetail)
{
    auto& ui = *driver;
    const char* dir = std::getenv("LM_SCREENSHOTS");
    for (const std::string path : {"/activity/season.html", "/teacher/t01"}) {
        SCOPED_TRACE(path);
        auto web = openPage(demo.server().url("course", path));
        ASSERT_TRUE(web);
        std::smatch link;
        const std::string html = web->html();
        // Group 1 is the whole app link, group 2 is the course id digits, and group 3 is the link
        // text up to the next tag. That text is expected as the title on the detail screen.
        ASSERT_TRUE(std::regex_search(html, link, std::regex(R"re(href="(lm://courseDetail\?courseId=(\d+))">([^<]+)<)re"))) << html;
        const std::string title = link[3].str();
        web->followLink(link[1].str());
        ASSERT_TRUE(ui.playFramesUntil([&] {
            return std::dynamic_pointer_cast<LMCourseDetailViewController>(WNavigator::navigator()->visibleViewController()) != nullptr;
        }));
        EXPECT_TRUE(ui.playFramesUntil([&] { return ui.findText(title) != nullptr; })) << title;
        EXPECT_TRUE(ui.playFramesUntil([&] { return ui.findText("立即报名") != nullptr || ui.findText("免费报名") != nullptr; }))
            << "the detail's sign-up bar";
        EXPECT_EQ(web->currentURL(), demo.server().url("course", path)) << "the page stays as it was";
        if (dir && path == "/activity/season.html") {
            ui.playFramesUntilIdle();
            EXPECT_TRUE(ui.writePNG(std::filesystem::path(dir) / "course_from_banner.png"));
        }
        // Returns to the root between the two pages, so each path starts from the same stack.
        WNavigator::navigator()->popToRootViewController();
        ui.playFramesUntilIdle();
    }
}
