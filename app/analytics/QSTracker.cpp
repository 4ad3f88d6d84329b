/*
 * Collects application usage into a local analytics store and uploads it in batches, all through
 * one serial queue that the trackers share with the store. Public calls only wrap their work in
 * enqueue(), which runs it later on that queue, tagged with the tracker's generation so that work
 * of a tracker from before a process reset is skipped. On the queue, sessions open and close
 * around application notifications, and events become JSON lines saved in the store. An upload
 * prepares a batch in a store transaction, then gzips and encrypts it and queues a synchronous
 * POST as a further step. Work that must finish before termination goes into a dispatch group that
 * the terminate observer waits on.
 */
#include "app/analytics/QSTracker.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "app/analytics/QSCrashReporter.h"
#include "app/analytics/QSDatabase.h"
#include "app/analytics/QSDeviceInfo.h"
#include "app/analytics/QS_NSCEncryption.h"
#include "platform/core/Assert.h"
#include "platform/core/Base64.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Clock.h"
#include "platform/core/Crypto.h"
#include "platform/core/Gzip.h"
#include "platform/core/Json.h"
#include "platform/core/Locked.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/ProcessState.h"
#include "platform/core/Uuid.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Application.h"

// Passes the calling file name, line and function along with the message.
#define QS_LOG(message) qsLog(__FILE_NAME__, __LINE__, __PRETTY_FUNCTION__, message)

namespace {

// Seconds. A return to the foreground at most this long after the close resumes the closed session
// instead of opening a new one.
const double kSessionGap = 15;
// Compared with the store's databaseSize(). Past it, openSession records only a "qs_db_full" event
// and opens no session.
const uint64_t kStoreLimit = 500000;
// Counted per tracker in m_crashesRecorded.
const int kMaxCrashesRecorded = 10;
// What a phone allows an application between the terminate notice and its end.
const double kTerminateWait = 5;

// Every message from this file goes out at warning level with a fixed prefix, the file name and
// the line.
void qsLog(const char* file, int line, const char* function, const std::string& message)
{
    core::log(core::LogLevel::Warning, std::string("(tallymetry) ") + file + " [L" + std::to_string(line) + "] " + function + " " + message);
}

struct TrackerState {
    // The singleton that sharedTracker() hands out, read and changed only under its lock; it is
    // empty before the first call and after drop().
    core::Locked<std::shared_ptr<QSTracker>> tracker;
    // Moves at a process reset: work of a tracker from before it belongs to a home that is gone.
    std::atomic<uint64_t> generation = 0;
    // Whose work the trackers' one queue is running now, so a test can tell a tracker's work
    // waits behind another's.
    std::atomic<const QSTracker*> running{nullptr};

    // Never waits for work already queued, a request on its way included: that runs on.
    void drop()
    {
        // The held tracker is swapped out under the lock and released only when old leaves scope,
        // after the lock is let go, so its destructor never runs inside the lock. Queued tasks
        // hold their own shared_ptr and keep the tracker alive until they finish.
        std::shared_ptr<QSTracker> old;
        tracker.with([&](std::shared_ptr<QSTracker>& current) { old.swap(current); });
    }
    void reset()
    {
        // The generation moves first, so every task already queued by an older tracker returns at
        // once when it runs.
        generation.fetch_add(1);
        drop();
    }
};

TrackerState& trackerState()
{
    // One TrackerState per process, from the process-local registry; its generation is what
    // enqueue compares against.
    return core::ProcessLocal<TrackerState, core::DependsOn<core::NotificationCenter>>::get();
}

// Runs at the end of a scope, however it is left.
template <class F>
struct AtExit {
    // Held by value. The destructor calls it on a normal return and on a thrown exception alike,
    // which uploadTask and the request tasks rely on to reset their flags.
    F fn;
    ~AtExit() { fn(); }
};
template <class F>
AtExit(F) -> AtExit<F>;

std::string exceptionName(const std::exception& exception)
{
    return QSCrashReporter::exceptionName(exception);
}

bool isHttps(const std::string& url)
{
    return url.rfind("https://", 0) == 0;
}

// The receiver confirms a batch with a JSON object whose "code" is the number 200.
bool accepted(const net::HttpResult& result)
{
    // A transport error or any status other than 200 is a refusal before the body is looked at.
    if (result.error || result.response.status != 200)
        return false;
    auto reply = core::Json::parse(result.response.body, nullptr, false);
    // The body must be an object with a numeric "code" equal to 200. {"code":"200"} or a body that
    // is not JSON counts as not confirmed.
    return reply.is_object() && reply.contains("code") && reply["code"].is_number() && reply["code"] == 200;
}

std::string urlSafe(const std::string& base64)
{
    std::string out;
    // Each '/' or '+' grows by two characters; a quarter of the size is reserved ahead for them.
    out.reserve(base64.size() + base64.size() / 4);
    // Only '/' and '+' are escaped, so "a+b/c=" becomes "a%2Bb%2Fc=" and the '=' padding is left
    // as it is.
    for (char c : base64) {
        if (c == '/')
            out += "%2F";
        else if (c == '+')
            out += "%2B";
        else
            out += c;
    }
    return out;
}

} // namespace

