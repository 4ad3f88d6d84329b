/*
 * Keeps analytics records in memory, mirrors them to a cache file after every change, and posts
 * them to the receiver as one JSON batch. Every public call works on one shared State: the first
 * start fills it from the file, record() appends, trims and saves, and upload() sends one batch at
 * a time. A successful answer removes only the events that batch carried. The observer and
 * run-loop callbacks are wrapped by core::guarded with a weak pointer to the State they use, and
 * reset replaces that State with a new one.
 */
#include "platform/services/HostedAnalytics.h"

#include "platform/core/Assert.h"
#include "platform/core/Device.h"
#include "platform/core/File.h"
#include "platform/core/Guard.h"
#include "platform/core/Json.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Paths.h"
#include "platform/core/ProcessState.h"
#include "platform/core/RunLoop.h"
#include "platform/net/HttpClient.h"

namespace services {

// Derives from enable_shared_from_this so an upload's completion can be tied to a weak pointer of
// the State that started it.
struct HostedAnalytics::State : std::enable_shared_from_this<State> {
    std::string appKey, channel, version, receiver;
    int policy = ReportAtStartAndBackground;
    bool started = false;
    core::Json events = core::Json::array();
    // Start time of each open page view, by name; a second begin for the same name overwrites the
    // first.
    std::map<std::string, core::Seconds> pageStarts;
    std::shared_ptr<net::HttpOperation> uploading;
    // Set when upload() is asked for while a batch is on its way; finishUpload() clears it and
    // sends again only after a success.
    bool uploadAgain = false;
    core::Subscription background;

    static std::filesystem::path file() { return core::Paths::caches() / "HostedAnalytics" / "events.json"; }

    void load()
    {
        events = core::Json::array();
        auto text = core::File::read(file());
        const core::Json stored = text ? core::parseJson(*text).value_or(core::Json()) : core::Json();
        // Anything but a list of records (a torn or foreign file) counts as nothing stored.
        for (const auto& e : core::asArray(stored))
            if (e.is_object())
                events.push_back(e);
        // A stored list longer than the limit is cut to the newest kMaxStoredEvents here too.
        trim();
    }

    void trim()
    {
        // Records are appended, so the front holds the oldest: with 1003 events the first 3 are
        // erased, leaving 1000.
        if (events.size() > kMaxStoredEvents)
            events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(events.size() - kMaxStoredEvents));
    }

    void save()
    {
        // A failed write only logs; the events stay in memory and are written again by the next
        // save.
        if (!core::File::writeAtomically(file(), core::toJsonText(events)))
            core::log(core::LogLevel::Warning, "analytics: events could not be stored");
    }

    void record(core::Json entry)
    {
        // Before start nothing is kept, not even in memory.
        if (!started)
            return;
        // A caller may supply its own time, as a page view does with its begin; other entries get
        // the moment of recording.
        if (!entry.contains("time"))
            entry["time"] = core::now();
        events.push_back(std::move(entry));
        trim();
        save();
        if (policy == ReportRealTime)
            upload();
    }

    void upload()
    {
        if (!started || receiver.empty() || events.empty())
            return;
        if (uploading) {
            uploadAgain = true;
            return;
        }
        // The batch carries every event stored at this moment, not only those recorded since the
        // last upload.
        core::Json batch = {
            {"appkey", appKey},
            {"channel", channel},
            {"version", version},
            {"device_model", core::Device::model()},
            {"sent_at", core::now()},
            {"events", events},
        };
        net::HttpRequest request;
        request.method = "POST";
        request.url = receiver;
        request.handleCookies = false;
        request.headers.set("Content-Type", "application/json");
        request.body = core::toJsonText(batch);
        // Counted now because records can arrive before the answer; finishUpload() removes only
        // this many from the front.
        const size_t count = events.size();
        // Only the outcome matters; whatever the receiver answers is not read.
        uploading = net::HttpOperation::create(std::move(request), {net::ReplyKind::Text, {}},
            core::guarded(weak_from_this(), [this, count](auto&, auto&, const std::optional<net::Error>& error) {
                finishUpload(count, error);
            }));
        uploading->start();
    }

