/*
 * Builds the classroom's parts, wires them together, and carries the screen from its route to
 * teardown. The non-view parts (the delayed calls, then the session that holds a reference to
 * them) are made by whichever of the route readers or viewDidLoad runs first. viewDidLoad then
 * builds the content view and the view parts in dependency order, and starts fetchInfo. The entry
 * reply picks live or recorded mode, which decides layout, paging, attendance and the push
 * channel. Every exit goes through _dismiss, which ends the delayed calls before the other parts.
 */
#include "app/live/LMLiveViewController.h"

#include <algorithm>

#include "app/Classes/Courses/LMRecordModel.h"
#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/UIImage+Stretch.h"
#include "app/kit/UIViewController+Navigation.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigator.h"
#include "app/kit/WPRLMWrapper.h"
#include "app/live/LMChatBottomBar.h"
#include "app/live/LMDelayedCalls.h"
#include "app/live/LMLiveChat.h"
#include "app/live/LMLiveMessages.h"
#include "app/live/LMLiveNavigationButtons.h"
#include "app/live/LMLivePlayback.h"
#include "app/live/LMLiveSession.h"
#include "app/live/LMPlayerOverlay.h"
#include "app/live/LMValidateResponseItem.h"
#include "app/messages/PZPushClient.h"
#include "app/playback/player/HitView.h"
#include "app/playback/player/LMMediaPlayer.h"
#include "app/playback/player/LMPlayBackTimeManager.h"
#include "app/playback/player/LMPlayerToolBottomBar.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/core/Json.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"

LM_REGISTER_CLASS(ui::ViewController, LMLiveViewController);

namespace {
// Height of the chat input bar, reserved under the table only in live mode.
constexpr double kChatBarHeight = 44;
} // namespace

LMLiveViewController::LMLiveViewController() = default;

LMLiveViewController::~LMLiveViewController()
{
    // m_calls is null when no part was ever made; otherwise pending delayed calls are dropped
    // before the parts go.
    if (m_calls)
        m_calls->cancelAll();
}

void LMLiveViewController::makeParts()
{
    // Idempotent: readQuery, initWithCourseID and viewDidLoad all call it, and only the first call
    // builds.
    if (m_session)
        return;
    const std::weak_ptr<void> owner = weakSelf<LMLiveViewController>();
    // The delayed calls come first because the session keeps a reference to them.
    m_calls = std::make_unique<LMDelayedCalls>(owner);
    m_session = std::make_unique<LMLiveSession>(owner, *m_calls);
    m_session->setEject([this](const std::string& hint) { eject(hint); });
}

void LMLiveViewController::readQuery(const core::ValueMap& query)
{
    makeParts();
    // A missing id becomes an empty text, which makes hasIds false so fetchInfo closes the screen.
    m_session->setIds(RouteQuery::text(query, "courseID").value_or(""), RouteQuery::text(query, "lesson").value_or(""),
                      RouteQuery::text(query, "subLesson").value_or(""));
    m_recordInfo = core::at(query, "recordInfo").object<LMRecordModel>();
    m_inTitle = RouteQuery::text(query, "title").value_or("");
    m_subTitle = RouteQuery::text(query, "subTitle").value_or("");
}

void LMLiveViewController::initWithNavigatorURL(const std::string&, const core::ValueMap& query) { readQuery(query); }

bool LMLiveViewController::initWithPatternArguments(const std::vector<std::string>& selectors, const std::vector<std::string>& arguments)
{
    LM_ASSERT_MAIN();
    const std::vector<std::string> expected = {"initWithCourseID:", "lesson:", "subLesson:"};
    // Only the exact selector sequence with three arguments is accepted; anything else returns
    // false and leaves the ids unset.
    if (selectors != expected || arguments.size() != 3)
        return false;
    initWithCourseID(arguments[0], arguments[1], arguments[2]);
    return true;
}

void LMLiveViewController::initWithCourseID(const std::string& courseID, const std::string& lesson, const std::string& subLesson)
{
    LM_ASSERT_MAIN();
    makeParts();
    m_session->setIds(courseID, lesson, subLesson);
}

// False until an entry reply has said recorded mode, and false before the parts exist.
bool LMLiveViewController::enablePullToRefresh() const { return m_session && m_session->recorded(); }

