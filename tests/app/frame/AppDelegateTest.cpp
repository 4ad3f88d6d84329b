#include <algorithm>
#include <optional>

#include "app/frame/AppDelegate.h"
#include "app/kit/WNavigator.h"
#include "app/playback/LMPlayBackTimeManager.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Application.h"
#include "testing/AccountServerFixture.h"

namespace {

class AppDelegateTest : public lmtest::AccountServerFixture {
protected:
    std::shared_ptr<AppDelegate> launch()
    {
        auto delegate = std::make_shared<AppDelegate>();
        ui::Application::shared().launch(delegate);
        return delegate;
    }
};

} // namespace

TEST_F(AppDelegateTest, LaunchRunsItsStepsInOrderAndBindsThePushChannelOnALaterTurn)
{
    auto app = launch();
    const std::vector<std::string> expected = {"reachability", "autoLogin", "requestUserInfoAndCookie", "statusBar",
        "setupUIAppearance", "registPush", "thirdSSOConfig", "startTracker", "setupURLMap", "setupImageCache", "window",
        "handlePushInfo", "root", "new_guide"};
    EXPECT_EQ(app->launchLog, expected);
    EXPECT_EQ(app->window(), ui::Window::keyWindow());
    advance(0.1);
    EXPECT_EQ(app->launchLog.back(), "bindUser");
}

TEST_F(AppDelegateTest, TheGuideShowsOncePerVersion)
{
    const std::string version = core::asText(core::Bundle::main().infoValue("CFBundleShortVersionString"));
    struct Case {
        std::optional<std::string> stored; // before the launch; nullopt keeps what the last launch stored
        bool shows;
    };
    const Case cases[] = {{std::string(), true}, {std::nullopt, false}, {std::string("1.0.0"), true}, {std::nullopt, false}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].stored) {
            if (cases[i].stored->empty())
                core::UserDefaults::standard().removeObjectForKey("HasShowGuid");
            else
                core::UserDefaults::standard().setObject(*cases[i].stored, "HasShowGuid");
        }
        auto app = launch();
        const bool shown = std::find(app->launchLog.begin(), app->launchLog.end(), "new_guide") != app->launchLog.end();
        EXPECT_EQ(shown, cases[i].shows) << "launch " << i;
        EXPECT_EQ(core::UserDefaults::standard().stringForKey("HasShowGuid"), version);
    }
}

TEST_F(AppDelegateTest, DeviceTokenIsStoredAsPlainLowerCaseHex)
{
    std::string bytes;
    for (int i = 0; i < 32; ++i)
        bytes += char(0xA0 + i);
    const auto text = AppDelegate::cleanedDeviceToken(bytes);
    EXPECT_EQ(text.size(), 64u);
    EXPECT_EQ(text.substr(0, 8), "a0a1a2a3");
    EXPECT_EQ(text.find_first_of("<> ABCDEF"), std::string::npos);

    auto app = launch();
    runUntil([] { return !core::UserDefaults::standard().stringForKey("PUSH_SETTING_TOKEN").empty(); });
    EXPECT_EQ(core::UserDefaults::standard().stringForKey("PUSH_SETTING_TOKEN").size(), 64u);
}

TEST_F(AppDelegateTest, ALaunchWithoutASessionSignsTheLearnerOut)
{
    core::UserDefaults::standard().setObject("42", "userid");
    core::UserDefaults::standard().setObject("abc", "VELD-PC");
    launch();
    EXPECT_TRUE(core::UserDefaults::standard().objectForKey("userid").is_null());
    EXPECT_TRUE(core::UserDefaults::standard().objectForKey("VELD-PC").is_null());
}

TEST_F(AppDelegateTest, RouteMapHoldsTheTableTheCourseLinksAndTheCatchAll)
{
    AppDelegate app;
    app.setupURLMap();
    auto& map = WNavigator::navigator()->urlMap();
    struct Case {
        const char* url;
        const char* cls;
        ui::URLPatternMap::Mode mode;
    };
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
    EXPECT_EQ(map.match("lm://live/12/3/4")->arguments, (std::vector<std::string>{"12", "3", "4"}));
}

TEST_F(AppDelegateTest, TheBackgroundPausesThePlayTimeCounterAndTheForegroundRestartsItOnlyWhenPlaying)
{
    launch();
    auto counter = LMPlayBackTimeManager::manager();
    for (bool playing : {true, false}) {
        SCOPED_TRACE(playing);
        counter->stop();
        counter->setIsPlaying(playing);
        counter->start();
        advance(1);
        ui::Application::shared().enterBackground();
        advance(5);
        EXPECT_EQ(counter->playBackTime(), 1);
        ui::Application::shared().enterForeground();
        advance(1);
        EXPECT_EQ(counter->playBackTime(), playing ? 2 : 1);
    }
}
