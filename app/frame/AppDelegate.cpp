/*
 * Starts the application and answers the system's callbacks. Launch runs in one fixed sequence:
 * reachability and the audio session, sign-in restored or cleared, the account and address
 * singletons, appearance, push registration, sharing services, logging, the route map and the
 * image cache; then the window is shown and the root route opened. Push registration ends in one
 * of two callbacks, and each hands the push client a token: the newly cleaned one, or else the
 * stored one or a fresh uuid. bindUser, scheduled from launch, sends the same unless a connection
 * already exists. Incoming URLs go first to the sharing aggregator, then to the navigator's route
 * map.
 */
#include "app/frame/AppDelegate.h"

#include <cstdio>

#include "app/Classes/Settings/LMAppVersion.h"
#include "app/Classes/AuthServer/PZAuthServer.h"
#include "app/Classes/Settings/LMSettings.h"
#include "app/Classes/Session/WUser.h"
#include "app/commerce/LMAccountManager.h"
#include "app/commerce/LMAddressManager.h"
#include "app/frame/LMZamraShareHandler.h"
#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/UIImage+Stretch.h"
#include "app/kit/WImageCache.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigationController.h"
#include "app/messages/PZPushClient.h"
#include "app/messages/WNavigator+RemoteNotification.h"
#include "app/playback/player/LMPlayBackTimeManager.h"
#include "platform/core/Assert.h"
#include "platform/core/Bundle.h"
#include "platform/core/Guard.h"
#include "platform/core/Json.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/Uuid.h"
#include "platform/media/AudioSession.h"
#include "platform/net/Reachability.h"
#include "platform/services/ShareAggregator.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebImage.h"

bool AppDelegate::application_didFinishLaunchingWithOptions(ui::Application& app, const core::ValueMap& launchOptions)
{
    LM_ASSERT_MAIN();
    net::Reachability::shared().startMonitoring();

    // An error leaves the default session; launch goes on.
    (void)media::AudioSession::shared().setCategory(media::AudioSession::Category::PlayAndRecord,
                                                    media::AudioSession::DuckOthers | media::AudioSession::DefaultToSpeaker);
    PZAuthServer::sharedInstance()->autoLogin();
    // When requestUserInfoAndCookie returns false after autoLogin, both the auth server and the
    // user singleton are logged out, so neither keeps a sign-in the other has dropped.
    if (!PZAuthServer::sharedInstance()->requestUserInfoAndCookie()) {
        PZAuthServer::sharedInstance()->logout();
        WUser::sharedInstance()->logout();
    }
    // Called only for their side effect: the two singletons are created here at launch rather than
    // on first use.
    LMAccountManager::sharedInstance();
    LMAddressManager::sharedInstance();

    app.setStatusBarHidden(false);
    app.setStatusBarStyle(ui::StatusBarStyle::LightContent);
    setupUIAppearance();
    registPush();
    thirdSSOConfig();
    PZLogManager::startTracker();
    setupURLMap();
    setupImageCache();

    auto navigator = WNavigator::navigator();
    // The navigator's window becomes the delegate's, and the delegate is registered weakly as root
    // container, so navigator_setRootViewController lands root screens on this window without the
    // navigator owning the delegate.
    m_window = navigator->window();
    m_window->setBackgroundColor(ui::Color::clear());
    navigator->setRootContainer(weak_from_this());
    m_window->makeKeyAndVisible();

    // A push that launched the app is handled before the root route opens.
    handlePushInfo(launchOptions);
    URLAction::open("lm://root");

    auto& defaults = core::UserDefaults::standard();
    // Stored only once a guide was really shown, so a launch without one shows it next time.
    if (defaults.stringForKey("HasShowGuid") != appVersion() && URLAction::openWithQuery("lm://new_guide", core::ValueMap{}, false))
        defaults.setObject(appVersion(), "HasShowGuid");

    // After launch returns, and not while a scroll holds the loop in tracking mode.
    core::Timer::schedule(0, false, core::guarded(weak_from_this(), [this](core::Timer&) { bindUser(); }), core::Mode::Default);
    return true;
}

void AppDelegate::setupUIAppearance()
{
    LM_ASSERT_MAIN();
    auto& bar = ui::NavigationBar::appearance();
    // The bar background is a stretchable image made from one colour, and its shadow is replaced
    // by a clear 1x1 image.
    bar.backgroundImage = Stretch::imageWithColor(WColorWithHex(0x09BC64));
    bar.shadowImage = ui::Image::filled(ui::Color::clear(), {1, 1});
    bar.titleTextAttributes.foregroundColor = ui::Color::white();
    bar.tintColor = WColorWithHex(0x09BC64);
    ui::View::setAppearanceTintColor(WColorWithHex(0x09BC64));
}

