/*
 * Sends usage analytics to the hosted analytics service. startTracker must run before anything is
 * logged: it points the service at the receiver address from settings, starts it with the
 * configured key and app version, and hooks page views. Page names and events are optional. A
 * missing page name or a missing or empty event name is dropped, and anything else is forwarded
 * with its label or attributes.
 */
#include "app/frame/PZLogManager.h"

#include "app/Classes/Settings/LMSettings.h"
#include "app/kit/WViewController.h"
#include "platform/core/Bundle.h"
#include "platform/core/Json.h"
#include "platform/services/HostedAnalytics.h"

// FIXME: the usage-analytics library joins as the second back end once it is built; until then
// levels and shares, which go to it alone, are dropped.

namespace {
services::HostedAnalytics& hosted()
{
    return services::HostedAnalytics::shared();
}
} // namespace

void PZLogManager::startTracker()
{
    auto& settings = LMSettings::shared();
    // The collect path is appended to the root URL taken from settings.
    hosted().setReceiverURL(settings.hostedAnalyticsRoot().url() + "/hosted/collect");
    hosted().startWithAppKey(settings.text("hostedAnalyticsKey"), 0, "App Store");
    hosted().setAppVersion(core::asText(core::Bundle::main().infoValue("CFBundleShortVersionString")));
    // Every page a WViewController reports begins a page view here. Ending one is left to explicit
    // endView calls.
    WViewController::setPageViewHook([](const std::string& page) { beginView(page); });
}

void PZLogManager::beginView(const std::optional<std::string>& pageName)
{
    if (pageName)
        hosted().beginLogPageView(*pageName);
}

void PZLogManager::endView(const std::optional<std::string>& pageName)
{
    if (pageName)
        hosted().endLogPageView(*pageName);
}

void PZLogManager::log(const std::optional<std::string>& event)
{
    // Forwards with no label, so the label overload's empty-name check covers this form too.
    log(event, std::optional<std::string>());
}

void PZLogManager::log(const std::optional<std::string>& event, const std::optional<std::string>& label)
{
    // A null or empty event name never reaches the service.
    if (!event || event->empty())
        return;
    if (label)
        hosted().event(*event, *label);
    else
        hosted().event(*event);
}

void PZLogManager::log(const std::optional<std::string>& event, const std::map<std::string, std::string>& attributes)
{
    if (!event || event->empty())
        return;
    hosted().event(*event, attributes);
}

void PZLogManager::startLevel(const std::string&) {}
void PZLogManager::finishLevel(const std::string&) {}
void PZLogManager::failLevel(const std::string&) {}
void PZLogManager::shareContent(const std::string&, const std::string&, const std::string&) {}

// Plain-function shorthands for callers that do not name the class.
void PZLogBeginView(const std::optional<std::string>& pageName)
{
    PZLogManager::beginView(pageName);
}

void PZLogEvent(const std::optional<std::string>& event)
{
    PZLogManager::log(event);
}
