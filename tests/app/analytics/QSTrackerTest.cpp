/*
 * Drives the shared QSTracker against a loopback server that plays the analytics receiver and
 * keeps the bodies it receives, then checks what lands in the store and what goes out. Lifecycle
 * notifications and the fixture's advance move sessions along, and waitForQueuedWorkForTesting
 * drains the tracker's queue before each look at the store. Uploads are checked by undoing their
 * packing (AES-128 ECB under the upload key, then gzip), and the activation request by Base64 and
 * AES under the campaign key. Other tests cover refused batches, unusable keys, plain http
 * receivers, dropping the tracker during an upload, and a change of app key.
 */
#include "app/analytics/QSTracker.h"

#include <stdexcept>

#include "app/analytics/QSDatabase.h"
#include "demo/LoopbackServer.h"
#include "platform/core/Base64.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Crypto.h"
#include "platform/core/Gzip.h"
#include "platform/core/Json.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/PendingWork.h"
#include "platform/ui/Application.h"
#include "testing/AnalyticsStore.h"
#include "testing/Fresh.h"

namespace {

const std::string kAppKey = "QS-TEST-0123456789AB";
// Both keys are 16 bytes long, the AES-128 key length; the key test further down uses 15 bytes to
// be refused.
const std::string kUploadKey = "0123456789abcdef";
const std::string kCampaignKey = "fedcba9876543210";

std::vector<core::Json> parseLines(const std::string& text)
{
    std::vector<core::Json> lines;
    // Each record is cut off at its line feed and parsed on its own.
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        EXPECT_NE(end, std::string::npos) << "every line ends with a line feed";
        lines.push_back(core::Json::parse(text.substr(start, end - start)));
        start = end + 1;
    }
    return lines;
}

class QSTrackerTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        // Request bodies for the analytics host are kept as sent, so uploads can be decrypted
        // here.
        server.keepEncodedBodies("analytics");
        server.start();
        // By default the receiver confirms each upload with a numeric code 200, and the GET route
        // at /receiver/ answers activation requests with ok.
        reply(core::Json{{"code", 200}});
        server.reply("GET", "analytics", "/receiver/", lmdemo::Reply::text("ok"));
    }

    void reply(const core::Json& body, int status = 200)
    {
        server.reply("POST", "analytics", "/receiver", lmdemo::Reply::json(body, status));
    }

    // Uses secure receivers with the test keys unless the caller passes its own, starts the shared
    // tracker, and drains its queue so the open record is stored on return.
    std::shared_ptr<QSTracker> start(bool autoUpload, QSReceivers receivers = {})
    {
        if (receivers.collectionURL.empty())
            receivers = {server.url("analytics", "/receiver", true), server.url("analytics", "/receiver", true), kUploadKey, kCampaignKey};
        auto tracker = QSTracker::sharedTracker();
        tracker->setReceivers(receivers);
        tracker->startTrackerWithAppKey(kAppKey, std::string("1.0"), std::string("AppStore"), autoUpload);
        tracker->waitForQueuedWorkForTesting();
        return tracker;
    }

    void post(const std::string& name)
    {
        core::NotificationCenter::defaultCenter().post(name);
        // Posting runs the observers, and the wait lets the work they queued reach the store.
        QSTracker::sharedTracker()->waitForQueuedWorkForTesting();
    }

    // What the store holds, in upload order.
    std::vector<core::Json> stored()
    {
        QSTracker::sharedTracker()->waitForQueuedWorkForTesting();
        return parseLines(lmtest::onAnalyticsStore([](QSDatabase& store) { return store.jsonStringForUploading(); }));
    }

    std::vector<core::Json> uploadedLines(const lmdemo::RecordedRequest& request)
    {
        // Undoes the upload packing: decrypt with the upload key, gunzip, then split into records.
        // A failed step gives an empty list and a failed expectation.
        auto packed = core::Crypto::aes128Decrypt(request.body, kUploadKey, core::Crypto::Mode::ECB);
        EXPECT_TRUE(packed);
        auto text = packed ? core::Gzip::decompress(*packed) : std::nullopt;
        EXPECT_TRUE(text);
        return text ? parseLines(*text) : std::vector<core::Json>{};
    }

    std::vector<lmdemo::RecordedRequest> uploads() { return server.requests("analytics", "/receiver"); }

    lmdemo::LoopbackServer server;
};

