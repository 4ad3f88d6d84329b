#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/kit/WListTableViewController.h"
#include "platform/core/Clock.h"
#include "platform/core/JsonFwd.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

namespace core {
class Timer;
struct Notification;
}
namespace ui {
class GestureRecognizer;
}
class HitView;
class LMChatBottomBar;
class LMChatCellItem;
class LMHTTPManager;
class LMLiveAlertView;
class LMLiveLoadingView;
class LMLiveSectionCell;
class LMLiveSectionItem;
class LMMediaPlayer;
class LMNoticeListViewController;
class LMQuestionViewController;
class LMPanImageView;
class LMPlayerHistoryView;
class LMPlayerToolBottomBar;
class LMPlayerToolSideView;
class LMRecordModel;
class LMValidateResponseItem;

// The live classroom: the video of a lesson taught now (live mode) or its recording (recorded
// mode) above the lesson's discussion. Entry with the live host ("validateAndEntry") picks the
// mode; in live mode a heartbeat keeps the attendance and checks the entry sign, so a second
// device of the same account ends this visit, and the discussion arrives through the push
// channel; in recorded mode the chat history pages in from the live host. Leaving tells the
// host ("leave") and saves the playback position.
//   URLAction::openWithQuery("lm://live", {{"courseID", "1024"}, {"lesson", "1"}, {"subLesson", "2"}});
//   URLAction::open("lm://live/1024/1/2");
// It is also the base of the replay screens, which replace fetchInfo, networkReachability,
// urlWithString, playerControl, _dismiss and the paging. Main thread. Every delayed call and
// timer is the screen's and ends with its teardown.
class LMLiveViewController : public WListTableViewController, public ui::TextFieldDelegate {
public:
    // Seconds the live host is given for each of the screen's requests.
    static constexpr core::Seconds kLiveRequestTimeout = 3;
    // Chat-history rows asked per page.
    static constexpr int kChatPageLength = 50;
    // The shortest wait between heartbeats, whatever the host asks.
    static constexpr core::Seconds kMinHeartbeatDelay = 1;
    static constexpr core::Seconds kFirstHeartbeatDelay = 60;
    // The bars over the video hide after this long without a touch of the player.
    static constexpr core::Seconds kAutoHideDelay = 3;
    // What the network optimisation screen answers through "complete": its success flag, the
    // optimised server addresses (none when it found nothing) and itself, for closing.
    using OptimizeComplete = std::function<void(bool success, std::optional<std::vector<std::string>> addresses,
                                                std::shared_ptr<ui::ViewController> screen)>;

    LMLiveViewController();
    ~LMLiveViewController() override;

    void initWithNavigatorURL(const std::string& url, const core::ValueMap& query) override;
    bool initWithPatternArguments(const std::vector<std::string>& selectors, const std::vector<std::string>& arguments) override;
    void initWithCourseID(const std::string& courseID, const std::string& lesson, const std::string& subLesson);

    const std::string& courseID() const { return m_courseID; }
    const std::string& lesson() const { return m_lesson; }
    const std::string& subLesson() const { return m_subLesson; }
    std::string lessonID() const { return m_lesson + "-" + m_subLesson; }
    const std::shared_ptr<LMRecordModel>& recordInfo() const { return m_recordInfo; }
    void setRecordInfo(std::shared_ptr<LMRecordModel> record) { m_recordInfo = std::move(record); }
    const std::string& inTitle() const { return m_inTitle; }
    void setInTitle(const std::string& title) { m_inTitle = title; }
    const std::string& subTitle() const { return m_subTitle; }
    void setSubTitle(const std::string& title) { m_subTitle = title; }
    const std::shared_ptr<LMValidateResponseItem>& validateItem() const { return m_validateItem; }
    bool live() const { return m_live; }
    const std::vector<std::shared_ptr<WTableViewCellItem>>& messages() const { return m_messages; }
    bool needGoOn() const { return m_needGoOn; }
    unsigned currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(unsigned index) { m_currentIndex = index; }
    bool isSubscriber() const { return m_isSubscriber; }
    bool rotated() const { return m_rotated; }
    void setRotated(bool rotated);
    bool hideTopBar() const { return m_hideTopBar; }
    void setHideTopBar(bool hide);
    double keyboardHeight() const { return m_keyboardHeight; }
    bool dataAlertShowing() const { return m_dataAlertShowing; }
    bool ignoreMobileData() const { return m_ignoreMobileData; }
    int connectedCount() const { return m_connectedCount; }
    // The question shown, or null.
    const std::shared_ptr<LMQuestionViewController>& questionController() const { return m_questionController; }

