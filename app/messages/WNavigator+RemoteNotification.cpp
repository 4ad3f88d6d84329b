#include "app/messages/WNavigator+RemoteNotification.h"

#include <optional>

#include "app/Classes/Settings/LMSettings.h"
#include "app/kit/WNavigator.h"
#include "platform/core/Assert.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/ProcessState.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"

namespace RemoteNotification {

namespace {

struct Held {
    std::optional<core::Json> payload;
    core::Subscription observation;
    void reset()
    {
        observation.cancel();
        payload.reset();
    }
};

Held& held()
{
    return core::ProcessLocal<Held>::get();
}

std::string lowered(std::string text)
{
    for (auto& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The address a payload carries; nullopt when its summary is too large to trust.
std::optional<std::string> addressOf(const core::Json& payload)
{
    const core::Json& summary = core::at(payload, "summary");
    if (summary.is_string() && summary.get_ref<const std::string&>().size() > kMaxSummaryBytes)
        return std::nullopt;
    const auto parsed = summary.is_string() ? core::parseJson(summary.get_ref<const std::string&>()) : std::nullopt;
    const core::Json& url = parsed ? core::at(*parsed, "url") : core::Json();
    if (url.is_null())
        return LMSettings::shared().text("courseHomeURL");
    return core::asText(url);
}

// The alert's title, cut at a character boundary when a payload brings too much.
std::string alertTitle(const core::Json& payload)
{
    std::string title = core::asText(core::at(core::at(payload, "aps"), "alert"));
    if (title.size() > kMaxAlertBytes) {
        size_t cut = kMaxAlertBytes;
        while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80)
            --cut;
        title.resize(cut);
    }
    return title;
}

} // namespace

bool isOpenableAddress(const std::string& address)
{
    if (address.empty() || address.size() > kMaxAddressBytes)
        return false;
    const auto colon = address.find("://");
    if (colon == std::string::npos)
        return false;
    const std::string scheme = lowered(address.substr(0, colon));
    if (scheme == "http" || scheme == "https")
        return colon + 3 < address.size();
    if (scheme != "lm")
        return false;
    // Only a route of the map: the catch-all web page is not a route.
    const auto match = WNavigator::navigator()->urlMap().match(address);
    return match && match->pattern != "*";
}

bool openAddress(const std::string& address)
{
    if (!isOpenableAddress(address))
        return false;
    URLAction::open(address);
    return true;
}

bool processRemotePushAtLaunch(const core::Json& payload)
{
    LM_ASSERT_MAIN();
    // At launch the root tabs are not there yet: a screen opened now would take their place at
    // the bottom of the stack. So the payload waits for them unless they are shown already.
    const std::string userID = core::asText(core::UserDefaults::standard().objectForKey("userid"));
    if (userID.empty() && WNavigator::navigator()->rootViewController()) {
        processRemotePush(payload, false);
        return true;
    }
    auto& state = held();
    state.payload = payload;
    state.observation = core::NotificationCenter::defaultCenter().addObserver(WLoadingDidFinishNotificationName, nullptr,
                                                                              [](const core::Notification&) { processLaunchActions(); });
    return true;
}

void processLaunchActions()
{
    auto& state = held();
    state.observation.cancel();
    // Used once: a later post of the notification routes nothing again.
    auto payload = std::exchange(state.payload, std::nullopt);
    if (payload)
        processRemotePush(*payload, false);
}

bool processRemotePush(const core::Json& payload, bool active)
{
    LM_ASSERT_MAIN();
    auto& app = ui::Application::shared();
    app.setApplicationIconBadgeNumber(1);
    app.setApplicationIconBadgeNumber(0);

    const auto address = addressOf(payload);
    if (!address || !isOpenableAddress(*address))
        return false;
    if (!active)
        return openAddress(*address);

    auto alert = std::make_shared<ui::AlertView>(alertTitle(payload), "", std::weak_ptr<ui::AlertViewDelegate>(), "取消",
                                                 std::vector<std::string>{"立即查看"});
    // The alert carries its own copy of the address; "立即查看" opens it as a background push would.
    alert->setClickHandler([address = *address](ui::AlertView&, int index) {
        if (index == 1)
            openAddress(address);
    });
    alert->show();
    return true;
}

} // namespace RemoteNotification
