#include "app/live/LMLiveViewController.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/Classes/Settings/LMSettings.h"
#include "app/account/WUser.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/LMLiveAlertView.h"
#include "app/messages/PZPushClient.h"
#include "app/kit/UIViewController+Navigation.h"
#include "app/kit/UIImage+Stretch.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WPRLMWrapper.h"
#include "app/kit/WTableSection.h"
#include "app/live/LMChatBottomBar.h"
#include "app/kit/WNavigator.h"
#include "app/live/LMChatCellItem.h"
#include "app/live/LMChatStatusItem.h"
#include "app/live/LMLiveLoadingView.h"
#include "app/live/LMLiveSectionItem.h"
#include "app/live/LMNoticeChatCellItem.h"
#include "app/live/LMNoticeListItem.h"
#include "app/live/LMNoticeListViewController.h"
#include "app/live/LMQuestionViewController.h"
#include "app/live/LMValidateResponseItem.h"
#include "app/playback/HitView.h"
#include "app/playback/LMDownloadManager.h"
#include "app/playback/LMMediaPlayer.h"
#include "app/playback/LMPanImageView.h"
#include "app/playback/LMPlayBackTimeManager.h"
#include "app/playback/LMPlayerHistoryView.h"
#include "app/playback/LMPlayerProgressSlider.h"
#include "app/playback/LMPlayerToolBottomBar.h"
#include "app/playback/LMPlayerToolSideView.h"
#include "app/playback/LMRecordModel.h"
#include "platform/core/Assert.h"
#include "platform/core/Bundle.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Label.h"
#include "platform/core/Crypto.h"
#include "platform/core/Guard.h"
#include "platform/core/Json.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/VideoView.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"

LM_REGISTER_CLASS(ui::ViewController, LMLiveViewController);

namespace {

const char* const kSignKey = "SIGNKEY";
constexpr double kChatBarHeight = 44;
constexpr double kTabRowHeight = 48;
// How often a replaced player is checked for being gone before its successor is made.
constexpr core::Seconds kPlayerGoneCheck = 0.1;

// The control messages of the push channel; every other type is a chat line.
bool isControlType(const std::string& type)
{
    static const char* const types[] = {"startPushing", "stopPlay", "forbidChat", "forbidAllChat", "allowChat", "allowAllChat",
                                        "noticeAll", "noticeSingle", "question", "answerStatistics", "stopSubmitAnswer"};
    return std::any_of(std::begin(types), std::end(types), [&](const char* t) { return type == t; });
}

// A plain host name or address with an optional port, nothing more.
bool isPlainHostPort(const std::string& text)
{
    const size_t colon = text.find(':');
    const std::string host = text.substr(0, colon);
    if (host.empty() || host.size() > 253)
        return false;
    for (unsigned char c : host)
        if (!std::isalnum(c) && c != '.' && c != '-')
            return false;
    if (colon == std::string::npos)
        return true;
    const std::string port = text.substr(colon + 1);
    return !port.empty() && port.size() <= 5 && std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }) &&
           std::stoi(port) <= 65535;
}

std::string appVersion() { return core::asText(core::Bundle::main().infoValue("CFBundleShortVersionString")); }

std::string queryText(const core::ValueMap& query, const char* key)
{
    const core::Value& v = core::at(query, key);
    return v.type() == core::Value::Type::Text || v.type() == core::Value::Type::Integer || v.type() == core::Value::Type::Real ? v.text() : std::string();
}

} // namespace

LMLiveViewController::LMLiveViewController() = default;

LMLiveViewController::~LMLiveViewController()
{
    cancelPerforms();
    if (m_mediaPlayer) {
        m_mediaPlayer->stop();
        m_mediaPlayer->shutdown();
    }
}

void LMLiveViewController::commonInit()
{
    m_messages.clear();
    // The live host gets the screen's own time-out per request (liveRequest), so other callers
    // of the shared manager keep theirs.
    m_networkManager = LMHTTPManager::liveManager();
    m_isSubscriber = false;
}

void LMLiveViewController::initWithNavigatorURL(const std::string& url, const core::ValueMap& query)
{
    m_courseID = RouteQuery::text(query, "courseID").value_or("");
    m_lesson = RouteQuery::text(query, "lesson").value_or("");
    m_subLesson = RouteQuery::text(query, "subLesson").value_or("");
    m_recordInfo = core::at(query, "recordInfo").object<LMRecordModel>();
    m_inTitle = queryText(query, "title");
    m_subTitle = queryText(query, "subTitle");
    commonInit();
}

bool LMLiveViewController::initWithPatternArguments(const std::vector<std::string>& selectors, const std::vector<std::string>& arguments)
{
    const std::vector<std::string> expected = {"initWithCourseID:", "lesson:", "subLesson:"};
    if (selectors != expected || arguments.size() != 3)
        return false;
    initWithCourseID(arguments[0], arguments[1], arguments[2]);
    return true;
}

void LMLiveViewController::initWithCourseID(const std::string& courseID, const std::string& lesson, const std::string& subLesson)
{
    m_courseID = courseID;
    m_lesson = lesson;
    m_subLesson = subLesson;
    commonInit();
}

bool LMLiveViewController::enablePullToRefresh() const { return m_validateItem && !m_validateItem->teachingNow; }

// MARK: view

void LMLiveViewController::viewDidLoad()
{
    WListTableViewController::viewDidLoad();
    const auto weak = std::weak_ptr<LMLiveViewController>(selfAs<LMLiveViewController>());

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
    table->setBackgroundColor(ui::Color::white());
    view()->setBackgroundColor(ui::Color::black());
    view()->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);

    auto counter = LMPlayBackTimeManager::manager();
    counter->setShowHistoryView(false);
    m_alertView = std::make_shared<LMLiveAlertView>();

    setupPlayerArea();
    m_chatBar = std::make_shared<LMChatBottomBar>();
    m_chatBar->textField()->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(selfAs<LMLiveViewController>()));
    m_chatBar->setHidden(true);
    m_contentView->addSubview(m_chatBar);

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
    restartAutoHide();

    fetchInfo();
    networkReachability();

    m_playerView->addGestureRecognizer(std::make_shared<ui::PanGestureRecognizer>(
        core::guarded(weak, [this](ui::GestureRecognizer& g) { panProgressSlide(g); })));
    m_playerView->addAction(ui::ControlEvent::TouchDown, core::guarded(weak, [this](ui::Control&) { restartAutoHide(); }));
    m_playerView->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { touchDownAction(); }));
    if (pzNavigationBar())
        m_contentView->bringSubviewToFront(pzNavigationBar().get());
}