    // Playback state.
    const std::shared_ptr<LMMediaPlayer>& mediaPlayer() const { return m_mediaPlayer; }
    void setMediaPlayer(std::shared_ptr<LMMediaPlayer> player) { m_mediaPlayer = std::move(player); }
    const std::string& playUrl() const { return m_playUrl; }
    const std::string& ipUrl() const { return m_ipUrl; }
    void setIpUrl(const std::string& address) { m_ipUrl = address; }
    const std::string& localVideoPath() const { return m_localVideoPath; }
    void setLocalVideoPath(const std::string& path) { m_localVideoPath = path; }
    bool panning() const { return m_panning; }

    // Views.
    const std::shared_ptr<ui::View>& contentView() const { return m_contentView; }
    const std::shared_ptr<HitView>& playerView() const { return m_playerView; }
    const std::shared_ptr<LMPlayerToolBottomBar>& playerToolBottomBar() const { return m_playerToolBottomBar; }
    const std::shared_ptr<LMPlayerToolSideView>& sideView() const { return m_sideView; }
    const std::shared_ptr<LMPlayerHistoryView>& historyView() const { return m_historyView; }
    const std::shared_ptr<LMChatBottomBar>& chatBar() const { return m_chatBar; }
    const std::shared_ptr<LMPanImageView>& panImageView() const { return m_panImageView; }
    const std::shared_ptr<LMLiveAlertView>& alertView() const { return m_alertView; }
    const std::shared_ptr<ui::Button>& optimizeNetworkBtn() const { return m_optimizeNetworkBtn; }
    const std::shared_ptr<ui::Button>& downloadButton() const { return m_downloadButton; }
    // Made on first use: the tab row under the player and the notice list.
    const std::shared_ptr<LMLiveSectionCell>& sectionItemCell();
    const std::shared_ptr<LMNoticeListViewController>& noticeViewController();
    // Made on first use.
    const std::shared_ptr<LMLiveLoadingView>& loadingView();

    // Base kit switches.
    bool hasPZNavigationBar() const override { return true; }
    bool hideNavigationBar() const override { return true; }
    bool autoGenerateBackBarButtonItem() const override { return true; }
    bool enableDragBack() const override { return false; }
    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }
    // Only recorded mode pages its chat history.
    bool enablePullToRefresh() const override;
    bool enableLoadMore() const override { return enablePullToRefresh(); }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Entry and attendance.
    virtual void fetchInfo();
    // Asks before playing over cellular data, resumes when Wi-Fi returns, offers to reload
    // when the network is lost. A replay screen may do without.
    virtual void networkReachability();
    void fetchInfoFail();
    std::string entrySign();
    // Upper-case hexadecimal MD5 of the text's bytes up to its first zero byte.
    static std::string md5(const std::string& text);
    void prepareView(bool live);
    void heartBeatAction();
    void leaveClass();
    // Back: leaves full screen, else asks before leaving.
    void dismiss() override;
    // The teardown: player, delayed calls, position, counter, "leave", then the screen closes.
    virtual void _dismiss();

    // The live host's calls of this screen: the request layer's fields, the live fields (unless
    // withLiveFields is false) and the screen's own time-out. The completion runs only while the
    // screen lives.
    std::shared_ptr<net::HttpOperation> liveRequest(const std::string& method, const std::string& path, core::Json parameters,
                                                    bool withLiveFields, net::Completion completion);
    core::Json liveCommonFields() const;

    // Recorded-mode chat history.
    void scrollView_didTriggerPullToRefresh(ui::ScrollView& scrollView, WPRLMWrapper& driver) override;
    void scrollView_didTriggerLoadMore(ui::ScrollView& scrollView, WPRLMWrapper& driver) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    // Return in the chat bar sends the line; it never inserts a line break.
    bool textFieldShouldReturn(ui::TextField& textField) override;

    // Live messages from the push channel.
    virtual void didReceiveMessage(const core::Json& elements);
    virtual void handleMsgType(const std::shared_ptr<LMChatCellItem>& item);
    virtual void didConnect(bool success);
    virtual void didDisConnect();
    // Shows messages and follows the end of the list when the reader was there.
    void updateMessage();
    // The tab row: 1 lays the notices over the chat, anything else takes them away.
    void selectedIndex(int index);

    // Layout: a tap on the player shows or hides the bars; the keyboard lifts the chat bar.
    void touchDownAction();
    void keyboardWillShow(const core::Notification& notification);
    void keyboardWillHide(const core::Notification& notification);

    // The navigation bar's buttons.
    void optimizeNetwork();
    void downloadAction();

    // Playback.
    void play(const std::string& address);
    // The address the player opens for a text; a replay screen answers a file of its own.
    virtual std::string urlWithString(const std::string& text) { return text; }
    virtual void playerControl();
    void panProgressSlide(ui::GestureRecognizer& gesture);
    // What the player opens for address when an optimised server address is set: the address's
    // host moves into its path behind ipUrl. Only a plain host[:port] is taken as ipUrl; any
    // other leaves the address unchanged.
    static std::string rewrittenAddress(const std::string& address, const std::string& ipUrl, bool live,
                                        const std::string& pullHost);
    // The engine options of the live player: Referer and user agent.
    static std::map<std::string, std::string> playerFormatOptions();

