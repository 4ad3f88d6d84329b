/*
 * Keeps one learner's visit to a lesson with the live host and sends the visit's requests through
 * the shared live manager. setIds comes first. enter then makes and stores a fresh sign, sends it
 * and, on a reply, records whether the lesson is taught now. startAttendance schedules heartbeats
 * through the screen's delayed calls, and each heartbeat reply is checked against the stored sign.
 * A mismatch, or a stopPlay carrying a foreign sign, goes to the eject callback that the screen
 * sets.
 */
#include "app/live/LMLiveSession.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/Classes/Courses/LMLessonModel.h"
#include "app/Classes/Settings/LMAppVersion.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/Classes/Session/WUser.h"
#include "app/live/LMDelayedCalls.h"
#include "app/live/LMValidateResponseItem.h"
#include "platform/core/Assert.h"
#include "platform/core/Crypto.h"
#include "platform/core/Guard.h"
#include "platform/core/Json.h"
#include "platform/core/UserDefaults.h"

namespace {

// User-defaults key for the latest entry sign. Each entry overwrites it, so only the newest sign
// counts as this device's.
const char* const kSignKey = "SIGNKEY";

} // namespace

LMLiveSession::LMLiveSession(std::weak_ptr<void> owner, LMDelayedCalls& calls)
    : m_owner(std::move(owner)), m_calls(calls), m_manager(LMHTTPManager::liveManager())
{
}

LMLiveSession::~LMLiveSession() = default;

void LMLiveSession::setIds(std::string courseID, std::string lesson, std::string subLesson)
{
    LM_ASSERT_MAIN();
    m_courseID = std::move(courseID);
    m_lesson = std::move(lesson);
    m_subLesson = std::move(subLesson);
}

std::string LMLiveSession::lessonID() const { return LMLessonModel::joinedLessonId(m_lesson, m_subLesson); }

core::Json LMLiveSession::commonFields() const
{
    LM_ASSERT_MAIN();
    // "r" is the clock times 1000, so it changes from call to call; "isLive" follows the last
    // entry reply and is 0 before any reply.
    return core::Json{{"courseId", m_courseID},
                      {"lessonId", lessonID()},
                      {"isTest", 0},
                      {"isLive", m_live ? 1 : 0},
                      {"version", appKeyFrom()},
                      {"r", core::now() * 1000}};
}

std::shared_ptr<net::HttpOperation> LMLiveSession::request(const std::string& method, const std::string& path, core::Json parameters,
                                                           bool withLiveFields, net::Completion completion)
{
    LM_ASSERT_MAIN();
    // Anything but an object, null included, is replaced by an empty object so the fields below
    // can be merged in.
    if (!parameters.is_object())
        parameters = core::Json::object();
    if (withLiveFields) {
        const core::Json fields = commonFields();
        // Caller keys win: a common field is added only where the parameters lack that key.
        for (const auto& [key, value] : fields.items())
            if (!parameters.contains(key))
                parameters[key] = value;
    }
    // An empty completion, as leave passes, goes on unwrapped.
    if (completion)
        completion = core::guarded(m_owner, std::move(completion));
    // The time-out goes with each request, so other callers of the shared manager keep theirs.
    return m_manager->send(method, path, parameters, kRequestTimeout, std::move(completion));
}

std::string LMLiveSession::md5(const std::string& text)
{
    std::string hex = core::Crypto::md5Hex(std::string_view(text.c_str()));
    std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return hex;
}

std::string LMLiveSession::entrySign()
{
    LM_ASSERT_MAIN();
    // Stored before the entry goes out, so every later heartbeat and stopPlay check compares
    // against this sign.
    const std::string sign = md5(WUser::sharedInstance()->userID() + m_courseID + std::to_string(core::now()));
    core::UserDefaults::standard().setObject(sign, kSignKey);
    return sign;
}

bool LMLiveSession::isOwnSign(const std::string& sign) const { return sign == core::UserDefaults::standard().stringForKey(kSignKey); }

bool LMLiveSession::isEmptyReply(const std::optional<core::Json>& reply)
{
    return !reply || reply->is_null() || (reply->is_structured() && reply->empty());
}

void LMLiveSession::enter(Entered entered, std::function<void()> failed)
{
    LM_ASSERT_MAIN();
    core::Json parameters{{"courseId", m_courseID}, {"lessonId", lessonID()}, {"client", "iphone"}, {"sign", entrySign()}};
    request("GET", "validateAndEntry", std::move(parameters), true,
            [this, entered = std::move(entered), failed = std::move(failed)](const auto&, const std::optional<core::Json>& reply,
                                                                             const std::optional<net::Error>& error) {
                // On failure m_entered and m_live keep their earlier values.
                if (error || isEmptyReply(reply)) {
                    failed();
                    return;
                }
                const core::Json& value = core::at(*reply, "value");
                auto item = WObject::create<LMValidateResponseItem>(value);
                // The mode is set before entered runs, so the callback already sees the new
                // live(), recorded() and event names.
                m_entered = true;
                m_live = item->teachingNow;
                entered(item, value);
            });
}

bool LMLiveSession::startAttendance()
{
    LM_ASSERT_MAIN();
    // m_attending never goes back to false, so a re-entry starts no second chain of heartbeats.
    if (m_attending)
        return false;
    m_attending = true;
    m_calls.after(kFirstHeartbeatDelay, [this] { heartBeat(); });
    return true;
}

void LMLiveSession::heartBeat()
{
    LM_ASSERT_MAIN();
    request("GET", "heartbeat", core::Json{{"courseId", m_courseID}, {"lessonId", lessonID()}}, true,
            [this](const auto&, const std::optional<core::Json>& reply, const std::optional<net::Error>& error) { didHeartbeat(reply, error); });
}

void LMLiveSession::didHeartbeat(const std::optional<core::Json>& reply, const std::optional<net::Error>& error)
{
    if (error)
        return; // the heartbeats end; the class goes on
    // A reply without "value", or a value without a sign, falls through to the eject below.
    const auto beat = WObject::create<HeartbeatItem>(core::at(reply.value_or(core::Json()), "value"));
    // The host holds this visit's sign; none, or another, means the visit is no longer this device's.
    if (!beat->sign || !isOwnSign(*beat->sign)) {
        eject("已在其它端登录");
        return;
    }
    // A reply without t schedules nothing more. For example, t = 30.7 waits 30 s, and t = 0.4
    // floors to 0 and waits the 1 s minimum.
    if (beat->t)
        // Whole seconds, and never so soon that a reply could make the client flood the host.
        m_calls.after(std::max(kMinHeartbeatDelay, std::floor(*beat->t)), [this] { heartBeat(); });
}

void LMLiveSession::stopPlay(const std::string& sign)
{
    LM_ASSERT_MAIN();
    if (!isOwnSign(sign))
        eject("已在其他端登录观看直播");
}

void LMLiveSession::eject(const std::string& hint)
{
    // With no eject callback set, a lost visit is ignored.
    if (m_eject)
        m_eject(hint);
}

// No completion: nothing runs on the reply.
void LMLiveSession::leave() { request("GET", "leave", core::Json{{"courseId", m_courseID}, {"lessonId", lessonID()}}, true, {}); }
