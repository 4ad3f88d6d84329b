/*
 * Sends sign-in and share requests to outside apps by opening URLs in their schemes, then matches
 * the URLs those apps answer with against the one request in flight. Each request becomes a
 * Pending in State. begin() builds its URL with the app id, the callback scheme and a fresh state,
 * and handleOpenURL() passes it to finish() only when the service, action and state all agree.
 * When the app cannot be opened, a sign-in can fall back to a web page whose answer comes back
 * through handleOpenURL, and shares to Service::Zamra can go through a MessagingAppHandler
 * instead. A trip that leaves the client and returns with no answer ends as cancelled; setOpener,
 * openedURLs, answerURL and playAnswer let the outside apps be played in process.
 */
#include "platform/services/ShareAggregator.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/core/Json.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/ProcessState.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Uuid.h"
#include "platform/net/Url.h"
#include "platform/services/ShareSheetView.h"
#include "platform/services/WebAuthorizationView.h"
#include "platform/ui/Application.h"
#include "platform/ui/TapGuard.h"
#include "platform/ui/Window.h"

namespace services {

namespace {

// The outside apps behind the platforms.
enum class Service { Weibo, QQ, WeChat, Zamra };

// Several platforms share one outside app, and with it one connection, callback scheme and stored
// account.
Service serviceOf(SharePlatform p)
{
    switch (p) {
    case SharePlatform::SinaWeibo: return Service::Weibo;
    case SharePlatform::QQ:
    case SharePlatform::QZone: return Service::QQ;
    case SharePlatform::WeChatSession:
    case SharePlatform::WeChatTimeline: return Service::WeChat;
    case SharePlatform::ZamraSession:
    case SharePlatform::ZamraCircle: return Service::Zamra;
    }
    // Reached only for a value outside the enum.
    return Service::Weibo;
}

// The outside app's own scheme and its name in log lines, by Service.
struct ServiceInfo {
    const char* app;
    const char* name;
};
// Indexed by the Service value, so the order of its entries must follow the enum.
constexpr ServiceInfo kServices[] = {{"weibo", "Sina Weibo"}, {"qq", "QQ"}, {"wechat", "WeChat"}, {"zamra", "Zamra"}};

const char* appScheme(Service s) { return kServices[size_t(s)].app; }
std::string serviceName(Service s) { return kServices[size_t(s)].name; }

// The platform's name as its web sign-in page's bar shows it.
std::string pageTitle(Service s)
{
    switch (s) {
    case Service::Weibo: return "新浪微博";
    case Service::QQ: return "QQ";
    case Service::WeChat: return "微信";
    case Service::Zamra: return "Zamra";
    }
    return {};
}

// The "scene" parameter of a share URL; the session platforms of both messaging services send the
// same word.
const char* sceneOf(SharePlatform p)
{
    switch (p) {
    case SharePlatform::SinaWeibo: return "weibo";
    case SharePlatform::QQ: return "qq";
    case SharePlatform::QZone: return "qzone";
    case SharePlatform::WeChatSession:
    case SharePlatform::ZamraSession: return "session";
    case SharePlatform::WeChatTimeline: return "timeline";
    case SharePlatform::ZamraCircle: return "circle";
    }
    return "";
}

std::string lower(std::string text)
{
    // Each byte goes through unsigned char, since tolower on a negative char is undefined.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

using Query = std::map<std::string, std::string>;
using Params = std::vector<std::pair<std::string, std::string>>;

// "<scheme>://<action>[/...][?query][#...]"; the first of repeated query keys counts.
struct AppURL {
    std::string scheme, action;
    Query query;
};

std::optional<AppURL> parseAppURL(std::string_view url)
{
    const size_t sep = url.find("://");
    // sep == 0 rejects an empty scheme, which also makes the u.scheme[0] below valid.
    if (sep == std::string_view::npos || sep == 0)
        return std::nullopt;
    AppURL u;
    u.scheme = lower(std::string(url.substr(0, sep)));
    const bool schemeOK = std::isalpha(static_cast<unsigned char>(u.scheme[0]))
        && std::all_of(u.scheme.begin(), u.scheme.end(), [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
    if (!schemeOK)
        return std::nullopt;
    std::string_view rest = url.substr(sep + 3);
    rest = rest.substr(0, rest.find('#'));
    const size_t q = rest.find('?');
    const std::string_view location = rest.substr(0, q);
    u.action = lower(std::string(location.substr(0, location.find('/'))));
    std::string_view query = q == std::string_view::npos ? std::string_view() : rest.substr(q + 1);
    // emplace leaves an existing key alone, so the first of repeated keys wins.
    for (auto& [key, value] : net::parseQuery(query))
        u.query.emplace(std::move(key), std::move(value));
    return u;
}

std::string buildURL(const std::string& scheme, const std::string& action, const Params& params)
{
    std::string url = scheme + "://" + action;
    char sep = '?';
    for (const auto& [k, v] : params) {
        url += sep + net::percentEncode(k) + "=" + net::percentEncode(v);
        sep = '&';
    }
    return url;
}

std::string valueOf(const Query& query, const std::string& key)
{
    auto it = query.find(key);
    return it == query.end() ? std::string() : it->second;
}

// Per-service settings from the connect calls; which fields are filled depends on the service.
struct Connection {
    bool connected = false;
    std::string appId = {};
    std::string secret = {}; // kept for the platform; never logged
    std::string link = {};
    std::string redirect = {};
};

} // namespace

std::string displayName(SharePlatform platform)
{
    switch (platform) {
    case SharePlatform::SinaWeibo: return "新浪微博";
    case SharePlatform::QQ: return "QQ";
    case SharePlatform::QZone: return "QQ空间";
    case SharePlatform::WeChatSession: return "微信好友";
    case SharePlatform::WeChatTimeline: return "微信朋友圈";
    case SharePlatform::ZamraSession: return "Zamra好友";
    case SharePlatform::ZamraCircle: return "Zamra朋友圈";
    }
    return "";
}

struct ShareAggregator::State : std::enable_shared_from_this<State> {
    // The one trip to an outside app in flight.
    struct Pending {
        Service service = Service::Weibo;
        std::string action; // "oauth" or "share"
        // A fresh UUID per trip; an answer must echo it to end this request.
        std::string state;
        AuthCallback auth;
        ShareCallback share;
        ShareMessage message;
        // Number of this trip, so the delayed return check cannot cancel a later request that took
        // its place.
        uint64_t trip = 0;
        bool leftApp = false; // the client went to the background while it was on the way
    };

    std::string appKey;
    bool logEnabled = false;
    std::map<Service, Connection> connections;
    std::map<Service, SocialAccount> accounts;
    std::map<SharePlatform, ShareData> shareData;
    Opener opener;
    // Every URL handed to open(), in order, whether or not the opener accepted it; playAnswer
    // answers the last one.
    std::vector<std::string> opened;
    std::optional<Pending> pending;
    std::weak_ptr<ShareSheetView> sheet;
    MessagingAppHandler messagingApp;
    uint64_t trips = 0;
    bool watching = false;
    core::Subscription wentAway, cameBack;

    // As on a phone: a trip to an app that sends nothing back ends as cancelled when the learner
    // returns to the client. An answer arrives with the return, so the check waits a turn.
    // Watched from the first trip on, so a process reset of the notifications cannot drop it.
    void watchReturns()
    {
        // Runs once per State; later calls return at once.
        if (std::exchange(watching, true))
            return;
        auto weak = weak_from_this();
        auto& center = core::NotificationCenter::defaultCenter();
        wentAway = center.addObserver(ui::ApplicationDidEnterBackgroundNotification, nullptr,
                                      core::guarded(weak, [](State& st, const core::Notification&) {
                                          if (st.pending)
                                              st.pending->leftApp = true;
                                      }));
        cameBack = center.addObserver(ui::ApplicationDidBecomeActiveNotification, nullptr,
                                      core::guarded(weak, [](State& st, const core::Notification&) {
                                          // Only a trip that saw the client go to the background
                                          // ends here; becoming active for another reason does
                                          // nothing.
                                          if (!st.pending || !st.pending->leftApp)
                                              return;
                                          // Posted so an answer arriving with the return is
                                          // handled first; the captured trip number makes the
                                          // check a no-op once that request has ended or been
                                          // replaced.
                                          core::RunLoop::main().post(core::guarded(st.weak_from_this(), [trip = st.pending->trip](State& st) {
                                              if (st.pending && st.pending->trip == trip) {
                                                  st.note(serviceName(st.pending->service) + " sent nothing back");
                                                  st.fail(*std::exchange(st.pending, std::nullopt), "cancelled");
                                              }
                                          }));
                                      }));
    }
    std::string webRoot;
    std::weak_ptr<WebAuthorizationView> webPage;

    void note(const std::string& line) const
    {
        if (logEnabled)
            core::log("share: " + line);
    }

    void connect(Service s, Connection c)
    {
        // The messaging library learns the app id at connect, or later when a handler is set.
        if (s == Service::Zamra && messagingApp.registerApp)
            messagingApp.registerApp(c.appId);
        c.connected = true;
        connections[s] = std::move(c);
        note(serviceName(s) + " connected");
    }

    // The id the outside app knows this app by.
    std::string appIdOf(Service s) const
    {
        // Weibo is known by the key given to registerApp; its connection holds only a redirect
        // URL.
        if (s == Service::Weibo)
            return appKey;
        auto it = connections.find(s);
        return it == connections.end() ? std::string() : it->second.appId;
    }

    // Empty unless the service is connected and has an id; QQ with id "ABC" gives "tencentabc",
    // Weibo with key "K" gives "wbk".
    std::string scheme(Service s) const
    {
        auto it = connections.find(s);
        const std::string id = lower(appIdOf(s));
        if (it == connections.end() || !it->second.connected || id.empty())
            return {};
        switch (s) {
        case Service::Weibo: return "wb" + id;
        case Service::QQ: return "tencent" + id;
        case Service::WeChat:
        case Service::Zamra: return id;
        }
        return {};
    }

    std::optional<Service> serviceForScheme(const std::string& s) const
    {
        for (Service svc : {Service::Weibo, Service::QQ, Service::WeChat, Service::Zamra})
            if (!s.empty() && scheme(svc) == s)
                return svc;
        return std::nullopt;
    }

    // With no opener set, every URL counts as opened.
    bool open(const std::string& url)
    {
        opened.push_back(url);
        // A copy: the opener may replace itself.
        auto o = opener;
        return o ? o(url) : true;
    }

    void begin(Pending p, Params extra)
    {
        // A loop: the ended request's callback may itself start one.
        while (pending)
            fail(*std::exchange(pending, std::nullopt), "cancelled");
        p.state = core::Uuid::generate();
        // The app is told where to answer (callback) and what to echo (state); extra parameters
        // follow these three.
        Params params = {{"app_id", appIdOf(p.service)}, {"callback", scheme(p.service)}, {"state", p.state}};
        params.insert(params.end(), extra.begin(), extra.end());
        const std::string url = buildURL(appScheme(p.service), p.action, params);
        const std::string state = p.state;
        note("opening " + serviceName(p.service) + " to " + (p.action == "oauth" ? "sign in" : "share"));
        p.trip = ++trips;
        watchReturns();
        // Stored before opening because the opener may answer at once; afterwards the failure path
        // checks that this same request is still pending, and a sign-in tries the web page before
        // it fails as not installed.
        pending = std::move(p);
        // The opener may have the app answer at once, through handleOpenURL.
        if (!open(url) && pending && pending->state == state && !(pending->action == "oauth" && showWebPage(params)))
            fail(*std::exchange(pending, std::nullopt), "app not installed");
    }

    // The platform's web sign-in in place of its missing app; false when there is none to show.
    bool showWebPage(const Params& params)
    {
        auto window = ui::Window::keyWindow();
        // No web root, no key window, or nothing pending means no page; the caller then fails the
        // request.
        if (webRoot.empty() || !window || !pending)
            return false;
        const Service service = pending->service;
        const std::string callback = scheme(service);
        // The page's cancel leads to a URL shaped like an app's cancel answer, which finish()
        // reports as "cancelled".
        const std::string cancel = buildURL(callback, "oauth", {{"state", pending->state}, {"error", "cancel"}});
        // The answer goes the way an app's would; after a reset it matches no request.
        auto page = std::make_shared<WebAuthorizationView>(window->bounds(), pageTitle(service), callback, cancel,
                                                           [](const std::string& url) { ShareAggregator::shared().handleOpenURL(url); });
        window->addSubview(page);
        ui::TapGuard::shared().layerCame(*page, false);
        // buildURL("", "", params) starts with "://"; dropping three characters leaves
        // "?app_id=...", so the page loads e.g.
        // "<root>qq/authorize?app_id=...&callback=...&state=...".
        page->load(webRoot + appScheme(service) + "/authorize" + buildURL("", "", params).substr(3));
        webPage = page;
        note("showing the " + serviceName(service) + " web sign-in");
        return true;
    }

    // Calls whichever callbacks the request holds; sign-in and share requests fill different ones.
    void fail(const Pending& p, const std::string& error)
    {
        note(serviceName(p.service) + (p.action == "oauth" ? " sign-in" : " share") + " failed");
        if (p.auth)
            p.auth(false, {}, {}, error);
        if (p.share)
            p.share(ShareResult{false, p.message, error});
    }

    void finish(const Pending& p, const Query& answer)
    {
        const std::string error = valueOf(answer, "error");
        if (!error.empty())
            return fail(p, error == "cancel" ? "cancelled" : error);
        // A share with nobody listening is still a share, not a sign-in.
        if (p.action == "share") {
            note(serviceName(p.service) + " share sent");
            if (p.share)
                p.share(ShareResult{true, p.message, {}});
            return;
        }
        // Both token and openid must be present; a partial answer fails the sign-in.
        SocialAccount account{valueOf(answer, "access_token"), valueOf(answer, "openid")};
        if (account.accessToken.empty() || account.openId.empty())
            return fail(p, "no account in the answer");
        // A positive expires_in sets expiresAt that many seconds from now; otherwise expiresAt
        // keeps its default.
        if (const int64_t expiresIn = core::leadingInteger(valueOf(answer, "expires_in")); expiresIn > 0)
            account.expiresAt = core::now() + double(expiresIn);
        // Stored per service, so signing in through QQ also answers socialAccount for QZone.
        accounts[p.service] = account;
        note(serviceName(p.service) + " sign-in succeeded");
        if (p.auth)
            p.auth(true, account.accessToken, account.openId, {});
    }

    void shareThroughMessagingApp(Pending p, int scene)
    {
        while (pending)
            fail(*std::exchange(pending, std::nullopt), "cancelled");
        // Copied before p is moved into pending, since the handler may answer and end the request
        // during send.
        const ShareMessage sent = p.message;
        note("opening Zamra to share");
        p.trip = ++trips;
        watchReturns();
        pending = std::move(p);
        auto send = messagingApp.send; // a copy: sending may replace the handler
        // After send, only the service is checked, so any request for Service::Zamra still pending
        // is failed as not installed.
        if (!send(sent, scene) && pending && pending->service == Service::Zamra)
            fail(*std::exchange(pending, std::nullopt), "app not installed");
    }

    // An answer of the messaging app's library to the share in flight.
    void finishFromMessagingApp(const MessagingAppHandler::Answer& answer)
    {
        // Without a share to Service::Zamra in flight, the answer is only logged.
        if (!pending || pending->service != Service::Zamra || pending->action != "share")
            return note("an answer from Zamra matched no request");
        const Pending p = *std::exchange(pending, std::nullopt);
        if (answer.code == 0) {
            note("Zamra share sent");
            if (p.share)
                p.share(ShareResult{true, p.message, {}});
            return;
        }
        // Code 0 is a success and -2 a cancel; any other code fails with the library's
        // description.
        fail(p, answer.code == -2 ? "cancelled" : answer.errDescription);
    }

    ShareMessage message(SharePlatform platform, const std::string& text, std::shared_ptr<ui::Image> image) const
    {
        // Default data for the platform wins over the connection's link and the caller's text; the
        // title defaults to "".
        ShareData d;
        if (auto it = shareData.find(platform); it != shareData.end())
            d = it->second;
        auto c = connections.find(serviceOf(platform));
        const std::string fallbackLink = c == connections.end() ? std::string() : c->second.link;
        return ShareMessage{platform, d.link.value_or(fallbackLink), d.title.value_or(""), d.text.value_or(text), std::move(image)};
    }

    void share(SharePlatform platform, const std::string& text, std::shared_ptr<ui::Image> image, ShareCallback callback)
    {
        // The fields follow Pending's order: service, action, state, auth, share, message.
        Pending p{serviceOf(platform), "share", {}, {}, std::move(callback), message(platform, text, std::move(image))};
        if (scheme(p.service).empty())
            return fail(p, "not connected");
        if (p.service == Service::Zamra && messagingApp.send)
            return shareThroughMessagingApp(std::move(p), platform == SharePlatform::ZamraCircle ? 1 : 0);
        // Only a flag says an image exists; the image itself is not put in the URL.
        Params extra = {{"scene", sceneOf(platform)}, {"title", p.message.title}, {"text", p.message.text}, {"link", p.message.link}};
        if (p.message.image)
            extra.emplace_back("image", "1");
        begin(std::move(p), std::move(extra));
    }
};

ShareAggregator& ShareAggregator::shared()
{
    return core::ProcessLocal<ShareAggregator>::get();
}

void ShareAggregator::reset()
{
    // The open sheet is dismissed before its State goes, so a tap on it cannot reach the new one.
    if (auto sheet = m_state->sheet.lock())
        sheet->dismiss();
    m_state = std::make_shared<State>();
}

ShareAggregator::ShareAggregator() : m_state(std::make_shared<State>()) {}

void ShareAggregator::registerApp(const std::string& appKey)
{
    LM_ASSERT_MAIN();
    m_state->appKey = appKey;
    m_state->note("registered");
}

void ShareAggregator::setLogEnabled(bool on) { m_state->logEnabled = on; }

void ShareAggregator::setWebAuthorizationRoot(const std::string& root) { m_state->webRoot = root; }

std::shared_ptr<WebAuthorizationView> ShareAggregator::webAuthorization() const
{
    LM_ASSERT_MAIN();
    auto page = m_state->webPage.lock();
    return page && page->superview() ? page : nullptr;
}

void ShareAggregator::connectSinaWeiboSSO(const std::string& redirectURL)
{
    LM_ASSERT_MAIN();
    m_state->connect(Service::Weibo, Connection{.redirect = redirectURL});
}

void ShareAggregator::connectQQ(const std::string& appId, const std::string& appKey, const std::string& shareURL)
{
    LM_ASSERT_MAIN();
    m_state->connect(Service::QQ, Connection{.appId = appId, .secret = appKey, .link = shareURL});
}

void ShareAggregator::connectWeChat(const std::string& appId, const std::string& appSecret, const std::string& url)
{
    LM_ASSERT_MAIN();
    m_state->connect(Service::WeChat, Connection{.appId = appId, .secret = appSecret, .link = url});
}

void ShareAggregator::connectZamra(const std::string& appKey, const std::string& url)
{
    LM_ASSERT_MAIN();
    m_state->connect(Service::Zamra, Connection{.appId = appKey, .link = url});
}

bool ShareAggregator::isConnected(SharePlatform platform) const
{
    LM_ASSERT_MAIN();
    if (callbackScheme(platform).empty())
        return false;
    const auto& handler = m_state->messagingApp;
    // For Service::Zamra a handler's canShare has the last word; other platforms need only their
    // scheme.
    return serviceOf(platform) != Service::Zamra || !handler.canShare || handler.canShare();
}

std::string ShareAggregator::callbackScheme(SharePlatform platform) const { return m_state->scheme(serviceOf(platform)); }

// Returns true for any URL in a connected service's scheme, matched or not; false lets the caller
// try other handlers.
bool ShareAggregator::handleOpenURL(const std::string& url)
{
    LM_ASSERT_MAIN();
    auto st = m_state; // a callback may reset the process
    auto u = parseAppURL(url);
    auto service = u ? st->serviceForScheme(u->scheme) : std::nullopt;
    if (!service)
        return false;
    // Once a handler is set, every answer for Service::Zamra goes through it rather than the state
    // check below.
    if (*service == Service::Zamra && st->messagingApp.handleOpenURL) {
        auto handle = st->messagingApp.handleOpenURL;
        if (auto answer = handle(url))
            st->finishFromMessagingApp(*answer);
        else
            st->note("an answer from Zamra matched no request");
        return true;
    }
    auto& p = st->pending;
    // Service, action and state must all agree; a stale answer from an earlier trip matches
    // nothing.
    if (p && p->service == *service && p->action == u->action && valueOf(u->query, "state") == p->state)
        st->finish(*std::exchange(p, std::nullopt), u->query);
    else
        st->note("an answer from " + serviceName(*service) + " matched no request");
    return true;
}

void ShareAggregator::authorize(SharePlatform platform, AuthCallback callback)
{
    LM_ASSERT_MAIN();
    auto st = m_state;
    State::Pending p{serviceOf(platform), "oauth", {}, std::move(callback), {}, {}};
    if (st->scheme(p.service).empty())
        return st->fail(p, "not connected");
    Params extra;
    // Only Weibo sends a redirect_uri, taken from its connection.
    if (p.service == Service::Weibo)
        extra.emplace_back("redirect_uri", st->connections[Service::Weibo].redirect);
    st->begin(std::move(p), std::move(extra));
}

std::optional<SocialAccount> ShareAggregator::socialAccount(SharePlatform platform) const
{
    LM_ASSERT_MAIN();
    auto it = m_state->accounts.find(serviceOf(platform));
    return it == m_state->accounts.end() ? std::nullopt : std::optional(it->second);
}

// Merges: only the fields set in data replace stored ones, so a later call can change the title
// alone.
void ShareAggregator::setDefaultShareData(SharePlatform platform, const ShareData& data)
{
    LM_ASSERT_MAIN();
    auto& d = m_state->shareData[platform];
    if (data.link)
        d.link = data.link;
    if (data.title)
        d.title = data.title;
    if (data.text)
        d.text = data.text;
}

ShareData ShareAggregator::defaultShareData(SharePlatform platform) const
{
    LM_ASSERT_MAIN();
    auto it = m_state->shareData.find(platform);
    return it == m_state->shareData.end() ? ShareData{} : it->second;
}

std::shared_ptr<ShareSheetView> ShareAggregator::showShareSheet(const std::shared_ptr<ui::View>& parent, const std::string& appKey,
                                                                const std::string& text, std::shared_ptr<ui::Image> image,
                                                                const std::vector<SharePlatform>& platforms,
                                                                const std::map<SharePlatform, ShareData>& data,
                                                                ShareCallback callback)
{
    LM_ASSERT_MAIN();
    auto st = m_state;
    if (st->appKey.empty() && !appKey.empty())
        registerApp(appKey);
    for (const auto& [platform, d] : data)
        setDefaultShareData(platform, d);

    // The parent's window hosts the sheet, else the key window; the parent itself is the last
    // choice.
    std::shared_ptr<ui::View> host = parent ? parent->window() : ui::Window::keyWindow();
    if (!host)
        host = parent;
    std::vector<SharePlatform> offered;
    // Only platforms that pass isConnected are offered; none offered means no sheet.
    std::copy_if(platforms.begin(), platforms.end(), std::back_inserter(offered), [&](SharePlatform p) { return isConnected(p); });
    if (!host || offered.empty()) {
        st->note("no share sheet: nowhere to show it or no platform connected");
        return nullptr;
    }
    // One sheet at a time: an open one is dismissed first.
    if (auto old = st->sheet.lock())
        old->dismiss();
    auto sheet = std::make_shared<ShareSheetView>(host->bounds(), std::move(offered),
        core::guarded(std::weak_ptr<State>(st), [s = st.get(), text, image, callback](SharePlatform p) {
            s->share(p, text, image, callback);
        }));
    host->addSubview(sheet);
    st->sheet = sheet;
    return sheet;
}

void ShareAggregator::share(SharePlatform platform, const std::string& text, std::shared_ptr<ui::Image> image, ShareCallback callback)
{
    LM_ASSERT_MAIN();
    auto st = m_state;
    st->share(platform, text, std::move(image), std::move(callback));
}

void ShareAggregator::setMessagingAppHandler(MessagingAppHandler handler)
{
    LM_ASSERT_MAIN();
    m_state->messagingApp = std::move(handler);
    auto it = m_state->connections.find(Service::Zamra);
    if (it != m_state->connections.end() && m_state->messagingApp.registerApp)
        m_state->messagingApp.registerApp(it->second.appId);
}

void ShareAggregator::setOpener(Opener opener) { m_state->opener = std::move(opener); }

const std::vector<std::string>& ShareAggregator::openedURLs() const { return m_state->opened; }

std::optional<std::string> ShareAggregator::answerURL(const std::string& openedURL, const std::map<std::string, std::string>& answer)
{
    auto u = parseAppURL(openedURL);
    if (!u || valueOf(u->query, "callback").empty())
        return std::nullopt;
    Params params = {{"state", valueOf(u->query, "state")}};
    params.insert(params.end(), answer.begin(), answer.end());
    return buildURL(valueOf(u->query, "callback"), u->action, params);
}

bool ShareAggregator::playAnswer(const std::map<std::string, std::string>& answer)
{
    LM_ASSERT_MAIN();
    // With nothing opened there is nothing to answer; otherwise the last opened URL is answered
    // and handled as if its app had replied.
    if (m_state->opened.empty())
        return false;
    auto url = answerURL(m_state->opened.back(), answer);
    return url && handleOpenURL(*url);
}

} // namespace services
