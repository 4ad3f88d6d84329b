/*
 * Builds the player area inside the screen's content view and routes touches, rotation and network
 * changes into the screen's Actions. TouchWatcher feeds restartAutoHide, whose timer from m_calls
 * hides the bars through setHideTopBar. setRotated turns the content view and calls placeContent,
 * and layout frames the player's subviews. Reachability updates and setPlaybackState both lead to
 * reactToNetwork. It acts once per new status and state pair, showing the alerts through showAlert
 * and keeping m_dataAlertShowing and m_ignoreMobileData between calls. Callbacks into this overlay
 * are wrapped by core::guarded on m_owner.
 */
#include "app/live/LMPlayerOverlay.h"

#include <cmath>

#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/LMLiveAlertView.h"
#include "app/live/LMDelayedCalls.h"
#include "app/live/LMLiveLoadingView.h"
#include "app/playback/player/HitView.h"
#include "app/playback/player/LMPlayerHistoryView.h"
#include "app/playback/player/LMPlayerToolBottomBar.h"
#include "app/playback/player/LMPlayerToolSideView.h"
#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/core/RunLoop.h"
#include "platform/media/MediaTypes.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

namespace {
// Sees every finger that goes down on its view or inside it, a bar's buttons included, and never
// recognizes anything: the other gestures and the controls go on as without it.
class TouchWatcher : public ui::GestureRecognizer {
public:
    explicit TouchWatcher(std::function<void()> touched) : m_touched(std::move(touched)) {}
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override
    {
        // The count is read before the base class records the new touches, so only the first
        // finger of a gesture calls back.
        const bool first = numberOfTouches() == 0;
        ui::GestureRecognizer::touchesBegan(touches, event);
        if (first && m_touched)
            m_touched();
    }

private:
    std::function<void()> m_touched;
};
} // namespace

LMPlayerOverlay::LMPlayerOverlay(std::weak_ptr<void> owner, LMDelayedCalls& calls, std::shared_ptr<ui::View> content,
                                 std::weak_ptr<ui::View> root, std::shared_ptr<ui::View> navigationBar, Actions actions)
    : m_owner(std::move(owner)), m_calls(calls), m_content(std::move(content)), m_root(std::move(root)),
      m_navigationBar(std::move(navigationBar)), m_actions(std::move(actions))
{
    // One alert view for the overlay's life, refilled by each showAlert.
    m_alertView = std::make_shared<LMLiveAlertView>();
    m_playerView = std::make_shared<HitView>();
    m_playerView->setBackgroundColor(ui::Color::black());
    m_content->addSubview(m_playerView);
    m_bottomBar = std::make_shared<LMPlayerToolBottomBar>();
    m_playerView->addSubview(m_bottomBar);
    // The subscription is held in m_lifetime, so it lasts as long as the overlay.
    m_lifetime += m_bottomBar->fullScreenToggleSignal().subscribe(core::guarded(m_owner, [this](const core::Unit&) {
        PZLogManager::log(std::string(eventName("LiveFullScreenBtn", "RecordFullScreenBtn")));
        if (m_actions.fullScreenTap)
            m_actions.fullScreenTap();
    }));
    m_sideView = std::make_shared<LMPlayerToolSideView>();
    m_playerView->addSubview(m_sideView);
    // Any touch of the player or its bars puts the hiding off, a tap on a control as much as one
    // on the picture.
    const auto touched = core::guarded(m_owner, [this] { restartAutoHide(); });
    // The player view and the navigation bar each get their own watcher, both sharing one
    // callback.
    m_playerView->addGestureRecognizer(std::make_shared<TouchWatcher>(touched));
    if (m_navigationBar)
        m_navigationBar->addGestureRecognizer(std::make_shared<TouchWatcher>(touched));
}

LMPlayerOverlay::~LMPlayerOverlay() = default;

const char* LMPlayerOverlay::eventName(const char* liveName, const char* recordName) const
{
    // A missing live action counts as recorded mode.
    return m_actions.live && m_actions.live() ? liveName : recordName;
}

const std::shared_ptr<LMLiveLoadingView>& LMPlayerOverlay::loadingView()
{
    LM_ASSERT_MAIN();
    if (!m_loadingView) {
        // Sized to the player's bounds when made, and layout keeps it matched afterwards.
        m_loadingView = std::make_shared<LMLiveLoadingView>(m_playerView->bounds());
        m_loadingView->bgView()->setImage(ui::Image::named(m_rotated ? "loading_bg_h" : "loading_bg_v"));
        m_playerView->addSubview(m_loadingView);
        // The loading view was added last and would cover the bars, so the bars and the history
        // bar are brought back above it.
        m_playerView->bringSubviewToFront(m_bottomBar.get());
        m_playerView->bringSubviewToFront(m_sideView.get());
        if (m_historyView)
            m_playerView->bringSubviewToFront(m_historyView.get());
        m_loadingView->setHidden(false);
    }
    // Runs on every call, so the overlay never takes touches.
    m_loadingView->setUserInteractionEnabled(false);
    return m_loadingView;
}