// Reduces each record to its dataType, plus :eventId for events, so
// {"dataType":"e","eventId":"Tap"} gives e:Tap; a record with no dataType shows ?.
std::vector<std::string> kinds(const std::vector<core::Json>& lines)
{
    std::vector<std::string> out;
    for (const auto& line : lines)
        out.push_back(line.value("dataType", "?") + (line.contains("eventId") ? ":" + line["eventId"].get<std::string>() : ""));
    return out;
}

} // namespace

TEST_F(QSTrackerTest, ABreakOfUpToFifteenSecondsKeepsTheSessionAndALongerOneStartsTheNext)
{
    start(false);
    auto lines = stored();
    // s is the session's open record.
    ASSERT_EQ(kinds(lines), (std::vector<std::string>{"s"}));
    const auto first = lines[0];
    EXPECT_EQ(first["sessionNum"], 1);
    EXPECT_EQ(first["sessionInterval"], 0);

    struct Step {
        double away;
        std::vector<std::string> kinds;
    } steps[] = {
        {10, {"s"}},
        {15, {"s"}},
        {20, {"s", "c", "s"}},
    };
    // Each step goes to the background, lets step.away seconds pass and comes back. 10 and 15 keep
    // the session; 20 is over fifteen, so the session is closed (c) and a new one opened (s).
    for (const auto& step : steps) {
        SCOPED_TRACE(step.away);
        post(ui::ApplicationDidEnterBackgroundNotification);
        advance(step.away);
        post(ui::ApplicationWillEnterForegroundNotification);
        EXPECT_EQ(kinds(stored()), step.kinds);
    }
    lines = stored();
    EXPECT_EQ(lines[1]["sessionUuid"], first["sessionUuid"]);
    EXPECT_EQ(lines[1]["sessionTotalLength"], 10 + 15) << "closed when the last break began";
    EXPECT_NE(lines[2]["sessionUuid"], first["sessionUuid"]);
    EXPECT_EQ(lines[2]["sessionNum"], 2);
    // The clock moves only during breaks: the first session began at 0, was closed at 25 when the
    // last break began, and the second began at 45. The interval 45 is measured from the first
    // start, not from the close.
    EXPECT_EQ(lines[2]["sessionInterval"], 10 + 15 + 20);
}

TEST_F(QSTrackerTest, EventsNeedANameAndMostNeedAnOpenSession)
{
    auto tracker = start(false);
    // An empty name and an absent name both record nothing.
    tracker->trackEvent(std::string());
    tracker->trackEvent(std::nullopt);
    tracker->trackEvent(std::string("Tap"), std::nullopt, std::string("it's \"x\"\n"));
    tracker->trackScreen(std::string("A"));
    tracker->trackScreen(std::string("B"));
    // The share's first value is missing, so the event is stored with empty attributes.
    tracker->trackShare(std::nullopt, std::string("f"), std::string("t"));
    tracker->trackOnMissionFailed(std::string("L1"), std::nullopt);
    tracker->loginUser(std::string("u1"));
    post(ui::ApplicationDidEnterBackgroundNotification);
    // Tracked after going to the background, with no open session, so it is dropped; the logout
    // below is still recorded.
    tracker->trackEvent(std::string("Late"));
    tracker->logoutUser();

    auto lines = stored();
    EXPECT_EQ(kinds(lines), (std::vector<std::string>{"s", "e:Tap", "e:qs_screen", "e:qs_screen", "e:qs_share", "e:qs_f_mission",
                                                      "e:qs_u_login", "e:qs_u_logout"}));
    EXPECT_EQ(lines[1]["label"], "it's \"x\"\n");
    EXPECT_TRUE(lines[1]["category"].is_null());
    EXPECT_FALSE(lines[1].contains("attributes"));
    // Screen events carry the previous screen name, which is empty for the first screen.
    EXPECT_EQ(lines[2]["attributes"], (core::Json{{"screenName", "A"}, {"lastScreenName", ""}}));
    EXPECT_EQ(lines[3]["attributes"], (core::Json{{"screenName", "B"}, {"lastScreenName", "A"}}));
    EXPECT_TRUE(lines[4]["attributes"].empty()) << "the list stops at the first missing value";
    EXPECT_EQ(lines[5]["attributes"], (core::Json{{"missionId", "L1"}}));
    EXPECT_EQ(lines[6]["userId"], "u1");
    // The logout record still names the user who was logged out.
    EXPECT_EQ(lines[7]["userId"], "u1");
    for (const auto& line : lines) {
        if (line["dataType"] == "e") {
            EXPECT_EQ(line["sessionUuid"], lines[0]["sessionUuid"]);
        }
    }

    // The close record is stored when the next session opens.
    advance(60);
    post(ui::ApplicationWillEnterForegroundNotification);
    lines = stored();
    // lines[8] must be the close record, followed by the new session's open record.
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[8]["dataType"], "c");
    EXPECT_EQ(lines[8]["userId"], "u1") << "the user of the moment it closed";
}