std::shared_ptr<net::HttpOperation> LMLiveViewController::liveRequest(const std::string& method, const std::string& path, core::Json parameters,
                                                                      bool withLiveFields, net::Completion completion)
{
    LM_ASSERT_MAIN();
    return m_session->request(method, path, std::move(parameters), withLiveFields, std::move(completion));
}

// MARK: view

void LMLiveViewController::viewDidLoad()
{
    WListTableViewController::viewDidLoad();
    makeParts();
    // The content view fills the screen and holds the navigation bar, table and chat bar; hudView
    // shows hints in it.
    m_contentView = std::make_shared<ui::View>(view()->bounds());
    m_contentView->setBackgroundColor(ui::Color::clear());
    m_contentView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    view()->addSubview(m_contentView);
    if (pzNavigationBar()) {
        pzNavigationBar()->setBackgroundImage(Stretch::imageWithColor(WColorWithHexAlpha(0x209C61, 0.8)));
        m_contentView->addSubview(pzNavigationBar());
    }
    auto table = tableView();
    m_contentView->addSubview(table);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    // Laid out by the screen alone: the turn into full screen must not squeeze it.
    table->setAutoresizingMask(ui::Autoresizing::None);
    table->setBackgroundColor(ui::Color::white());
    view()->setBackgroundColor(ui::Color::black());
    view()->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);

    LMPlayBackTimeManager::manager()->setShowHistoryView(false);
    makeViewParts();
    // Needs the overlay just made by makeViewParts.
    m_overlay->restartAutoHide();

    // Both calls are virtual, so a replay screen's versions run here.
    fetchInfo();
    networkReachability();

    m_overlay->playerView()->addAction(ui::ControlEvent::TouchUpInside,
                                       core::guarded(weakSelf<LMLiveViewController>(), [this](ui::Control&) { touchDownAction(); }));
    if (pzNavigationBar())
        m_contentView->bringSubviewToFront(pzNavigationBar().get());
}

void LMLiveViewController::makeViewParts()
{
    // The order below matters: playback needs the overlay, the messages need the playback, overlay
    // and chat, and the buttons need the playback.
    const std::weak_ptr<void> owner = weakSelf<LMLiveViewController>();
    const auto hint = [this](const std::string& text, double seconds) { showHint(text, seconds); };
    LMPlayerOverlay::Actions actions;
    actions.leave = [this] { _dismiss(); };
    actions.reload = [this] { fetchInfo(); };
    actions.pause = [this] { m_playback->pause(); };
    actions.watch = [this] { m_playback->resume(true); };
    actions.playVideo = [this] {
        if (auto player = m_playback->mediaPlayer())
            player->play();
    };
    // A tap flips full screen both ways.
    actions.fullScreenTap = [this] { m_overlay->setRotated(!m_overlay->rotated()); };
    // Asked on each use, so the overlay follows the mode set by the latest entry reply.
    actions.live = [this] { return m_session->live(); };
    m_overlay = std::make_unique<LMPlayerOverlay>(owner, *m_calls, m_contentView, view(), pzNavigationBar(), std::move(actions));

    LMLivePlayback::Hooks hooks;
    hooks.urlFor = [this](const std::string& text) { return urlWithString(text); };
    hooks.hint = hint;
    hooks.busy = [this](bool busy) { busy ? showLoading(std::nullopt, true) : hideLoading(true); };
    hooks.playable = [this] { m_buttons->showAll(); };
    hooks.optimisationFailed = [this] { m_buttons->optimisationFailed(); };
    // The play button is wired only once the playback exists, since playerControl goes to it.
    m_playback = std::make_unique<LMLivePlayback>(owner, *m_calls, *m_session, *m_overlay, std::move(hooks));
    // The play button goes through the screen: a replay screen has its own policy.
    m_overlay->bottomBar()->playButton()->addAction(ui::ControlEvent::TouchUpInside, core::guarded(owner, [this](ui::Control&) { playerControl(); }));

    // Shared because the chat is also its text field's delegate.
    m_chat = std::make_shared<LMLiveChat>(*this, *m_calls, *m_session);
    m_chat->chatBar()->textField()->setDelegate(m_chat);
    // Hidden until layoutBelowPlayer shows it in live mode.
    m_chat->chatBar()->setHidden(true);
    m_contentView->addSubview(m_chat->chatBar());

    LMLiveMessages::Hooks messageHooks;
    messageHooks.hint = hint;
    messageHooks.reenter = [this] { fetchInfo(); };
    messageHooks.endEditing = [this] { view()->endEditing(true); };
    m_messages = std::make_unique<LMLiveMessages>(owner, *m_calls, *m_session, *m_playback, *m_overlay, *m_chat, m_contentView, tableView(),
                                                  std::move(messageHooks));
    // The download details are read on each use, so a replay screen's later setRecordInfo or
    // setInTitle is seen.
    m_buttons = std::make_unique<LMLiveNavigationButtons>(owner, *this, *m_calls, *m_session, *m_playback, [this] {
        return LMLiveNavigationButtons::Download{m_recordInfo, m_inTitle, m_subTitle};
    });
}

