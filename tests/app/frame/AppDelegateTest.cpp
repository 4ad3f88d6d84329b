#include <optional>

#include "app/Classes/Settings/LMAppVersion.h"
#include "app/Classes/Settings/LMSettings.h"
#include "app/frame/AppDelegate.h"
#include "app/frame/LMRootViewController.h"
#include "app/frame/LMWebViewController.h"
#include "app/kit/WNavigationController.h"
#include "app/kit/WNavigator.h"
#include "app/kit/WViewController.h"
#include "app/playback/player/LMPlayBackTimeManager.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/WebImage.h"
#include "testing/AccountServerFixture.h"
#include "testing/UIDriver.h"

namespace {

// Returns null both when there is no root view controller and when the root is not a navigation
// controller, so callers can assert on the result.
std::shared_ptr<WNavigationController> rootStack()
{
    return std::dynamic_pointer_cast<WNavigationController>(WNavigator::navigator()->rootViewController());
}

// Stands in for the guide: notes what the launch had done when it was opened, and how it showed.
class LaunchTestGuide : public WViewController {
public:
    // Set while the navigator builds this screen, so it records whether LMRootViewController
    // already sat at the bottom of the root stack at that moment.
    bool rootWasOpen = false;
    bool queryWasEmpty = false;
    // Stays nullopt until the first viewWillAppear; only that first call's flag is kept.
    std::optional<bool> appearedAnimated;
    void initWithNavigatorURL(const std::string&, const core::ValueMap& query) override
    {
        auto stack = rootStack();
        rootWasOpen = stack && std::dynamic_pointer_cast<LMRootViewController>(stack->viewControllers().front());
        queryWasEmpty = query.empty();
    }
    void viewWillAppear(bool animated) override
    {
        WViewController::viewWillAppear(animated);
        // Later appearances, such as returning from a pushed screen, must not overwrite the flag
        // from the first showing.
        if (!appearedAnimated)
            appearedAnimated = animated;
    }
};

// Stands in for the course detail reached by a course link.
class LaunchTestCourse : public WViewController {
public:
    std::string courseId;
    bool initWithPatternArguments(const std::vector<std::string>&, const std::vector<std::string>& args) override
    {
        // Keeps the first captured pattern argument; for "/course/detail/88" that is "88", and an
        // empty argument list gives "".
        courseId = args.empty() ? "" : args.front();
        return true;
    }
};

// Stands in for the message centre a notification opens.
class LaunchTestMessages : public WViewController {};

// Counts bindUser calls before forwarding them to the real implementation, so tests can see when,
// and how often, the push channel binding runs.
class CountingDelegate : public AppDelegate {
public:
    int binds = 0;
    void bindUser() override
    {
        ++binds;
        AppDelegate::bindUser();
    }
};

} // namespace

// Registration lets URL map entries that name these classes as strings construct them.
LM_REGISTER_CLASS(ui::ViewController, LaunchTestGuide);
LM_REGISTER_CLASS(ui::ViewController, LaunchTestCourse);
LM_REGISTER_CLASS(ui::ViewController, LaunchTestMessages);

namespace {

class AppDelegateTest : public lmtest::AccountServerFixture {
protected:
    // The guide route opens guideClass; patterns mapped before launch win over the bundle's
    // equally specific ones.
    std::shared_ptr<CountingDelegate> launch(const std::string& guideClass = "LaunchTestGuide", const core::ValueMap& options = {})
    {
        // The entry stays in the shared map after the launch; a test that launches several times
        // must reset the map itself.
        WNavigator::navigator()->urlMap().add("lm://new_guide", guideClass);
        auto delegate = std::make_shared<CountingDelegate>();
        ui::Application::shared().launch(delegate, options);
        return delegate;
    }
    // Null when there is no root stack or when any other screen is on top.
    static std::shared_ptr<LaunchTestGuide> shownGuide()
    {
        auto stack = rootStack();
        return stack ? std::dynamic_pointer_cast<LaunchTestGuide>(stack->topViewController()) : nullptr;
    }
};

} // namespace

