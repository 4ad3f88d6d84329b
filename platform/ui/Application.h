#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/JsonFwd.h"
#include "platform/core/ProcessState.h"
#include "platform/core/Value.h"
#include "platform/ui/Screen.h"

namespace ui {

class Application;
class Window;

inline const std::string ApplicationDidEnterBackgroundNotification = "ApplicationDidEnterBackgroundNotification";
inline const std::string ApplicationWillEnterForegroundNotification = "ApplicationWillEnterForegroundNotification";
inline const std::string ApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";
inline const std::string ApplicationWillResignActiveNotification = "ApplicationWillResignActiveNotification";
inline const std::string ApplicationDidReceiveMemoryWarningNotification = "ApplicationDidReceiveMemoryWarningNotification";
inline const std::string ApplicationWillTerminateNotification = "ApplicationWillTerminateNotification";
// The launch option holding the payload of the remote notification the app was opened from.
inline const std::string ApplicationLaunchOptionsRemoteNotificationKey = "UIApplicationLaunchOptionsRemoteNotificationKey";

enum class ApplicationState { Active, Inactive, Background };

namespace RemoteNotificationType {
enum : unsigned { None = 0, Badge = 1 << 0, Sound = 1 << 1, Alert = 1 << 2 };
}

// What the application tells its delegate. Every call has an empty default.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool application_didFinishLaunchingWithOptions(Application&, const core::ValueMap& launchOptions) { return true; }
    virtual void applicationDidBecomeActive(Application&) {}
    virtual void applicationWillResignActive(Application&) {}
    virtual void applicationDidEnterBackground(Application&) {}
    virtual void applicationWillEnterForeground(Application&) {}
    virtual void applicationDidReceiveMemoryWarning(Application&) {}
    virtual void applicationWillTerminate(Application&) {}
    // deviceToken: the raw bytes.
    virtual void application_didRegisterForRemoteNotificationsWithDeviceToken(Application&, const std::string& deviceToken) {}
    virtual void application_didFailToRegisterForRemoteNotificationsWithError(Application&, const std::string& error) {}
    virtual void application_didReceiveRemoteNotification(Application&, const core::Json& payload) {}
    // A URL handed to the app from outside; answers whether it was handled.
    virtual bool application_openURL(Application&, const std::string& url, const std::string& sourceApplication) { return false; }
};

// The running application: its life-cycle state, its delegate, the icon badge, the status bar
// (kept on Screen), URLs it opens outside, and a stand-in for push registration.
//   Application::shared().launch(delegate, {});          // didFinishLaunching, then active
//   Application::shared().enterBackground();             // resign active, then background
// Each change of state calls the delegate, then posts its notification on the default
// NotificationCenter with the application as sender. Push registration hands the delegate a
// device token of 32 random bytes (the same for the whole process) on the next run-loop turn, or a
// failure when setRemoteNotificationRegistrationFails(true). Main thread only; a process reset
// forgets everything (delegate, state active, badge 0, opened URLs).
class Application {
public:
    static Application& shared();

    const std::shared_ptr<ApplicationDelegate>& delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { m_delegate = std::move(delegate); }
    // Sets the delegate, asks it to finish launching (state inactive meanwhile), then becomes active.
    bool launch(std::shared_ptr<ApplicationDelegate> delegate, const core::ValueMap& launchOptions = {});

    ApplicationState applicationState() const { return m_state; }
    // The state changes the system would make; each does nothing from the wrong state.
    void resignActive();        // active -> inactive
    void becomeActive();        // inactive -> active
    void enterBackground();     // (active -> inactive ->) background
    void enterForeground();     // background -> inactive -> active
    void receiveMemoryWarning();
    // The end of the process: the delegate and the notification, then the defaults saved.
    void terminate();

    int applicationIconBadgeNumber() const { return m_badge; }
    void setApplicationIconBadgeNumber(int number) { m_badge = number < 0 ? 0 : number; }
    bool isIdleTimerDisabled() const { return m_idleTimerDisabled; }
    void setIdleTimerDisabled(bool disabled) { m_idleTimerDisabled = disabled; }
    bool isNetworkActivityIndicatorVisible() const { return m_networkActivity; }
    void setNetworkActivityIndicatorVisible(bool visible) { m_networkActivity = visible; }

    // The status bar lives on the screen.
    StatusBarStyle statusBarStyle() const { return Screen::main().statusBarStyle(); }
    void setStatusBarStyle(StatusBarStyle style, bool animated = false) { Screen::main().setStatusBarStyle(style); }
    bool isStatusBarHidden() const { return Screen::main().isStatusBarHidden(); }
    void setStatusBarHidden(bool hidden, bool animated = false) { Screen::main().setStatusBarHidden(hidden); }
    InterfaceOrientation statusBarOrientation() const { return Screen::main().statusBarOrientation(); }

    std::shared_ptr<Window> keyWindow() const;
    std::vector<std::shared_ptr<Window>> windows() const;

    // Opening a URL outside the app (a browser, a phone call, another app): recorded, never
    // followed. The system's own schemes (http, https, tel, mailto, sms) always open; another
    // app's scheme only once an app that answers to it is installed, and none is by default.
    // Schemes compare case-insensitively.
    bool canOpenURL(const std::string& url) const;
    bool openURL(const std::string& url);
    const std::vector<std::string>& openedURLs() const { return m_openedURLs; }
    // Installs (or removes) a stand-in app that answers to the scheme; a system scheme can be
    // made unavailable the same way.
    void setSchemeAvailable(const std::string& scheme, bool available);
    // A URL handed to the app from outside (another app, a link): goes to the delegate.
    bool handleOpenURL(const std::string& url, const std::string& sourceApplication = "");

    // Push registration.
    void registerUserNotificationSettings(unsigned types) { m_notificationTypes = types; }
    unsigned enabledRemoteNotificationTypes() const { return m_notificationTypes; }
    void registerForRemoteNotifications();
    bool isRegisteredForRemoteNotifications() const { return m_registered; }
    void setRemoteNotificationRegistrationFails(bool fails) { m_registrationFails = fails; }
    // A remote notification arriving while the app runs.
    void receiveRemoteNotification(const core::Json& payload);

    void reset();

private:
    friend struct core::ProcessAccess;
    Application();
    void post(const std::string& name);

    std::shared_ptr<ApplicationDelegate> m_delegate;
    ApplicationState m_state = ApplicationState::Active;
    int m_badge = 0;
    bool m_idleTimerDisabled = false;
    bool m_networkActivity = false;
    std::vector<std::string> m_openedURLs;
    std::set<std::string> m_availableSchemes; // lower case
    unsigned m_notificationTypes = RemoteNotificationType::None;
    bool m_registered = false;
    bool m_registrationFails = false;
    std::string m_deviceToken;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace ui