void LMLiveViewController::viewDidLayoutSubviews()
{
    WListTableViewController::viewDidLayoutSubviews();
    // Layout can come before viewDidLoad has built the parts; nothing is placed then.
    if (!m_contentView)
        return;
    // The overlay places the player first, because layoutBelowPlayer reads the player's frame.
    m_overlay->placeContent();
    m_overlay->layout();
    m_playback->layout();
    layoutBelowPlayer();
}

void LMLiveViewController::layoutBelowPlayer()
{
    const bool rotated = m_overlay->rotated();
    // Example: W 375, H 667, player bottom 211, live mode, tab row T, no keyboard. The bar sits at
    // y 623, and the table spans from 211 + T down to 623. With a 258 keyboard the bar moves to y
    // 365 and the table shrinks by 258; max keeps the height from going negative.
    const double W = m_contentView->bounds().width(), H = m_contentView->bounds().height();
    const double keyboard = m_chat->keyboardHeight();
    const ui::Rect player = m_overlay->playerView()->frame();
    // Live mode for layout excludes recorded mode, whose chat pages in the table without an input
    // bar.
    const bool liveMode = m_session->live() && !enablePullToRefresh();
    auto bar = m_chat->chatBar();
    bar->setHidden(!liveMode || rotated);
    bar->setFrame({0, H - kChatBarHeight - keyboard, W, kChatBarHeight});
    // In full screen the table keeps its place under the video.
    if (!rotated) {
        const double top = player.maxY() + (liveMode ? kLMLiveTabRowHeight : 0);
        const double below = (liveMode ? kChatBarHeight : 0) + keyboard;
        tableView()->setFrame({0, top, W, std::max(0.0, H - top - below)});
    }
    if (pzNavigationBar())
        pzNavigationBar()->setFrame({0, 0, W, rotated ? 44.0 : 64.0});
    m_messages->layout(liveMode, rotated);
}

void LMLiveViewController::touchDownAction()
{
    // A tap on the player toggles the top bar and closes the keyboard.
    m_overlay->setHideTopBar(!m_overlay->hideTopBar());
    m_chat->endEditing();
}

void LMLiveViewController::viewDidAppear(bool animated)
{
    WListTableViewController::viewDidAppear(animated);
    // Restores the landscape, hidden status bar that viewDidDisappear gave up, when the screen
    // returns in full screen.
    if (m_overlay->rotated()) {
        ui::Screen::main().setStatusBarOrientation(ui::InterfaceOrientation::LandscapeLeft);
        ui::Application::shared().setStatusBarHidden(true);
    }
    m_playback->appeared();
    // The layout is forced right away so the chat bar and table follow the keyboard as it moves.
    m_chat->observeKeyboard([this](double height) {
        m_overlay->setKeyboardHeight(height);
        view()->setNeedsLayout();
        view()->layoutIfNeeded();
    });
}

void LMLiveViewController::viewDidDisappear(bool animated)
{
    WListTableViewController::viewDidDisappear(animated);
    m_playback->disappeared();
    // The screens shown instead stand upright with their status bar; the class keeps its full
    // screen for when it comes back.
    if (m_overlay->rotated()) {
        ui::Application::shared().setStatusBarHidden(false);
        ui::Screen::main().setStatusBarOrientation(ui::InterfaceOrientation::Portrait);
    }
}

// MARK: entry

void LMLiveViewController::fetchInfo()
{
    LM_ASSERT_MAIN();
    // Runs again on reload and reenter, and each run's enter sends a new sign.
    LMPlayBackTimeManager::manager()->stop();
    if (!net::Reachability::shared().isReachable()) {
        // Offline, the load failure shows without contacting the live host.
        fetchInfoFail();
        return;
    }
    PZPushClient::sharedInstance()->connectDruminClient();
    if (!m_session->hasIds()) {
        showHint("课程错误", 1);
        // Not while the view loads: the screen is being put in its place then, and a close
        // from inside that would leave it shown.
        m_calls->after(0, [this] { _dismiss(); });
        return;
    }
    m_session->enter([this](const auto& item, const core::Json& value) { entered(item, value); }, [this] { fetchInfoFail(); });
}