void LMLiveViewController::setupPlayerArea()
{
    const auto weak = std::weak_ptr<LMLiveViewController>(selfAs<LMLiveViewController>());
    m_playerView = std::make_shared<HitView>();
    m_playerView->setBackgroundColor(ui::Color::black());
    m_contentView->addSubview(m_playerView);

    m_playerToolBottomBar = std::make_shared<LMPlayerToolBottomBar>();
    m_playerView->addSubview(m_playerToolBottomBar);
    m_playerToolBottomBar->playButton()->addAction(ui::ControlEvent::TouchUpInside,
                                                   core::guarded(weak, [this](ui::Control&) { playerControl(); }));
    m_playerToolBottomBar->progressSlider()->setValueChanged(core::guarded(weak, [this](LMPlayerProgressSlider&, float seconds) {
        restartAutoHide();
        seekTo(seconds);
    }));
    m_lifetime += m_playerToolBottomBar->fullScreenToggleSignal().subscribe(core::guarded(weak, [this](const core::Unit&) {
        PZLogManager::log(std::string(eventName("LiveFullScreenBtn", "RecordFullScreenBtn")));
        setRotated(!m_rotated);
    }));

    m_sideView = std::make_shared<LMPlayerToolSideView>();
    m_sideView->setSetRate(core::guarded(weak, [this](float rate) { setRate(rate); }));
    m_sideView->setBackToPlay(core::guarded(weak, [this] { backTen(); }));
    m_playerView->addSubview(m_sideView);

    auto slider = m_playerToolBottomBar->progressSlider();
    m_lifetime += LMPlayBackTimeManager::manager()->playBackTimeObservable().subscribe(
        [weakSlider = std::weak_ptr<LMPlayerProgressSlider>(slider)](double t) {
            if (auto s = weakSlider.lock())
                s->setProgress(float(t));
        });
}

void LMLiveViewController::viewDidLayoutSubviews()
{
    WListTableViewController::viewDidLayoutSubviews();
    if (!m_contentView)
        return;
    placeContent();
    const double W = m_contentView->bounds().width(), H = m_contentView->bounds().height();
    const ui::Rect player = m_rotated ? m_contentView->bounds() : ui::Rect{0, 20, W, W * 9 / 16};
    m_playerView->setFrame(player);
    const double w = player.width(), h = player.height();
    m_sideView->setFrame({w - 42, h / 2 - 48, 42, 96});
    m_playerToolBottomBar->setFrame({0, h - 42, w, 42});
    if (m_historyView)
        m_historyView->setFrame({0, h - 102, 208, 34});
    if (m_mediaPlayer && m_mediaPlayer->view())
        m_mediaPlayer->view()->setFrame(m_playerView->bounds());
    if (m_loadingView)
        m_loadingView->setFrame(m_playerView->bounds());
    if (m_panImageView)
        m_panImageView->setCenter({w / 2, h / 2});

    const bool liveMode = m_live && !enablePullToRefresh();
    const bool chatShown = liveMode && !m_rotated;
    m_chatBar->setHidden(!chatShown);
    m_chatBar->setFrame({0, H - kChatBarHeight - m_keyboardHeight, W, kChatBarHeight});
    if (m_sectionItemCell) {
        m_sectionItemCell->setHidden(!liveMode || m_rotated);
        m_sectionItemCell->setFrame({0, player.maxY(), W, kTabRowHeight});
    }
    // In full screen the table keeps its place under the video.
    if (!m_rotated) {
        const double top = player.maxY() + (liveMode ? kTabRowHeight : 0);
        const double below = (liveMode ? kChatBarHeight : 0) + m_keyboardHeight;
        tableView()->setFrame({0, top, W, std::max(0.0, H - top - below)});
    }
    if (pzNavigationBar())
        pzNavigationBar()->setFrame({0, 0, W, m_rotated ? 44.0 : 64.0});
    if (m_questionController && m_questionController->view()->superview() == m_contentView)
        m_questionController->view()->setFrame(questionFrame());
}

ui::Rect LMLiveViewController::questionFrame() const
{
    const ui::Rect player = m_playerView->frame();
    const ui::Rect content = m_contentView->bounds();
    return m_rotated ? player : ui::Rect{0, player.maxY(), content.width(), std::max(0.0, content.height() - player.maxY())};
}

void LMLiveViewController::setRotated(bool rotated)
{
    if (rotated == m_rotated)
        return;
    m_rotated = rotated;
    m_playerToolBottomBar->setRotated(rotated);
    if (m_loadingView)
        m_loadingView->bgView()->setImage(ui::Image::named(rotated ? "loading_bg_h" : "loading_bg_v"));
    // Leaving full screen gives the status bar its portrait back.
    ui::Screen::main().setStatusBarOrientation(rotated ? ui::InterfaceOrientation::LandscapeLeft : ui::InterfaceOrientation::Portrait);
    const auto weak = std::weak_ptr<LMLiveViewController>(selfAs<LMLiveViewController>());
    ui::View::animate(
        0.5,
        [this, rotated] {
            m_contentView->setTransform(rotated ? ui::AffineTransform::rotation(M_PI / 2) : ui::AffineTransform());
            placeContent();
        },
        core::guarded(weak, [this](bool) { ui::Application::shared().setStatusBarHidden(m_rotated); }));
    view()->setNeedsLayout();
}

void LMLiveViewController::placeContent()
{
    // Turned a quarter in full screen: the content's own width runs along the screen's height.
    const ui::Rect screen = view()->bounds();
    m_contentView->setCenter(screen.center());
    m_contentView->setBounds(m_rotated ? ui::Rect{0, 0, screen.height(), screen.width()} : ui::Rect{0, 0, screen.width(), screen.height()});
}

void LMLiveViewController::setHideTopBar(bool hide)
{
    if (hide == m_hideTopBar)
        return;
    m_hideTopBar = hide;
    std::vector<std::shared_ptr<ui::View>> bars{m_playerToolBottomBar, m_sideView};
    if (pzNavigationBar())
        bars.push_back(pzNavigationBar());
    const auto weak = std::weak_ptr<LMLiveViewController>(selfAs<LMLiveViewController>());
    if (hide) {
        ui::View::animate(
            0.4,
            [bars] {
                for (const auto& bar : bars)
                    bar->setAlpha(0);
            },
            core::guarded(weak, [this, bars](bool) {
                // A tap may have brought them back meanwhile.
                if (!m_hideTopBar)
                    return;
                for (const auto& bar : bars)
                    bar->setHidden(true);
            }));
        return;
    }
    for (const auto& bar : bars) {
        bar->setHidden(bar == m_sideView && m_live);
        bar->setAlpha(0);
    }
    ui::View::animate(0.4, [bars] {
        for (const auto& bar : bars)
            bar->setAlpha(1);
    });
}