protected:
    // Runs fn after delay seconds unless the screen is torn down or destroyed first.
    std::shared_ptr<core::Timer> performAfter(core::Seconds delay, std::function<void()> fn);
    void cancelPerforms();
    void showAlert(const std::string& title, const std::string& content, const std::string& left, std::function<void()> leftBlock,
                   const std::string& right, std::function<void()> rightBlock);
    const char* eventName(const char* liveName, const char* recordName) const { return m_live ? liveName : recordName; }

private:
    void commonInit();
    void didEnter(const std::optional<core::Json>& reply, const std::optional<net::Error>& error);
    void didHeartbeat(const std::optional<core::Json>& reply, const std::optional<net::Error>& error);
    void subscribePushChannel();
    void showChatHistory();
    void refreshOnNextTurn();
    void setupPlayerArea();
    void dropPlayer(bool replacing);
    void buildPlayer(const std::string& address);
    void observePlayer();
    void playerBecamePlayable();
    void checkResumeBar();
    void seekTo(float seconds);
    void backTen();
    void setRate(float rate);
    void pauseForLeaving();
    void showQuestion(const std::shared_ptr<LMChatCellItem>& item);
    void appendNotice(const std::string& text);
    void restartAutoHide();
    void placeContent();
    ui::Rect questionFrame() const;
    void reactToNetwork();
    void optimized(const std::optional<std::vector<std::string>>& addresses, const std::shared_ptr<ui::ViewController>& screen);

    std::string m_courseID, m_lesson, m_subLesson;
    std::shared_ptr<LMRecordModel> m_recordInfo;
    std::string m_inTitle, m_subTitle;
    std::shared_ptr<LMValidateResponseItem> m_validateItem;
    bool m_live = false;
    bool m_entered = false; // an entry reply has come
    std::vector<std::shared_ptr<WTableViewCellItem>> m_messages;
    bool m_needGoOn = false;
    unsigned m_currentIndex = 0;
    bool m_isSubscriber = false;
    bool m_rotated = false;
    bool m_hideTopBar = false;
    double m_keyboardHeight = 0;
    bool m_dataAlertShowing = false;
    bool m_ignoreMobileData = false;
    int m_connectedCount = 0;
    // The latest network status and the current player's playback state, as the network
    // reactions last saw them.
    int m_networkStatus = -1;
    int m_playbackState = 0;
    std::pair<int, int> m_reactedPair{-2, -2};
    bool m_tornDown = false;
    std::shared_ptr<LMHTTPManager> m_networkManager;

    std::shared_ptr<LMMediaPlayer> m_mediaPlayer;
    std::string m_playUrl, m_ipUrl, m_localVideoPath;
    bool m_panning = false;
    bool m_replacingPlayer = false;
    std::optional<std::string> m_pendingAddress;

    std::shared_ptr<ui::View> m_contentView;
    std::shared_ptr<HitView> m_playerView;
    std::shared_ptr<LMPlayerToolBottomBar> m_playerToolBottomBar;
    std::shared_ptr<LMPlayerToolSideView> m_sideView;
    std::shared_ptr<LMPlayerHistoryView> m_historyView;
    std::shared_ptr<LMChatBottomBar> m_chatBar;
    std::shared_ptr<LMPanImageView> m_panImageView;
    std::shared_ptr<LMLiveLoadingView> m_loadingView;
    std::shared_ptr<LMLiveAlertView> m_alertView;
    std::shared_ptr<ui::Button> m_optimizeNetworkBtn;
    std::shared_ptr<ui::Button> m_downloadButton;
    std::shared_ptr<LMLiveSectionItem> m_sectionItem;
    std::shared_ptr<LMLiveSectionCell> m_sectionItemCell;
    std::shared_ptr<LMNoticeListViewController> m_noticeViewController;
    std::shared_ptr<LMQuestionViewController> m_questionController;
    std::shared_ptr<core::Timer> m_autoHideTimer;

    std::vector<std::shared_ptr<core::Timer>> m_performs;
    core::Lifetime m_playerLifetime;     // observations of the current player
    core::Lifetime m_appearanceLifetime; // the application's active and resign notifications
    core::Lifetime m_pushLifetime;       // the push channel, until the screen goes
    core::Lifetime m_keyboardLifetime;   // the keyboard, from the first appearance until the screen goes
    core::Lifetime m_networkLifetime;    // the network reactions, until the teardown
    core::Subscription m_noticeFrame;    // the notice list follows the table's frame
};
