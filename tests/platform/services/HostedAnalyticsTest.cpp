/*
 * Tests HostedAnalytics, which stores events in a cache file, sends them as one JSON POST batch to
 * a receiver URL and removes them once the upload succeeds. A loopback server plays the receiver.
 * core::ProcessState::resetAll() simulates a restart in which only the stored file survives, so
 * startServer and start must be called again after it. Uploads are triggered at start and by the
 * background notification.
 */
#include <string>
#include <vector>

#include "platform/core/File.h"
#include "platform/core/Json.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Paths.h"
#include "platform/core/ProcessState.h"
#include "platform/services/HostedAnalytics.h"
#include "testing/Fresh.h"
#include "demo/LoopbackServer.h"

using services::HostedAnalytics;
using lmdemo::Reply;

namespace {

// The app key sent in every batch and searched for in every log line.
const std::string kKey = "5f2a9c0e3b7d41a68e0c9f12";
const std::string kPath = "/hosted/collect";

class HostedAnalyticsTest : public lmtest::Fresh {
protected:
    HostedAnalytics& analytics() { return HostedAnalytics::shared(); }

    // The server starts after any simulated restart: a process reset forgets its host routes.
    void startServer(int status = 200)
    {
        server.start();
        server.reply("POST", "analytics", kPath, Reply::json({{"ok", status == 200}}, status));
    }

    void start()
    {
        analytics().setReceiverURL(server.url("analytics", kPath));
        analytics().startWithAppKey(kKey, services::ReportAtStartAndBackground, "App Store");
        // Set only after startWithAppKey, yet the start-up batch must still carry it.
        analytics().setAppVersion("3.2.0");
    }

    void enterBackground()
    {
        core::NotificationCenter::defaultCenter().post(services::kApplicationDidEnterBackgroundNotification);
        // Returns only once the upload begun by the notification has finished, so batches() sees
        // it.
        holdClockUntil([&] { return !analytics().isUploading(); });
    }

    std::vector<core::Json> batches()
    {
        std::vector<core::Json> out;
        // A body that is not JSON becomes an empty Json instead of failing the helper.
        for (const auto& r : server.requests("analytics", kPath))
            out.push_back(core::parseJson(r.body).value_or(core::Json()));
        return out;
    }

    lmdemo::LoopbackServer server;
};

} // namespace

TEST_F(HostedAnalyticsTest, EventsOfOneRunGoUpAtTheNextStartWithTheBatchFields)
{
    start();
    analytics().event("CourseRecmdCard");
    // Five seconds of loop time between the first two events, read back later as the difference of
    // their time fields.
    advance(5);
    analytics().event("CourseDetailShareBtn", "7");
    analytics().event("LiveNowifiConfirmBtn", {{"course", "9"}, {"from", "push"}});
    EXPECT_EQ(analytics().pendingEventCount(), 3u);

    core::ProcessState::resetAll(); // a restart: only the stored file remains
    EXPECT_EQ(analytics().pendingEventCount(), 0u);
    startServer();
    start();
    // The three events come back from the file, and start-up sends them as one batch.
    EXPECT_EQ(analytics().pendingEventCount(), 3u);
    holdClockUntil([&] { return server.requests().size() == 1 && !analytics().isUploading(); });

    const auto sent = server.requests("analytics", kPath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].headers.get("Content-Type"), "application/json");
    const auto batch = core::parseJson(sent[0].body).value_or(core::Json());
    EXPECT_EQ(batch["appkey"], kKey);
    EXPECT_EQ(batch["channel"], "App Store");
    EXPECT_EQ(batch["version"], "3.2.0") << "the version set just after start goes with the first batch";
    EXPECT_EQ(batch["device_model"], "iPhone");
    const auto& events = batch["events"];
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]["name"], "CourseRecmdCard");
    // An event recorded without a label has no label key at all.
    EXPECT_FALSE(events[0].contains("label"));
    EXPECT_EQ(events[1]["label"], "7");
    EXPECT_EQ(events[2]["attributes"], (core::Json{{"course", "9"}, {"from", "push"}}));
    EXPECT_DOUBLE_EQ(events[1]["time"].get<double>() - events[0]["time"].get<double>(), 5);

    EXPECT_EQ(analytics().pendingEventCount(), 0u);
    // A second restart loads nothing, so the successful upload removed the events from the file as
    // well as from memory.
    core::ProcessState::resetAll();
    analytics().startWithAppKey(kKey, services::ReportAtStartAndBackground, "App Store");
    EXPECT_EQ(analytics().pendingEventCount(), 0u) << "sent events are gone from the store";
}