void LMLiveViewController::restartAutoHide()
{
    if (m_autoHideTimer)
        m_autoHideTimer->invalidate();
    m_autoHideTimer = performAfter(kAutoHideDelay, [this] { setHideTopBar(true); });
}

void LMLiveViewController::touchDownAction()
{
    setHideTopBar(!m_hideTopBar);
    m_chatBar->endEditing(true);
}

void LMLiveViewController::keyboardWillShow(const core::Notification& notification)
{
    auto table = tableView();
    const bool atEnd = table->contentOffset().y + table->bounds().height() > table->contentSize().height - 15;
    const auto end = core::at(notification.userInfo, ui::KeyboardFrameEndUserInfoKey).object<ui::Rect>();
    m_keyboardHeight = end ? end->height() : 0;
    m_alertView->setKeyboardHeight(m_keyboardHeight);
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
    if (atEnd)
        table->setContentOffset({0, std::max(table->contentSize().height - table->bounds().height(), 0.0)}, false);
}

void LMLiveViewController::keyboardWillHide(const core::Notification&)
{
    m_keyboardHeight = 0;
    m_alertView->setKeyboardHeight(0);
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
}

void LMLiveViewController::viewDidAppear(bool animated)
{
    WListTableViewController::viewDidAppear(animated);
    const auto weak = std::weak_ptr<LMLiveViewController>(selfAs<LMLiveViewController>());
    if (m_needGoOn && m_mediaPlayer) {
        m_mediaPlayer->play();
        if (m_mediaPlayer->loadState() & media::LoadState::Playable)
            LMPlayBackTimeManager::manager()->start();
    }
    m_needGoOn = false;
    auto& center = core::NotificationCenter::defaultCenter();
    if (m_keyboardLifetime.size() == 0) {
        for (const auto& name : {ui::KeyboardWillShowNotification, ui::KeyboardDidShowNotification})
            m_keyboardLifetime += center.addObserver(name, nullptr, core::guarded(weak, [this](const core::Notification& n) { keyboardWillShow(n); }));
        for (const auto& name : {ui::KeyboardWillHideNotification, ui::KeyboardDidHideNotification})
            m_keyboardLifetime += center.addObserver(name, nullptr, core::guarded(weak, [this](const core::Notification& n) { keyboardWillHide(n); }));
    }
    m_appearanceLifetime.clear();
    m_appearanceLifetime += center.addObserver(ui::ApplicationDidBecomeActiveNotification, nullptr,
                                               core::guarded(weak, [this](const core::Notification&) {
                                                   if (!m_needGoOn)
                                                       return;
                                                   m_needGoOn = false;
                                                   if (!m_mediaPlayer)
                                                       return;
                                                   // The counter goes on with the video it counts.
                                                   m_mediaPlayer->play();
                                                   if (m_mediaPlayer->loadState() & media::LoadState::Playable)
                                                       LMPlayBackTimeManager::manager()->start();
                                               }));
    m_appearanceLifetime += center.addObserver(ui::ApplicationWillResignActiveNotification, nullptr,
                                               core::guarded(weak, [this](const core::Notification&) {
                                                   m_needGoOn = true;
                                                   LMPlayBackTimeManager::manager()->pause();
                                                   if (m_mediaPlayer)
                                                       m_mediaPlayer->pause();
                                               }));
}

void LMLiveViewController::viewDidDisappear(bool animated)
{
    WListTableViewController::viewDidDisappear(animated);
    if (m_mediaPlayer && m_mediaPlayer->isPlaying()) {
        m_needGoOn = true;
        LMPlayBackTimeManager::manager()->pause();
        m_mediaPlayer->pause();
    }
    if (m_rotated)
        ui::Application::shared().setStatusBarHidden(false);
    m_appearanceLifetime.clear();
}

// MARK: delayed calls

std::shared_ptr<core::Timer> LMLiveViewController::performAfter(core::Seconds delay, std::function<void()> fn)
{
    if (m_tornDown)
        return nullptr;
    std::erase_if(m_performs, [](const auto& t) { return !t->isValid(); });
    const auto weak = std::weak_ptr<LMLiveViewController>(selfAs<LMLiveViewController>());
    m_performs.push_back(core::Timer::schedule(delay, false, core::guarded(weak, [fn = std::move(fn)](core::Timer&) { fn(); })));
    return m_performs.back();
}

void LMLiveViewController::cancelPerforms()
{
    for (auto& timer : m_performs)
        timer->invalidate();
    m_performs.clear();
}

void LMLiveViewController::refreshOnNextTurn()
{
    performAfter(0, [this] { updateMessage(); });
}

void LMLiveViewController::showChatHistory()
{
    performAfter(0, [this] { setOneDItems(m_messages); });
}

// MARK: live host

core::Json LMLiveViewController::liveCommonFields() const
{
    return core::Json{{"courseId", m_courseID},
                      {"lessonId", lessonID()},
                      {"isTest", 0},
                      {"isLive", m_live ? 1 : 0},
                      {"version", "course." + appVersion() + ".ios"},
                      {"r", core::now() * 1000}};
}

std::shared_ptr<net::HttpOperation> LMLiveViewController::liveRequest(const std::string& method, const std::string& path,
                                                                      core::Json parameters, bool withLiveFields,
                                                                      net::Completion completion)
{
    if (!parameters.is_object())
        parameters = core::Json::object();
    if (withLiveFields) {
        const core::Json fields = liveCommonFields();
        for (const auto& [key, value] : fields.items())
            if (!parameters.contains(key))
                parameters[key] = value;
    }
    const auto weak = std::weak_ptr<LMLiveViewController>(selfAs<LMLiveViewController>());
    if (completion)
        completion = core::guarded(weak, std::move(completion));
    return m_networkManager->send(method, path, parameters, kLiveRequestTimeout, std::move(completion));
}

// MARK: entry

std::string LMLiveViewController::md5(const std::string& text)
{
    std::string hex = core::Crypto::md5Hex(std::string_view(text.c_str()));
    std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return hex;
}