void AppDelegate::registPush()
{
    LM_ASSERT_MAIN();
    auto& app = ui::Application::shared();
    app.registerUserNotificationSettings(7);
    // The answer comes later through application_didRegisterForRemoteNotificationsWithDeviceToken
    // or application_didFailToRegisterForRemoteNotificationsWithError.
    app.registerForRemoteNotifications();
}

namespace {
// Counted in pixels, not bytes: 2'097'152 is 2048 × 1024.
constexpr size_t kImageCacheLimitPixels = 2'097'152;
}

void AppDelegate::setupImageCache()
{
    LM_ASSERT_MAIN();
    auto cache = WImageCache::create();
    // Pictures in memory up to 8 MiB (the cost is in pixels of four bytes): a phone empties the
    // level on memory warnings, which this system never sends, so an hour's pictures stayed.
    // Those a screen shows are held by it anyway; the rest come back from the files.
    cache->setTotalCostLimit(kImageCacheLimitPixels);
    // Installed before the window is shown and the root route opened, so images of the first
    // screens already go through this cache.
    ui::WebImage::setCache(cache);
    WImageCache::cleanDisk(2'592'000, 104'857'600);
    ui::WebImage::setMaxConcurrentDownloads(1);
}

void AppDelegate::handlePushInfo(const core::ValueMap& launchOptions)
{
    LM_ASSERT_MAIN();
    auto it = launchOptions.find(ui::ApplicationLaunchOptionsRemoteNotificationKey);
    // Nothing is done when the launch options hold no remote notification or hold it as null;
    // otherwise its JSON goes to the launch-time handler rather than the one used for pushes while
    // running.
    if (it != launchOptions.end() && !it->second.isNull())
        RemoteNotification::processRemotePushAtLaunch(it->second.json());
}

std::string AppDelegate::uuid()
{
    return core::Uuid::generate();
}

void AppDelegate::bindUser()
{
    LM_ASSERT_MAIN();
    auto push = PZPushClient::sharedInstance();
    if (push->isConnected()) {
        // A connection exists already: bind the learner, not the device token.
        push->bindUser(WUser::sharedInstance()->userID());
        return;
    }
    // Without a connection, the device token, or a uuid when none is stored, is sent to the server
    // instead.
    push->sendPushInfoToServer(storedTokenOrUuid());
}

std::string AppDelegate::storedTokenOrUuid()
{
    auto token = core::UserDefaults::standard().stringForKey("PUSH_SETTING_TOKEN");
    // An empty stored token counts as none, and each such call makes a new uuid, so two calls
    // before registration succeeds send different ids.
    return token.empty() ? uuid() : token;
}

std::string AppDelegate::cleanedDeviceToken(const std::string& tokenBytes)
{
    // The system's text form: "<" then groups of four bytes in hex separated by blanks, then ">".
    std::string described = "<";
    // Each byte becomes two lowercase hex digits, with a blank before every fourth byte after the
    // first; e.g. bytes 0a 1b 2c 3d 4e give "<0a1b2c3d 4e>".
    for (size_t i = 0; i < tokenBytes.size(); ++i) {
        char hex[3];
        // The cast keeps bytes above 0x7f from being sign-extended, so each prints as exactly two
        // digits.
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(tokenBytes[i]));
        if (i > 0 && i % 4 == 0)
            described += ' ';
        described += hex;
    }
    described += '>';
    // Dropping brackets and blanks leaves only the hex digits: "<0a1b2c3d 4e>" becomes
    // "0a1b2c3d4e", two characters per byte; empty input gives an empty text.
    std::string cleaned;
    for (char c : described)
        if (c != '<' && c != '>' && c != ' ')
            cleaned += c;
    return cleaned;
}

void AppDelegate::application_didRegisterForRemoteNotificationsWithDeviceToken(ui::Application&, const std::string& deviceToken)
{
    LM_ASSERT_MAIN();
    auto& defaults = core::UserDefaults::standard();
    // The token is stored and synchronized before it is sent, and the sent text is read back from
    // the defaults, so the server gets the same text a later storedTokenOrUuid returns.
    defaults.setObject(cleanedDeviceToken(deviceToken), "PUSH_SETTING_TOKEN");
    defaults.synchronize();
    PZPushClient::sharedInstance()->sendPushInfoToServer(defaults.stringForKey("PUSH_SETTING_TOKEN"));
}

