/*
 * Static entry points that each forward to the process-wide VHAPIManager, so callers never hold
 * the manager. sendReq and sendResp accept only a request or only a response; the manager then
 * handles both through their common base type.
 */
#include "app/share/Classes/APIManager/VHApi.h"

#include "app/share/Classes/APIManager/VHAPIManager.h"
#include "app/share/Classes/APIObject/VHApiBase.h"

namespace {
VHAPIManager& manager() { return VHAPIManager::sharedManager(); }
}

bool VHApi::registerApp(const std::string& appID) { return manager().registerApp(appID); }
bool VHApi::isVHAppInstalled() { return manager().isVHAppInstalled(); }
bool VHApi::isVHAppSupportApi() { return manager().isVHAppSupportApi(); }
bool VHApi::isVHAppSupportOAuth() { return manager().isVHAppSupportOAuth(); }
bool VHApi::isVHAppSupportFav() { return manager().isVHAppSupportFav(); }
bool VHApi::openVHApp() { return manager().openVHApp(); }
bool VHApi::handleOpenURL(const std::string& url, VHApiDelegate& delegate) { return manager().handleOpenURL(url, delegate); }
// The request or response route is chosen by which of these is called, not by the object's own
// class.
bool VHApi::sendReq(VHBaseReq& request) { return manager().sendReq(request); }
bool VHApi::sendResp(VHBaseResp& response) { return manager().sendResp(response); }