// Closing the window ends the process right after the terminate notice: the close record must be
// in the store by the time the notice has been handled.
TEST_F(QSTrackerTest, TerminationClosesTheSessionAndStoresTheCloseBeforeTheNoticeReturns)
{
    auto tracker = start(false);
    tracker->loginUser(std::string("u1"));
    // terminate posts the terminate notice, and no queue drain follows before the store is read.
    ui::Application::shared().terminate();
    // The close record waits in the close-event queue rather than among the events.
    auto pending = lmtest::onAnalyticsStore([](QSDatabase& store) { return store.dequeueCloseEvent(); });
    ASSERT_TRUE(pending) << "no close record stored";
    auto close = core::Json::parse(*pending);
    EXPECT_EQ(close["dataType"], "c");
    EXPECT_EQ(close["userId"], "u1");
}

TEST_F(QSTrackerTest, ExceptionsAreRecordedByTheirTypeAndReasonWithTheCallstackWhenAsked)
{
    auto tracker = start(false);
    try {
        throw std::out_of_range("lesson 12 of 3");
    } catch (const std::exception& e) {
        // The name comes from the exception's dynamic type as written in code, and the reason from
        // what().
        tracker->trackException(e);
        tracker->trackExceptionWithCallstack(e);
    }
    auto lines = stored();
    ASSERT_EQ(kinds(lines), (std::vector<std::string>{"s", "e:qs_except", "e:qs_except"}));
    EXPECT_EQ(lines[1]["attributes"], (core::Json{{"name", "std::out_of_range"}, {"reason", "lesson 12 of 3"}}));
    const auto& withStack = lines[2]["attributes"];
    EXPECT_EQ(withStack["name"], "std::out_of_range");
    EXPECT_EQ(withStack["reason"], "lesson 12 of 3");
    const std::string callstack = withStack.value("callstack", "");
    // More than two line feeds means the callstack has at least three frames.
    EXPECT_GT(std::count(callstack.begin(), callstack.end(), '\n'), 2) << callstack;
}

TEST_F(QSTrackerTest, AFullStoreOpensNoSessionAndRecordsThatItIsFull)
{
    // Fills the store with one 600000-character event before the tracker starts, so the store
    // counts as full.
    ASSERT_TRUE(lmtest::onAnalyticsStore([](QSDatabase& store) { return store.saveEventWithJsonString(std::string(600000, 'x') + "\n"); }));
    auto tracker = start(false);
    tracker->trackEvent(std::string("Dropped"));
    post(ui::ApplicationWillEnterForegroundNotification);
    tracker->waitForQueuedWorkForTesting();
    auto text = lmtest::onAnalyticsStore([](QSDatabase& store) { return store.jsonStringForUploading(); });
    // The first line is the filler, and the lines after it are what the tracker wrote.
    auto lines = parseLines(text.substr(text.find('\n') + 1));
    // Neither the start nor the return opened a session or kept Dropped; each attempt stored one
    // qs_db_full record.
    EXPECT_EQ(kinds(lines), (std::vector<std::string>{"e:qs_db_full", "e:qs_db_full"})) << "a return with no closed session opens anew";
}

