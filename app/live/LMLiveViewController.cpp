#include "app/live/LMLiveViewController.h"

#include <algorithm>

#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/LMLiveAlertView.h"
#include "app/kit/UIImage+Stretch.h"
#include "app/kit/UIViewController+Navigation.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigator.h"
#include "app/kit/WPRLMWrapper.h"
#include "app/kit/WTableSection.h"
#include "app/live/LMChatBottomBar.h"
#include "app/live/LMChatCellItem.h"
#include "app/live/LMDelayedCalls.h"
#include "app/live/LMLiveChat.h"
#include "app/live/LMLiveLoadingView.h"
#include "app/live/LMLiveMessages.h"
#include "app/live/LMLivePlayback.h"
#include "app/live/LMLiveSession.h"
#include "app/live/LMPlayerOverlay.h"
#include "app/live/LMValidateResponseItem.h"
#include "app/messages/PZPushClient.h"
#include "app/playback/HitView.h"
#include "app/Classes/Courses/LMDownloadManager.h"
#include "app/playback/LMMediaPlayer.h"
#include "app/playback/LMPlayBackTimeManager.h"
#include "app/playback/LMPlayerToolBottomBar.h"
#include "app/Classes/Courses/LMRecordModel.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/core/Json.h"
#include "platform/core/NotificationCenter.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"

LM_REGISTER_CLASS(ui::ViewController, LMLiveViewController);

namespace {

constexpr double kChatBarHeight = 44;

std::string queryText(const core::ValueMap& query, const char* key)
{
    const core::Value& v = core::at(query, key);
    return v.type() == core::Value::Type::Text || v.type() == core::Value::Type::Integer || v.type() == core::Value::Type::Real ? v.text() : std::string();
}

} // namespace

LMLiveViewController::LMLiveViewController() = default;

LMLiveViewController::~LMLiveViewController()
{
    if (m_calls)
        m_calls->cancelAll();
}

void LMLiveViewController::makeParts()
{
    if (m_session)
        return;
    const std::weak_ptr<void> owner = weakSelf<LMLiveViewController>();
    m_calls = std::make_unique<LMDelayedCalls>(owner);
    m_session = std::make_unique<LMLiveSession>(owner, *m_calls);
    m_session->setEject([this](const std::string& hint) { eject(hint); });
}

void LMLiveViewController::readQuery(const core::ValueMap& query)
{
    makeParts();
    m_session->setIds(RouteQuery::text(query, "courseID").value_or(""), RouteQuery::text(query, "lesson").value_or(""),
                      RouteQuery::text(query, "subLesson").value_or(""));
    m_recordInfo = core::at(query, "recordInfo").object<LMRecordModel>();
    m_inTitle = queryText(query, "title");
    m_subTitle = queryText(query, "subTitle");
}

void LMLiveViewController::initWithNavigatorURL(const std::string&, const core::ValueMap& query) { readQuery(query); }

bool LMLiveViewController::initWithPatternArguments(const std::vector<std::string>& selectors, const std::vector<std::string>& arguments)
{
    LM_ASSERT_MAIN();
    const std::vector<std::string> expected = {"initWithCourseID:", "lesson:", "subLesson:"};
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
    const auto weak = weakSelf<LMLiveViewController>();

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
    makeNavigationButtons();
    m_overlay->restartAutoHide();

    fetchInfo();
    networkReachability();

    m_overlay->playerView()->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { touchDownAction(); }));
    if (pzNavigationBar())
        m_contentView->bringSubviewToFront(pzNavigationBar().get());
}

void LMLiveViewController::makeViewParts()
{
    const auto weak = weakSelf<LMLiveViewController>();
    const std::weak_ptr<void> owner = weakSelf<LMLiveViewController>();
    LMPlayerOverlay::Actions actions;
    actions.leave = [this] { _dismiss(); };
    actions.reload = [this] { fetchInfo(); };
    actions.pause = [this] { m_playback->pause(); };
    actions.watch = [this] { m_playback->resume(true); };
    actions.playVideo = [this] {
        if (auto player = m_playback->mediaPlayer())
            player->play();
    };
    actions.fullScreenTap = [this] { m_overlay->setRotated(!m_overlay->rotated()); };
    actions.live = [this] { return m_session->live(); };
    m_overlay = std::make_unique<LMPlayerOverlay>(owner, *m_calls, m_contentView, view(), pzNavigationBar(), std::move(actions));
    LMLivePlayback::Hooks hooks;
    hooks.urlFor = [this](const std::string& text) { return urlWithString(text); };
    hooks.hint = [this](const std::string& text, double seconds) { showHint(text, seconds); };
    hooks.busy = [this](bool busy) { busy ? showLoading(std::nullopt, true) : hideLoading(true); };
    hooks.playable = [this] { makeBarButtons(); };
    hooks.optimisationFailed = [this] { setOptimizeTitle("优化网络"); };
    m_playback = std::make_unique<LMLivePlayback>(owner, *m_calls, *m_session, *m_overlay, std::move(hooks));
    // The play button goes through the screen: a replay screen has its own policy.
    m_overlay->bottomBar()->playButton()->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { playerControl(); }));

    m_chat = std::make_shared<LMLiveChat>(*this, *m_calls, *m_session);
    m_chat->chatBar()->textField()->setDelegate(m_chat);
    m_chat->chatBar()->setHidden(true);
    m_contentView->addSubview(m_chat->chatBar());

    LMLiveMessages::Hooks messageHooks;
    messageHooks.hint = [this](const std::string& text, double seconds) { showHint(text, seconds); };
    messageHooks.reenter = [this] { fetchInfo(); };
    messageHooks.endEditing = [this] { view()->endEditing(true); };
    m_messages = std::make_unique<LMLiveMessages>(owner, *m_calls, *m_session, *m_playback, *m_overlay, *m_chat, m_contentView, tableView(),
                                                  std::move(messageHooks));
}