// Registers QSTracker under QSTrackerClass, whose classInfo() gives out a function that returns
// deviceId().
LM_REGISTER_CLASS(QSTrackerClass, QSTracker);

std::shared_ptr<QSTracker> QSTracker::sharedTracker()
{
    // Creation and observer setup happen under the lock, so two threads calling at once get the
    // same tracker and the observers are added only once.
    return trackerState().tracker.with([](std::shared_ptr<QSTracker>& held) {
        if (held)
            return held;
        held.reset(new QSTracker());
        // The observers hold only a weak reference, so they never keep a dropped tracker alive.
        std::weak_ptr<QSTracker> weak = held;
        auto& center = core::NotificationCenter::defaultCenter();
        // Going to the background closes the session and then uploads if auto upload is on. Both
        // steps join the dispatch group, so a terminate that follows waits for them.
        held->m_background = center.addObserver(ui::ApplicationDidEnterBackgroundNotification, nullptr,
                                                core::guarded(weak, [](QSTracker& tracker, const core::Notification&) {
                                                    tracker.close();
                                                    tracker.enqueue("upload", [](QSTracker& t) {
                                                        if (t.m_isAutoUpload)
                                                            t.uploadTask();
                                                    }, true);
                                                }));
        // The process ends when the terminate observers return, so the close and its store write
        // finish here, behind at most a bounded wait for a request already on the way.
        held->m_terminate = center.addObserver(ui::ApplicationWillTerminateNotification, nullptr,
                                               core::guarded(weak, [](QSTracker& tracker, const core::Notification&) {
                                                   tracker.close();
                                                   // close() has just put the close step in the group,
                                                   // so this wait also covers uploads and requests
                                                   // queued before it. On timeout the tracker only
                                                   // logs.
                                                   if (!tracker.m_dispatchGroup->wait(kTerminateWait))
                                                       QS_LOG("Work still on the way at termination, session not closed");
                                               }));
        held->m_foreground = center.addObserver(ui::ApplicationWillEnterForegroundNotification, nullptr,
                                                core::guarded(weak, [](QSTracker& tracker, const core::Notification&) {
                                                    // resume() decides on the queue whether the session
                                                    // goes on or a new one opens.
                                                    tracker.resume();
                                                }));
        return held;
    });
}

void QSTracker::selfDestroy()
{
    // Leaves the generation alone, so work the dropped tracker queued still runs, and a new
    // tracker's work waits behind it on the shared queue.
    trackerState().drop();
}

// The generation is fixed at construction. Every tracker gets the store's one queue, so the work
// of all trackers runs in a single order.
QSTracker::QSTracker() : m_generation(trackerState().generation.load()), m_dispatchQueue(QSDatabase::queue()) {}

QSTracker::~QSTracker() = default;

void QSTracker::enqueue(const char* name, std::function<void(QSTracker&)> work, bool inGroup)
{
    // The task holds a shared_ptr to the tracker, so the tracker lives until its queued work has
    // run, even after selfDestroy().
    auto task = [self = shared_from_this(), name, work = std::move(work)] {
        // A tracker made before a process reset finds the generation moved, and its work is
        // dropped unrun.
        if (self->m_generation != trackerState().generation.load())
            return;
        trackerState().running = self.get();
        // An exception from the work is logged under the task's name and goes no further, so one
        // failing step never stops the queue.
        try {
            work(*self);
        } catch (const std::exception& e) {
            qsLog(__FILE_NAME__, __LINE__, name, "Exception occurs, name: " + exceptionName(e) + ", reason: " + e.what());
        }
        trackerState().running = nullptr;
    };
    // Only work that must be waited for at termination joins the group: closes, uploads, requests
    // and activations.
    if (inGroup)
        m_dispatchGroup->async(*m_dispatchQueue, std::move(task));
    else
        m_dispatchQueue->async(std::move(task));
}