std::string LMLiveViewController::entrySign()
{
    const std::string sign = md5(WUser::sharedInstance()->userID() + m_courseID + std::to_string(core::now()));
    core::UserDefaults::standard().setObject(sign, kSignKey);
    return sign;
}

void LMLiveViewController::fetchInfo()
{
    LM_ASSERT_MAIN();
    LMPlayBackTimeManager::manager()->stop();
    if (!net::Reachability::shared().isReachable()) {
        fetchInfoFail();
        return;
    }
    PZPushClient::sharedInstance()->connectDruminClient();
    if (m_courseID.empty() || m_lesson.empty() || m_subLesson.empty()) {
        showHint("课程错误", 1);
        _dismiss();
        return;
    }
    core::Json parameters{{"courseId", m_courseID}, {"lessonId", lessonID()}, {"client", "iphone"}, {"sign", entrySign()}};
    liveRequest("GET", "validateAndEntry", std::move(parameters), true,
                [this](const auto&, const std::optional<core::Json>& reply, const std::optional<net::Error>& error) {
                    didEnter(reply, error);
                });
}

void LMLiveViewController::didEnter(const std::optional<core::Json>& reply, const std::optional<net::Error>& error)
{
    if (error || !reply || reply->is_null() || (reply->is_structured() && reply->empty())) {
        fetchInfoFail();
        return;
    }
    const core::Json& value = core::at(*reply, "value");
    m_validateItem = WObject::create<LMValidateResponseItem>(value);
    if (m_validateItem->title.value_or("x") != "")
        wNavigationItem()->setTitle(m_validateItem->title.value_or(""));
    const bool teaching = m_validateItem->teachingNow;
    prepareView(teaching);
    m_live = teaching;
    if (teaching) {
        PZLogManager::log(std::string("LivePage"), m_validateItem->userId);
        play(m_validateItem->pullAddressScreenRtmp);
        const std::string type = core::asText(core::at(value, "type"));
        if (type == "forbidChat" || type == "forbidAllChat") {
            m_chatBar->endEditing(true);
            showHint("您已被禁言", 1);
            m_chatBar->forbidChat();
            m_messages.push_back(std::make_shared<LMNoticeChatCellItem>()->applyNotice("提示:课堂禁止发言"));
            refreshOnNextTurn();
        }
    } else {
        PZLogManager::log(std::string("RecordPage"), m_validateItem->userId);
        play(m_validateItem->recordScreenRtmpUrl);
    }
}

void LMLiveViewController::prepareView(bool live)
{
    setupPullToRefreshAndLoadMore();
    m_playerToolBottomBar->setIsLive(live);
    m_sideView->setHidden(live);
    wNavigationItem()->setRightBarButtonItems({std::make_shared<ui::BarButtonItem>(m_optimizeNetworkBtn)});
    if (live) {
        if (!sectionItemCell()->superview())
            m_contentView->addSubview(m_sectionItemCell);
        m_contentView->bringSubviewToFront(m_chatBar.get());
        if (!m_isSubscriber) {
            m_isSubscriber = true;
            subscribePushChannel();
            performAfter(kFirstHeartbeatDelay, [this] { heartBeatAction(); });
        }
    } else if (prlmWrapper()) {
        prlmWrapper()->triggerPullToRefresh();
    }
    view()->setNeedsLayout();
}

void LMLiveViewController::subscribePushChannel()
{
    const auto weak = std::weak_ptr<LMLiveViewController>(selfAs<LMLiveViewController>());
    auto push = PZPushClient::sharedInstance();
    m_pushLifetime += push->messageSignal().subscribe(core::guarded(weak, [this](const core::Json& elements) { didReceiveMessage(elements); }));
    m_pushLifetime += push->disconnectSignal().subscribe(
        core::guarded(weak, [this](const std::shared_ptr<DruminClient>&) { didDisConnect(); }));
    m_pushLifetime += push->connectSignal().subscribe(core::guarded(weak, [this](bool success) { didConnect(success); }));
}

// MARK: attendance

void LMLiveViewController::heartBeatAction()
{
    LM_ASSERT_MAIN();
    liveRequest("GET", "heartbeat", core::Json{{"courseId", m_courseID}, {"lessonId", lessonID()}}, true,
                [this](const auto&, const std::optional<core::Json>& reply, const std::optional<net::Error>& error) {
                    didHeartbeat(reply, error);
                });
}

void LMLiveViewController::didHeartbeat(const std::optional<core::Json>& reply, const std::optional<net::Error>& error)
{
    if (error)
        return; // the heartbeats end; the class goes on
    const auto beat = WObject::create<HeartbeatItem>(core::at(reply.value_or(core::Json()), "value"));
    // A reply without a sign proves nothing about another device: only a different sign ends the visit.
    if (beat->sign && *beat->sign != core::UserDefaults::standard().stringForKey(kSignKey)) {
        showHint("已在其它端登录", 0.8);
        performAfter(1, [this] { _dismiss(); });
        return;
    }
    if (beat->t)
        // Whole seconds, and never so soon that a reply could make the client flood the host.
        performAfter(std::max(kMinHeartbeatDelay, std::floor(*beat->t)), [this] { heartBeatAction(); });
}

void LMLiveViewController::leaveClass()
{
    liveRequest("GET", "leave", core::Json{{"courseId", m_courseID}, {"lessonId", lessonID()}}, true, {});
}

void LMLiveViewController::showAlert(const std::string& title, const std::string& content, const std::string& left,
                                     std::function<void()> leftBlock, const std::string& right, std::function<void()> rightBlock)
{
    const auto weak = std::weak_ptr<LMLiveViewController>(selfAs<LMLiveViewController>());
    m_alertView->setTitle(title);
    m_alertView->setContent(content);
    m_alertView->setTitle1(left);
    m_alertView->setTitle2(right);
    m_alertView->setBlock1(leftBlock ? core::guarded(weak, std::move(leftBlock)) : LMLiveAlertView::Block());
    m_alertView->setBlock2(rightBlock ? core::guarded(weak, std::move(rightBlock)) : LMLiveAlertView::Block());
    m_contentView->addSubview(m_alertView);
}

void LMLiveViewController::fetchInfoFail()
{
    PZLogManager::log(std::string(eventName("LiveNoNetworkBox", "RecordNoNetworkBox")));
    LMPlayBackTimeManager::manager()->pause();
    if (m_mediaPlayer)
        m_mediaPlayer->pause();
    showAlert("数据加载失败", "重新加载数据?", "退出", [this] { _dismiss(); }, "重新加载", [this] {
        PZLogManager::log(std::string(eventName("LiveNoNetworkConfirmBtn", "RecordNoNetworkConfirmBtn")));
        // Reloading ends this alert: a cellular network must be able to ask again before playing.
        m_dataAlertShowing = false;
        performAfter(1, [this] { fetchInfo(); });
    });
    m_dataAlertShowing = true;
}

