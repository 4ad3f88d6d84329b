#pragma once

// Shared by the tests that drive the whole client on the demo platform: the demo started, the
// application's appearance and route maps as the program sets them up, its window shown, and
// the demo learner signed in as the mail sign-in does.

#include <gtest/gtest.h>

#include "app/Classes/AuthServer/PZAuthServer.h"
#include "app/Classes/Settings/LMAppVersion.h"
#include "app/Classes/Session/WUser.h"
#include "app/frame/AppDelegate.h"
#include "app/kit/WNavigator.h"
#include "demo/DemoPlatform.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Application.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"

namespace lmtest {

// Launches the client as a launch after its first finds it: past the one-picture guide. Null
// when the application does not take it.
inline std::shared_ptr<AppDelegate> launchPastGuide()
{
    auto& defaults = core::UserDefaults::standard();
    if (defaults.objectForKey("HasShowGuid").is_null())
        defaults.setObject(appVersion(), "HasShowGuid");
    auto app = std::make_shared<AppDelegate>();
    return ui::Application::shared().launch(app) ? app : nullptr;
}

class DemoClientTest : public Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        demo.start();
        AppDelegate app;
        app.setupUIAppearance();
        app.setupURLMap();
        WNavigator::navigator()->window()->makeKeyAndVisible();
    }
    void signIn()
    {
        const auto learner = demo.learner();
        ASSERT_FALSE(PZAuthServer::sharedInstance()->loginWithUserName(learner.mail, learner.password));
        WUser::sharedInstance()->setUserID(core::Json(learner.id));
    }

    lmdemo::DemoPlatform demo;
    UIDriver ui;
};

} // namespace lmtest