void QSTracker::waitForQueuedWorkForTesting()
{
    // Queued work may queue one more step (a request after its preparation), so the queue is
    // drained twice, and the group covers what remains.
    for (int pass = 0; pass < 2; ++pass)
        m_dispatchQueue->sync([] {});
    // The wait is bounded, so a request that never ends cannot block a test forever.
    m_dispatchGroup->wait(120);
}

bool QSTracker::isWaitingOnAnotherTrackerForTesting() const
{
    const QSTracker* running = trackerState().running.load();
    // Null means the queue is idle or between tasks, which counts as not waiting.
    return running && running != this;
}

void QSTracker::setReceivers(QSReceivers receivers)
{
    // Receivers are set on the queue, so an upload queued before this call still uses the old
    // ones.
    enqueue("setReceivers", [receivers = std::move(receivers)](QSTracker& t) { t.m_receivers = receivers; });
}

void QSTracker::startTrackerWithAppKey(const Text& appKey, const Text& appVersion, const Text& appChannel, bool autoUpload,
                                       bool sendOnWifi, const Text& customUDID)
{
    // A missing or empty key is refused on the calling thread. Nothing is queued, and no session
    // is opened.
    if (!appKey || appKey->empty()) {
        QS_LOG("App key is invalid, abort");
        return;
    }
    enqueue("startTracker", [=](QSTracker& t) {
        t.m_store = QSDatabase::sharedDatabase();
        if (!t.m_store) {
            QS_LOG("Failed to initialize database, abort");
            return;
        }
        auto stored = t.m_store->appKey();
        // A store that holds data for another key is cleared first. If clearing fails, the store
        // is let go, so every later step that checks m_store does nothing.
        if (stored && *stored != *appKey && !t.m_store->resetDatabase()) {
            QS_LOG("Failed to reset database, abort");
            t.m_store.reset();
            return;
        }
        t.m_store->setAppKey(*appKey);
        t.m_appKey = appKey;
        t.m_appVersion = appVersion;
        t.m_appChannel = appChannel;
        t.m_isAutoUpload = autoUpload;
        t.m_sendOnWifi = sendOnWifi;
        t.m_customUDID = customUDID;
        // The user and the last screen start empty at each start.
        t.m_userId.clear();
        t.m_lastScreenName.clear();
        // The crash event is queued with mustInSession false, so it is recorded whether or not a
        // session is open yet.
        t.recordCrashFromLastRun();
    });
    // Queued after the start task on the serial queue, so the session opens with the store set up;
    // if the start aborted, openSession returns on the empty store.
    open();
    if (autoUpload)
        upload();
}

void QSTracker::setAutoUploadOn(bool on)
{
    enqueue("setAutoUploadOn", [on](QSTracker& t) { t.m_isAutoUpload = on; });
}

void QSTracker::setSendOnWifiOn(bool on)
{
    enqueue("setSendOnWifiOn", [on](QSTracker& t) { t.m_sendOnWifi = on; });
}

std::string QSTracker::getDeviceId() const
{
    return deviceId();
}

std::string QSTracker::deviceId()
{
    return QSDeviceInfo::udid();
}

void QSTracker::open()
{
    enqueue("open", [](QSTracker& t) { t.openSession(); });
}

void QSTracker::resume()
{
    enqueue("resume", [](QSTracker& t) { t.resumeSession(); });
}

void QSTracker::close()
{
    enqueue("close", [](QSTracker& t) { t.closeSession(); }, true);
}

void QSTracker::upload()
{
    enqueue("upload", [](QSTracker& t) { t.uploadTask(); }, true);
}

