/*
 * Implements the pasteboard exchange between this application and the messaging app. A sender
 * writes the message's map under kDataKey in one archived record on the general pasteboard, and
 * for requests also its own app entry under kAppsKey, then opens a URL whose scheme names the
 * receiver. The receiver's handleOpenURL reads the record, rebuilds the message from its type,
 * removes it from the record and hands it to the delegate only when accepts() matches it against
 * the registered id and the request in flight. The user's pasteboard text is saved into the record
 * before being overwritten and is put back once no message or app entries remain. registerApp must
 * run first: m_appID and m_pending are the state every later call depends on.
 */
#include "app/share/Classes/APIManager/VHAPIManager.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "app/Classes/Settings/LMSettings.h"
#include "app/share/Classes/APIManager/SDKExceptionLogger.h"
#include "app/share/Classes/APIObject/VHApiObject.h"
#include "platform/core/Assert.h"
#include "platform/core/Bundle.h"
#include "platform/core/KeyedArchive.h"
#include "platform/core/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Pasteboard.h"

namespace {

const std::string kHost = "product=zamra";

// Every write goes through here, so the pasteboard is made persistent before data is put on it;
// reads use the general pasteboard directly.
ui::Pasteboard& board()
{
    auto& pasteboard = ui::Pasteboard::general();
    pasteboard.setPersistent(true);
    return pasteboard;
}

// An empty string counts as no text, so an empty pasteboard string is never saved into the record.
std::optional<std::string> pastedText()
{
    auto text = ui::Pasteboard::general().string();
    return text && !text->empty() ? text : std::nullopt;
}

// Setting this data replaces what the pasteboard held, including the user's text, which is why
// callers run keepPastedText first.
void writeRecord(const core::Json& record) { board().setData(core::KeyedArchive::archive(record), VHAPIManager::kPasteboardType); }

// The user's own text is about to be replaced by the record; the record keeps it.
void keepPastedText(core::Json& record)
{
    // When the pasteboard now holds no text, an earlier saved value in the record is left as it
    // is.
    if (auto text = pastedText())
        record[VHAPIManager::kPasteTextKey] = *text;
}

// Schemes compare without regard to case.
bool sameScheme(std::string_view a, std::string_view b)
{
    // std::ranges::equal also requires equal lengths, so "abc" never matches "abcd".
    return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

std::optional<VHShareAppInfo> appInfo(const std::string& appID, const core::Json& entry)
{
    // A non-object entry gives nullopt; a missing name becomes empty and a missing icon leaves
    // appIcon unset.
    if (!entry.is_object())
        return std::nullopt;
    VHShareAppInfo info;
    info.appID = appID;
    info.appName = VHMap::text(entry, "appName").value_or(std::string());
    if (auto icon = VHMap::bytes(entry, "appIcon"))
        info.appIcon = ui::Image::fromData(*icon);
    return info;
}

// The response type that answers a request type.
int64_t answerTo(int64_t requestType)
{
    // Any other type, including a response type, maps to 0, which is none of the six message
    // types, so such a pending request accepts no response.
    switch (requestType) {
    case VHSendMessageToVHReqType: return VHSendMessageToVHRespType;
    case VHShowMessageFromVHReqType: return VHShowMessageFromVHRespType;
    case VHSendOAuthToVHReqType: return VHSendOAuthToVHRespType;
    default: return 0;
    }
}

} // namespace

VHAPIManager& VHAPIManager::sharedManager()
{
    return core::ProcessLocal<VHAPIManager>::get();
}

// An empty zamraAppId setting means registerApp never treats this application as the messaging
// app.
std::string VHAPIManager::zamraAppID() { return LMSettings::shared().text("zamraAppId"); }
std::string VHAPIManager::sharedBoardName() { return LMSettings::shared().text("zamraBoardName"); }

std::string VHAPIManager::urlForOpenZamra() { return urlForThirdpart("zamra"); }
std::string VHAPIManager::urlForZamraShare() { return urlForThirdpart(kZamraScheme); }
std::string VHAPIManager::urlForReverARido() { return urlForThirdpart("reverarido"); }
std::string VHAPIManager::urlForVadezEzi() { return urlForThirdpart("vadezezi"); }
std::string VHAPIManager::urlForThirdpart(const std::string& appID) { return appID + "://" + kHost; }

bool VHAPIManager::registerApp(const std::string& appID)
{
    LM_ASSERT_MAIN();
    const std::string own = zamraAppID();
    // The messaging app registers under the fixed kZamraScheme instead of its settings id, so
    // other apps can address it and accepts() can recognise it as a sender. Re-registering drops
    // any request in flight.
    m_isZamraApp = !own.empty() && appID == own;
    m_appID = m_isZamraApp ? kZamraScheme : appID;
    m_pending.reset();
    return true;
}

// These only test whether the platform can open the URL built for each scheme.
bool VHAPIManager::isVHAppInstalled() const { return ui::Application::shared().canOpenURL(urlForOpenZamra()); }
bool VHAPIManager::isVHAppSupportApi() const { return ui::Application::shared().canOpenURL(urlForZamraShare()); }
bool VHAPIManager::isVHAppSupportOAuth() const { return ui::Application::shared().canOpenURL(urlForReverARido()); }
bool VHAPIManager::isVHAppSupportFav() const { return ui::Application::shared().canOpenURL(urlForVadezEzi()); }
bool VHAPIManager::openVHApp() const { return ui::Application::shared().openURL(urlForOpenZamra()); }

bool VHAPIManager::sendReq(VHApiMessage& request) { return send(request, true); }
bool VHAPIManager::sendResp(VHApiMessage& response) { return send(response, false); }

bool VHAPIManager::send(VHApiMessage& message, bool request)
{
    // Both ids are required: the receiver compares toAppID with its own id, and responses are
    // matched on fromAppID.
    if (message.fromAppID.empty() || message.toAppID.empty())
        return false;
    try {
        // isValid may trim the message, dropping its text or its media, so the map written is that
        // of the trimmed message.
        if (!setMessageToPasteBoard(message))
            return false;
        std::string url;
        if (request) {
            // Requests also publish this app's entry, so the messaging app can cache its name and
            // icon.
            saveAppInfoToPasteBoard();
            // Share and sign-in requests go to the messaging app's share scheme, and a show
            // request goes to the target app's own scheme. Share and sign-in responses go back to
            // the requester's scheme, and a show response reopens the messaging app. Any other
            // type leaves url empty, so send returns false.
            if (message.type == VHSendMessageToVHReqType || message.type == VHSendOAuthToVHReqType)
                url = urlForZamraShare();
            else if (message.type == VHShowMessageFromVHReqType)
                url = urlForThirdpart(message.toAppID);
        } else if (message.type == VHSendMessageToVHRespType || message.type == VHSendOAuthToVHRespType) {
            url = urlForThirdpart(message.toAppID);
        } else if (message.type == VHShowMessageFromVHRespType) {
            url = urlForOpenZamra();
        }
        const bool opened = !url.empty() && ui::Application::shared().openURL(url);
        // Only a request that actually opened its receiver becomes the one in flight, replacing
        // any earlier one. Its state is kept for sign-in requests only, so that the reply's state
        // can be checked.
        if (opened && request) {
            const auto* oauth = dynamic_cast<const SendOAuthToVHReq*>(&message);
            m_pending = Pending{message.type, message.toAppID, oauth ? oauth->state : std::string()};
        }
        return opened;
    } catch (const std::exception& e) {
        log(e.what(), nullptr);
        return false;
    }
}

bool VHAPIManager::setMessageToPasteBoard(VHApiMessage& message)
{
    if (!message.isValid())
        return false;
    // Other keys, such as kAppsKey and a saved text, survive; only kDataKey is replaced.
    core::Json record = readRecord().value_or(core::Json::object());
    record[kDataKey] = message.encodeToNSDict();
    keepPastedText(record);
    writeRecord(record);
    return true;
}

void VHAPIManager::saveAppInfoToPasteBoard()
{
    core::Json record = readRecord().value_or(core::Json::object());
    // A non-object value under kAppsKey is replaced, so a malformed record cannot block the entry.
    if (!record[kAppsKey].is_object())
        record[kAppsKey] = core::Json::object();
    keepPastedText(record);
    // Entries are keyed by m_appID, so a later request from the same app overwrites its entry.
    record[kAppsKey][m_appID] = getAppRegisterInfoDic();
    writeRecord(record);
}

core::Json VHAPIManager::getAppRegisterInfoDic() const
{
    LM_ASSERT_MAIN();
    // Picks the tallest icon whose width and height are both strictly under 160; of 120x120 and
    // 180x180 only the first qualifies. Icon@2x and Icon are tried only when the bundle's list
    // yields none.
    constexpr double kMaxSide = 160;
    const auto& bundle = core::Bundle::main();
    std::string chosen;
    double height = 0;
    const auto consider = [&](const std::string& name) {
        auto image = ui::Image::named(name);
        if (!image)
            return;
        const auto size = image->size();
        if (size.width < kMaxSide && size.height < kMaxSide && size.height > height) {
            chosen = name;
            height = size.height;
        }
    };
    const core::Json infoDictionary = bundle.infoDictionary();
    const auto& names = core::at(core::at(core::at(infoDictionary, "CFBundleIcons"), "CFBundlePrimaryIcon"), "CFBundleIconFiles");
    for (const auto& name : core::asArray(names)) {
        if (name.is_string())
            consider(name.get<std::string>());
    }
    if (chosen.empty())
        consider("Icon@2x");
    if (chosen.empty())
        consider("Icon");

    core::Json info = core::Json::object();
    const std::string displayName = core::asText(bundle.infoValue("CFBundleDisplayName"));
    // Without a display name the entry is an empty object, carrying neither the id nor the icon.
    if (displayName.empty())
        return info;
    info["appName"] = displayName;
    info["appID"] = m_appID;
    auto image = chosen.empty() ? nullptr : ui::Image::named(chosen);
    // Quality 1.0 is the highest JPEG quality; a failed conversion leaves appIcon out.
    if (auto jpeg = image ? image->JPEGRepresentation(1.0) : std::nullopt)
        VHMap::putBytes(info, "appIcon", jpeg);
    return info;
}

std::optional<core::Json> VHAPIManager::readRecord()
{
    // Only data of kPasteboardType counts, so a pasteboard holding just text gives nullopt.
    auto bytes = ui::Pasteboard::general().data(kPasteboardType);
    if (!bytes)
        return std::nullopt;
    auto record = core::KeyedArchive::unarchive(*bytes);
    // An archive that does not decode to an object counts as no record, so callers can always
    // index the result as a map.
    if (!record || !record->is_object())
        return std::nullopt;
    return record;
}

bool VHAPIManager::handleOpenURL(const std::string& url, VHApiDelegate& delegate)
{
    LM_ASSERT_MAIN();
    // Without registerApp there is no scheme to match, so every URL is refused.
    if (m_appID.empty()) {
        core::log(" appID setting error, need register app first!");
        return false;
    }
    // Only our own scheme, whole: a longer scheme names another app.
    const size_t colon = url.find(':');
    if (colon == std::string::npos || !sameScheme(std::string_view(url).substr(0, colon), m_appID))
        return false;
    // The message has already been cleared from the record by the time accepts() runs, so a
    // rejected message is gone as well.
    auto message = getMessageFromPasteBoard();
    if (!message || !accepts(*message))
        return false;
    // Requests and responses are told apart by class. A response ends the request in flight before
    // the delegate runs, so a second copy of the same response is refused.
    if (auto* request = dynamic_cast<VHBaseReq*>(message.get())) {
        delegate.onReceiveRequest(*request);
    } else if (auto* response = dynamic_cast<VHBaseResp*>(message.get())) {
        m_pending.reset();
        delegate.onReceiveResponse(*response);
    }
    return true;
}

bool VHAPIManager::accepts(const VHApiMessage& message) const
{
    // Every message must be addressed to this app's registered id.
    if (message.toAppID != m_appID)
        return false;
    // Requests are taken only by the messaging app itself, or by other apps only when they come
    // from the messaging app.
    if (dynamic_cast<const VHBaseReq*>(&message))
        return m_isZamraApp || message.fromAppID == kZamraScheme;
    // A response must answer the pending request: a pending type 5 sent to "abc" accepts only type
    // 6 from "abc".
    if (!m_pending || message.type != answerTo(m_pending->type) || message.fromAppID != m_pending->toAppID)
        return false;
    // A sign-in reply carrying any state other than the one sent, including an empty one when a
    // state was sent, is refused.
    if (const auto* oauth = dynamic_cast<const SendOAuthToVHResp*>(&message))
        return oauth->state == m_pending->state;
    return true;
}

std::shared_ptr<VHApiMessage> VHAPIManager::getMessageFromPasteBoard()
{
    auto record = readRecord();
    if (!record)
        return nullptr;
    const auto& data = core::at(*record, kDataKey);
    if (!data.is_object())
        return nullptr;
    const auto& type = core::at(data, "type");
    // Unknown or non-numeric types give no message, but the data is still cleared below.
    auto message = type.is_number() ? VHMakeMessage(core::asInt(type)) : nullptr;
    if (message)
        message->decodeFromNSDict(data);
    clearPasteMsgData();
    return message;
}

void VHAPIManager::clearPasteMsgData()
{
    auto record = readRecord();
    if (!record)
        return;
    // The message goes first. App entries stay until the messaging app's cache takes them, and
    // while they remain the saved text stays too.
    if (record->contains(kDataKey)) {
        record->erase(kDataKey);
        writeRecord(*record);
    }
    if (record->contains(kAppsKey))
        return;
    const auto saved = VHMap::text(*record, kPasteTextKey.c_str());
    // The saved text is put back only when the pasteboard has no text of its own, so newer user
    // text is not overwritten.
    if (saved && !saved->empty() && !pastedText()) {
        // Once the user's text is back where it was, the shared record no longer holds it.
        record->erase(kPasteTextKey);
        writeRecord(*record);
        board().setString(*saved);
    }
}

void VHAPIManager::setCacheDelegate(std::weak_ptr<VHAppCacheDelegate> delegate)
{
    LM_ASSERT_MAIN();
    // Setting the delegate moves any app entries already on the pasteboard into the cache at once.
    m_cacheDelegate = std::move(delegate);
    saveAppInfos();
}

void VHAPIManager::saveAppInfos()
{
    auto cache = m_cacheDelegate.lock();
    auto record = readRecord();
    if (!cache || !record)
        return;
    const auto& apps = core::at(*record, kAppsKey);
    if (!apps.is_object())
        return;
    std::vector<VHShareAppInfo> infos;
    // Apps already cached are skipped, and entries that are not objects are dropped.
    for (const auto& [id, entry] : apps.items()) {
        if (cache->appInfoCached(id))
            continue;
        if (auto info = appInfo(id, entry))
            infos.push_back(std::move(*info));
    }
    // The entries leave the record only when the cache reports success; otherwise they stay there.
    // The list passed may be empty.
    if (cache->saveAppInfos(infos)) {
        record->erase(kAppsKey);
        writeRecord(*record);
    }
}

std::optional<VHShareAppInfo> VHAPIManager::infoFromAppID(const std::string& appID)
{
    LM_ASSERT_MAIN();
    auto record = readRecord();
    if (!record)
        return std::nullopt;
    // Reads one entry without removing it from the record; a found entry is also written to the
    // cache.
    auto info = appInfo(appID, core::at(core::at(*record, kAppsKey), appID));
    if (info) {
        if (auto cache = m_cacheDelegate.lock())
            cache->saveAppInfo(*info);
    }
    return info;
}

void VHAPIManager::log(const std::string& text, const VHReportable* relatedObject, bool fromWap) const
{
    LM_ASSERT_MAIN();
    // Reports carry the registered id, which is empty before registerApp.
    SDKExceptionLogger::sharedManager().send(text, relatedObject, m_appID, fromWap);
}
