#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/ProcessState.h"
#include "platform/ui/Forward.h"

namespace services {

class ShareSheetView;

// Where a share goes or a sign-in comes from. QQ and QZone go through the QQ app, the two WeChat
// targets through WeChat, the two Zamra targets through the Zamra messaging app.
enum class SharePlatform { SinaWeibo, QQ, QZone, WeChatSession, WeChatTimeline, ZamraSession, ZamraCircle };

// The title the share sheet shows for a platform.
std::string displayName(SharePlatform platform);

// Per-platform share settings; a field left unset keeps what was written before.
struct ShareData {
    std::optional<std::string> link = {}, title = {}, text = {};
};

// A signed-in account of an outside platform, as its app handed it back.
struct SocialAccount {
    std::string accessToken;
    std::string openId;
    core::Seconds expiresAt = 0; // 0 when the app did not say
};

// What a share sent: the platform's stored data, with the sheet's text when the platform has
// none and the platform's connection address when no link was set.
struct ShareMessage {
    SharePlatform platform = SharePlatform::SinaWeibo;
    std::string link, title, text;
    std::shared_ptr<ui::Image> image;
};

struct ShareResult {
    bool success = false;
    ShareMessage message;
    std::string error; // "cancelled" when the learner backed out in the outside app
};

// The share-and-sign-in aggregator: registration of the outside platforms at start-up, sign-in
// and sharing by a trip through the outside app, and the share sheet.
//   auto& agg = ShareAggregator::shared();
//   agg.connectWeChat(appId, secret, "http://course.example.test/");
//   agg.authorize(SharePlatform::WeChatSession, [](bool ok, auto& token, auto& openId, auto& error) { ... });
//   // later, from the app delegate: if (agg.handleOpenURL(url)) return;
//
// Trips to an outside app. A request opens, through the opener,
//   <app>://<action>?app_id=<id>&callback=<scheme>&state=<state>[&redirect_uri=..][&scene=..&title=..&text=..&link=..&image=1]
// with <app> one of "weibo", "qq", "wechat", "zamra" and <action> "oauth" or "share". The app answers
// by opening
//   <scheme>://<action>?state=<state>[&access_token=..&openid=..&expires_in=..]    success
//   <scheme>://<action>?state=<state>&error=cancel                                the learner backed out
//   <scheme>://<action>?state=<state>&error=<text>                                failure
// The callback scheme of each platform (lower case):
//   WeChat      the WeChat application id itself (it carries its platform prefix, "wx...")
//   QQ          "tencent" + the QQ application id
//   Sina Weibo  "wb" + the aggregator's application key
//   Zamra       the Zamra application key itself (it carries its platform prefix)
// handleOpenURL takes every URL of a connected platform's scheme, but only an answer carrying the
// state of the request in flight completes it. One request is in flight at a time; a new one ends
// the previous as cancelled. Secrets, keys and tokens are never logged.
//
// Main thread only. A ProcessState reset forgets registrations, accounts, share data and the
// request in flight (its callback is never called).
class ShareAggregator {
public:
    using Opener = std::function<bool(const std::string& url)>;
    using AuthCallback = std::function<void(bool success, const std::string& accessToken, const std::string& openId,
                                            const std::string& error)>;
    using ShareCallback = std::function<void(const ShareResult& result)>;

    static ShareAggregator& shared();

    void registerApp(const std::string& appKey);
    // Console lines about registrations and trips (never their ids, secrets or tokens).
    void setLogEnabled(bool on);

    void connectSinaWeiboSSO(const std::string& redirectURL);
    // appKey may be empty; shareURL is the link of QQ shares that set none.
    void connectQQ(const std::string& appId, const std::string& appKey, const std::string& shareURL);
    void connectWeChat(const std::string& appId, const std::string& appSecret, const std::string& url);
    void connectZamra(const std::string& appKey, const std::string& url);