void LMLiveViewController::dismiss()
{
    PZLogManager::log(std::string(eventName("LiveQuitBtn", "RecordQuitBtn")));
    if (m_rotated) {
        setRotated(false);
        return;
    }
    // The confirmation carries no title of an earlier alert.
    showAlert("", "确定要退出学习么?", "取消", {}, "确定", [this] {
        PZLogManager::log(std::string(eventName("LiveQuitConfirmBtn", "RecordQuitConfirmBtn")));
        _dismiss();
    });
}

void LMLiveViewController::_dismiss()
{
    LM_ASSERT_MAIN();
    if (m_tornDown)
        return;
    dropPlayer(false);
    cancelPerforms();
    m_networkLifetime.clear();
    m_tornDown = true;
    auto counter = LMPlayBackTimeManager::manager();
    if (!m_playUrl.empty())
        counter->recordingPlaybackTime(counter->playBackTime(), m_playUrl);
    counter->stop();
    counter->setShowHistoryView(false);
    leaveClass();
    Navigation::pzDismissViewControllerAnimated(*this, true);
}

// MARK: chat

void LMLiveViewController::scrollView_didTriggerPullToRefresh(ui::ScrollView&, WPRLMWrapper&)
{
    core::Json parameters{{"courseId", m_courseID}, {"lessonId", lessonID()}, {"start", 0}, {"length", kChatPageLength}};
    liveRequest("GET", "chatRecords", std::move(parameters), true,
                [this](const auto&, const std::optional<core::Json>& reply, const std::optional<net::Error>& error) {
                    if (error) {
                        showHint("加载失败，请检查网络", 1.3);
                    } else {
                        auto rows = WObject::arrayWithDicionaryArray<LMChatHistoryCellItem>(core::at(reply.value_or(core::Json()), "value"))
                                        .value_or(std::vector<std::shared_ptr<LMChatHistoryCellItem>>());
                        m_messages.assign(rows.begin(), rows.end());
                        if (prlmWrapper())
                            prlmWrapper()->setHasMore(rows.size() >= size_t(kChatPageLength));
                        m_currentIndex = unsigned(rows.size());
                        showChatHistory();
                    }
                    if (prlmWrapper())
                        prlmWrapper()->didFinishRefreshing();
                });
}

void LMLiveViewController::scrollView_didTriggerLoadMore(ui::ScrollView&, WPRLMWrapper&)
{
    core::Json parameters{{"courseId", m_courseID}, {"lessonId", lessonID()}, {"start", m_currentIndex}, {"length", kChatPageLength}};
    liveRequest("GET", "chatRecords", std::move(parameters), true,
                [this](const auto&, const std::optional<core::Json>& reply, const std::optional<net::Error>& error) {
                    // A page that failed may be asked again: more stays on offer.
                    if (!error) {
                        auto rows = WObject::arrayWithDicionaryArray<LMChatHistoryCellItem>(core::at(reply.value_or(core::Json()), "value"))
                                        .value_or(std::vector<std::shared_ptr<LMChatHistoryCellItem>>());
                        m_currentIndex += unsigned(rows.size());
                        if (prlmWrapper())
                            prlmWrapper()->setHasMore(rows.size() >= size_t(kChatPageLength));
                        m_messages.insert(m_messages.end(), rows.begin(), rows.end());
                        showChatHistory();
                    }
                    if (prlmWrapper())
                        prlmWrapper()->didFinishLoadMore();
                });
}

void LMLiveViewController::scrollViewWillBeginDragging(ui::ScrollView&)
{
    if (m_chatBar)
        m_chatBar->endEditing(true);
}

bool LMLiveViewController::textFieldShouldReturn(ui::TextField& textField)
{
    const std::string text = textField.text();
    if (text.empty())
        return false;
    auto field = std::weak_ptr<ui::TextField>(std::static_pointer_cast<ui::TextField>(textField.shared_from_this()));
    liveRequest("POST", "pushChatMsgGroup", core::Json{{"content", text}}, false, [field, text](const auto&, const auto&, const auto&) {
        auto f = field.lock();
        if (f && f->text() == text)
            f->setText("");
    });
    return false;
}

void LMLiveViewController::didReceiveMessage(const core::Json& elements)
{
    auto items = WObject::arrayWithDicionaryArray<LMChatCellItem>(elements);
    if (!items)
        return;
    for (const auto& item : *items)
        handleMsgType(item);
    refreshOnNextTurn();
}

void LMLiveViewController::appendNotice(const std::string& text)
{
    m_messages.push_back(std::make_shared<LMNoticeChatCellItem>()->applyNotice(text));
}

void LMLiveViewController::handleMsgType(const std::shared_ptr<LMChatCellItem>& item)
{
    // Only the platform and the class's teachers steer the screen; a control type from anyone
    // else is just a line of chat.
    if (!isControlType(item->type) || !item->isFromClassStaff()) {
        m_messages.push_back(item);
        return;
    }
    const std::string& type = item->type;
    if (type == "startPushing") {
        if (m_mediaPlayer)
            m_mediaPlayer->stop();
        showHint("切换视频流...", 2);
        loadingView()->setHidden(false);
        performAfter(5, [this] { fetchInfo(); });
    } else if (type == "stopPlay") {
        if (item->sign == core::UserDefaults::standard().stringForKey(kSignKey))
            return;
        showHint("已在其他端登录观看直播", 0.8);
        performAfter(1, [this] { _dismiss(); });
    } else if (type == "forbidChat" || type == "forbidAllChat") {
        const bool all = type == "forbidAllChat";
        m_chatBar->endEditing(true);
        showHint(all ? "课堂禁止发言" : "您正在被禁言", 1);
        m_chatBar->forbidChat();
        appendNotice(all ? "提示:课堂禁止发言" : "提示:您已被禁止发言");
    } else if (type == "allowChat" || type == "allowAllChat") {
        if (m_chatBar->textField()->isEnabled())
            return;
        const bool all = type == "allowAllChat";
        showHint(all ? "课堂开放发言" : "您已被允许发言", 1);
        m_chatBar->allowChat();
        appendNotice(all ? "提示:课堂开放发言" : "提示:您已被允许发言");
    } else if (type == "noticeAll" || type == "noticeSingle") {
        noticeViewController()->addNewNotice(WObject::create<LMNoticeListItem>(core::Json{{"value", item->value}, {"sendTime", item->sendTime}}));
        sectionItemCell()->setHasNew(true);
        appendNotice("提示:有新的公告");
    } else if (type == "question") {
        showQuestion(item);
    } else if (type == "answerStatistics") {
        if (!m_questionController)
            return;
        auto analysis = std::make_shared<AnalysisItem>();
        analysis->answer = item->answer;
        analysis->answerStatistics = item->answerStatistics;
        m_questionController->analysisItem = analysis;
    } else if (type == "stopSubmitAnswer") {
        if (m_questionController)
            m_questionController->status = 5;
    }
}