void QSTracker::openSession()
{
    LM_ASSERT_ON_QUEUE(*m_dispatchQueue);
    // An open session is kept as it is, and nothing happens before a start has set the store.
    if (m_isSessionOpen || !m_store)
        return;
    auto& store = *m_store;
    if (store.databaseSize() > kStoreLimit) {
        QS_LOG("Database is over size, abort open");
        // The event needs an open session, so the flag is raised just for it and lowered again:
        // the store gets a "qs_db_full" line, but no session opens.
        m_isSessionOpen = true;
        trackEventTask("qs_db_full", 0, 0, 0, "", "", std::nullopt, true);
        m_isSessionOpen = false;
        return;
    }
    // A close line left waiting from the previous session is saved first. If saving fails, it is
    // put back to wait for the next open.
    if (auto pending = store.dequeueCloseEvent(); pending && !store.saveEventWithJsonString(*pending))
        store.queueCloseEvent(pending);

    const bool began = store.beginTransaction("open_session");
    const double previous = store.lastSessionStartTimestamp();
    m_lastSessionStartTimestamp = core::now();
    int64_t number = 0;
    // The start time and the new session number are written in one transaction with the open line.
    // A failure rolls them all back and leaves the session closed.
    bool stored = began && store.setLastSessionStartTimestamp(m_lastSessionStartTimestamp)
                  && store.incrementSessionNumberByOneAsNewSessionNumber(number);
    // After a store failure the session number is 0.
    m_sessionNumber = stored ? number : 0;
    m_sessionUUID = core::Uuid::generate();
    // Seconds since the previous start: a previous start at 1000 and now at 1600 give 600. With no
    // previous start it is 0.
    const double interval = previous > 0 ? m_lastSessionStartTimestamp - previous : 0;
    const auto line = QSJsonFormatter::formatOpenEventOf(m_sessionUUID, m_lastSessionStartTimestamp, m_sessionNumber, interval);
    if (stored && store.saveEventWithJsonString(line) && store.releaseTransaction("open_session"))
        m_isSessionOpen = true;
    else if (began)
        store.rollbackTransaction("open_session");
}

void QSTracker::closeSession()
{
    LM_ASSERT_ON_QUEUE(*m_dispatchQueue);
    if (!m_isSessionOpen || !m_store)
        return;
    m_lastSessionCloseTime = core::now();
    // The close line only waits in the store instead of being saved as an event, so a quick resume
    // can cancel it and the next openSession saves it.
    m_store->queueCloseEvent(
        QSJsonFormatter::formatCloseEventOf(m_sessionUUID, m_lastSessionStartTimestamp, *m_lastSessionCloseTime, m_userId));
    m_isSessionOpen = false;
}

void QSTracker::resumeSession()
{
    LM_ASSERT_ON_QUEUE(*m_dispatchQueue);
    if (m_isSessionOpen || !m_store)
        return;
    // With no session ever closed (the store was full at start) there is nothing to reopen.
    if (m_lastSessionCloseTime && core::now() - *m_lastSessionCloseTime <= kSessionGap) {
        m_isSessionOpen = true;
        m_store->queueCloseEvent(std::nullopt);
        return;
    }
    openSession();
    // uploadTask is called directly rather than queued, since this already runs on the queue.
    if (m_isAutoUpload)
        uploadTask();
}

void QSTracker::trackEventTask(const Text& eventId, double costTime, double latitude, double longitude, const Text& category,
                               const Text& label, const std::optional<Attributes>& attributes, bool mustInSession)
{
    LM_ASSERT_ON_QUEUE(*m_dispatchQueue);
    // Events without an id are dropped, as are events that need a session while none is open, and
    // all events before a start.
    if (!eventId || eventId->empty() || (mustInSession && !m_isSessionOpen) || !m_store)
        return;
    m_store->saveEventWithJsonString(QSJsonFormatter::formatEventWith(eventId, m_sessionUUID, core::now(), costTime, m_userId, latitude,
                                                                      longitude, category, label, attributes));
}

