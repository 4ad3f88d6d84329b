#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/analytics/QSJsonFormatter.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Subscription.h"

class QSDatabase;

// Where uploads and the install activation go, and their keys. The keys are deployment secrets:
// never logged. Receivers that are not https are refused.
struct QSReceivers {
    std::string collectionURL; // ".../receiver"
    std::string campaignURL;   // ".../receiver"
    std::string uploadKey;     // 16 bytes
    std::string campaignKey;   // 16 bytes
    // A batch the receiver refuses this many times, or one older than maxBatchAge seconds, is given
    // up so that it cannot hold back every later upload.
    int maxRefusals = 5;
    double maxBatchAge = 7 * 24 * 3600;
};

// The usage-analytics tracker: turns page views, events, levels and shares into session and event
// records, keeps them in the analytics store and uploads them in batches.
//   auto tracker = QSTracker::sharedTracker();
//   tracker->startTrackerWithAppKey(key, "1.0", "AppStore");
//   tracker->trackEvent("CourseRecmdCard", std::nullopt, std::string("0"));
// Any thread may call it: every operation only queues work on the store's serial queue, which
// alone touches the tracker's state and the store, so records keep the order of the calls.
// A session closes when the application goes to the background and a new one opens on a return
// after more than 15 seconds. Uploads and the activation are sent synchronously on that queue,
// which every tracker of the process shares.
// selfDestroy() drops the singleton at once, never waiting on the network: work already queued,
// an upload on its way included, still runs, and a tracker made after it queues behind that work.
// What the tracker's class gives others by name: the push library asks it for the device id.
struct QSTrackerClass {
    virtual ~QSTrackerClass() = default;
    template <class Derived>
    static std::function<std::string()> classInfo()
    {
        return [] { return Derived::deviceId(); };
    }
};

class QSTracker : public QSTrackerClass, public std::enable_shared_from_this<QSTracker> {
public:
    using Text = std::optional<std::string>;
    using Attributes = QSJsonFormatter::Attributes;

    static std::shared_ptr<QSTracker> sharedTracker();
    static void selfDestroy();
    static std::string deviceId();
    // Public for the class registry only; the library's one tracker is sharedTracker().
    QSTracker();
    ~QSTracker();

    void setReceivers(QSReceivers receivers);
    void startTrackerWithAppKey(const Text& appKey, const Text& appVersion, const Text& appChannel, bool autoUpload = true,
                                bool sendOnWifi = false, const Text& customUDID = std::nullopt);
    void setAutoUploadOn(bool on);
    void setSendOnWifiOn(bool on);
    std::string getDeviceId() const;

    void enableCampaign();
    void enableCampaignWithKey(const Text& appKey, const Text& appVersion, const Text& appChannel);
    void upload();
    // Records fatal signals and uncaught exceptions as "qs_crash" events at the next start.
    void enableCrashReporting();

    void open();
    void resume();
    void close();

    void trackEvent(const Text& eventId);
    void trackEvent(const Text& eventId, const Attributes& attributes);
    void trackEvent(const Text& eventId, const Text& category, const Text& label);
    void trackEvent(const Text& eventId, const Text& category, const Text& label, const Attributes& attributes);
    void trackEvent(const Text& eventId, int costTime, const Text& category, const Text& label);
    void trackEvent(const Text& eventId, int costTime, const Text& category, const Text& label, const Attributes& attributes);
    void trackEvent(const Text& eventId, double costTime, double latitude, double longitude, const Text& category, const Text& label,
                    const std::optional<Attributes>& attributes, bool mustInSession = true);
    // Values pair with "primeId", "primeLabel", "subId" ... up to ten; the list stops at the first missing one.
    void trackEvent_costTime_withMultipleCategories(const Text& eventId, int costTime, const std::vector<Text>& values);
    void trackScreen(const Text& screenName);
    void trackShare(const Text& content, const Text& from, const Text& to);
    void trackSearch(const Text& keyword, const Text& searchType);
    void trackComment(const Text& content, const Text& item);
    void trackFavorite(const Text& from);
    void trackOnMissionBegan(const Text& missionId);
    void trackOnMissionAccomplished(const Text& missionId);
    void trackOnMissionFailed(const Text& missionId, const Text& reason);
    // "name" is the exception's own type, "reason" its what(); the callstack is the calling thread's
    // backtrace, since a C++ exception carries none of its own.
    void trackException(const std::exception& exception);
    void trackExceptionWithCallstack(const std::exception& exception);
    void trackExceptionWithName(const Text& name, const Text& reason, const Text& callstack);
    void loginUser(const Text& userId);
    void logoutUser();
    void setLocation(double latitude, double longitude);

    // Blocks until the work queued so far, and the requests it queued in turn, has run.
    void waitForQueuedWorkForTesting();
    // True while this tracker's queue runs work of another tracker (one dropped by selfDestroy()),
    // so what this one queues waits behind it.
    bool isWaitingOnAnotherTrackerForTesting() const;

private:
    void enqueue(const char* name, std::function<void(QSTracker&)> work, bool inGroup = false);
    void trackWith(const std::string& eventId, const std::vector<std::pair<std::string, Text>>& values);

    // On the queue.
    void openSession();
    void closeSession();
    void resumeSession();
    void uploadTask();
    bool sendData(const std::string& data, const std::string& url);
    void trackEventTask(const Text& eventId, double costTime, double latitude, double longitude, const Text& category,
                        const Text& label, const std::optional<Attributes>& attributes, bool mustInSession);
    // Sends the last run's crash record as a "qs_crash" event; at most 10 a process.
    void recordCrashFromLastRun();

    const uint64_t m_generation;
    bool m_isAutoUpload = false;
    bool m_sendOnWifi = false;
    bool m_isSessionOpen = false;
    bool m_isUploading = false;
    bool m_activationOnTheWay = false;
    int m_crashesRecorded = 0;
    Text m_appVersion, m_appChannel, m_appKey, m_customUDID;
    std::string m_userId;
    std::string m_lastScreenName;
    double m_lastSessionStartTimestamp = 0;
    std::string m_sessionUUID;
    int64_t m_sessionNumber = 0;
    std::optional<double> m_lastSessionCloseTime;
    QSReceivers m_receivers;
    std::shared_ptr<QSDatabase> m_store;
    std::shared_ptr<core::DispatchQueue> m_dispatchQueue;
    std::shared_ptr<core::DispatchGroup> m_dispatchGroup = std::make_shared<core::DispatchGroup>();
    core::Subscription m_background, m_foreground, m_terminate;
};