void LMPlayerOverlay::showHistoryView(std::shared_ptr<LMPlayerHistoryView> bar)
{
    LM_ASSERT_MAIN();
    m_historyView = std::move(bar);
    m_playerView->addSubview(m_historyView);
    layout();
}

void LMPlayerOverlay::setLive(bool live)
{
    LM_ASSERT_MAIN();
    m_live = live;
    m_bottomBar->setIsLive(live);
    // The side view is hidden in live mode.
    m_sideView->setHidden(live);
}

void LMPlayerOverlay::layout()
{
    LM_ASSERT_MAIN();
    const double W = m_content->bounds().width();
    // Portrait puts the player 20 down, at full width and 16:9 height. For example, a width of 375
    // gives a height of 210.9375. Full screen uses the whole content bounds.
    const ui::Rect player = m_rotated ? m_content->bounds() : ui::Rect{0, 20, W, W * 9 / 16};
    m_playerView->setFrame(player);
    const double w = player.width(), h = player.height();
    // The side view is 42 by 96 and vertically centred at the right edge. The bottom bar is 42
    // high along the bottom, and the history bar sits above it.
    m_sideView->setFrame({w - 42, h / 2 - 48, 42, 96});
    m_bottomBar->setFrame({0, h - 42, w, 42});
    if (m_historyView)
        m_historyView->setFrame({0, h - 102, 208, 34});
    if (m_loadingView)
        m_loadingView->setFrame(m_playerView->bounds());
}

void LMPlayerOverlay::placeContent()
{
    LM_ASSERT_MAIN();
    auto root = m_root.lock();
    if (!root)
        return;
    // Turned a quarter in full screen: the content's own width runs along the screen's height.
    const ui::Rect screen = root->bounds();
    m_content->setCenter(screen.center());
    // Rotated, the width and height swap. For example, a 375 by 667 screen gives 667 by 375
    // content bounds, which fills the screen once the quarter turn is applied.
    m_content->setBounds(m_rotated ? ui::Rect{0, 0, screen.height(), screen.width()} : ui::Rect{0, 0, screen.width(), screen.height()});
}

void LMPlayerOverlay::setRotated(bool rotated)
{
    LM_ASSERT_MAIN();
    // Repeating the current rotation does nothing.
    if (rotated == m_rotated)
        return;
    m_rotated = rotated;
    m_bottomBar->setRotated(rotated);
    if (m_loadingView)
        m_loadingView->bgView()->setImage(ui::Image::named(rotated ? "loading_bg_h" : "loading_bg_v"));
    // Leaving full screen gives the status bar its portrait back.
    ui::Screen::main().setStatusBarOrientation(rotated ? ui::InterfaceOrientation::LandscapeLeft : ui::InterfaceOrientation::Portrait);
    ui::View::animate(
        0.5,
        [this, rotated] {
            // The turn and the new bounds go into one animation, so they change together.
            m_content->setTransform(rotated ? ui::AffineTransform::rotation(M_PI / 2) : ui::AffineTransform());
            placeContent();
        },
        core::guarded(m_owner, [this](bool) {
            // A class left during the turn no longer owns the status bar: the screen under it does.
            if (m_content->window())
                ui::Application::shared().setStatusBarHidden(m_rotated);
        }));
    if (auto root = m_root.lock())
        root->setNeedsLayout();
}

void LMPlayerOverlay::setHideTopBar(bool hide)
{
    LM_ASSERT_MAIN();
    if (hide == m_hideTopBar)
        return;
    m_hideTopBar = hide;
    // The navigation bar is included only when one was given.
    std::vector<std::shared_ptr<ui::View>> bars{m_bottomBar, m_sideView};
    if (m_navigationBar)
        bars.push_back(m_navigationBar);
    if (hide) {
        ui::View::animate(
            0.4,
            [bars] {
                // The bars fade out first and are set hidden only when the fade completes.
                for (const auto& bar : bars)
                    bar->setAlpha(0);
            },
            core::guarded(m_owner, [this, bars](bool) {
                // A tap may have brought them back meanwhile.
                if (!m_hideTopBar)
                    return;
                for (const auto& bar : bars)
                    bar->setHidden(true);
            }));
        return;
    }
    for (const auto& bar : bars) {
        // The side view stays hidden in live mode. The other bars are unhidden at alpha 0 before
        // fading in.
        bar->setHidden(bar == m_sideView && m_live);
        bar->setAlpha(0);
    }
    // A control coming into sight takes its tap: one that looks there and lets the tap fall
    // through to the picture would hide the bars it was aimed at.
    ui::AnimationOptions options;
    options.allowUserInteraction = true;
    ui::View::animate(0.4, 0, options, [bars] {
        for (const auto& bar : bars)
            bar->setAlpha(1);
    });
}

