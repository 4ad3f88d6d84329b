#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/core/ProcessState.h"

namespace services {

// Posted by the application when it enters the background; report policy 0 uploads then.
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "ApplicationDidEnterBackgroundNotification";

// Report policies of startWithAppKey.
enum ReportPolicy : int {
    // The stored events go up just after start (the previous run's) and whenever the app enters
    // the background.
    ReportAtStartAndBackground = 0,
    // Every event goes up as soon as it is recorded.
    ReportRealTime = 1,
};

// The hosted usage-analytics service client: page views and events, kept in a small file under
// Library/Caches so they survive a restart, and uploaded in one JSON batch to the receiver.
//   HostedAnalytics::shared().startWithAppKey(key, ReportAtStartAndBackground, "App Store");
//   HostedAnalytics::shared().event("CourseDetailShareBtn", "7");
// Batch (POST, application/json):
//   {"appkey", "channel", "version", "device_model", "sent_at",
//    "events": [{"name", "label" | "attributes", "time"} | {"page", "duration", "time"}]}
// A failed upload keeps its events for the next attempt; one upload runs at a time. Nothing is
// recorded before start. The key is never logged. Main thread only; a ProcessState reset forgets
// everything in memory and drops a running upload's answer (the file stays, as after a restart).
class HostedAnalytics {
public:
    static HostedAnalytics& shared();

    void startWithAppKey(const std::string& appKey, int reportPolicy, const std::string& channel);
    void setAppVersion(const std::string& version);
    // Where batches go, e.g. "http://analytics.example.test/hosted/collect"; none set, none sent.
    void setReceiverURL(const std::string& url);

    // A page view lasts from its begin to its end on the run loop's clock; an end without a
    // begin records nothing.
    void beginLogPageView(const std::string& name);
    void endLogPageView(const std::string& name);

    void event(const std::string& eventId);
    void event(const std::string& eventId, const std::string& label);
    void event(const std::string& eventId, const std::map<std::string, std::string>& attributes);

    // Sends the stored events now, unless an upload is running (it sends again when done).
    void upload();

    // Events recorded and not yet accepted by the receiver.
    size_t pendingEventCount() const;
    bool isUploading() const;

    // Stored events beyond this drop the oldest, so an unreachable receiver cannot fill the disk.
    static constexpr size_t kMaxStoredEvents = 1000;

private:
    friend struct core::ProcessAccess;
    struct State;
    HostedAnalytics();
    void reset();

    std::shared_ptr<State> m_state;
};

} // namespace services