void LMLiveViewController::showQuestion(const std::shared_ptr<LMChatCellItem>& item)
{
    if (m_questionController) {
        m_questionController->view()->removeFromSuperview();
        m_questionController = nullptr;
    }
    view()->endEditing(true);
    auto panel = std::make_shared<LMQuestionViewController>();
    panel->initWithQuestion(item->questionContent);
    auto panelView = panel->view();
    m_contentView->addSubview(panelView);
    // It follows the player area through later layouts, full screen included.
    panelView->setFrame(questionFrame());
    panel->setQuestionId(item->questionId);
    panel->status = 1;
    m_questionController = panel;
}

void LMLiveViewController::didConnect(bool success)
{
    PZLogManager::log(std::string(success ? "LiveDiscussReconnect" : "LiveDiscussFail"));
    m_messages.push_back(success ? std::make_shared<LMChatStatusItem>(WColorWithHex(0x09BC64), "讨论区连接成功！")
                                 : std::make_shared<LMChatStatusItem>(ui::Color::red(), "重连失败"));
    refreshOnNextTurn();
}

void LMLiveViewController::didDisConnect()
{
    PZLogManager::log(std::string("LiveDiscussDisconnect"));
    m_messages.push_back(std::make_shared<LMChatStatusItem>(
        WColorWithHex(0x09BC64), m_connectedCount == 0 ? "欢迎来到Morvane，正在连接讨论区..." : "讨论区断开连接，正在尝试重连..."));
    ++m_connectedCount;
    refreshOnNextTurn();
}

const std::shared_ptr<LMLiveSectionCell>& LMLiveViewController::sectionItemCell()
{
    if (!m_sectionItemCell) {
        const auto weak = std::weak_ptr<LMLiveViewController>(selfAs<LMLiveViewController>());
        m_sectionItem = std::make_shared<LMLiveSectionItem>();
        m_sectionItem->setDidSelectIndex(core::guarded(weak, [this](int index) { selectedIndex(index); }));
        m_sectionItemCell = std::make_shared<LMLiveSectionCell>();
        m_sectionItemCell->setTableViewCellItem(m_sectionItem);
    }
    return m_sectionItemCell;
}

const std::shared_ptr<LMNoticeListViewController>& LMLiveViewController::noticeViewController()
{
    if (!m_noticeViewController) {
        m_noticeViewController = std::make_shared<LMNoticeListViewController>();
        m_noticeViewController->initWithCourseId(m_courseID, m_lesson, m_subLesson);
        auto list = std::weak_ptr<ui::View>(m_noticeViewController->view());
        auto table = std::weak_ptr<ui::TableView>(tableView());
        m_noticeViewController->view()->setFrame(tableView()->frame());
        m_noticeFrame = tableView()->observeFrameChanges([list, table] {
            auto l = list.lock();
            auto t = table.lock();
            if (l && t)
                l->setFrame(t->frame());
        });
    }
    return m_noticeViewController;
}

void LMLiveViewController::selectedIndex(int index)
{
    auto list = noticeViewController()->view();
    if (index == 1) {
        list->setFrame(tableView()->frame());
        m_contentView->insertSubviewAbove(list, tableView().get());
    } else {
        list->removeFromSuperview();
    }
}

void LMLiveViewController::updateMessage()
{
    auto table = tableView();
    const double height = table->bounds().height();
    const bool atEnd = table->contentOffset().y + height > table->contentSize().height - 15;
    setOneDItems(m_messages);
    if (atEnd)
        table->setContentOffset({0, std::max(table->contentSize().height - height, 0.0)}, true);
}

// MARK: playback

std::map<std::string, std::string> LMLiveViewController::playerFormatOptions()
{
    const LMHostRoot live = LMSettings::shared().liveRoot();
    return {{"headers", "Referer:http://" + live.authority + "\r\n"}, {"user-agent", "SorvikCourse/iPhone"}};
}

std::string LMLiveViewController::rewrittenAddress(const std::string& address, const std::string& ipUrl, bool live,
                                                   const std::string& pullHost)
{
    const size_t mark = address.find("://");
    if (ipUrl.empty() || mark == std::string::npos || !isPlainHostPort(ipUrl))
        return address;
    std::string rewritten = address.substr(0, mark) + "://" + ipUrl + "/" + address.substr(mark + 3);
    const auto appendQuery = [&rewritten](const std::string& member) {
        rewritten += (rewritten.find('?') == std::string::npos ? "?" : "&") + member;
    };
    if (live) {
        if (!pullHost.empty()) {
            const std::string needle = pullHost + "/";
            for (size_t at = rewritten.find(needle); at != std::string::npos; at = rewritten.find(needle, at))
                rewritten.erase(at, needle.size());
        }
        appendQuery("wsHost=" + pullHost);
    } else {
        appendQuery("wsiphost=local");
    }
    return rewritten;
}

const std::shared_ptr<LMLiveLoadingView>& LMLiveViewController::loadingView()
{
    if (!m_loadingView) {
        m_loadingView = std::make_shared<LMLiveLoadingView>(m_playerView->bounds());
        m_loadingView->bgView()->setImage(ui::Image::named(m_rotated ? "loading_bg_h" : "loading_bg_v"));
        m_playerView->addSubview(m_loadingView);
        m_playerView->bringSubviewToFront(m_playerToolBottomBar.get());
        m_playerView->bringSubviewToFront(m_sideView.get());
        if (m_historyView)
            m_playerView->bringSubviewToFront(m_historyView.get());
        m_loadingView->setHidden(false);
    }
    m_loadingView->setUserInteractionEnabled(false);
    return m_loadingView;
}