void AppDelegate::application_didFailToRegisterForRemoteNotificationsWithError(ui::Application&, const std::string&)
{
    LM_ASSERT_MAIN();
    // On failure the push client still gets an id: the token from an earlier successful
    // registration, or a fresh uuid.
    PZPushClient::sharedInstance()->sendPushInfoToServer(storedTokenOrUuid());
}

void AppDelegate::application_didReceiveRemoteNotification(ui::Application& app, const core::Json& payload)
{
    LM_ASSERT_MAIN();
    // The handler is told whether the app was active when the push arrived.
    RemoteNotification::processRemotePush(payload, app.applicationState() == ui::ApplicationState::Active);
}

bool AppDelegate::application_openURL(ui::Application&, const std::string& url, const std::string&)
{
    LM_ASSERT_MAIN();
    return handleOpenURL(url);
}

void AppDelegate::applicationDidEnterBackground(ui::Application&)
{
    LM_ASSERT_MAIN();
    // Entering the background pauses the playback time manager; on return to the foreground it is
    // restarted only when it still reports playing.
    LMPlayBackTimeManager::manager()->pause();
}

void AppDelegate::applicationWillEnterForeground(ui::Application&)
{
    LM_ASSERT_MAIN();
    auto counter = LMPlayBackTimeManager::manager();
    if (counter->isPlaying())
        counter->start();
}

void AppDelegate::setupURLMap()
{
    LM_ASSERT_MAIN();
    auto& map = WNavigator::navigator()->urlMap();
    // Order of adding: the bundle's "URLMap" push routes, then the two course detail routes on the
    // course site's host, then the catch-all "*" to the web screen, and the "ModalURLMap" modal
    // routes last.
    const auto pushed = core::Bundle::main().propertyList("URLMap");
    // A missing list, or one that is not an object, is skipped without error; each value is turned
    // to text as the class name.
    if (pushed && pushed->is_object())
        for (const auto& [pattern, cls] : pushed->items())
            map.add(pattern, core::asText(cls), ui::URLPatternMap::Mode::Push);

    const auto root = LMSettings::shared().courseSiteRoot();
    // The host is the course site root's authority and path joined, e.g. authority "a.b" and path
    // "/c" give "a.b/c", so both the pzcourse and the http detail routes match that site.
    const std::string host = root.authority + root.path;
    map.add("pzcourse://" + host + "/course/detail/(initWithCourseID:)", "LMCourseDetailViewController");
    map.add("http://" + host + "/course/detail/(initWithCourseID:)", "LMCourseDetailViewController");
    map.add("*", "LMWebViewController");

    const auto modal = core::Bundle::main().propertyList("ModalURLMap");
    if (modal && modal->is_object())
        for (const auto& [pattern, cls] : modal->items())
            map.add(pattern, core::asText(cls), ui::URLPatternMap::Mode::Modal);
}

void AppDelegate::navigator_setRootViewController(const std::shared_ptr<ui::ViewController>& controller)
{
    // Before launch has stored the window, the navigator's own window is used.
    LM_ASSERT_MAIN();
    (m_window ? m_window : WNavigator::navigator()->window())->setRootViewController(controller);
}

void AppDelegate::thirdSSOConfig()
{
    LM_ASSERT_MAIN();
    auto& settings = LMSettings::shared();
    auto& aggregator = services::ShareAggregator::shared();
    // The aggregator is registered and given its handler before any service is connected; every
    // key and id comes from the settings, and QQ gets an empty second argument.
    aggregator.registerApp(settings.text("shareAppKey"));
    aggregator.setLogEnabled(true);
    LMZamraShareHandler::install(aggregator);
    aggregator.connectSinaWeiboSSO(settings.text("weiboRedirectURL"));
    aggregator.connectQQ(settings.text("qqAppId"), "", settings.text("productSite"));
    aggregator.connectWeChat(settings.text("wechatAppId"), settings.text("wechatAppSecret"), settings.text("productSite"));
    aggregator.connectZamra(settings.text("zamraAppKey"), settings.text("productSite"));
}

bool AppDelegate::handleOpenURL(const std::string& url)
{
    LM_ASSERT_MAIN();
    // A URL the sharing aggregator takes is done; any other is looked up in the route map and
    // pushed on the top navigation controller, which is either the top screen itself or the one
    // holding it.
    if (services::ShareAggregator::shared().handleOpenURL(url))
        return true;
    auto navigator = WNavigator::navigator();
    if (auto screen = navigator->viewControllerForURL(url)) {
        auto top = navigator->topViewController();
        auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(top);
        if (!navigation && top)
            navigation = top->navigationController();
        if (navigation)
            navigation->pushViewController(screen, true);
    }
    // True is returned even when no screen matched or no navigation controller was found, so the
    // system sees every URL as handled.
    return true;
}
