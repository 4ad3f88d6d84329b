/*
 * Tests the shared Application against a recording delegate, AppLog, that appends one line per
 * callback to its log. Notification observers write into the same log, so each test can check the
 * order of delegate calls against posted notifications. The first test drives launch, foreground
 * and background changes, a memory warning and URL opening. The second drives push registration,
 * whose answer arrives only once the test loop runs idle.
 */
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Json.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "testing/Fresh.h"

using namespace ui;
using Lines = std::vector<std::string>;

namespace {

// Keeps the launch payload and the last token beside the log, so tests can compare values as well
// as call order.
struct AppLog : ApplicationDelegate {
    Lines log;
    core::Json launchPayload;
    std::string token;
    bool application_didFinishLaunchingWithOptions(Application& app, const core::ValueMap& options) override
    {
        // Checking the state here shows the launch callback runs while the app is still Inactive,
        // before it becomes active.
        log.push_back(app.applicationState() == ApplicationState::Inactive ? "launch (inactive)" : "launch");
        // Keeps what the launch options hold under the remote-notification key, so the test can
        // compare it with the payload it passed in.
        launchPayload = core::at(options, ApplicationLaunchOptionsRemoteNotificationKey).json();
        return true;
    }
    void applicationDidBecomeActive(Application&) override { log.push_back("active"); }
    void applicationWillResignActive(Application&) override { log.push_back("resign"); }
    void applicationDidEnterBackground(Application&) override { log.push_back("background"); }
    void applicationWillEnterForeground(Application&) override { log.push_back("foreground"); }
    void application_didRegisterForRemoteNotificationsWithDeviceToken(Application&, const std::string& t) override
    {
        token = t;
        log.push_back("token");
    }
    void application_didFailToRegisterForRemoteNotificationsWithError(Application&, const std::string&) override
    {
        log.push_back("no token");
    }
    // Returning true is what makes handleOpenURL report true in the test.
    bool application_openURL(Application&, const std::string& url, const std::string&) override
    {
        log.push_back("open " + url);
        return true;
    }
};

class ApplicationTest : public lmtest::Fresh {};

} // namespace

TEST_F(ApplicationTest, StateChangesCallTheDelegateThenPostNotifications)
{
    auto& app = Application::shared();
    auto delegate = std::make_shared<AppLog>();
    // A reference to the delegate's own vector, so observer lines and delegate lines interleave in
    // one log.
    Lines& log = delegate->log;
    // The subscriptions are held in subs until the test body ends.
    std::vector<core::Subscription> subs;
    for (const auto& name : {ApplicationWillResignActiveNotification, ApplicationDidEnterBackgroundNotification,
                             ApplicationWillEnterForegroundNotification, ApplicationDidBecomeActiveNotification,
                             ApplicationDidReceiveMemoryWarningNotification})
        subs.push_back(core::NotificationCenter::defaultCenter().addObserver(name, &app, [&log](const core::Notification& n) {
            log.push_back(n.name);
        }));

    const core::Json payload = {{"aps", {{"alert", "课程开始了"}}}, {"url", "lm://live"}};
    // Expected order: the delegate's launch while inactive, then its active call, then the
    // DidBecomeActive notification.
    EXPECT_TRUE(app.launch(delegate, {{ApplicationLaunchOptionsRemoteNotificationKey, payload}}));
    EXPECT_EQ(delegate->launchPayload, payload);
    EXPECT_EQ(log, (Lines{"launch (inactive)", "active", ApplicationDidBecomeActiveNotification}));
    log.clear();

    // Entering the foreground while already active logs nothing, so the log below starts with the
    // resign.
    app.enterForeground(); // already there: nothing
    app.enterBackground();
    EXPECT_EQ(app.applicationState(), ApplicationState::Background);
    app.enterForeground();
    app.receiveMemoryWarning();
    // Each transition calls the delegate first and then posts. The memory warning shows only as a
    // notification, because AppLog has no delegate method for it.
    EXPECT_EQ(log, (Lines{"resign", ApplicationWillResignActiveNotification, "background", ApplicationDidEnterBackgroundNotification,
                          "foreground", ApplicationWillEnterForegroundNotification, "active",
                          ApplicationDidBecomeActiveNotification, ApplicationDidReceiveMemoryWarningNotification}));
    EXPECT_EQ(app.applicationState(), ApplicationState::Active);

    EXPECT_TRUE(app.handleOpenURL("lm://courseDetail?courseId=7", "com.example.other"));
    EXPECT_EQ(log.back(), "open lm://courseDetail?courseId=7");
    // A tel URL opens, and a string with no scheme does not.
    EXPECT_TRUE(app.openURL("tel:4008001234"));
    EXPECT_FALSE(app.openURL("no scheme"));
    // Another app's scheme opens only once an app that answers to it is installed.
    EXPECT_FALSE(app.canOpenURL("zamra://product=zamra"));
    EXPECT_FALSE(app.openURL("zamra://product=zamra"));
    // The scheme is marked available as "Zamra" but opened as "ZAMRA" and withdrawn as "zamra", so
    // scheme matching ignores case.
    app.setSchemeAvailable("Zamra", true);
    EXPECT_TRUE(app.openURL("ZAMRA://product=zamra"));
    app.setSchemeAvailable("zamra", false);
    EXPECT_FALSE(app.canOpenURL("zamra://product=zamra"));
    EXPECT_TRUE(app.canOpenURL("HTTPS://course.example.test/")) << "the system's own schemes always open";
    // Only the two successful openURL calls are recorded, in order. Failed opens and canOpenURL
    // queries are not recorded.
    EXPECT_EQ(app.openedURLs(), (Lines{"tel:4008001234", "ZAMRA://product=zamra"}));
}

TEST_F(ApplicationTest, PushRegistrationAnswersOnTheNextTurn)
{
    auto& app = Application::shared();
    auto delegate = std::make_shared<AppLog>();
    app.launch(delegate);
    delegate->log.clear();

    // The log stays empty right after the call, because the delegate answer waits for the loop.
    app.registerForRemoteNotifications();
    EXPECT_TRUE(delegate->log.empty());
    loop().runUntilIdle();
    EXPECT_EQ(delegate->log, (Lines{"token"}));
    // A registered token is 32 characters long.
    EXPECT_EQ(delegate->token.size(), 32u);
    EXPECT_TRUE(app.isRegisteredForRemoteNotifications());
    const std::string first = delegate->token;
    app.registerForRemoteNotifications();
    loop().runUntilIdle();
    EXPECT_EQ(delegate->token, first) << "one device, one token";

    // With failure switched on, the delegate gets the error callback instead of a token.
    app.setRemoteNotificationRegistrationFails(true);
    app.registerForRemoteNotifications();
    loop().runUntilIdle();
    EXPECT_EQ(delegate->log.back(), "no token");
}