void LMLiveViewController::makeNavigationButtons()
{
    const auto weak = weakSelf<LMLiveViewController>();
    m_optimizeNetworkBtn = ui::Button::make(ui::ButtonType::Custom);
    m_optimizeNetworkBtn->setTitle("优化网络", ui::ControlState::Normal);
    m_optimizeNetworkBtn->setTitleColor(ui::Color::white(), ui::ControlState::Normal);
    m_optimizeNetworkBtn->titleLabel()->setFont(WSystemFont(14));
    m_optimizeNetworkBtn->sizeToFit();
    m_optimizeNetworkBtn->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { optimizeNetwork(); }));
    m_downloadButton = ui::Button::make(ui::ButtonType::Custom);
    m_downloadButton->setImage(ui::Image::named("download"), ui::ControlState::Normal);
    m_downloadButton->setImage(ui::Image::named("download_pressed"), ui::ControlState::Highlighted);
    m_downloadButton->sizeToFit();
    m_downloadButton->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { downloadAction(); }));
}

void LMLiveViewController::viewDidLayoutSubviews()
{
    WListTableViewController::viewDidLayoutSubviews();
    if (!m_contentView)
        return;
    m_overlay->placeContent();
    m_overlay->layout();
    m_playback->layout();
    layoutBelowPlayer();
}

void LMLiveViewController::layoutBelowPlayer()
{
    const bool rotated = m_overlay->rotated();
    const double W = m_contentView->bounds().width(), H = m_contentView->bounds().height();
    const ui::Rect player = m_overlay->playerView()->frame();
    const bool liveMode = m_session->live() && !enablePullToRefresh();
    auto bar = m_chat->chatBar();
    bar->setHidden(!liveMode || rotated);
    bar->setFrame({0, H - kChatBarHeight - m_keyboardHeight, W, kChatBarHeight});
    // In full screen the table keeps its place under the video.
    if (!rotated) {
        const double top = player.maxY() + (liveMode ? kLMLiveTabRowHeight : 0);
        const double below = (liveMode ? kChatBarHeight : 0) + m_keyboardHeight;
        tableView()->setFrame({0, top, W, std::max(0.0, H - top - below)});
    }
    if (pzNavigationBar())
        pzNavigationBar()->setFrame({0, 0, W, rotated ? 44.0 : 64.0});
    m_messages->layout(liveMode, rotated);
}

void LMLiveViewController::touchDownAction()
{
    LM_ASSERT_MAIN();
    m_overlay->setHideTopBar(!m_overlay->hideTopBar());
    m_chat->endEditing();
}

void LMLiveViewController::keyboardWillShow(const core::Notification& notification)
{
    LM_ASSERT_MAIN();
    auto table = tableView();
    const bool atEnd = table->contentOffset().y + table->bounds().height() > table->contentSize().height - 15;
    const auto end = core::at(notification.userInfo, ui::KeyboardFrameEndUserInfoKey).object<ui::Rect>();
    m_keyboardHeight = end ? end->height() : 0;
    m_overlay->setKeyboardHeight(m_keyboardHeight);
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
    if (atEnd)
        table->setContentOffset({0, std::max(table->contentSize().height - table->bounds().height(), 0.0)}, false);
}

void LMLiveViewController::keyboardWillHide(const core::Notification&)
{
    LM_ASSERT_MAIN();
    m_keyboardHeight = 0;
    m_overlay->setKeyboardHeight(0);
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
}

