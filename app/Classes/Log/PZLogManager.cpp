/*
 * Sends usage reports to two analytics back ends at once, the hosted analytics service and
 * QSTracker, both reached through shared instances. startTracker sets up both from LMSettings. It
 * then hooks WViewController so that page views reach beginView and events reach log. The
 * remaining calls forward to one or both back ends and keep no state.
 */
#include "app/Classes/Log/PZLogManager.h"

#include "app/Classes/Settings/LMAppVersion.h"
#include "app/Classes/Settings/LMSettings.h"
#include "app/analytics/QSTracker.h"
#include "app/analytics/QS_NSCEncryption.h"
#include "app/kit/WViewController.h"
#include "platform/core/Assert.h"
#include "platform/core/Json.h"
#include "platform/services/HostedAnalytics.h"

namespace {
services::HostedAnalytics& hosted()
{
    return services::HostedAnalytics::shared();
}

std::shared_ptr<QSTracker> tracker()
{
    return QSTracker::sharedTracker();
}
} // namespace

void PZLogManager::startTracker()
{
    LM_ASSERT_MAIN();
    auto& settings = LMSettings::shared();
    hosted().setReceiverURL(settings.hostedAnalyticsRoot().url() + "/hosted/collect");
    hosted().startWithAppKey(settings.text("hostedAnalyticsKey"), 0, "App Store");
    hosted().setAppVersion(appVersion());
    const std::string receiver = settings.hostRoot("analyticsRoot").url() + "/receiver";
    // The same receiver URL fills the first two receiver slots, followed by the upload and
    // campaign keys.
    tracker()->setReceivers({receiver, receiver, settings.text("analyticsUploadKey"), settings.text("analyticsCampaignKey")});
    QS_NSCEncryption::setServerCertificate(settings.text("analyticsServerCertificate"));
    tracker()->startTrackerWithAppKey(settings.text("trackerAppKey"),
                                      appVersion(), std::string("AppStore"));
    tracker()->enableCampaign();
    // The hooks are installed only after both back ends are started, so no hooked page view or
    // event reaches a tracker that has not started.
    WViewController::setPageViewHook([](const std::string& page) { beginView(page); });
    WViewController::setEventHook([](const std::string& event) { log(event); });
}

void PZLogManager::beginView(const std::optional<std::string>& pageName)
{
    LM_ASSERT_MAIN();
    if (!pageName)
        return;
    // A page view goes to both back ends, while endView below reaches only the hosted one.
    hosted().beginLogPageView(*pageName);
    tracker()->trackScreen(*pageName);
}

void PZLogManager::endView(const std::optional<std::string>& pageName)
{
    LM_ASSERT_MAIN();
    if (pageName)
        hosted().endLogPageView(*pageName);
}

void PZLogManager::log(const std::optional<std::string>& event)
{
    LM_ASSERT_MAIN();
    log(event, std::optional<std::string>());
}

void PZLogManager::log(const std::optional<std::string>& event, const std::optional<std::string>& label)
{
    LM_ASSERT_MAIN();
    // An empty name is dropped as well, whereas beginView only checks that a name is present.
    if (!event || event->empty())
        return;
    if (label)
        hosted().event(*event, *label);
    else
        hosted().event(*event);
    // The tracker gets no attributes and the label as given, which may be nullopt.
    tracker()->trackEvent(*event, std::nullopt, label);
}

void PZLogManager::log(const std::optional<std::string>& event, const std::map<std::string, std::string>& attributes)
{
    LM_ASSERT_MAIN();
    if (!event || event->empty())
        return;
    hosted().event(*event, attributes);
    // The map is copied into QSTracker's own attribute type; the hosted service takes it as it is.
    tracker()->trackEvent(*event, QSTracker::Attributes(attributes.begin(), attributes.end()));
}

void PZLogManager::startLevel(const std::string& level)
{
    LM_ASSERT_MAIN();
    // Level and share calls reach only the tracker, not the hosted service.
    tracker()->trackOnMissionBegan(level);
}

void PZLogManager::finishLevel(const std::string& level)
{
    LM_ASSERT_MAIN();
    tracker()->trackOnMissionAccomplished(level);
}

void PZLogManager::failLevel(const std::string& level)
{
    LM_ASSERT_MAIN();
    tracker()->trackOnMissionFailed(level, std::nullopt);
}

void PZLogManager::shareContent(const std::string& content, const std::string& from, const std::string& to)
{
    LM_ASSERT_MAIN();
    tracker()->trackShare(content, from, to);
}

void PZLogBeginView(const std::optional<std::string>& pageName)
{
    PZLogManager::beginView(pageName);
}

void PZLogEvent(const std::optional<std::string>& event)
{
    PZLogManager::log(event);
}