TEST_F(QSTrackerTest, ABatchTravelsPackedAndEncipheredWithItsHeadersAndIsDeletedWhenConfirmed)
{
    auto tracker = start(false);
    tracker->trackEvent(std::string("Tap"), QSTracker::Attributes{{"k", "v"}});
    tracker->upload();
    tracker->waitForQueuedWorkForTesting();

    auto sent = uploads();
    ASSERT_EQ(sent.size(), 1u);
    const auto& request = sent[0];
    EXPECT_TRUE(request.secure);
    EXPECT_EQ(request.headers.get("Content-Type"), "application/x-gzip");
    EXPECT_EQ(request.headers.get("Content-Encoding"), "gzip");
    EXPECT_EQ(request.headers.get("Content-Length"), std::to_string(request.body.size()));
    EXPECT_EQ(request.headers.get("SDK-Ver"), "1.4");
    // The app key travels only as its SHA-1 hex digest.
    EXPECT_EQ(request.headers.get("Hashed-APPKEY"), core::Crypto::sha1Hex(kAppKey));
    // The fixture's clock moves only when advanced, so the header equals now rounded to whole
    // seconds.
    EXPECT_EQ(request.headers.get("x-upload-time"), std::to_string(int64_t(std::llround(core::now()))));

    auto lines = uploadedLines(request);
    EXPECT_EQ(kinds(lines), (std::vector<std::string>{"h", "s", "e:Tap"}));
    // As the first batch it has upload number 1, and the header comes before the session open and
    // the event.
    EXPECT_EQ(lines[0]["uploadNum"], 1);
    EXPECT_EQ(lines[0]["appKey"], kAppKey);
    EXPECT_EQ(lines[2]["attributes"]["k"], "v");
    // The receiver's code 200 confirmed the batch, so the store deleted it.
    EXPECT_TRUE(stored().empty());

    tracker->upload();
    tracker->waitForQueuedWorkForTesting();
    EXPECT_EQ(uploads().size(), 1u) << "nothing new, nothing sent";
}

// The upload's time-out is a timer on the main loop: a main thread waiting for the upload would
// hold it until the transfer library's own backstop, long after.
TEST_F(QSTrackerTest, DroppingTheTrackerWaitsOnNoUploadAndTheUploadStillConfirmsItsBatch)
{
    auto tracker = start(false);
    tracker->trackEvent(std::string("Tap"));
    // The server holds the first request to /receiver without answering until release.
    server.injectFault("analytics", lmdemo::Fault::stall(), 1, "/receiver");
    tracker->upload();
    // Drops the test's reference while the upload is still under way.
    tracker.reset();
    // Runs the clock until the server is holding the request, so the upload has started.
    holdClockUntil([&] { return server.heldReplies() == 1; });

    QSTracker::selfDestroy();
    // PendingWork still counts the held upload as one item after selfDestroy has returned.
    EXPECT_EQ(core::PendingWork::count(), 1) << "dropping the tracker waited until the upload had ended";

    // A tracker made meanwhile queues behind the upload, which the worker carries to its end.
    auto next = QSTracker::sharedTracker();
    next->setReceivers({server.url("analytics", "/receiver", true), server.url("analytics", "/receiver", true), kUploadKey, kCampaignKey});
    next->startTrackerWithAppKey(kAppKey, std::string("1.0"), std::string("AppStore"), false);
    next->trackEvent(std::string("Late"));
    next->upload();
    // On the one queue its work waits behind the held upload; on a queue of its own it would go out.
    holdClockUntil([&] { return next->isWaitingOnAnotherTrackerForTesting() || uploads().size() > 1; });
    // Releasing the held reply lets the first upload confirm its batch and the queued upload
    // follow it.
    server.release();
    EXPECT_TRUE(stored().empty()) << "a batch was not confirmed";
    const auto sent = uploads();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(kinds(uploadedLines(sent[0])), (std::vector<std::string>{"h", "s", "e:Tap"}));
    // Each batch went out once, in order, each with its own header and its own session open.
    EXPECT_EQ(kinds(uploadedLines(sent[1])), (std::vector<std::string>{"h", "s", "e:Late"}));
}

