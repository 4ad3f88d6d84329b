/*
 * Implements the older live room's requests. PZLiveRequest is a lazily made, per-process client
 * for the live root over https. It merges the common parameters, built from the cached device
 * identifier, into every object-shaped parameter set. PZLiveManager uses it for validate, entry
 * and leave, turning each reply into its completion's arguments. entryRoom signs every entry
 * through entrySign, which also stores the sign in user defaults.
 */
#include "app/live/PZLiveManager.h"

#include "app/Classes/Courses/LMLessonModel.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/Classes/Settings/LMSettings.h"
#include "app/Classes/Session/WUser.h"
#include "app/live/LMLiveSession.h"
#include "platform/core/Assert.h"
#include "platform/core/Device.h"
#include "platform/core/Json.h"
#include "platform/core/ProcessState.h"
#include "platform/core/UserDefaults.h"

namespace {

// The user-defaults key the latest entry sign is stored under.
const char* const kSignKey = "SIGNKEY";

// A string or number comes back as text. A missing key, null or structured value gives nullopt, so
// a completion can tell an absent field from an empty one.
std::optional<std::string> textAt(const core::Json& value, const char* key)
{
    const core::Json& v = core::at(value, key);
    if (v.is_string() || v.is_number())
        return core::asText(v);
    return std::nullopt;
}

} // namespace

std::string PZUtils::deviceIdentifier() { return core::Device::identifier(); }

std::string PZUtils::md5(const std::string& text) { return LMLiveSession::md5(text); }

PZLiveRequest::PZLiveRequest(const std::string& baseURL)
    : m_client(net::HttpClient::create(baseURL))
{
    m_client->setAcceptableContentTypes({"application/json", "text/plain", "text/html"});
}

std::shared_ptr<PZLiveRequest> PZLiveRequest::liveManager()
{
    return core::ProcessLocal<core::LazyShared<PZLiveRequest>>::get().get([] {
        // The room's calls carry the entry sign: never in clear.
        const LMHostRoot root = LMSettings::shared().liveRoot();
        return std::make_shared<PZLiveRequest>(root.empty() ? std::string() : "https://" + root.authority + root.path);
    });
}

const std::string& PZLiveRequest::macaddress()
{
    LM_ASSERT_MAIN();
    // Fetched once and cached; an empty result is fetched again on the next call.
    if (m_macaddress.empty())
        m_macaddress = PZUtils::deviceIdentifier();
    return m_macaddress;
}

core::Json PZLiveRequest::commonParam()
{
    LM_ASSERT_MAIN();
    return LMHTTPManager::commonParamFor(macaddress());
}

std::shared_ptr<net::HttpOperation> PZLiveRequest::GET(const std::string& path, const core::Json& parameters, net::Completion complete)
{
    LM_ASSERT_MAIN();
    core::Json sent = parameters;
    // Only object parameters are merged; anything else is sent as given. Common keys are assigned
    // after the caller's, so they overwrite equal names.
    if (parameters.is_object()) {
        const core::Json common = commonParam();
        for (const auto& [key, value] : common.items())
            sent[key] = value;
    }
    return m_client->GET(path, sent, std::move(complete));
}

void PZValidateResponseItem::mapFields(WMapper& m)
{
    WObject::mapFields(m);
    // Keys are mapped as the reply spells them, including UserNickName.
    m("teachingNow", teachingNow)("cameraBackground", cameraBackground)("rateSet", rateSet)("recordScreenRtmpUrl", recordScreenRtmpUrl)(
        "screenBackground", screenBackground)("title", title)("userAvatar", userAvatar)("userId", userId)("UserNickName", UserNickName);
}

std::shared_ptr<PZLiveManager> PZLiveManager::sharedInstance()
{
    return core::ProcessLocal<core::LazyShared<PZLiveManager>>::get().get();
}

void PZLiveManager::validateRoom(const std::string& courseId, const std::string& lessonId, const std::string& subLessonId,
                                 ValidateBlock complete)
{
    PZLiveRequest::liveManager()->GET(
        "validate/", core::Json{{"courseId", courseId}, {"lesson", lessonId}, {"subLesson", subLessonId}},
        [complete](const auto&, const std::optional<core::Json>& reply, const std::optional<net::Error>& error) {
            // The request is sent even without a completion; only the reply handling is skipped.
            if (!complete)
                return;
            // A transport error and an empty reply give one message, with teachingNow false and no
            // title or address.
            if (error || LMLiveSession::isEmptyReply(reply)) {
                complete(false, std::nullopt, std::nullopt, std::string("直播间不存在或无权观看课程"));
                return;
            }
            const auto item = WObject::create<PZValidateResponseItem>(core::at(*reply, "value"));
            // On success title and record address are always passed as present, even when empty.
            complete(item->teachingNow, item->title, item->recordScreenRtmpUrl, std::nullopt);
        });
}

void PZLiveManager::entryRoom(const std::string& courseId, const std::string& lessonId, const std::string& subLessonId,
                              EntryBlock complete)
{
    core::Json parameters{{"courseId", courseId}, {"lessonId", LMLessonModel::joinedLessonId(lessonId, subLessonId)}, {"sign", entrySign(courseId)}};
    PZLiveRequest::liveManager()->GET(
        "entry", parameters, [complete](const auto&, const std::optional<core::Json>& reply, const std::optional<net::Error>& error) {
            if (!complete)
                return;
            // A transport error and an empty reply give different messages here.
            if (error) {
                complete(std::nullopt, std::nullopt, std::string("获取直播流失败"));
                return;
            }
            if (LMLiveSession::isEmptyReply(reply)) {
                complete(std::nullopt, std::nullopt, std::string("获取直播流"));
                return;
            }
            const core::Json& value = core::at(*reply, "value");
            // Stream address and type stay nullopt when the value lacks them or holds a structure.
            complete(textAt(value, "pullAddressScreenRtmp"), textAt(value, "type"), std::nullopt);
        });
}

void PZLiveManager::leaveRoom(const std::string& courseId, const std::string& lessonId, const std::string& subLessonId)
{
    // The leave reply is ignored, error or not.
    PZLiveRequest::liveManager()->GET("leave", core::Json{{"courseId", courseId}, {"lessonId", LMLessonModel::joinedLessonId(lessonId, subLessonId)}},
                                      [](const auto&, const auto&, const auto&) {});
}

std::string PZLiveManager::entrySign(const std::string& courseId)
{
    // Hashes the user id, course id and core::now() joined with no separator, so each entry gets a
    // new sign. It is saved before it is returned.
    const std::string sign = PZUtils::md5(WUser::sharedInstance()->userID() + courseId + std::to_string(core::now()));
    core::UserDefaults::standard().setObject(sign, kSignKey);
    return sign;
}