TEST_F(AppDelegateTest, LaunchChecksTheSessionBeforeTheWindowThenOpensRootThenGuideAndBindsLater)
{
    std::optional<size_t> pollsWhenKey;
    bool rootWhenKey = true;
    // Only the first key-window notification is recorded, capturing how many session polls had
    // been sent and whether a root screen existed when the window came up.
    auto keyed = core::NotificationCenter::defaultCenter().addObserver(ui::WindowDidBecomeKeyNotification, nullptr, [&](const core::Notification&) {
        if (!pollsWhenKey) {
            pollsWhenKey = accountRequests("poll").size();
            rootWhenKey = WNavigator::navigator()->rootViewController() != nullptr;
        }
    });

    auto app = launch();
    ASSERT_TRUE(pollsWhenKey);
    EXPECT_EQ(*pollsWhenKey, 1u) << "the session was checked before the window came up";
    EXPECT_FALSE(rootWhenKey);
    EXPECT_EQ(app->window(), ui::Window::keyWindow());
    EXPECT_EQ(media::AudioSession::shared().category(), media::AudioSession::Category::PlayAndRecord);
    EXPECT_EQ(media::AudioSession::shared().categoryOptions(), 0x0Au) << "duck others, default to the speaker";
    ASSERT_TRUE(rootStack());
    EXPECT_EQ(app->window()->rootViewController(), rootStack());

    auto guide = shownGuide();
    ASSERT_TRUE(guide);
    EXPECT_TRUE(guide->rootWasOpen) << "the guide opens over the root tabs";
    EXPECT_TRUE(guide->queryWasEmpty);
    // Appearance runs on a later turn, so the clock moves on before the animated flag is read.
    advance(1);
    EXPECT_EQ(guide->appearedAnimated, false);

    // The push channel starts on a later turn, never while a scroll holds the loop in tracking.
    auto second = std::make_shared<CountingDelegate>();
    // Called directly on a second delegate; a bind count of zero straight afterwards shows that
    // binding is deferred rather than done inside launch.
    second->application_didFinishLaunchingWithOptions(ui::Application::shared(), {});
    EXPECT_EQ(second->binds, 0);
    {
        // While this scope holds the run loop in tracking mode, a full second passes without the
        // deferred bind running.
        core::RunLoop::ModeScope scrolling(core::Mode::Tracking);
        advance(1);
        EXPECT_EQ(second->binds, 0);
    }
    // Once tracking ends, a tenth of a second is enough for the pending bind to run.
    advance(0.1);
    EXPECT_EQ(second->binds, 1);
    // The first delegate also bound exactly once over the whole test.
    EXPECT_EQ(app->binds, 1);
}