void LMPlayerOverlay::restartAutoHide()
{
    LM_ASSERT_MAIN();
    if (m_autoHideTimer)
        m_autoHideTimer->invalidate();
    // The previous timer is invalidated, so only the latest touch counts. The bars hide
    // kAutoHideDelay after it.
    m_autoHideTimer = m_calls.after(kAutoHideDelay, [this] { setHideTopBar(true); });
}

void LMPlayerOverlay::showAlert(const std::string& title, const std::string& content, const std::string& left,
                                std::function<void()> leftBlock, const std::string& right, std::function<void()> rightBlock)
{
    LM_ASSERT_MAIN();
    m_alertView->setTitle(title);
    m_alertView->setContent(content);
    m_alertView->setTitle1(left);
    m_alertView->setTitle2(right);
    // A missing block becomes an empty Block, and a given one is guarded on the owner.
    m_alertView->setBlock1(leftBlock ? core::guarded(m_owner, std::move(leftBlock)) : LMLiveAlertView::Block());
    m_alertView->setBlock2(rightBlock ? core::guarded(m_owner, std::move(rightBlock)) : LMLiveAlertView::Block());
    m_alertView->showIn(m_content);
}

void LMPlayerOverlay::showLoadFailure()
{
    LM_ASSERT_MAIN();
    PZLogManager::log(std::string(eventName("LiveNoNetworkBox", "RecordNoNetworkBox")));
    // Playback is paused before the alert goes up.
    m_actions.pause();
    showAlert("数据加载失败", "重新加载数据?", "退出", [this] { m_actions.leave(); }, "重新加载", [this] {
        PZLogManager::log(std::string(eventName("LiveNoNetworkConfirmBtn", "RecordNoNetworkConfirmBtn")));
        // Reloading ends this alert: a cellular network must be able to ask again before playing.
        m_dataAlertShowing = false;
        // The new entry starts one second later, through the screen's delayed calls.
        m_calls.after(1, [this] { m_actions.reload(); });
    });
    // While this is true, reactToNetwork asks no cellular question.
    m_dataAlertShowing = true;
}

void LMPlayerOverlay::setKeyboardHeight(double height) { m_alertView->setKeyboardHeight(height); }

void LMPlayerOverlay::startNetworkReactions()
{
    LM_ASSERT_MAIN();
    // m_networkLifetime's size is how reactToNetwork tells whether the reactions are running.
    m_networkLifetime += net::Reachability::shared().statusSignal().subscribe(core::guarded(m_owner, [this](net::ReachabilityStatus status) {
        m_networkStatus = status;
        reactToNetwork();
    }));
}

// Clearing brings the size to 0, so later reactions return at once.
void LMPlayerOverlay::endNetworkReactions() { m_networkLifetime.clear(); }

void LMPlayerOverlay::setPlaybackState(media::PlaybackState state, bool react)
{
    LM_ASSERT_MAIN();
    m_playbackState = state;
    // When react is false, the state is stored without acting. A later reaction then compares the
    // new pair against it.
    if (react)
        reactToNetwork();
}

void LMPlayerOverlay::reactToNetwork()
{
    // Nothing before the network reactions start, nor after the teardown ended them.
    if (m_networkLifetime.size() == 0 || m_networkStatus == net::ReachabilityStatus::Unknown)
        return;
    // Only a new pair counts: the pause below reports its state again, and must not loop.
    const std::pair pair{m_networkStatus, m_playbackState};
    if (pair == m_reactedPair)
        return;
    m_reactedPair = pair;
    const bool playing = m_playbackState == media::PlaybackState::Playing;
    // When Wi-Fi returns while a data alert shows and playback is on, the alert and loading
    // overlay go and the video alone resumes.
    if (m_networkStatus == net::ReachabilityStatus::ViaWiFi && m_dataAlertShowing && playing) {
        m_alertView->removeFromSuperview();
        loadingView()->setHidden(true);
        m_actions.playVideo();
        m_dataAlertShowing = false;
    } else if (m_networkStatus == net::ReachabilityStatus::NotReachable) {
        showLoadFailure();
    }
    // Once the user has accepted cellular data, or while an alert shows, no question is asked.
    if (m_ignoreMobileData || m_dataAlertShowing)
        return;
    if (m_networkStatus == net::ReachabilityStatus::ViaWWAN && playing)
        askBeforeCellular();
}

void LMPlayerOverlay::askBeforeCellular()
{
    PZLogManager::log(std::string(eventName("LiveNowifiBox", "RecordNowifiBox")));
    showAlert("提醒", "您在使用蜂窝移动数据,\n确定进入观看吗?", "取消", [this] { m_actions.leave(); }, "观看", [this] {
        PZLogManager::log(std::string(eventName("LiveNowifiConfirmBtn", "RecordNowifiConfirmBtn")));
        m_dataAlertShowing = false;
        // This stays set for the overlay's life, so cellular is asked about at most once.
        m_ignoreMobileData = true;
        m_actions.watch();
    });
    m_dataAlertShowing = true;
    m_actions.pause();
}
