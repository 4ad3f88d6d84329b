/*
 * Tests how the log manager routes events once startTracker has run. Named events and page views
 * each add to the hosted analytics client's pending count, while calls with a missing or empty
 * name add nothing. The same calls, along with level and share events, reach the local tracker,
 * whose store is read back one JSON line at a time. In debug builds, logging from a worker thread
 * fails a check.
 */
#include "app/Classes/Log/PZLogManager.h"

#include <thread>

#include "app/analytics/QSDatabase.h"
#include "app/analytics/QSTracker.h"
#include "app/kit/WViewController.h"
#include "platform/core/Json.h"
#include "platform/services/HostedAnalytics.h"
#include "platform/ui/Window.h"
#include "testing/AnalyticsStore.h"
#include "testing/Fresh.h"

class PZLogManagerTest : public lmtest::Fresh {};

TEST_F(PZLogManagerTest, EventsWithANameReachTheHostedClientAndEmptyOnesDoNot)
{
    PZLogManager::startTracker();
    auto& hosted = services::HostedAnalytics::shared();
    const size_t before = hosted.pendingEventCount();

    // Four calls with no name or an empty name, with or without attributes, must leave the pending
    // count unchanged.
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
    // The count rises by three: the plain event, the labelled event, and one event for the page
    // view from begin to end.
    EXPECT_EQ(hosted.pendingEventCount(), before + 3);

    // Shown screens report their page views here once the tracker runs.
    auto screen = std::make_shared<WViewController>();
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    // Lets the window show the screen, so the screen begins its own page view before it is ended
    // below.
    loop().runUntilIdle();
    advance(2);
    PZLogManager::endView(screen->logViewName());
    EXPECT_EQ(hosted.pendingEventCount(), before + 4);
    // And the events the kit's own screens report.
    WViewController::reportEvent("GuideNextClick");
    EXPECT_EQ(hosted.pendingEventCount(), before + 5);
}

TEST_F(PZLogManagerTest, EventsLevelsAndSharesReachTheAnalyticsTracker)
{
    PZLogManager::startTracker();
    PZLogManager::log("CourseRecmdLabel", std::string("0"));
    PZLogManager::log("Pay", std::map<std::string, std::string>{{"id", "7"}});
    PZLogManager::startLevel("L1");
    PZLogManager::failLevel("L1");
    PZLogManager::shareContent("c", "course", "wechat");
    PZLogBeginView("CourseRecmdPage");
    // The tracker queues its writes, so the store is read only after that work has drained.
    QSTracker::sharedTracker()->waitForQueuedWorkForTesting();

    std::vector<std::string> ids;
    const auto text = lmtest::onAnalyticsStore([](QSDatabase& store) { return store.jsonStringForUploading(); });
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        auto line = core::Json::parse(text.substr(start, end - start));
        // Only lines that carry an eventId are kept; other records in the upload text are skipped.
        if (line.contains("eventId"))
            ids.push_back(line["eventId"]);
        start = end + 1;
    }
    // Level start, level failure, share and screen view are stored under the tracker's own qs_
    // names, in the order the calls were made.
    EXPECT_EQ(ids, (std::vector<std::string>{"CourseRecmdLabel", "Pay", "qs_s_mission", "qs_f_mission", "qs_share", "qs_screen"}));
}

TEST_F(PZLogManagerTest, AnEventFromAWorkerThreadFailsLoudly)
{
#ifdef NDEBUG
    GTEST_SKIP() << "thread checks run in debug builds";
#else
    // Threads are in use, so the death test re-runs the binary for the child instead of forking
    // the current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread([] { PZLogEvent("CourseRecmdCard"); }).join(), "check failed");
#endif
}
