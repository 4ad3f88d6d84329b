/*
 * Tests routing from addresses to screens through a navigator whose URL map is filled in SetUp,
 * using test screens that record what they were opened with. Each test opens routes through
 * URLAction and lets the loop advance so pushes and presentations settle. It then inspects the
 * navigation stack at the window's root, and in one test the screens' logs of path arguments and
 * merged queries.
 */
#include "app/kit/WNavigationController.h"
#include "app/kit/WNavigator.h"
#include "app/kit/WViewController.h"
#include "platform/core/ClassRegistry.h"
#include "testing/Fresh.h"

namespace {

// What a screen was opened with: the address and merged query from the URL init, and the path
// arguments from the pattern init.
struct RouteLog {
    std::string url;
    core::ValueMap query;
    std::vector<std::string> args;
};

class NavTestScreen : public WViewController {
public:
    RouteLog log;
    void initWithNavigatorURL(const std::string& url, const core::ValueMap& query) override { log = {url, query, {}}; }
    bool initWithPatternArguments(const std::vector<std::string>& selectors, const std::vector<std::string>& args) override
    {
        // Only a selector list starting with the live pattern's first selector is accepted; any
        // other returns false.
        if (selectors.empty() || selectors[0] != "initWithCourseID:")
            return false;
        log.args = args;
        return true;
    }
};
class NavTestModal : public NavTestScreen {};
class NavTestNoDrag : public NavTestScreen {
public:
    // A screen of this class on top turns the stack's drag-back gesture off, as the drag-back test
    // checks.
    bool enableDragBack() const override { return false; }
};
// Registration lets the URL map build screens from the class names given in SetUp;
// LMNotYetBuiltViewController is never registered.
LM_REGISTER_CLASS(ui::ViewController, NavTestScreen);
LM_REGISTER_CLASS(ui::ViewController, NavTestModal);
LM_REGISTER_CLASS(ui::ViewController, NavTestNoDrag);

class WNavigatorTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        nav = WNavigator::navigator();
        auto& map = nav->urlMap();
        map.add("lm://root", "NavTestScreen");
        map.add("lm://courseDetail", "NavTestScreen");
        map.add("lm://live/(initWithCourseID:)/(lesson:)/(subLesson:)", "NavTestScreen");
        map.add("lm://nodrag", "NavTestNoDrag");
        map.add("lm://unbuilt", "LMNotYetBuiltViewController");
        // Modal mode makes this route present inside a new navigation controller instead of
        // pushing onto the current stack.
        map.add("lm://login", "NavTestModal", ui::URLPatternMap::Mode::Modal);
        // The "*" pattern takes any address that no other pattern matches, as the example.test
        // case shows.
        map.add("*", "NavTestScreen");
    }
    std::shared_ptr<WNavigator> nav;
};

} // namespace

TEST_F(WNavigatorTest, FirstRouteMakesANavigationRootAndLaterOnesPushOrPresent)
{
    auto root = URLAction::open("lm://root");
    ASSERT_TRUE(root);
    // The first route opened has no stack to push onto, so a navigation controller wrapping it
    // becomes the window's root.
    auto stack = std::dynamic_pointer_cast<WNavigationController>(nav->window()->rootViewController());
    ASSERT_TRUE(stack) << "a navigation controller becomes the window's root";
    EXPECT_EQ(stack->viewControllers().front(), root);

    auto detail = std::dynamic_pointer_cast<NavTestScreen>(URLAction::openWithQuery("lm://courseDetail", {{"courseId", std::string("12")}}));
    advance(1);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->log.query.at("courseId").text(), "12");
    EXPECT_EQ(stack->topViewController(), detail);

    auto login = URLAction::open("lm://login");
    advance(1);
    ASSERT_TRUE(login);
    auto presented = std::dynamic_pointer_cast<WNavigationController>(stack->presentedViewController());
    ASSERT_TRUE(presented) << "a modal route is presented inside a new navigation controller";
    EXPECT_EQ(presented->viewControllers().front(), login);

    // dismiss on the root of a presented stack ends the presentation; on a pushed screen it pops.
    Navigation::pzDismissViewControllerAnimated(*login, false);
    EXPECT_FALSE(stack->presentedViewController());
    Navigation::pzDismissViewControllerAnimated(*detail, false);
    EXPECT_EQ(stack->topViewController(), root);
}

TEST_F(WNavigatorTest, RoutesResolveToTheirScreensWithPathArgumentsAndUnbuiltClassesOpenNothing)
{
    URLAction::open("lm://root");
    // viewControllerForURL builds the screen without pushing it; the path arguments reach the
    // pattern init, and the address carries no query.
    auto live = std::dynamic_pointer_cast<NavTestScreen>(nav->viewControllerForURL("lm://live/12/3/4"));
    ASSERT_TRUE(live);
    EXPECT_EQ(live->log.args, (std::vector<std::string>{"12", "3", "4"}));
    EXPECT_TRUE(live->log.query.empty());

    auto web = std::dynamic_pointer_cast<NavTestScreen>(nav->viewControllerForURL("https://example.test/page"));
    ASSERT_TRUE(web) << "an address no pattern takes goes to the catch-all";
    EXPECT_EQ(web->log.url, "https://example.test/page");

    EXPECT_FALSE(URLAction::open("lm://unbuilt"));
}