void LMLiveViewController::entered(const std::shared_ptr<LMValidateResponseItem>& item, const core::Json& value)
{
    // A present, empty title leaves the bar's title as it is; an absent title sets an empty one.
    if (item->title.value_or("x") != "")
        wNavigationItem()->setTitle(item->title.value_or(""));
    const bool teaching = item->teachingNow;
    prepareView(teaching);
    PZLogManager::log(std::string(teaching ? "LivePage" : "RecordPage"), item->userId);
    // Live mode plays the pull address, recorded mode the recording.
    play(teaching ? item->pullAddressScreenRtmp : item->recordScreenRtmpUrl);
    if (teaching)
        m_messages->entered(value);
}

void LMLiveViewController::prepareView(bool live)
{
    LM_ASSERT_MAIN();
    // Paging is set up here because enablePullToRefresh only now reflects the mode from the reply.
    setupPullToRefreshAndLoadMore();
    m_overlay->setLive(live);
    m_buttons->showOptimizeOnly();
    if (live) {
        m_messages->showTabRow();
        m_contentView->bringSubviewToFront(m_chat->chatBar().get());
        // startAttendance is true only the first time, so the push channel is subscribed once even
        // after re-entries.
        if (m_session->startAttendance())
            m_messages->subscribePushChannel();
    } else if (prlmWrapper()) {
        // Recorded mode starts the wrapper's refresh, whose handler loads the first history page.
        prlmWrapper()->triggerPullToRefresh();
    }
    view()->setNeedsLayout();
}

void LMLiveViewController::fetchInfoFail() { m_overlay->showLoadFailure(); }

void LMLiveViewController::eject(const std::string& hint)
{
    // The hint shows for 0.8 s, and the close follows after kEjectDelay.
    showHint(hint, 0.8);
    m_calls->after(LMLiveSession::kEjectDelay, [this] { _dismiss(); });
}

// MARK: leaving

void LMLiveViewController::dismiss()
{
    LM_ASSERT_MAIN();
    // The quit event is logged on each back tap, including one that only leaves full screen.
    PZLogManager::log(std::string(m_session->eventName("LiveQuitBtn", "RecordQuitBtn")));
    if (m_overlay->rotated()) {
        m_overlay->setRotated(false);
        return;
    }
    // The confirmation carries no title of an earlier alert.
    m_overlay->showAlert("", "确定要退出学习么?", "取消", {}, "确定", [this] {
        PZLogManager::log(std::string(m_session->eventName("LiveQuitConfirmBtn", "RecordQuitConfirmBtn")));
        _dismiss();
    });
}

void LMLiveViewController::_dismiss()
{
    LM_ASSERT_MAIN();
    // A second _dismiss skips the teardown and only closes again.
    if (!closed()) {
        // Calls first: a retry queued just before quitting must not start the video again.
        m_calls->end();
        m_overlay->endNetworkReactions();
        m_playback->end();
        // leave runs after the calls have ended; it sends its request without a completion.
        if (leavesLiveHost())
            m_session->leave();
    }
    Navigation::closeWithCovers(*this);
}

// False before the parts exist.
bool LMLiveViewController::closed() const { return m_calls && m_calls->ended(); }

// MARK: chat and playback

void LMLiveViewController::scrollView_didTriggerPullToRefresh(ui::ScrollView&, WPRLMWrapper& driver) { m_chat->loadHistory(true, &driver); }

// Load more asks the chat for the next, older page.
void LMLiveViewController::scrollView_didTriggerLoadMore(ui::ScrollView&, WPRLMWrapper& driver) { m_chat->loadHistory(false, &driver); }

void LMLiveViewController::scrollViewWillBeginDragging(ui::ScrollView&)
{
    LM_ASSERT_MAIN();
    // m_chat is null until makeViewParts runs.
    if (m_chat)
        m_chat->endEditing();
}

void LMLiveViewController::play(const std::string& address) { m_playback->play(address); }

void LMLiveViewController::playerControl() { m_playback->toggle(); }

// The overlay's reactions; a replay screen may override this and skip them.
void LMLiveViewController::networkReachability() { m_overlay->startNetworkReactions(); }
