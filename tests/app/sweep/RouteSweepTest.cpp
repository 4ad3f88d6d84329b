#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/Classes/AuthServer/PZAuthServer.h"
#include "app/account/PZLoginViewController.h"
#include "app/frame/AppDelegate.h"
#include "app/kit/WNavigationController.h"
#include "app/kit/WNavigator.h"
#include "demo/DemoPlatform.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/PendingWork.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "testing/DemoRoutes.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"

namespace {

// Every name directly in a folder.
std::set<std::string> entries(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace

class RouteSweepTest : public lmtest::Fresh {
protected:
    // Replies in, timers and animations run out.
    static void settle(lmtest::UIDriver& ui)
    {
        ui.runUntil([] { return core::PendingWork::count() == 0; }, 15);
        ui.runUntilIdle(30);
    }

    // Back to the root tabs, as a person closing everything would.
    static void closeAll(AppDelegate& app)
    {
        auto root = app.window()->rootViewController();
        while (root->presentedViewController())
            root->presentedViewController()->dismissViewControllerAnimated(false);
        if (auto stack = std::dynamic_pointer_cast<WNavigationController>(root))
            stack->popToRootViewControllerAnimated(false);
    }
};

// Every route of the route maps on the demo platform, signed out and then signed in: each screen
// opens, settles and draws, and nothing is written outside the app's folders.
TEST_F(RouteSweepTest, EveryRouteOpensAndDrawsSignedOutAndSignedIn)
{
    lmdemo::DemoPlatform demo;
    demo.start();
    // A working folder of the test's own, so a file written by a relative path shows up there.
    const auto work = home() / "work";
    std::filesystem::create_directories(work);
    struct Restore {
        std::filesystem::path cwd = std::filesystem::current_path();
        ~Restore() { std::filesystem::current_path(cwd); }
    } restore;
    std::filesystem::current_path(work);
    const auto homeBefore = entries(home());

    auto app = std::make_shared<AppDelegate>();
    ASSERT_TRUE(ui::Application::shared().launch(app));
    lmtest::UIDriver ui(app->window());
    settle(ui);
    const auto all = lmtest::demoRoutes();
    ASSERT_GT(all.size(), 20u);

    for (const bool signedIn : {false, true}) {
        if (signedIn) {
            const auto learner = demo.learner();
            ASSERT_FALSE(PZAuthServer::sharedInstance()->loginWithUserName(learner.mail, learner.password));
            PZLoginViewController::loadUserStatus();
            settle(ui);
        }
        for (const auto& [pattern, className, address] : all) {
            SCOPED_TRACE((signedIn ? "signed in: " : "signed out: ") + address);
            const auto screen = WNavigator::navigator()->open(address, {}, false);
            // A class that is not built opens nothing; one that is must open.
            EXPECT_EQ(bool(screen), core::ClassRegistry::isRegistered(className)) << className;
            settle(ui);
            EXPECT_TRUE(ui.writePNG(home() / "sweep.png"));
            closeAll(*app);
            settle(ui);
        }
    }

    EXPECT_TRUE(entries(work).empty());
    // The home holds the app's own folders and the drawing; the app made nothing beside them.
    for (const auto& name : entries(home()))
        EXPECT_TRUE(homeBefore.count(name) || name == "Documents" || name == "Library" || name == "tmp" || name == "sweep.png") << name;
}