void LMLiveViewController::play(const std::string& address)
{
    LM_ASSERT_MAIN();
    if (m_tornDown)
        return;
    m_playUrl = address;
    const std::string opened = rewrittenAddress(address, m_ipUrl, m_live, LMSettings::shared().text("livePullHost"));
    PZLogManager::startLevel(m_courseID);
    if (!m_mediaPlayer && !m_replacingPlayer) {
        buildPlayer(opened);
        return;
    }
    m_pendingAddress = opened;
    if (m_replacingPlayer)
        return;
    std::weak_ptr<LMMediaPlayer> old = m_mediaPlayer;
    dropPlayer(true);
    m_replacingPlayer = true;
    // The engine allows one player at a time: the next is made once the old one is gone.
    auto waitGone = std::make_shared<std::function<void()>>();
    *waitGone = [this, old, waitGone] {
        if (!old.expired()) {
            performAfter(kPlayerGoneCheck, *waitGone);
            return;
        }
        m_replacingPlayer = false;
        auto next = std::move(m_pendingAddress);
        m_pendingAddress.reset();
        if (next)
            buildPlayer(*next);
        hideLoading(true);
        *waitGone = nullptr;
    };
    performAfter(0, *waitGone);
}

void LMLiveViewController::dropPlayer(bool replacing)
{
    m_playerLifetime.clear();
    if (!m_mediaPlayer)
        return;
    m_playbackState = 0;
    m_mediaPlayer->stop();
    m_mediaPlayer->shutdown();
    if (replacing) {
        loadingView()->setHidden(false);
        LMPlayBackTimeManager::manager()->stop();
    }
    if (m_mediaPlayer->view())
        m_mediaPlayer->view()->removeFromSuperview();
    if (replacing)
        showLoading(std::nullopt, true);
    m_mediaPlayer = nullptr;
}

void LMLiveViewController::buildPlayer(const std::string& address)
{
    media::Options options = media::Options::defaults();
    for (const auto& [key, value] : playerFormatOptions())
        options.setFormatOption(key, value);
    auto player = LMMediaPlayer::create(urlWithString(address), options);
    if (!player)
        return;
    m_mediaPlayer = player;
    const auto weak = std::weak_ptr<LMLiveViewController>(selfAs<LMLiveViewController>());
    player->setFinish(core::guarded(weak, [this] {
        if (m_live) {
            showHint("播放已结束或切换视频流", 1);
        } else {
            LMPlayBackTimeManager::manager()->stop();
            showHint("视频已结束", 1);
        }
    }));
    player->view()->setFrame(m_playerView->bounds());
    m_playerView->insertSubview(player->view(), 0);
    player->setScalingMode(media::ScalingMode::AspectFit);
    observePlayer();
    player->prepareToPlay();
    player->play();
}

void LMLiveViewController::observePlayer()
{
    const auto weak = std::weak_ptr<LMLiveViewController>(selfAs<LMLiveViewController>());
    auto& player = *m_mediaPlayer;
    m_playerLifetime.clear();
    m_playerLifetime += player.observe("loadState").subscribe(core::guarded(weak, [this](double state) {
        if (int(state) & media::LoadState::Playable) {
            playerBecamePlayable();
        } else {
            loadingView()->setHidden(false);
            LMPlayBackTimeManager::manager()->pause();
        }
    }));
    m_playerLifetime += player.observe("duration").subscribe(core::guarded(weak, [this](double duration) {
        auto slider = m_playerToolBottomBar->progressSlider();
        slider->setMaxValue(float(duration));
        if (!m_localVideoPath.empty())
            slider->setCachedProgress(float(duration));
    }));
    m_playerLifetime += player.observe("playableDuration").subscribe(core::guarded(weak, [this](double playable) {
        if (m_localVideoPath.empty())
            m_playerToolBottomBar->progressSlider()->setCachedProgress(float(playable));
    }));
    m_playerLifetime += player.observe("playbackState").subscribe(core::guarded(weak, [this](double value) {
        const auto state = media::PlaybackState(int(value));
        m_playbackState = int(value);
        reactToNetwork();
        m_playerToolBottomBar->playButton()->setSelected(state == media::PlaybackState::Playing);
        if (state == media::PlaybackState::Playing)
            loadingView()->setHidden(true);
        else if (state == media::PlaybackState::Interrupted)
            PZLogManager::log(std::string(eventName("LiveBreak", "RecordBreak")));
    }));
}

void LMLiveViewController::playerBecamePlayable()
{
    PZLogManager::finishLevel(m_courseID);
    loadingView()->setHidden(true);
    auto counter = LMPlayBackTimeManager::manager();
    counter->start();
    counter->setIsPlaying(true);
    if (!m_live)
        checkResumeBar();
    if (m_localVideoPath.empty()) {
        std::vector<std::shared_ptr<ui::BarButtonItem>> buttons{std::make_shared<ui::BarButtonItem>(m_optimizeNetworkBtn)};
        if (!m_live)
            buttons.push_back(std::make_shared<ui::BarButtonItem>(m_downloadButton));
        wNavigationItem()->setRightBarButtonItems(std::move(buttons));
    }
}

void LMLiveViewController::checkResumeBar()
{
    auto counter = LMPlayBackTimeManager::manager();
    if (counter->showHistoryView())
        return;
    const double saved = counter->readingPlaybackTimeWithUrl(m_playUrl);
    counter->initPlaybackTimeWithUrl(m_playUrl);
    if (saved != 0) {
        const auto weak = std::weak_ptr<LMLiveViewController>(selfAs<LMLiveViewController>());
        m_historyView = LMPlayerHistoryView::create();
        m_historyView->setHistoryTime(saved);
        m_playerView->addSubview(m_historyView);
        std::weak_ptr<LMPlayerHistoryView> bar = m_historyView;
        m_lifetime += counter->playBackTimeObservable().subscribe([bar](double t) {
            if (auto b = bar.lock())
                b->setHidden(t == 0);
        });
        m_historyView->setGotoHistory(core::guarded(weak, [this](double time) {
            if (LMPlayBackTimeManager::manager()->playBackTime() != 0)
                seekTo(float(time));
        }));
        view()->setNeedsLayout();
    }
    counter->setShowHistoryView(true);
}

void LMLiveViewController::seekTo(float seconds)
{
    auto counter = LMPlayBackTimeManager::manager();
    if (!counter->isPlaying())
        return;
    counter->setPlayBackTime(seconds);
    if (m_mediaPlayer)
        m_mediaPlayer->setCurrentPlaybackTime(seconds);
}

