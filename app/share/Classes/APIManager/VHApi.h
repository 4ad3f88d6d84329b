#pragma once

#include <string>

#include "app/share/Classes/APIManager/VHApiDelegate.h"

class VHBaseReq;
class VHBaseResp;

// The share library's entry points; each forwards to VHAPIManager::sharedManager(). Main thread.
//   VHApi::registerApp(appKey);
//   if (VHApi::isVHAppSupportApi()) VHApi::sendReq(request);
class VHApi {
public:
    static bool registerApp(const std::string& appID);
    static bool isVHAppInstalled();
    static bool isVHAppSupportApi();
    static bool isVHAppSupportOAuth();
    static bool isVHAppSupportFav();
    static bool openVHApp();
    static bool handleOpenURL(const std::string& url, VHApiDelegate& delegate);
    static bool sendReq(VHBaseReq& request);
    static bool sendResp(VHBaseResp& response);
};
