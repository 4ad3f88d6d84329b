#pragma once

#include <memory>
#include <string>
#include <vector>

class VHBaseReq;
class VHBaseResp;

namespace ui {
class Image;
}

// Receives what the other application sent; the objects are lent for the call only.
class VHApiDelegate {
public:
    virtual ~VHApiDelegate() = default;
    virtual void onReceiveRequest(VHBaseReq& request) = 0;
    virtual void onReceiveResponse(VHBaseResp& response) = 0;
};

// An application known to the messaging app: its id, display name and icon.
struct VHShareAppInfo {
    std::string appID;
    std::string appName;
    std::shared_ptr<ui::Image> appIcon;
};

// The messaging app's cache of the applications that shared through it.
class VHAppCacheDelegate {
public:
    virtual ~VHAppCacheDelegate() = default;
    virtual bool appInfoCached(const std::string& appID) = 0;
    virtual bool saveAppInfos(const std::vector<VHShareAppInfo>& infos) = 0;
    virtual void saveAppInfo(const VHShareAppInfo& info) = 0;
};