void LMLiveViewController::viewDidAppear(bool animated)
{
    WListTableViewController::viewDidAppear(animated);
    const auto weak = weakSelf<LMLiveViewController>();
    m_playback->back();
    auto& center = core::NotificationCenter::defaultCenter();
    if (m_keyboardLifetime.size() == 0) {
        for (const auto& name : {ui::KeyboardWillShowNotification, ui::KeyboardDidShowNotification})
            m_keyboardLifetime += center.addObserver(name, nullptr, core::guarded(weak, [this](const core::Notification& n) { keyboardWillShow(n); }));
        for (const auto& name : {ui::KeyboardWillHideNotification, ui::KeyboardDidHideNotification})
            m_keyboardLifetime += center.addObserver(name, nullptr, core::guarded(weak, [this](const core::Notification& n) { keyboardWillHide(n); }));
    }
    observeAppearance();
}

void LMLiveViewController::observeAppearance()
{
    const auto weak = weakSelf<LMLiveViewController>();
    auto& center = core::NotificationCenter::defaultCenter();
    m_appearanceLifetime.clear();
    m_appearanceLifetime += center.addObserver(ui::ApplicationDidBecomeActiveNotification, nullptr,
                                               core::guarded(weak, [this](const core::Notification&) { m_playback->back(); }));
    m_appearanceLifetime += center.addObserver(ui::ApplicationWillResignActiveNotification, nullptr,
                                               core::guarded(weak, [this](const core::Notification&) { m_playback->away(false); }));
}

void LMLiveViewController::viewDidDisappear(bool animated)
{
    WListTableViewController::viewDidDisappear(animated);
    m_playback->away(true);
    if (m_overlay->rotated())
        ui::Application::shared().setStatusBarHidden(false);
    m_appearanceLifetime.clear();
}

// MARK: entry

