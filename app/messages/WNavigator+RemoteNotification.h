#pragma once

#include <string>

#include "platform/core/Json.h"

// The navigator's handling of remote notifications: clears the badge, reads the address the
// payload's "summary" carries (a JSON text with "url"; the course site's home page without
// one), and asks the learner first while the application is active or opens it at once.
//   RemoteNotification::processRemotePush(payload, app.applicationState() == ui::ApplicationState::Active);
// Only "lm://" routes the route map knows and http(s) pages are opened; anything else, or a
// payload too large to be a notification, opens nothing. Main thread only.
namespace RemoteNotification {

// Sizes beyond which a payload's texts are refused or cut.
inline constexpr size_t kMaxSummaryBytes = 8 * 1024;
inline constexpr size_t kMaxAddressBytes = 2 * 1024;
inline constexpr size_t kMaxAlertBytes = 512;

// The payload that launched the application: kept until the root tabs are shown
// (WLoadingDidFinishNotificationName), then routed once as not active; routed at once when
// nobody is signed in and the tabs are shown already. Always true.
bool processRemotePushAtLaunch(const core::Json& payload);
// True when an address was taken (an alert shown or a screen opened).
bool processRemotePush(const core::Json& payload, bool active);
// Routes the kept launch payload as not active, once, and stops waiting.
void processLaunchActions();

// Whether a pushed address, or a link inside a message, may be opened.
bool isOpenableAddress(const std::string& address);
// Opens an address that passes isOpenableAddress; false (nothing opened) for any other.
bool openAddress(const std::string& address);

} // namespace RemoteNotification
