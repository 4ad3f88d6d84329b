/*
 * Keeps the process-wide application state and reports every change of it. Launch, activation,
 * backgrounding and the other transitions move between Active, Inactive and Background, calling
 * the delegate first and then posting the matching notification. URL opening is decided by a set
 * of allowed schemes, and an opened URL is only recorded. Registration for remote notifications
 * answers on a later run-loop turn, with either an error or a random device token that is kept for
 * later registrations. reset restores the launch defaults and voids pending answers.
 */
#include "platform/ui/Application.h"

#include <cctype>

#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/ProcessState.h"
#include "platform/core/Random.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {
// Length of the generated device token.
constexpr size_t kDeviceTokenBytes = 32;

// What the system itself opens: the browser, the phone, mail and messages.
std::set<std::string> systemSchemes()
{
    return {"http", "https", "tel", "mailto", "sms"};
}
} // namespace

Application& Application::shared()
{
    return core::ProcessLocal<Application>::get();
}

Application::Application() : m_availableSchemes(systemSchemes()) {}

void Application::reset()
{
    LM_ASSERT_MAIN();
    m_delegate.reset();
    m_state = ApplicationState::Active;
    m_badge = 0;
    m_idleTimerDisabled = false;
    m_networkActivity = false;
    m_openedURLs.clear();
    m_availableSchemes = systemSchemes();
    m_notificationTypes = RemoteNotificationType::None;
    m_registered = false;
    m_registrationFails = false;
    m_deviceToken.clear();
    // Pending registration answers belong to the old process.
    m_alive = std::make_shared<int>(0);
}

void Application::post(const std::string& name)
{
    core::NotificationCenter::defaultCenter().post(name, this);
}

bool Application::launch(std::shared_ptr<ApplicationDelegate> delegate, const core::ValueMap& launchOptions)
{
    LM_ASSERT_MAIN();
    m_delegate = std::move(delegate);
    m_state = ApplicationState::Inactive;
    // A local copy keeps the delegate alive through its callback, even if the callback replaces
    // m_delegate.
    auto d = m_delegate;
    // Without a delegate launching counts as a success, and the app becomes active whatever the
    // delegate returns.
    const bool ok = !d || d->application_didFinishLaunchingWithOptions(*this, launchOptions);
    becomeActive();
    return ok;
}

void Application::resignActive()
{
    LM_ASSERT_MAIN();
    // Only an active app resigns; the state changes after the delegate and observers have been
    // told.
    if (m_state != ApplicationState::Active)
        return;
    auto d = m_delegate;
    if (d)
        d->applicationWillResignActive(*this);
    post(ApplicationWillResignActiveNotification);
    m_state = ApplicationState::Inactive;
}

void Application::becomeActive()
{
    LM_ASSERT_MAIN();
    if (m_state != ApplicationState::Inactive)
        return;
    m_state = ApplicationState::Active;
    auto d = m_delegate;
    if (d)
        d->applicationDidBecomeActive(*this);
    post(ApplicationDidBecomeActiveNotification);
}

void Application::enterBackground()
{
    LM_ASSERT_MAIN();
    // From Active this first passes through Inactive. When the app is already in the background
    // the state is not Inactive, so nothing is reported twice.
    resignActive();
    if (m_state != ApplicationState::Inactive)
        return;
    m_state = ApplicationState::Background;
    auto d = m_delegate;
    if (d)
        d->applicationDidEnterBackground(*this);
    post(ApplicationDidEnterBackgroundNotification);
}

void Application::enterForeground()
{
    LM_ASSERT_MAIN();
    if (m_state != ApplicationState::Background)
        return;
    auto d = m_delegate;
    if (d)
        d->applicationWillEnterForeground(*this);
    post(ApplicationWillEnterForegroundNotification);
    // The app moves back to Inactive so that becomeActive, which only acts from Inactive,
    // completes the return.
    m_state = ApplicationState::Inactive;
    becomeActive();
}

void Application::receiveMemoryWarning()
{
    LM_ASSERT_MAIN();
    auto d = m_delegate;
    if (d)
        d->applicationDidReceiveMemoryWarning(*this);
    post(ApplicationDidReceiveMemoryWarningNotification);
}

void Application::terminate()
{
    LM_ASSERT_MAIN();
    auto d = m_delegate;
    if (d)
        d->applicationWillTerminate(*this);
    post(ApplicationWillTerminateNotification);
    // Termination leaves the state as it is and writes the user defaults last.
    core::UserDefaults::standard().synchronize();
}

std::shared_ptr<Window> Application::keyWindow() const
{
    LM_ASSERT_MAIN();
    return Window::keyWindow();
}

std::vector<std::shared_ptr<Window>> Application::windows() const
{
    LM_ASSERT_MAIN();
    return Window::windows();
}

namespace {
std::string lowered(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}
} // namespace

bool Application::canOpenURL(const std::string& url) const
{
    LM_ASSERT_MAIN();
    const size_t colon = url.find(':');
    // The scheme is the text before the first colon, compared in lower case. Example: "TEL:123"
    // reads as "tel" and is allowed, while ":x" and text with no colon are not.
    return colon != std::string::npos && colon > 0 && m_availableSchemes.count(lowered(url.substr(0, colon)));
}

void Application::setSchemeAvailable(const std::string& scheme, bool available)
{
    LM_ASSERT_MAIN();
    if (available)
        m_availableSchemes.insert(lowered(scheme));
    else
        m_availableSchemes.erase(lowered(scheme));
}

bool Application::openURL(const std::string& url)
{
    LM_ASSERT_MAIN();
    if (!canOpenURL(url))
        return false;
    // Nothing is opened: the URL is only recorded in m_openedURLs.
    m_openedURLs.push_back(url);
    return true;
}

bool Application::handleOpenURL(const std::string& url, const std::string& sourceApplication)
{
    LM_ASSERT_MAIN();
    auto d = m_delegate;
    // With no delegate the URL counts as not handled.
    return d && d->application_openURL(*this, url, sourceApplication);
}

void Application::registerForRemoteNotifications()
{
    LM_ASSERT_MAIN();
    // The answer comes on a later turn; the weak guard on m_alive makes it do nothing after reset.
    core::RunLoop::main().post(core::guarded(std::weak_ptr<int>(m_alive), [this] {
        auto d = m_delegate;
        // The failure path reports an error and clears m_registered.
        if (m_registrationFails) {
            m_registered = false;
            if (d)
                d->application_didFailToRegisterForRemoteNotificationsWithError(*this, "remote notifications are not available");
            return;
        }
        // A token is made once and reused by later registrations until reset clears it.
        if (m_deviceToken.empty())
            for (size_t i = 0; i < kDeviceTokenBytes; ++i)
                m_deviceToken += char(core::Random::uniform(256));
        m_registered = true;
        if (d)
            d->application_didRegisterForRemoteNotificationsWithDeviceToken(*this, m_deviceToken);
    }));
}

void Application::receiveRemoteNotification(const core::Json& payload)
{
    LM_ASSERT_MAIN();
    auto d = m_delegate;
    if (d)
        d->application_didReceiveRemoteNotification(*this, payload);
}

} // namespace ui