void LMLiveViewController::backTen()
{
    const double t = LMPlayBackTimeManager::manager()->playBackTime();
    seekTo(float(t >= 10 ? t - 10 : 0));
}

void LMLiveViewController::setRate(float rate)
{
    if (!m_mediaPlayer)
        return;
    LMPlayBackTimeManager::manager()->setRate(rate);
    m_mediaPlayer->setCurrentPlaybackRate(rate);
}

void LMLiveViewController::playerControl()
{
    if (!m_mediaPlayer)
        return;
    auto counter = LMPlayBackTimeManager::manager();
    if (m_mediaPlayer->playbackState() == media::PlaybackState::Playing) {
        counter->pause();
        m_mediaPlayer->pause();
    } else {
        counter->start();
        m_mediaPlayer->play();
    }
}

void LMLiveViewController::panProgressSlide(ui::GestureRecognizer& gesture)
{
    if (!m_rotated || m_live || !m_mediaPlayer || m_mediaPlayer->loadState() == media::LoadState::Unknown)
        return;
    auto& pan = static_cast<ui::PanGestureRecognizer&>(gesture);
    switch (gesture.state()) {
    case ui::GestureState::Began:
        m_panning = true;
        if (!m_panImageView) {
            m_panImageView = std::make_shared<LMPanImageView>(ui::Rect{0, 0, 100, 100});
            m_panImageView->setProgressSlide(m_playerToolBottomBar->progressSlider());
        }
        m_playerView->addSubview(m_panImageView);
        m_panImageView->setCenter({m_playerView->bounds().width() / 2, m_playerView->bounds().height() / 2});
        break;
    case ui::GestureState::Changed: {
        const double step = pan.translationInView(gesture.view().get()).x * 0.5;
        if (m_panImageView)
            m_panImageView->setType(step >= 0 ? 1 : 0);
        m_playerToolBottomBar->progressSlider()->addOffSet(step);
        pan.setTranslation({0, 0}, gesture.view().get());
        break;
    }
    case ui::GestureState::Ended:
    case ui::GestureState::Cancelled:
        m_panning = false;
        if (m_panImageView)
            m_panImageView->removeFromSuperview();
        break;
    default:
        break;
    }
}

// MARK: network

void LMLiveViewController::networkReachability()
{
    const auto weak = std::weak_ptr<LMLiveViewController>(selfAs<LMLiveViewController>());
    m_networkLifetime += net::Reachability::shared().statusSignal().subscribe(core::guarded(weak, [this](net::ReachabilityStatus status) {
        m_networkStatus = int(status);
        reactToNetwork();
    }));
}

void LMLiveViewController::reactToNetwork()
{
    // Nothing before the network reactions start, nor after the teardown ended them.
    if (m_networkLifetime.size() == 0 || m_networkStatus == int(net::ReachabilityStatus::Unknown))
        return;
    // Only a new pair counts: the pause below reports its state again, and must not loop.
    const std::pair<int, int> pair{m_networkStatus, m_playbackState};
    if (pair == m_reactedPair)
        return;
    m_reactedPair = pair;
    const bool playing = m_playbackState == int(media::PlaybackState::Playing);
    if (m_networkStatus == int(net::ReachabilityStatus::ViaWiFi) && m_dataAlertShowing && playing) {
        m_alertView->removeFromSuperview();
        loadingView()->setHidden(true);
        if (m_mediaPlayer)
            m_mediaPlayer->play();
        m_dataAlertShowing = false;
    } else if (m_networkStatus == int(net::ReachabilityStatus::NotReachable)) {
        fetchInfoFail();
    }
    if (m_ignoreMobileData || m_dataAlertShowing)
        return;
    if (m_networkStatus != int(net::ReachabilityStatus::ViaWWAN) || !playing)
        return;
    PZLogManager::log(std::string(eventName("LiveNowifiBox", "RecordNowifiBox")));
    showAlert("提醒", "您在使用蜂窝移动数据,\n确定进入观看吗?", "取消", [this] { _dismiss(); }, "观看", [this] {
        PZLogManager::log(std::string(eventName("LiveNowifiConfirmBtn", "RecordNowifiConfirmBtn")));
        m_dataAlertShowing = false;
        m_ignoreMobileData = true;
        if (m_mediaPlayer)
            m_mediaPlayer->play();
        LMPlayBackTimeManager::manager()->start();
    });
    m_dataAlertShowing = true;
    LMPlayBackTimeManager::manager()->pause();
    if (m_mediaPlayer)
        m_mediaPlayer->pause();
}

void LMLiveViewController::optimizeNetwork()
{
    const auto weak = std::weak_ptr<LMLiveViewController>(selfAs<LMLiveViewController>());
    OptimizeComplete complete = core::guarded(weak, [this](bool, std::optional<std::vector<std::string>> addresses,
                                                           std::shared_ptr<ui::ViewController> screen) { optimized(addresses, screen); });
    URLAction::openWithQuery("lm://optimize_network", {{"isLive", m_live}, {"complete", complete}});
}

void LMLiveViewController::optimized(const std::optional<std::vector<std::string>>& addresses, const std::shared_ptr<ui::ViewController>& screen)
{
    if (auto w = std::dynamic_pointer_cast<WViewController>(screen))
        w->dismiss();
    if (addresses && !addresses->empty()) {
        m_optimizeNetworkBtn->setTitle("网络已优化", ui::ControlState::Normal);
        m_ipUrl = addresses->front();
    } else {
        m_optimizeNetworkBtn->setTitle("优化网络", ui::ControlState::Normal);
    }
    m_optimizeNetworkBtn->sizeToFit();
    // After the optimisation screen has gone.
    performAfter(0, [this] {
        auto counter = LMPlayBackTimeManager::manager();
        counter->setPlayBackTime(0);
        counter->pause();
        play(m_playUrl);
    });
}

void LMLiveViewController::downloadAction()
{
    PZLogManager::log(std::string("LiveDownloadBtn"));
    if (!m_recordInfo) {
        showHint("暂不提供下载", 1);
        return;
    }
    LMPlayBackTimeManager::manager()->pause();
    if (m_mediaPlayer)
        m_mediaPlayer->pause();
    auto manager = LMDownloadManager::sharedInstance();
    int status = 3;
    if (manager->hasDownloaded(m_recordInfo->name))
        status = 2;
    else if (!manager->isDownloading(m_recordInfo->name))
        manager->addOperationWithRecordInfo(m_recordInfo, m_inTitle, m_subTitle);
    URLAction::openWithQuery("lm://download_center", {{"status", status}});
}
