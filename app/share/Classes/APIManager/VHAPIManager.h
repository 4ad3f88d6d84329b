#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/share/Classes/APIManager/VHApiDelegate.h"
#include "platform/core/Json.h"
#include "platform/core/ProcessState.h"

class VHApiMessage;
class VHReportable;

// Exchanges one pending request or response with the messaging app: the message travels as a
// record on the general pasteboard, and opening a URL whose scheme names the receiver wakes it.
//   VHAPIManager::sharedManager().registerApp(appKey);
//   VHAPIManager::sharedManager().sendReq(request);              // opens "dozozudizave://product=zamra"
//   // when the messaging app opens our scheme:
//   VHAPIManager::sharedManager().handleOpenURL(url, delegate);
// A response is delivered only when it answers the request in flight: the URL's scheme is our id,
// it comes from the app the request went to, is addressed to us, pairs with the request's type
// and, for a sign-in, carries the request's state. The record is read only as plain values within
// size bounds; the user's own pasteboard text it saved is put back, then dropped from it.
// Main thread only. A process reset forgets the registration and the request in flight.
class VHAPIManager {
public:
    static inline const std::string kPasteboardType = "pasteBoardDataType";
    static inline const std::string kZamraScheme = "dozozudizave";
    static inline const std::string kDataKey = "dictInfoData";
    static inline const std::string kAppsKey = "dictInfoApp";
    static inline const std::string kPasteTextKey = "dictInfoTempPasteStr";

    static VHAPIManager& sharedManager();

    // The messaging app's own application id and the board name (deployment values).
    static std::string zamraAppID();
    static std::string sharedBoardName();

    static std::string urlForOpenZamra();
    static std::string urlForZamraShare();
    static std::string urlForReverARido();
    static std::string urlForVadezEzi();
    static std::string urlForThirdpart(const std::string& appID);

    bool registerApp(const std::string& appID);
    const std::string& appID() const { return m_appID; }
    bool isZamraApp() const { return m_isZamraApp; }

    bool isVHAppInstalled() const;
    bool isVHAppSupportApi() const;
    bool isVHAppSupportOAuth() const;
    bool isVHAppSupportFav() const;
    bool openVHApp() const;

    // Writes the request (or response) to the record and opens the receiver; NO when it is
    // invalid, lacks its ids, or the receiver cannot be opened.
    bool sendReq(VHApiMessage& request);
    bool sendResp(VHApiMessage& response);
    bool handleOpenURL(const std::string& url, VHApiDelegate& delegate);

    // Messaging-app side: the cache takes the applications' entries from the record.
    void setCacheDelegate(std::weak_ptr<VHAppCacheDelegate> delegate);
    std::shared_ptr<VHAppCacheDelegate> cacheDelegate() const { return m_cacheDelegate.lock(); }
    std::optional<VHShareAppInfo> infoFromAppID(const std::string& appID);

    void log(const std::string& text, const VHReportable* relatedObject, bool fromWap = false) const;

    // The record as it stands, or nullopt when there is none or it is unreadable.
    static std::optional<core::Json> readRecord();
    // This application's entry for the record: display name, id and the icon as JPEG.
    core::Json getAppRegisterInfoDic() const;

private:
    friend struct core::ProcessAccess;
    VHAPIManager() = default;

    struct Pending {
        int64_t type = 0;
        std::string toAppID, state;
    };

    bool send(VHApiMessage& message, bool request);
    bool setMessageToPasteBoard(VHApiMessage& message);
    void saveAppInfoToPasteBoard();
    std::shared_ptr<VHApiMessage> getMessageFromPasteBoard();
    void clearPasteMsgData();
    void saveAppInfos();
    bool accepts(const VHApiMessage& message) const;

    bool m_isZamraApp = false;
    std::string m_appID;
    std::weak_ptr<VHAppCacheDelegate> m_cacheDelegate;
    std::optional<Pending> m_pending;
};