void LMLiveViewController::fetchInfo()
{
    LM_ASSERT_MAIN();
    LMPlayBackTimeManager::manager()->stop();
    if (!net::Reachability::shared().isReachable()) {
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
    if (item->title.value_or("x") != "")
        wNavigationItem()->setTitle(item->title.value_or(""));
    const bool teaching = item->teachingNow;
    prepareView(teaching);
    if (teaching) {
        PZLogManager::log(std::string("LivePage"), item->userId);
        play(item->pullAddressScreenRtmp);
        const std::string type = core::asText(core::at(value, "type"));
        if (type == "forbidChat" || type == "forbidAllChat") {
            m_chat->endEditing();
            showHint("您已被禁言", 1);
            m_chat->chatBar()->forbidChat();
            m_chat->appendNotice("提示:课堂禁止发言");
            m_chat->refreshOnNextTurn();
        }
    } else {
        PZLogManager::log(std::string("RecordPage"), item->userId);
        play(item->recordScreenRtmpUrl);
    }
}

void LMLiveViewController::prepareView(bool live)
{
    LM_ASSERT_MAIN();
    setupPullToRefreshAndLoadMore();
    m_overlay->setLive(live);
    wNavigationItem()->setRightBarButtonItems({std::make_shared<ui::BarButtonItem>(m_optimizeNetworkBtn)});
    if (live) {
        m_messages->showTabRow();
        m_contentView->bringSubviewToFront(m_chat->chatBar().get());
        if (m_session->startAttendance())
            subscribePushChannel();
    } else if (prlmWrapper()) {
        prlmWrapper()->triggerPullToRefresh();
    }
    view()->setNeedsLayout();
}

void LMLiveViewController::subscribePushChannel()
{
    const auto weak = weakSelf<LMLiveViewController>();
    auto push = PZPushClient::sharedInstance();
    m_pushLifetime += push->messageSignal().subscribe(core::guarded(weak, [this](const core::Json& elements) { m_messages->didReceiveMessage(elements); }));
    m_pushLifetime += push->disconnectSignal().subscribe(
        core::guarded(weak, [this](const std::shared_ptr<DruminClient>&) { didDisConnect(); }));
    m_pushLifetime += push->connectSignal().subscribe(core::guarded(weak, [this](bool success) { didConnect(success); }));
}

void LMLiveViewController::fetchInfoFail() { m_overlay->showLoadFailure(); }

void LMLiveViewController::eject(const std::string& hint)
{
    showHint(hint, 0.8);
    m_calls->after(LMLiveSession::kEjectDelay, [this] { _dismiss(); });
}

void LMLiveViewController::dismiss()
{
    LM_ASSERT_MAIN();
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
    // Torn down already: a close that did not take still closes.
    if (m_calls->ended()) {
        closeScreen();
        return;
    }
    m_playback->drop(false);
    m_calls->end();
    m_overlay->endNetworkReactions();
    auto counter = LMPlayBackTimeManager::manager();
    if (!m_playback->playUrl().empty())
        counter->recordingPlaybackTime(counter->playBackTime(), m_playback->playUrl());
    counter->stop();
    counter->setShowHistoryView(false);
    m_session->leave();
    closeScreen();
}

void LMLiveViewController::closeScreen()
{
    auto self = selfAs<ui::ViewController>();
    auto navigation = navigationController();
    // What is presented over the class goes with it.
    for (const auto& presenter : {std::static_pointer_cast<ui::ViewController>(navigation), self})
        if (presenter && presenter->presentedViewController())
            presenter->dismissViewControllerAnimated(false);
    if (navigation) {
        const auto stack = navigation->viewControllers();
        const auto at = std::find(stack.begin(), stack.end(), self);
        if (at != stack.end() && at != stack.begin()) {
            // The screens pushed over the class close with it.
            if (at + 1 == stack.end())
                navigation->popViewControllerAnimated(true);
            else
                navigation->setViewControllers({stack.begin(), at}, true);
            return;
        }
        if (at == stack.end())
            return; // closed already
    }
    if (presentingViewController() || (navigation && navigation->presentingViewController()))
        Navigation::pzDismissViewControllerAnimated(*this, true);
}

// MARK: chat

void LMLiveViewController::scrollView_didTriggerPullToRefresh(ui::ScrollView&, WPRLMWrapper& driver) { m_chat->loadHistory(true, &driver); }

void LMLiveViewController::scrollView_didTriggerLoadMore(ui::ScrollView&, WPRLMWrapper& driver) { m_chat->loadHistory(false, &driver); }

void LMLiveViewController::scrollViewWillBeginDragging(ui::ScrollView&)
{
    LM_ASSERT_MAIN();
    if (m_chat)
        m_chat->endEditing();
}

void LMLiveViewController::didConnect(bool success) { m_chat->connected(success); }

void LMLiveViewController::didDisConnect() { m_chat->disconnected(); }

// MARK: playback and the navigation bar's buttons

void LMLiveViewController::play(const std::string& address) { m_playback->play(address); }

void LMLiveViewController::playerControl() { m_playback->toggle(); }

void LMLiveViewController::makeBarButtons()
{
    if (!m_playback->localVideoPath().empty())
        return;
    std::vector<std::shared_ptr<ui::BarButtonItem>> buttons{std::make_shared<ui::BarButtonItem>(m_optimizeNetworkBtn)};
    if (!m_session->live())
        buttons.push_back(std::make_shared<ui::BarButtonItem>(m_downloadButton));
    wNavigationItem()->setRightBarButtonItems(std::move(buttons));
}

void LMLiveViewController::networkReachability() { m_overlay->startNetworkReactions(); }

void LMLiveViewController::optimizeNetwork()
{
    LM_ASSERT_MAIN();
    const auto weak = weakSelf<LMLiveViewController>();
    OptimizeComplete complete = core::guarded(weak, [this](bool, std::optional<std::vector<std::string>> addresses,
                                                           std::shared_ptr<ui::ViewController> screen) { optimized(addresses, screen); });
    URLAction::openWithQuery("lm://optimize_network", {{"isLive", m_session->live()}, {"complete", complete}});
}

void LMLiveViewController::optimized(const std::optional<std::vector<std::string>>& addresses, const std::shared_ptr<ui::ViewController>& screen)
{
    if (auto w = std::dynamic_pointer_cast<WViewController>(screen))
        w->dismiss();
    if (addresses && !addresses->empty()) {
        setOptimizeTitle("网络已优化");
        m_playback->setIpUrl(addresses->front());
    } else {
        setOptimizeTitle("优化网络");
    }
    // After the optimisation screen has gone.
    m_calls->after(0, [this] {
        auto counter = LMPlayBackTimeManager::manager();
        counter->setPlayBackTime(0);
        counter->pause();
        play(m_playback->playUrl());
    });
}

void LMLiveViewController::setOptimizeTitle(const std::string& title)
{
    m_optimizeNetworkBtn->setTitle(title, ui::ControlState::Normal);
    m_optimizeNetworkBtn->sizeToFit();
    // The bar places its buttons by their sizes: a longer title must move the button in.
    if (pzNavigationBar())
        pzNavigationBar()->setNeedsLayout();
}

void LMLiveViewController::downloadAction()
{
    LM_ASSERT_MAIN();
    PZLogManager::log(std::string("LiveDownloadBtn"));
    if (!m_recordInfo) {
        showHint("暂不提供下载", 1);
        return;
    }
    m_playback->pause();
    auto manager = LMDownloadManager::sharedInstance();
    int status = 3;
    if (manager->hasDownloaded(m_recordInfo->name))
        status = 2;
    else if (!manager->isDownloading(m_recordInfo->name))
        manager->addOperationWithRecordInfo(m_recordInfo, m_inTitle, m_subTitle);
    URLAction::openWithQuery("lm://download_center", {{"status", status}});
}