void QSTracker::uploadTask()
{
    LM_ASSERT_ON_QUEUE(*m_dispatchQueue);
    if (m_isUploading || !m_store)
        return;
    // With sendOnWifi on, nothing goes out unless the network type reads "wifi"; the data waits
    // for a later upload.
    if (m_sendOnWifi && QSDeviceInfo::networkType() != "wifi")
        return;
    auto& store = *m_store;
    if (store.unmarkEventCount() == 0)
        return;
    // Every batch not yet confirmed goes out again with each upload, so one the receiver keeps
    // refusing would hold back all later data: past a limit the waiting batches are given up.
    const double oldest = store.oldestBatchTime();
    // With maxRefusals 5, for example, the fifth refusal makes the next upload delete all waiting
    // batches before it prepares a new one.
    if (store.metricsCount() > 0
        && (store.uploadRefusals() >= m_receivers.maxRefusals || (oldest > 0 && core::now() - oldest > m_receivers.maxBatchAge))) {
        QS_LOG("Dropping " + std::to_string(store.metricsCount()) + " batches the receiver did not take");
        store.deleteUploadedData();
    }

    // Taking the upload number, writing the header line and marking the events happen together or
    // not at all.
    if (!store.beginTransaction("prepare_uploading"))
        return;
    m_isUploading = true;
    bool prepared = false, released = false;
    // Any early return rolls the transaction back and clears m_isUploading. Once the request is
    // queued, the flag stays set until that request's task clears it.
    AtExit end{[&] {
        if (!released)
            store.rollbackTransaction("prepare_uploading");
        if (!prepared)
            m_isUploading = false;
    }};
    int64_t number = 0, header = 0;
    if (!store.incrementUploadNumberByOneAsNewUploadNumber(number))
        return;
    const auto line = QSJsonFormatter::formatHeaderFor(number, store.persistedTimestamp(), core::now(), m_appKey, m_appVersion,
                                                       m_appChannel, m_customUDID);
    // The header's id comes back in header and marks which events this batch takes.
    if (!store.saveMetricsWithJsonString(line, number, header) || !store.markEventsForUpload(header))
        return;
    if (!store.releaseTransaction("prepare_uploading"))
        return;
    released = true;
    // The transaction is released before sending, so the batch stays in the store until a
    // confirmation deletes it.
    prepared = sendData(store.jsonStringForUploading(), m_receivers.collectionURL);
}

bool QSTracker::sendData(const std::string& data, const std::string& url)
{
    LM_ASSERT_ON_QUEUE(*m_dispatchQueue);
    // An empty URL or empty data stops here, and uploadTask then clears m_isUploading.
    if (url.empty() || data.empty())
        return false;
    if (!isHttps(url)) {
        QS_LOG("Upload receiver is not https, not sent");
        return false;
    }
    // The data is gzipped and then encrypted with the upload key. An empty result or a failed
    // encryption sends nothing.
    const std::string packed = core::Gzip::compress(data);
    if (packed.empty())
        return false;
    auto sealed = QS_NSCEncryption::encryptAES128Data(packed, m_receivers.uploadKey);
    if (!sealed)
        return false;

    net::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.timeout = 60;
    request.handleCookies = false;
    request.headers.set("x-upload-time", std::to_string(QSJsonFormatter::roundedTime(core::now())));
    request.headers.set("Content-Type", "application/x-gzip");
    request.headers.set("Content-Encoding", "gzip");
    // The length is that of the encrypted body, which is what goes out.
    request.headers.set("Content-Length", std::to_string(sealed->size()));
    request.headers.set("SDK-Ver", QSDeviceInfo::sdkVersion());
    // The app key is sent only as a SHA-1 hex digest; a missing key hashes the empty text.
    request.headers.set("Hashed-APPKEY", core::Crypto::sha1Hex(m_appKey.value_or("")));
    request.headers.set("Cache-Control", "no-cache");
    request.body = std::move(*sealed);
    // The request is a further queued step in the group, so it runs after the work already queued
    // and a terminate waits on it. The caller learns only that it was queued.
    enqueue("sendData", [request = std::move(request)](QSTracker& t) {
        AtExit done{[&] { t.m_isUploading = false; }};
        // The request is synchronous, so the shared queue stays held until it ends or its timeout
        // passes.
        const auto result = net::sendSynchronousRequest(request);
        if (!t.m_store)
            return;
        // A confirmed batch is deleted. A reply that is not a confirmation counts one refusal,
        // while a transport error counts none and the batch goes out again next time.
        if (accepted(result))
            t.m_store->deleteUploadedData();
        else if (!result.error)
            t.m_store->setUploadRefusals(t.m_store->uploadRefusals() + 1);
    }, true);
    return true;
}

void QSTracker::enableCampaign()
{
    // Uses the key, version and channel that the start stored, read on the queue when the step
    // runs.
    enqueue("enableCampaign", [](QSTracker& t) { t.enableCampaignWithKey(t.m_appKey, t.m_appVersion, t.m_appChannel); }, true);
}