TEST_F(AppDelegateTest, TheGuideShowsOncePerVersionAndIsMarkedOnlyWhenShown)
{
    const std::string version = appVersion();
    struct Case {
        // An empty string means the key is removed before the launch.
        std::optional<std::string> stored; // before the launch; nullopt keeps what the last launch stored
        const char* guideClass;
        bool shows;
        std::string storedAfter;
    };
    // Traced in order: the key is removed and the route names an unregistered class, so nothing
    // shows and it stays empty; it is then kept empty, so the guide shows and the version is
    // stored; with the version kept, nothing shows; with "1.0.0" stored the guide shows and the
    // version replaces it; with "1.0.0" and no guide class, "1.0.0" remains.
    const Case cases[] = {
        {std::string(), "LaunchTestNoSuchGuide", false, ""}, // the route opens nothing: not marked
        {std::nullopt, "LaunchTestGuide", true, version},
        {std::nullopt, "LaunchTestGuide", false, version},
        {std::string("1.0.0"), "LaunchTestGuide", true, version},
        {std::string("1.0.0"), "LaunchTestNoSuchGuide", false, "1.0.0"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        if (c.stored) {
            if (c.stored->empty())
                core::UserDefaults::standard().removeObjectForKey("HasShowGuid");
            else
                core::UserDefaults::standard().setObject(*c.stored, "HasShowGuid");
        }
        // Clearing the map ensures that the guideClass for this case is the one the guide route
        // resolves to.
        WNavigator::navigator()->urlMap() = {}; // each launch builds its map afresh
        launch(c.guideClass);
        EXPECT_EQ(shownGuide() != nullptr, c.shows) << "launch " << i;
        EXPECT_EQ(core::UserDefaults::standard().stringForKey("HasShowGuid"), c.storedAfter) << "launch " << i;
    }
}

TEST_F(AppDelegateTest, AnIncomingAddressIsPushedOnTheStackTheLearnerSees)
{
    const std::string host = LMSettings::shared().courseSiteRoot().authority;
    // The parenthesised segment captures the course id as a pattern argument for LaunchTestCourse.
    WNavigator::navigator()->urlMap().add("http://" + host + "/course/detail/(initWithCourseID:)", "LaunchTestCourse");
    launch();
    advance(1);
    struct Case {
        const char* url;
        bool overSignIn;
        const char* expectPage; // web page address, or "" for the course detail
        const char* expectCourse;
    };
    const Case cases[] = {
        {"https://www.elsewhere.test/page", false, "https://www.elsewhere.test/page", ""},
        {"https://www.elsewhere.test/terms", true, "https://www.elsewhere.test/terms", ""},
        {"", false, "", "88"}, // the course link, filled in below
    };
    for (const auto& c : cases) {
        const std::string url = *c.url ? c.url : "http://" + host + "/course/detail/88";
        // Presenting sign-in first means the link must land on the presented stack rather than on
        // the root stack.
        if (c.overSignIn) {
            URLAction::openWithQuery("lm://login", {}, false);
            advance(1);
        }
        auto stack = c.overSignIn ? std::dynamic_pointer_cast<ui::NavigationController>(rootStack()->presentedViewController()) : rootStack();
        ASSERT_TRUE(stack) << url;
        // Both depths are recorded so the test can check that exactly one screen was pushed, and
        // pushed on the right stack.
        const size_t rootDepth = rootStack()->viewControllers().size();
        const size_t depth = stack->viewControllers().size();

        EXPECT_TRUE(ui::Application::shared().handleOpenURL(url)) << url;
        advance(1);
        ASSERT_EQ(stack->viewControllers().size(), depth + 1) << url;
        if (c.overSignIn) {
            EXPECT_EQ(rootStack()->viewControllers().size(), rootDepth) << "the stack under the sign-in stays";
        }
        if (*c.expectPage) {
            auto page = std::dynamic_pointer_cast<LMWebViewController>(stack->topViewController());
            ASSERT_TRUE(page) << url;
            // The page the web screen shows once loaded.
            auto web = lmtest::viewIn<ui::WebView>(page->view());
            ASSERT_TRUE(web) << url;
            // The request URL is read only after loading ends.
            holdClockUntil([&] { return !web->isLoading(); });
            EXPECT_EQ(web->request().url, c.expectPage);
        } else {
            auto course = std::dynamic_pointer_cast<LaunchTestCourse>(stack->topViewController());
            ASSERT_TRUE(course) << url;
            EXPECT_EQ(course->courseId, c.expectCourse);
        }
        // Dismissing sign-in returns the next case to the bare root stack.
        if (c.overSignIn) {
            rootStack()->dismissViewControllerAnimated(false);
            advance(1);
        }
    }
}

TEST_F(AppDelegateTest, DeviceTokenIsStoredAsPlainLowerCaseHex)
{
    std::string bytes;
    // Thirty-two bytes from 0xA0 to 0xBF; each becomes two hex digits, giving 64 characters that
    // begin "a0a1a2a3".
    for (int i = 0; i < 32; ++i)
        bytes += char(0xA0 + i);
    const auto text = AppDelegate::cleanedDeviceToken(bytes);
    EXPECT_EQ(text.size(), 64u);
    EXPECT_EQ(text.substr(0, 8), "a0a1a2a3");
    // No angle brackets, spaces or upper-case hex digits may remain.
    EXPECT_EQ(text.find_first_of("<> ABCDEF"), std::string::npos);

    auto app = launch();
    // Waits until the launch has stored a device token of its own.
    holdClockUntil([] { return !core::UserDefaults::standard().stringForKey("PUSH_SETTING_TOKEN").empty(); });
    EXPECT_EQ(core::UserDefaults::standard().stringForKey("PUSH_SETTING_TOKEN").size(), 64u);
}

TEST_F(AppDelegateTest, ALaunchWithoutASessionSignsTheLearnerOut)
{
    // The keys are seeded before the launch, so their absence afterwards shows that the launch
    // removed them.
    core::UserDefaults::standard().setObject("42", "userid");
    core::UserDefaults::standard().setObject("abc", "VELD-PC");
    launch();
    EXPECT_TRUE(core::UserDefaults::standard().objectForKey("userid").is_null());
    EXPECT_TRUE(core::UserDefaults::standard().objectForKey("VELD-PC").is_null());
}

TEST_F(AppDelegateTest, RouteMapHoldsTheTableTheCourseLinksAndTheCatchAll)
{
    // The delegate is built without launching; setupURLMap fills the navigator's shared map
    // directly.
    AppDelegate app;
    app.setupURLMap();
    auto& map = WNavigator::navigator()->urlMap();
    struct Case {
        const char* url;
        const char* cls;
        ui::URLPatternMap::Mode mode;
    };
    // The last entry shows that any other path on the course host falls to the web screen.
    const Case cases[] = {
        {"lm://root", "LMRootViewController", ui::URLPatternMap::Mode::Push},
        {"lm://courseDetail", "LMCourseDetailViewController", ui::URLPatternMap::Mode::Push},
        {"lm://login", "PZLoginViewController", ui::URLPatternMap::Mode::Modal},
        {"lm://bindcellphone", "LMBindViewController", ui::URLPatternMap::Mode::Modal},
        {"lm://live/12/3/4", "LMLiveViewController", ui::URLPatternMap::Mode::Push},
        {"lm://address_edit", "LMAddressEditViewController", ui::URLPatternMap::Mode::Push},
        {"pzcourse://course.example.test/course/detail/88", "LMCourseDetailViewController", ui::URLPatternMap::Mode::Push},
        {"http://course.example.test/course/detail/88", "LMCourseDetailViewController", ui::URLPatternMap::Mode::Push},
        {"http://course.example.test/other", "LMWebViewController", ui::URLPatternMap::Mode::Push},
    };
    for (const auto& c : cases) {
        auto m = map.match(c.url);
        ASSERT_TRUE(m) << c.url;
        EXPECT_EQ(m->className, c.cls) << c.url;
        EXPECT_EQ(m->mode, c.mode) << c.url;
    }
    // Each path segment after "live" becomes one argument, kept in order.
    EXPECT_EQ(map.match("lm://live/12/3/4")->arguments, (std::vector<std::string>{"12", "3", "4"}));
}

TEST_F(AppDelegateTest, TheBackgroundPausesThePlayTimeCounterAndTheForegroundRestartsItOnlyWhenPlaying)
{
    launch();
    auto counter = LMPlayBackTimeManager::manager();
    // The same sequence runs with playing set to true and then false.
    for (bool playing : {true, false}) {
        SCOPED_TRACE(playing);
        counter->stop();
        counter->setIsPlaying(playing);
        counter->start();
        advance(1);
        ui::Application::shared().enterBackground();
        advance(5);
        // One second is counted before backgrounding, and the five seconds spent in the background
        // add nothing.
        EXPECT_EQ(counter->playBackTime(), 1);
        ui::Application::shared().enterForeground();
        advance(1);
        // Playing adds the foreground second, 1 + 1 = 2; otherwise the counter stays at 1.
        EXPECT_EQ(counter->playBackTime(), playing ? 2 : 1);
    }
}

TEST_F(AppDelegateTest, ALaunchNotificationOpensOverTheRootTabsAndATokenRegistersOnce)
{
    WNavigator::navigator()->urlMap().add("lm://msgCenter", "LaunchTestMessages");
    // The summary field is itself a JSON string carrying the route the notification opens.
    const core::Json payload{{"aps", {{"alert", "新消息"}}}, {"summary", R"({"url":"lm://msgCenter"})"}};
    // The unregistered guide class keeps the guide off the stack, so only the root and the
    // messages screen are expected.
    auto app = launch("LaunchTestNoSuchGuide", {{ui::ApplicationLaunchOptionsRemoteNotificationKey, core::Value(payload)}});
    advance(1);
    auto stack = rootStack();
    ASSERT_TRUE(stack);
    ASSERT_EQ(stack->viewControllers().size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<LMRootViewController>(stack->viewControllers()[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<LaunchTestMessages>(stack->viewControllers()[1]));

    // The system's token was registered with the push server once; the same token again, or a
    // failure with that token stored, registers nothing more.
    holdClockUntil([&] { return server.requests("push", "/register").size() == 1; });
    const std::string token = core::UserDefaults::standard().stringForKey("PUSH_SETTING_TOKEN");
    EXPECT_EQ(server.requests("push", "/register")[0].param("token"), token);
    // The same token twice, then a failure, are expected to yield exactly one more register
    // request.
    app->application_didRegisterForRemoteNotificationsWithDeviceToken(ui::Application::shared(), std::string(32, 'x'));
    app->application_didRegisterForRemoteNotificationsWithDeviceToken(ui::Application::shared(), std::string(32, 'x'));
    app->application_didFailToRegisterForRemoteNotificationsWithError(ui::Application::shared(), "no network");
    holdClockUntil([&] { return server.requests("push", "/register").size() == 2; });
    advance(1);
    EXPECT_EQ(server.requests("push", "/register").size(), 2u);
    // The second request carries the cleaned hex form of the new token.
    EXPECT_EQ(server.requests("push", "/register")[1].param("token"), AppDelegate::cleanedDeviceToken(std::string(32, 'x')));

    // A notification while the learner is in the application asks first.
    ui::Application::shared().receiveRemoteNotification(payload);
    // While the application is active the payload pushes nothing.
    EXPECT_EQ(stack->viewControllers().size(), 2u);
    ui::Application::shared().enterBackground();
    ui::Application::shared().receiveRemoteNotification(payload);
    advance(1);
    // Once backgrounded, the same payload pushes the message centre as a third screen.
    EXPECT_EQ(stack->viewControllers().size(), 3u);
}

TEST_F(AppDelegateTest, EveryViewGetsTheGreenTint)
{
    auto plain = std::make_shared<ui::Button>(ui::ButtonType::System);
    // Before setupUIAppearance a system button uses the system tint, so the later colour comes
    // from that call.
    EXPECT_EQ(plain->titleColorForState(ui::ControlState::Normal), ui::Color::systemTint());
    AppDelegate().setupUIAppearance();
    auto button = std::make_shared<ui::Button>(ui::ButtonType::System);
    EXPECT_EQ(button->titleColorForState(ui::ControlState::Normal), ui::Color::hex(0x09BC64));
    EXPECT_EQ(std::make_shared<ui::View>()->tintColor(), ui::Color::hex(0x09BC64));
}

TEST_F(AppDelegateTest, PicturesInMemoryStayWithinEightMegabytesTheNewestKept)
{
    // 3 MiB each decoded: the third pushes the first out.
    server.reply("GET", "cdn", "/pic/*", lmdemo::Reply::text(ui::Image::filled(ui::Color::hex(0x09BC64), {1024, 768}, 1)->pngData(), "image/png"));
    auto delegate = launch();
    lmtest::UIDriver ui(delegate->window());
    std::vector<std::string> urls;
    for (int i = 0; i < 3; ++i) {
        urls.push_back(server.url("cdn", "/pic/" + std::to_string(i) + ".png"));
        bool loaded = false;
        ui::WebImage::load(urls.back(), [&](std::shared_ptr<ui::Image> image) { loaded = image != nullptr; });
        // Fails the test if the load callback has not reported an image within the frames the
        // driver plays.
        ASSERT_TRUE(ui.playFramesUntil([&] { return loaded; }));
    }
    // 8 << 20 is 8,388,608 bytes, the 8 MiB ceiling.
    EXPECT_LE(ui::WebImage::memoryUse().bytes, size_t(8) << 20);
    EXPECT_EQ(ui::WebImage::cached(urls[0]), nullptr);
    EXPECT_NE(ui::WebImage::cached(urls[1]), nullptr);
    EXPECT_NE(ui::WebImage::cached(urls[2]), nullptr);
}
