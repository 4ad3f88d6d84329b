#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/kit/WNavigator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

// The application delegate: brings every service up in a fixed order at launch, owns the
// window, takes the push registration callbacks and incoming URLs. Main thread only.
class AppDelegate : public ui::ApplicationDelegate, public WNavigatorRootContainer, public std::enable_shared_from_this<AppDelegate> {
public:
    const std::shared_ptr<ui::Window>& window() const { return m_window; }

    bool application_didFinishLaunchingWithOptions(ui::Application& app, const core::ValueMap& launchOptions) override;
    void application_didRegisterForRemoteNotificationsWithDeviceToken(ui::Application& app, const std::string& deviceToken) override;
    void application_didFailToRegisterForRemoteNotificationsWithError(ui::Application& app, const std::string& error) override;
    void application_didReceiveRemoteNotification(ui::Application& app, const core::Json& payload) override;
    bool application_openURL(ui::Application& app, const std::string& url, const std::string& sourceApplication) override;
    void applicationDidEnterBackground(ui::Application& app) override;
    void applicationWillEnterForeground(ui::Application& app) override;

    // Runs on a later turn of the main loop after launch, never during a scroll.
    virtual void bindUser();
    void setupUIAppearance();
    void registPush();
    void setupImageCache();
    void handlePushInfo(const core::ValueMap& launchOptions);
    static std::string uuid();
    // The device token stored by the last registration callback, else a fresh uuid.
    static std::string storedTokenOrUuid();

    // AppDelegate(URLMap)
    void setupURLMap();
    void navigator_setRootViewController(const std::shared_ptr<ui::ViewController>& controller) override;
    // AppDelegate(ThirdLoginConfig)
    void thirdSSOConfig();
    bool handleOpenURL(const std::string& url);

    // The device token as the system prints it ("<0a1b2c3d 4e5f...>"), cleaned to plain hex.
    static std::string cleanedDeviceToken(const std::string& tokenBytes);

private:
    std::shared_ptr<ui::Window> m_window;
};