void QSTracker::enableCampaignWithKey(const Text& appKey, const Text& appVersion, const Text& appChannel)
{
    // Called off the queue, it queues itself and returns; on the queue, it goes on directly.
    if (!m_dispatchQueue->isCurrent()) {
        enqueue("enableCampaign", [=](QSTracker& t) { t.enableCampaignWithKey(appKey, appVersion, appChannel); }, true);
        return;
    }
    // One activation on the way at a time, so two starts in a row cannot send it twice.
    if (!m_store || m_activationOnTheWay || m_store->hasAppActivated())
        return;
    if (!appKey || appKey->empty()) {
        QS_LOG("Campaign key is invalid, abort");
        return;
    }
    if (!isHttps(m_receivers.campaignURL)) {
        QS_LOG("Campaign receiver is not https, not sent");
        return;
    }
    auto sealed = QS_NSCEncryption::encryptAES128Data(QSJsonFormatter::formatCampaignInfo(appKey, appVersion, appChannel),
                                                      m_receivers.campaignKey);
    if (!sealed)
        return;
    net::HttpRequest request;
    // The encrypted info is Base64-encoded and then made URL-safe to fit the query string.
    request.url = m_receivers.campaignURL + "/?action=activate&data=" + urlSafe(core::Base64::encode(*sealed));
    request.timeout = 60;
    request.handleCookies = false;
    request.headers.set("Cache-Control", "no-cache");
    // Set before queueing and cleared by the task however it ends, so a second call in between
    // returns early.
    m_activationOnTheWay = true;
    enqueue("activate", [request = std::move(request)](QSTracker& t) {
        AtExit done{[&] { t.m_activationOnTheWay = false; }};
        const auto result = net::sendSynchronousRequest(request);
        // Any 200 without a transport error marks the app as activated; the body is not read,
        // unlike for uploads.
        if (!result.error && result.response.status == 200 && t.m_store)
            t.m_store->markAppAsActivated();
    }, true);
}

void QSTracker::enableCrashReporting()
{
    // After the start has taken the last run's record, which installing starts anew.
    enqueue("enableCrashReporting", [](QSTracker&) { InstallUncaughtExceptionHandler(); });
}

void QSTracker::recordCrashFromLastRun()
{
    LM_ASSERT_ON_QUEUE(*m_dispatchQueue);
    auto crash = QSCrashReporter::takeRecord();
    // Nothing happens without a record from the last run, or once this tracker has recorded ten.
    if (!crash || m_crashesRecorded >= kMaxCrashesRecorded)
        return;
    ++m_crashesRecorded;
    // Queued through trackEvent with mustInSession false, so it is recorded even if no session is
    // open when it runs.
    trackEvent("qs_crash", 0, 0, 0, "", "",
               Attributes{{"name", crash->name}, {"callstack", crash->callstack}, {"threadName", crash->threadName}}, false);
}

// Events.

void QSTracker::trackEvent(const Text& eventId)
{
    // These overloads fill in zero cost, zero coordinates and empty category and label, and they
    // need an open session when the event runs.
    trackEvent(eventId, 0, 0, 0, "", "", std::nullopt);
}

void QSTracker::trackEvent(const Text& eventId, const Attributes& attributes)
{
    trackEvent(eventId, 0, 0, 0, "", "", attributes);
}

void QSTracker::trackEvent(const Text& eventId, const Text& category, const Text& label)
{
    trackEvent(eventId, 0, 0, 0, category, label, std::nullopt);
}

void QSTracker::trackEvent(const Text& eventId, const Text& category, const Text& label, const Attributes& attributes)
{
    trackEvent(eventId, 0, 0, 0, category, label, attributes);
}

void QSTracker::trackEvent(const Text& eventId, int costTime, const Text& category, const Text& label)
{
    trackEvent(eventId, double(costTime), 0, 0, category, label, std::nullopt);
}

void QSTracker::trackEvent(const Text& eventId, int costTime, const Text& category, const Text& label, const Attributes& attributes)
{
    trackEvent(eventId, double(costTime), 0, 0, category, label, attributes);
}

void QSTracker::trackEvent(const Text& eventId, double costTime, double latitude, double longitude, const Text& category,
                           const Text& label, const std::optional<Attributes>& attributes, bool mustInSession)
{
    // The arguments are copied into the task, so the caller's values may change right after the
    // call.
    enqueue("trackEvent", [=](QSTracker& t) {
        t.trackEventTask(eventId, costTime, latitude, longitude, category, label, attributes, mustInSession);
    });
}

void QSTracker::trackWith(const std::string& eventId, const std::vector<std::pair<std::string, Text>>& values)
{
    Attributes attributes;
    for (const auto& [name, value] : values) {
        // The first missing value ends the list: trackShare("a", nullopt, "b") records only
        // content "a". The event is still sent.
        if (!value)
            break;
        attributes.emplace_back(name, *value);
    }
    trackEvent(eventId, attributes);
}

