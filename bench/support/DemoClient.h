#pragma once

// The client signed in to the embedded demo platform, as a benchmark drives it: its screens
// settled, closed, and the address of the class the demo teaches now.

#include <memory>
#include <optional>
#include <string>

#include "app/Classes/Settings/LMAppVersion.h"
#include "app/Classes/AuthServer/PZAuthServer.h"
#include "app/DemoServices.h"
#include "app/account/PZLoginViewController.h"
#include "app/catalog/LMMyCourseItem.h"
#include "app/catalog/LMMyCourseListItem.h"
#include "app/frame/AppDelegate.h"
#include "app/kit/WNavigationController.h"
#include "demo/DemoPlatform.h"
#include "platform/core/PendingWork.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"

namespace lmbench {

// Replies in and animations over, or the limit.
inline void settle(double limit = 15)
{
    auto& loop = core::RunLoop::main();
    loop.runUntil([] { return core::PendingWork::count() == 0 && !ui::Animator::shared().isAnimating(); }, limit);
    loop.runUntilIdle();
}

// Runs the main loop as the program does, for that many seconds.
inline void runFor(double seconds)
{
    auto& loop = core::RunLoop::main();
    auto stop = core::Timer::schedule(seconds, false, [&loop](core::Timer&) { loop.stop(); });
    loop.run();
}

inline void closeAll(AppDelegate& app)
{
    auto root = app.window()->rootViewController();
    while (root->presentedViewController())
        root->presentedViewController()->dismissViewControllerAnimated(false);
    if (auto stack = std::dynamic_pointer_cast<WNavigationController>(root))
        stack->popToRootViewControllerAnimated(false);
}

// The client launched on the demo, signed out: at a first launch it shows the guide over the tabs.
struct DemoClient {
    lmdemo::DemoPlatform demo;
    std::shared_ptr<AppDelegate> app;

    explicit DemoClient(bool firstLaunch = false)
    {
        lmtest::freshProcess();
        demo.start();
        useDemoPlatform(demo);
        if (!firstLaunch)
            core::UserDefaults::standard().setObject(appVersion(), "HasShowGuid");
        app = std::make_shared<AppDelegate>();
        ui::Application::shared().launch(app);
        settle();
    }
    ~DemoClient()
    {
        closeAll(*app);
        app.reset();
        lmtest::freshProcess();
    }
};

struct SignedInClient : DemoClient {
    bool ready = false;

    SignedInClient()
    {
        const auto learner = demo.learner();
        ready = !PZAuthServer::sharedInstance()->loginWithUserName(learner.mail, learner.password);
        PZLoginViewController::loadUserStatus();
        settle();
    }

    // The class the demo teaches now, as the my-courses row addresses it; none when it teaches
    // nothing.
    std::optional<std::string> teachingRoute() const
    {
        const auto [course, key] = demo.courses().teachingNow();
        LMMyCourseItem teaching;
        teaching.courseId.set(course);
        if (const size_t dash = key.find('-'); dash != std::string::npos) {
            teaching.lesson.set(key.substr(0, dash));
            teaching.subLesson.set(key.substr(dash + 1));
        }
        return LMMyCourseListCell::liveRoute(teaching);
    }
};

} // namespace lmbench