    void finishUpload(size_t count, const std::optional<net::Error>& error)
    {
        uploading = nullptr;
        // Read and cleared on failure as well, so a failed upload is not retried at once; the kept
        // events wait for the next trigger.
        const bool again = std::exchange(uploadAgain, false);
        if (error) {
            core::log(core::LogLevel::Warning,
                      "analytics: upload failed (" + error->message + "), " + std::to_string(events.size()) + " events kept");
            return;
        }
        // Events recorded while the batch was on its way stay for the next one.
        events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(std::min(count, events.size())));
        // Saved after the erase so the file no longer holds the accepted events.
        save();
        core::log("analytics: " + std::to_string(count) + " events uploaded");
        if (again)
            upload();
    }
};

HostedAnalytics& HostedAnalytics::shared()
{
    return core::ProcessLocal<HostedAnalytics>::get();
}

HostedAnalytics::HostedAnalytics() : m_state(std::make_shared<State>()) {}

// The request is cancelled before its State is dropped; the file is untouched, so the next start
// loads it again.
void HostedAnalytics::reset()
{
    if (m_state->uploading)
        m_state->uploading->cancel();
    m_state = std::make_shared<State>();
}

// A repeated start only updates the key, channel and policy; the file is loaded and the observer
// added once per State.
void HostedAnalytics::startWithAppKey(const std::string& appKey, int reportPolicy, const std::string& channel)
{
    LM_ASSERT_MAIN();
    auto& s = *m_state;
    s.appKey = appKey;
    s.channel = channel;
    s.policy = reportPolicy;
    if (!s.started) {
        s.started = true;
        s.load();
        s.background = core::NotificationCenter::defaultCenter().addObserver(
            kApplicationDidEnterBackgroundNotification, nullptr,
            core::guarded(std::weak_ptr<State>(m_state), [state = m_state.get()](const core::Notification&) {
                // The policy is read when the notification arrives, so a later start with another
                // policy changes what entering the background does.
                if (state->policy == ReportAtStartAndBackground)
                    state->upload();
            }));
    }
    // The app key is kept out of this line.
    core::log("analytics: started, report policy " + std::to_string(reportPolicy) + ", channel " + channel);
    // On the next turn, so the version set right after start goes with the batch.
    if (reportPolicy == ReportAtStartAndBackground)
        core::RunLoop::main().post(core::guarded(std::weak_ptr<State>(m_state), [state = m_state.get()] { state->upload(); }));
}

void HostedAnalytics::setAppVersion(const std::string& version) { m_state->version = version; }

void HostedAnalytics::setReceiverURL(const std::string& url) { m_state->receiver = url; }

void HostedAnalytics::beginLogPageView(const std::string& name) { m_state->pageStarts[name] = core::now(); }

void HostedAnalytics::endLogPageView(const std::string& name)
{
    LM_ASSERT_MAIN();
    auto it = m_state->pageStarts.find(name);
    if (it == m_state->pageStarts.end())
        return;
    const core::Seconds began = it->second;
    m_state->pageStarts.erase(it);
    // Begun at 100 s and ended at 112.5 s, the entry has duration 12.5 and time 100, the begin
    // rather than the end.
    m_state->record({{"page", name}, {"duration", core::now() - began}, {"time", began}});
}

void HostedAnalytics::event(const std::string& eventId) { m_state->record({{"name", eventId}}); }

void HostedAnalytics::event(const std::string& eventId, const std::string& label)
{
    LM_ASSERT_MAIN();
    m_state->record({{"name", eventId}, {"label", label}});
}

void HostedAnalytics::event(const std::string& eventId, const std::map<std::string, std::string>& attributes)
{
    LM_ASSERT_MAIN();
    core::Json attrs = core::Json::object();
    for (const auto& [k, v] : attributes)
        attrs[k] = v;
    m_state->record({{"name", eventId}, {"attributes", std::move(attrs)}});
}

void HostedAnalytics::upload() { m_state->upload(); }

// Includes the events of a batch still on its way, since they are removed only on success.
size_t HostedAnalytics::pendingEventCount() const { return m_state->events.size(); }

bool HostedAnalytics::isUploading() const { return m_state->uploading != nullptr; }

} // namespace services