TEST_F(HostedAnalyticsTest, AFailedUploadKeepsTheEventsForTheNextAttemptAndTheKeyIsNeverLogged)
{
    std::vector<std::string> lines;
    core::Log::setSink([&](core::LogLevel, std::string_view line) { lines.emplace_back(line); });
    // Every upload is answered with status 500 until the route is replaced below.
    startServer(500);
    start();
    analytics().event("AccountAboutTab");
    analytics().event("UserCourseCard_Fail", "12");
    enterBackground();
    EXPECT_EQ(batches().size(), 1u);
    // The failed batch did reach the server, but its two events stay pending.
    EXPECT_EQ(analytics().pendingEventCount(), 2u);

    server.reply("POST", "analytics", kPath, Reply::json({{"ok", true}}));
    analytics().event("GuideNextClick");
    enterBackground();
    const auto sent = batches();
    ASSERT_EQ(sent.size(), 2u);
    // The retry batch holds the two kept events first and then the new one, in recording order.
    ASSERT_EQ(sent[1]["events"].size(), 3u);
    EXPECT_EQ(sent[1]["events"][0]["name"], "AccountAboutTab");
    EXPECT_EQ(sent[1]["events"][2]["name"], "GuideNextClick");
    EXPECT_EQ(analytics().pendingEventCount(), 0u);

    EXPECT_FALSE(lines.empty());
    // The sink caught at least one line, and none may contain the app key.
    for (const auto& line : lines)
        EXPECT_EQ(line.find(kKey), std::string::npos) << line;
}

TEST_F(HostedAnalyticsTest, PageViewLastsFromBeginToEndOnTheRunLoopClock)
{
    startServer();
    start();
    // Waits out the start-up report first. With nothing stored it sends no batch, as the single
    // batch counted below shows.
    holdClockUntil([&] { return !analytics().isUploading(); });
    analytics().beginLogPageView("EntryPage");
    advance(12.5);
    analytics().endLogPageView("EntryPage");
    analytics().endLogPageView("LMCourseDetailViewController"); // never begun: nothing
    analytics().endLogPageView("EntryPage");                    // already ended: nothing
    enterBackground();

    const auto sent = batches();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0]["events"].size(), 1u);
    const auto& view = sent[0]["events"][0];
    EXPECT_EQ(view["page"], "EntryPage");
    EXPECT_DOUBLE_EQ(view["duration"].get<double>(), 12.5);
    // The page view's time is when it began, 12.5 before the clock's present reading, and its
    // duration is the end time minus that begin time.
    EXPECT_DOUBLE_EQ(view["time"].get<double>(), m_clock->now() - 12.5);
}

TEST_F(HostedAnalyticsTest, AnUnreadableStoreCountsAsEmpty)
{
    // Three unreadable stores: text that is not JSON, an events value that is not an array, and an
    // array whose entries are not events. After each one, a single new event must leave exactly
    // one pending.
    for (const std::string junk : {"{not json", "{\"events\": 3}", "[1, \"x\", null]"}) {
        core::ProcessState::resetAll();
        ASSERT_TRUE(core::File::writeAtomically(core::Paths::caches() / "HostedAnalytics" / "events.json", junk));
        analytics().startWithAppKey(kKey, services::ReportAtStartAndBackground, "App Store");
        analytics().event("StartPage1");
        EXPECT_EQ(analytics().pendingEventCount(), 1u) << junk;
    }
}