TEST_F(QSTrackerTest, OnlyANumericCode200ConfirmsABatchAndRefusedOnesAreResentThenGivenUp)
{
    struct Case {
        core::Json body;
        int status;
        bool confirmed;
    } cases[] = {
        {core::Json{{"code", 200}}, 200, true},
        {core::Json{{"code", "200"}}, 200, false},
        {core::Json{{"code", 500}}, 200, false},
        {core::Json{{"code", 200}}, 500, false},
        {core::Json::array({200}), 200, false},
    };
    // Only HTTP status 200 with an object body whose code is the number 200 confirms; a string
    // code, code 500, status 500 and an array body all leave the batch stored.
    auto tracker = start(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.dump() + " " + std::to_string(c.status));
        // Cleared so that each case sees only its own request.
        server.clearRequests();
        reply(c.body, c.status);
        tracker->trackEvent(std::string("E"));
        tracker->upload();
        tracker->waitForQueuedWorkForTesting();
        ASSERT_EQ(uploads().size(), 1u) << "a failed upload leaves the way free for the next";
        // metricsCount counts stored headers, so zero means this case's batch was deleted.
        EXPECT_EQ(lmtest::onAnalyticsStore([](QSDatabase& store) { return store.metricsCount(); }) == 0, c.confirmed);
    }
    // The four refused batches went out again with each upload, oldest first.
    auto lines = uploadedLines(uploads()[0]);
    EXPECT_EQ(kinds(lines), (std::vector<std::string>{"h", "e:E", "h", "e:E", "h", "e:E", "h", "e:E"}));
    // Upload 1 from the first case was confirmed, so the oldest refused batch is upload 2.
    EXPECT_EQ(lines[0]["uploadNum"], 2);

    // One more refusal reaches the limit; the next upload gives the old batches up.
    tracker->trackEvent(std::string("E"));
    tracker->upload();
    tracker->waitForQueuedWorkForTesting();
    tracker->trackEvent(std::string("F"));
    tracker->upload();
    tracker->waitForQueuedWorkForTesting();
    // Only the new header and F remain; the E batch refused at the limit was given up with the
    // others.
    EXPECT_EQ(kinds(uploadedLines(uploads().back())), (std::vector<std::string>{"h", "e:F"}));
}

TEST_F(QSTrackerTest, UnusableKeysAndPlainHttpReceiversSendNothingAndNeverLogTheKey)
{
    std::vector<std::string> logged;
    std::mutex mutex;
    // Collects every log line from any thread, which is why the mutex is needed.
    core::Log::setSink([&](core::LogLevel, std::string_view line) {
        std::lock_guard lock(mutex);
        logged.emplace_back(line);
    });
    // 15 bytes, one short of an AES-128 key.
    const std::string shortKey = "SECRET-15-bytes";
    struct Case {
        QSReceivers receivers;
    } cases[] = {
        {{server.url("analytics", "/receiver", true), server.url("analytics", "/receiver", true), shortKey, shortKey + "xx"}},
        {{server.url("analytics", "/receiver", false), server.url("analytics", "/receiver", false), kUploadKey, kCampaignKey}},
    };
    // The first case has keys of 15 and 17 bytes over https, the second good keys over plain http;
    // in neither case may a request reach the server, even with auto upload and campaign turned
    // on.
    for (const auto& c : cases) {
        auto tracker = start(true, c.receivers);
        tracker->enableCampaign();
        tracker->trackEvent(std::string("E"));
        tracker->upload();
        tracker->waitForQueuedWorkForTesting();
        EXPECT_TRUE(server.requests().empty());
        QSTracker::selfDestroy();
    }
    // The flag was released: good receivers take the waiting data at once.
    start(true);
    // The data left by both refused runs goes out in one upload as soon as the start has finished.
    EXPECT_EQ(uploads().size(), 1u);
    std::lock_guard lock(mutex);
    bool lengthLogged = false;
    for (const auto& line : logged) {
        // No log line may hold any part of the key text; only its length may be logged.
        EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
        lengthLogged = lengthLogged || line.find("invalid key length for AES128: 15 bytes") != std::string::npos;
    }
    EXPECT_TRUE(lengthLogged);
}