void QSTracker::trackEvent_costTime_withMultipleCategories(const Text& eventId, int costTime, const std::vector<Text>& values)
{
    static const char* const names[] = {"primeId", "primeLabel", "subId", "subLabel", "thirdId",
                                        "thirdLabel", "fourthId", "fourthLabel", "fifthId", "fifthLabel"};
    Attributes attributes;
    // Without an id, no attributes are added and the loop does not run, yet "qs_multi_cat" is
    // still recorded with an empty list.
    if (eventId)
        attributes.emplace_back("eventId", *eventId);
    // Values past the tenth and any after the first missing one are ignored.
    for (size_t i = 0; eventId && i < values.size() && i < std::size(names) && values[i]; ++i)
        attributes.emplace_back(names[i], *values[i]);
    trackEvent("qs_multi_cat", double(costTime), 0, 0, "", "", attributes);
}

void QSTracker::trackScreen(const Text& screenName)
{
    enqueue("trackScreen", [screenName](QSTracker& t) {
        Attributes attributes;
        // With no screen name the attributes stay an empty list, which is still written, since
        // attributes are given.
        if (screenName)
            attributes = {{"screenName", *screenName}, {"lastScreenName", t.m_lastScreenName}};
        t.trackEventTask("qs_screen", 0, 0, 0, "", "", attributes, true);
        // Updated even when no session is open and the event was not recorded.
        t.m_lastScreenName = screenName.value_or("");
    });
}

void QSTracker::trackShare(const Text& content, const Text& from, const Text& to)
{
    trackWith("qs_share", {{"content", content}, {"from", from}, {"to", to}});
}

void QSTracker::trackSearch(const Text& keyword, const Text& searchType)
{
    trackWith("qs_search", {{"keyword", keyword}, {"searchType", searchType}});
}

void QSTracker::trackComment(const Text& content, const Text& item)
{
    // The item is recorded under the name "from".
    trackWith("qs_comment", {{"content", content}, {"from", item}});
}

void QSTracker::trackFavorite(const Text& from)
{
    trackWith("qs_favorite", {{"from", from}});
}

void QSTracker::trackOnMissionBegan(const Text& missionId)
{
    trackWith("qs_s_mission", {{"missionId", missionId}});
}

void QSTracker::trackOnMissionAccomplished(const Text& missionId)
{
    trackWith("qs_c_mission", {{"missionId", missionId}});
}

void QSTracker::trackOnMissionFailed(const Text& missionId, const Text& reason)
{
    trackWith("qs_f_mission", {{"missionId", missionId}, {"reason", reason}});
}

void QSTracker::trackException(const std::exception& exception)
{
    // The name comes from QSCrashReporter and the reason from what().
    trackWith("qs_except", {{"name", exceptionName(exception)}, {"reason", std::string(exception.what())}});
}

void QSTracker::trackExceptionWithCallstack(const std::exception& exception)
{
    std::string callstack;
    for (const auto& frame : QSCrashReporter::getBacktrace())
        callstack += (callstack.empty() ? "" : "\n") + frame;
    trackExceptionWithName(exceptionName(exception), std::string(exception.what()), callstack);
}

void QSTracker::trackExceptionWithName(const Text& name, const Text& reason, const Text& callstack)
{
    trackWith("qs_except", {{"name", name}, {"reason", reason}, {"callstack", callstack}});
}

void QSTracker::loginUser(const Text& userId)
{
    enqueue("loginUser", [userId](QSTracker& t) {
        // The id is set before the event, so the login line carries it; a missing id is stored as
        // empty text.
        t.m_userId = userId.value_or("");
        t.trackEventTask("qs_u_login", 0, 0, 0, "", "", std::nullopt, false);
    });
}

void QSTracker::logoutUser()
{
    enqueue("logoutUser", [](QSTracker& t) {
        // The logout line is written before the id is cleared, so it still carries the user.
        t.trackEventTask("qs_u_logout", 0, 0, 0, "", "", std::nullopt, false);
        t.m_userId.clear();
    });
}

void QSTracker::setLocation(double latitude, double longitude)
{
    // Recorded as a "qs_location" event with the coordinates, and only while a session is open.
    trackEvent("qs_location", 0, latitude, longitude, "", "", std::nullopt);
}