TEST_F(WNavigatorTest, DragBackStartsOnlyFromTheLeftEdgeOfScreensThatAllowIt)
{
    URLAction::open("lm://root");
    auto stack = std::dynamic_pointer_cast<WNavigationController>(nav->window()->rootViewController());
    URLAction::openWithQuery("lm://courseDetail", {}, false);
    advance(1);
    // The gesture's enabled state follows the top screen: on for courseDetail, off once
    // NavTestNoDrag is on top, and on again after it is popped.
    EXPECT_TRUE(stack->interactivePopGestureRecognizer()->isEnabled());

    URLAction::openWithQuery("lm://nodrag", {}, false);
    advance(1);
    EXPECT_FALSE(stack->interactivePopGestureRecognizer()->isEnabled());
    stack->popViewControllerAnimated(false);
    advance(1);
    EXPECT_TRUE(stack->interactivePopGestureRecognizer()->isEnabled());

    auto window = nav->window();
    // Only a drag that starts within 10 points of the left edge pops; the one at x = 11 leaves
    // both screens in place.
    window->drag({11, 300}, {300, 300});
    advance(1);
    EXPECT_EQ(stack->viewControllers().size(), 2u) << "a drag starting 11 points in is no drag back";
    window->drag({10, 300}, {300, 300});
    advance(1);
    EXPECT_EQ(stack->viewControllers().size(), 1u);
}

TEST_F(WNavigatorTest, PopToAClassFindsItByItsRegisteredNameAcrossPresentations)
{
    auto root = URLAction::open("lm://root");
    auto stack = std::dynamic_pointer_cast<WNavigationController>(nav->window()->rootViewController());
    // The stack becomes root, nodrag and courseDetail, then login is presented with one more
    // courseDetail opened above it.
    auto noDrag = URLAction::openWithQuery("lm://nodrag", {}, false);
    URLAction::openWithQuery("lm://courseDetail", {}, false);
    URLAction::openWithQuery("lm://login", {}, false);
    URLAction::openWithQuery("lm://courseDetail", {}, false);
    advance(1);
    ASSERT_TRUE(stack->presentedViewController());

    // The class is matched by its registered name, and the presentation above it is dismissed on
    // the way back to it.
    EXPECT_EQ(nav->popToViewControllerWithClass("NavTestNoDrag", false), noDrag);
    advance(1);
    EXPECT_FALSE(stack->presentedViewController()) << "the presentation above it closes";
    EXPECT_EQ(stack->topViewController(), noDrag);

    // No screen of that class is on the stack, so the call returns nullptr and still pops to the
    // root.
    EXPECT_EQ(nav->popToViewControllerWithClass("LMNotYetBuiltViewController", false), nullptr);
    advance(1);
    EXPECT_EQ(stack->topViewController(), root) << "a class not on the stack pops to the root";
}

TEST_F(WNavigatorTest, AScreenGetsTheAddressQueryUnderTheCallersWithIdsReadAsTextOrNumber)
{
    URLAction::open("lm://root");
    struct Case {
        const char* url;
        core::ValueMap query;
        std::optional<std::string> courseId;
        std::optional<int64_t> courseNumber;
        std::optional<std::string> name;
    };
    const std::function<void()> callback = [] {};
    // Traced rules: the caller's value wins over the address's (courseId 2 over 1), while address
    // keys the caller lacks survive (courseName a); a repeated key keeps its first value; text
    // after # is no query; percent escapes and + decode into the name; 12a and the 20-digit id
    // stay text but give no number, the latter overflowing int64; a callback or bool value gives
    // neither text nor number.
    const Case cases[] = {
        {"lm://courseDetail?courseId=1025&courseName=%E8%AF%BE+1", {}, "1025", 1025, "课 1"},
        {"lm://courseDetail", {{"courseId", 1025}, {"courseName", "课"}}, "1025", 1025, "课"},
        {"lm://courseDetail", {{"courseId", "1025"}}, "1025", 1025, std::nullopt},
        {"lm://courseDetail?courseId=1&courseName=a", {{"courseId", 2}}, "2", 2, "a"},
        {"lm://courseDetail?courseId=1&courseId=3", {}, "1", 1, std::nullopt},
        {"lm://courseDetail?courseId=1#courseName=b", {}, "1", 1, std::nullopt},
        {"lm://courseDetail?courseId=12a", {}, "12a", std::nullopt, std::nullopt},
        {"lm://courseDetail?courseId=99999999999999999999", {}, "99999999999999999999", std::nullopt, std::nullopt},
        {"lm://courseDetail?courseId=1", {{"courseId", callback}}, std::nullopt, std::nullopt, std::nullopt},
        {"lm://courseDetail?courseId=1", {{"courseId", true}}, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto screen = std::dynamic_pointer_cast<NavTestScreen>(URLAction::openWithQuery(c.url, c.query, false));
        ASSERT_TRUE(screen) << c.url;
        // The screen is handed the address unchanged, query and fragment included, even though its
        // query also lands in log.query.
        EXPECT_EQ(screen->log.url, c.url) << "the screen still sees its address";
        EXPECT_EQ(RouteQuery::text(screen->log.query, "courseId"), c.courseId) << c.url;
        EXPECT_EQ(RouteQuery::number(screen->log.query, "courseId"), c.courseNumber) << c.url;
        EXPECT_EQ(RouteQuery::text(screen->log.query, "courseName"), c.name) << c.url;
    }
}