TEST_F(QSTrackerTest, TheInstallIsActivatedOnceWithTheCampaignRecordInTheQuery)
{
    // The activation route answers 503 first, so the first activation fails.
    server.reply("GET", "analytics", "/receiver/", lmdemo::Reply::text("no", "text/plain", 503));
    auto tracker = start(false);
    tracker->enableCampaign();
    tracker->waitForQueuedWorkForTesting();
    ASSERT_EQ(server.requests("analytics", "/receiver/").size(), 1u);
    EXPECT_FALSE(lmtest::onAnalyticsStore([](QSDatabase& store) { return store.hasAppActivated(); })) << "a failed activation is tried again at the next start";

    server.reply("GET", "analytics", "/receiver/", lmdemo::Reply::text("ok"));
    // Three calls made after the route recovers add just one request in all.
    for (int i = 0; i < 3; ++i)
        tracker->enableCampaign();
    tracker->waitForQueuedWorkForTesting();
    auto sent = server.requests("analytics", "/receiver/");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(lmtest::onAnalyticsStore([](QSDatabase& store) { return store.hasAppActivated(); }));

    const auto& request = sent[1];
    EXPECT_EQ(request.method, "GET");
    EXPECT_TRUE(request.secure);
    // rfind from position 0 can match only at the start, so a result of 0 means the query begins
    // with this prefix.
    EXPECT_EQ(request.query.rfind("action=activate&data=", 0), 0u);
    const std::string data = request.query.substr(std::string("action=activate&data=").size());
    // Neither / nor + may appear in the raw query; the data is read back through params and then
    // decoded.
    EXPECT_EQ(data.find_first_of("/+"), std::string::npos);
    auto sealed = core::Base64::decode(request.params.find("data")->second);
    ASSERT_TRUE(sealed);
    auto record = core::Crypto::aes128Decrypt(*sealed, kCampaignKey, core::Crypto::Mode::ECB);
    ASSERT_TRUE(record);
    auto campaign = parseLines(*record);
    ASSERT_EQ(campaign.size(), 1u);
    EXPECT_EQ(campaign[0]["appKey"], kAppKey);
    EXPECT_EQ(campaign[0]["deviceUdid"], tracker->getDeviceId());
    auto byName = core::ClassRegistry::classInfo("QSTracker").callback<std::string()>();
    ASSERT_TRUE(byName) << "the push library finds the device id by class name";
    EXPECT_EQ(byName(), tracker->getDeviceId());
}

TEST_F(QSTrackerTest, ADifferentAppKeyEmptiesTheStoreAndRestartsTheCounters)
{
    // The first tracker stores Old under the default key before it is dropped.
    start(false)->trackEvent(std::string("Old"));
    QSTracker::sharedTracker()->waitForQueuedWorkForTesting();
    QSTracker::selfDestroy();
    auto tracker = QSTracker::sharedTracker();
    // Started with another key without start(), so there is no wait here; stored() drains the
    // queue.
    tracker->startTrackerWithAppKey(std::string("another-key"), std::string("1.0"), std::string("AppStore"), false);
    auto lines = stored();
    // Only the new session's open record remains, because Old and the first session's records were
    // cleared.
    ASSERT_EQ(kinds(lines), (std::vector<std::string>{"s"}));
    EXPECT_EQ(lines[0]["sessionNum"], 1);
    EXPECT_EQ(lmtest::onAnalyticsStore([](QSDatabase& store) { return store.appKey(); }), "another-key");
}