    bool isConnected(SharePlatform platform) const;
    // The scheme the platform's app answers to, "" while the platform is not connected.
    std::string callbackScheme(SharePlatform platform) const;

    // Answers whether the URL was an answer from one of the connected platforms' apps.
    bool handleOpenURL(const std::string& url);

    // Signs in through the platform's app; the callback runs once, when the app answers, when it
    // cannot be opened, or when a newer request replaces this one.
    void authorize(SharePlatform platform, AuthCallback callback);
    // Where the platforms' web sign-in pages are, for a sign-in whose app cannot be opened: the
    // aggregator then shows "<root><app>/authorize?app_id=..&callback=..&state=..[&redirect_uri=..]"
    // (<app> as in the trip above) over the key window, as the platforms' web sign-in; the page
    // answers by leading to the callback address as the app would, and "取消" ends the sign-in as
    // cancelled. Empty (the default): such a sign-in fails as before.
    void setWebAuthorizationRoot(const std::string& root);
    // The web sign-in page shown now, null when none is.
    std::shared_ptr<class WebAuthorizationView> webAuthorization() const;
    // The account of the last successful sign-in with the platform's app.
    std::optional<SocialAccount> socialAccount(SharePlatform platform) const;

    // Shared default data: written once, in force for every later share until overwritten.
    void setDefaultShareData(SharePlatform platform, const ShareData& data);
    ShareData defaultShareData(SharePlatform platform) const;

    // Shows the sheet over the key window (or the parent's window, or the parent itself when it
    // is in none): one button per connected platform, in the given order. data is written into
    // the shared defaults first; appKey registers the app when none is registered. A tap on a
    // platform closes the sheet and shares to it. Null when there is nowhere to show it or no
    // platform to offer.
    std::shared_ptr<ShareSheetView> showShareSheet(const std::shared_ptr<ui::View>& parent, const std::string& appKey,
                                                   const std::string& text, std::shared_ptr<ui::Image> image,
                                                   const std::vector<SharePlatform>& platforms,
                                                   const std::map<SharePlatform, ShareData>& data = {},
                                                   ShareCallback callback = {});
    // What a tap on the sheet does: sends text and image with the platform's stored data.
    void share(SharePlatform platform, const std::string& text, std::shared_ptr<ui::Image> image, ShareCallback callback);

    // The Zamra messaging app's own share library, when the app links it: Zamra shares then go
    // through it instead of the generic trip, and its answers come back through handleOpenURL.
    struct MessagingAppHandler {
        std::function<void(const std::string& appKey)> registerApp;
        // Whether the messaging app is there and takes shares.
        std::function<bool()> canShare;
        // Sends the message (scene 0 a chat, 1 the timeline); false when nothing was sent.
        std::function<bool(const ShareMessage& message, int scene)> send;
        struct Answer {
            int64_t code = 0; // 0 sent, -2 cancelled
            std::string errDescription;
        };
        // The answer the URL carried to the share in flight; nullopt when it carried none.
        std::function<std::optional<Answer>(const std::string& url)> handleOpenURL;
    };
    void setMessagingAppHandler(MessagingAppHandler handler);

    // How outside apps are opened; answers whether the app could be opened. An empty opener
    // restores the default, which opens nothing and answers yes. Every URL handed to the opener
    // is also kept in openedURLs().
    void setOpener(Opener opener);
    const std::vector<std::string>& openedURLs() const;

    // Test support: the URL an outside app answers with to the request it was opened with,
    // carrying answer (e.g. {{"access_token", ".."}, {"openid", ".."}} or {{"error", "cancel"}}).
    static std::optional<std::string> answerURL(const std::string& openedURL, const std::map<std::string, std::string>& answer);
    // Plays that answer to the last URL opened; returns what handleOpenURL answered.
    bool playAnswer(const std::map<std::string, std::string>& answer);

private:
    friend struct core::ProcessAccess;
    struct State;
    ShareAggregator();
    void reset();

    std::shared_ptr<State> m_state;
};

} // namespace services
