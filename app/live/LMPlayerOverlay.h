#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/core/Clock.h"
#include "platform/core/Lifetime.h"
#include "platform/media/MediaTypes.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Geometry.h"

namespace core {
class Timer;
}
namespace ui {
class View;
}
class HitView;
class LMDelayedCalls;
class LMLiveAlertView;
class LMLiveLoadingView;
class LMPlayerHistoryView;
class LMPlayerToolBottomBar;
class LMPlayerToolSideView;

// The player area of the classroom screens and what lies over it: the tool bars that hide a
// while after the last touch, the loading overlay, the resume bar, full screen (the whole
// content turned a quarter), and the screen's one in-view alert with the network reactions:
// a question before playing over cellular data, the load-failure alert, the resume when Wi-Fi
// returns. The screen gives the actions the alerts and controls lead to.
// Main thread. Its delayed calls are the screen's.
class LMPlayerOverlay {
public:
    // The bars over the video hide after this long without a touch of the player.
    static constexpr core::Seconds kAutoHideDelay = 3;

    struct Actions {
        std::function<void()> leave;          // the screen's teardown
        std::function<void()> reload;         // a new entry
        std::function<void()> pause;          // video and counter
        std::function<void()> watch;          // video and counter go on
        std::function<void()> playVideo;      // the video alone goes on
        std::function<void()> fullScreenTap;  // the bottom bar's full-screen toggle
        std::function<bool()> live;           // events are named by mode
    };

    // content: the screen's turning content view, which the player area joins; root: the screen's
    // view; navigationBar: hidden and shown with the tool bars (may be null).
    LMPlayerOverlay(std::weak_ptr<void> owner, LMDelayedCalls& calls, std::shared_ptr<ui::View> content, std::weak_ptr<ui::View> root,
                    std::shared_ptr<ui::View> navigationBar, Actions actions);
    ~LMPlayerOverlay();

    const std::shared_ptr<HitView>& playerView() const { return m_playerView; }
    const std::shared_ptr<LMPlayerToolBottomBar>& bottomBar() const { return m_bottomBar; }
    const std::shared_ptr<LMPlayerToolSideView>& sideView() const { return m_sideView; }
    const std::shared_ptr<LMLiveAlertView>& alertView() const { return m_alertView; }
    const std::shared_ptr<LMPlayerHistoryView>& historyView() const { return m_historyView; }
    // Made on first use, over the picture and under the bars.
    const std::shared_ptr<LMLiveLoadingView>& loadingView();
    // Puts the resume bar into the player area.
    void showHistoryView(std::shared_ptr<LMPlayerHistoryView> bar);

    // Places the player area in the content view (portrait or full screen) and the bars in it.
    void layout();
    // Turns the content view to fill the screen's view, a quarter turned in full screen.
    void placeContent();
    void setLive(bool live);

    bool rotated() const { return m_rotated; }
    void setRotated(bool rotated);
    bool hideTopBar() const { return m_hideTopBar; }
    void setHideTopBar(bool hide);
    void restartAutoHide();

    // The one alert of the screen, filled anew each time; a button closes it, then acts.
    void showAlert(const std::string& title, const std::string& content, const std::string& left, std::function<void()> leftBlock,
                   const std::string& right, std::function<void()> rightBlock);
    // "数据加载失败": "退出" leaves, "重新加载" enters again a second later.
    void showLoadFailure();
    void setKeyboardHeight(double height);

    // Starts following the network; the reactions end with endNetworkReactions.
    void startNetworkReactions();
    void endNetworkReactions();
    // The current player's playback state, for the network reactions (Stopped without a player);
    // react: whether the change itself may show or take down an alert.
    void setPlaybackState(media::PlaybackState state, bool react = true);

private:
    void reactToNetwork();
    void askBeforeCellular();
    const char* eventName(const char* liveName, const char* recordName) const;

    std::weak_ptr<void> m_owner;
    LMDelayedCalls& m_calls;
    std::shared_ptr<ui::View> m_content;
    std::weak_ptr<ui::View> m_root;
    std::shared_ptr<ui::View> m_navigationBar;
    Actions m_actions;

    std::shared_ptr<HitView> m_playerView;
    std::shared_ptr<LMPlayerToolBottomBar> m_bottomBar;
    std::shared_ptr<LMPlayerToolSideView> m_sideView;
    std::shared_ptr<LMPlayerHistoryView> m_historyView;
    std::shared_ptr<LMLiveLoadingView> m_loadingView;
    std::shared_ptr<LMLiveAlertView> m_alertView;
    std::shared_ptr<core::Timer> m_autoHideTimer;
    bool m_rotated = false;
    bool m_hideTopBar = false;
    bool m_live = false;

    // The latest network status and playback state, as the network reactions last saw them.
    net::ReachabilityStatus m_networkStatus = net::ReachabilityStatus::Unknown;
    media::PlaybackState m_playbackState = media::PlaybackState::Stopped;
    std::optional<std::pair<net::ReachabilityStatus, media::PlaybackState>> m_reactedPair;
    bool m_dataAlertShowing = false;
    bool m_ignoreMobileData = false;
    core::Lifetime m_networkLifetime;
    core::Lifetime m_lifetime;
};
