/*
 * Checks that the logging front end passes only named events to the hosted analytics client, by
 * counting queued events before and after each batch of calls. Calls with no name, whether nullopt
 * or an empty string, with or without attributes, add nothing. Three named calls add three, and a
 * shown screen's page view adds a fourth.
 */
#include "app/frame/PZLogManager.h"
#include "app/kit/WViewController.h"
#include "platform/services/HostedAnalytics.h"
#include "testing/Fresh.h"

class PZLogManagerTest : public lmtest::Fresh {};

TEST_F(PZLogManagerTest, EventsWithANameReachTheHostedClientAndEmptyOnesDoNot)
{
    PZLogManager::startTracker();
    auto& hosted = services::HostedAnalytics::shared();
    // The baseline is taken after the tracker starts, so events already queued by the fixture or
    // by startTracker are not counted.
    const size_t before = hosted.pendingEventCount();

    PZLogManager::log(std::nullopt);
    PZLogManager::log(std::string());
    PZLogManager::log(std::string(), std::map<std::string, std::string>{{"a", "b"}});
    PZLogManager::beginView(std::nullopt);
    EXPECT_EQ(hosted.pendingEventCount(), before);

    PZLogEvent("CourseRecmdCard");
    PZLogManager::log("CourseRecmdLabel", std::string("0"));
    PZLogBeginView("CourseRecmdPage");
    advance(2);
    PZLogManager::endView("CourseRecmdPage");
    EXPECT_EQ(hosted.pendingEventCount(), before + 3);

    // Shown screens report their page views here once the tracker runs.
    auto screen = std::make_shared<WViewController>();
    screen->viewDidAppear(false);
    advance(2);
    PZLogManager::endView(screen->logViewName());
    EXPECT_EQ(hosted.pendingEventCount(), before + 4);
}
