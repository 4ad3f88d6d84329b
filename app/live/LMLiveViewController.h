#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/WListTableViewController.h"
#include "platform/core/JsonFwd.h"
#include "platform/net/HttpClient.h"

namespace core {
struct Notification;
}
class LMDelayedCalls;
class LMLiveChat;
class LMLiveMessages;
class LMLivePlayback;
class LMLiveSession;
class LMPlayerOverlay;
class LMRecordModel;

// The live classroom: the video of a lesson taught now (live mode) or its recording (recorded
// mode) above the lesson's discussion. It composes five parts: the session with the live host
// (entry, heartbeat, leave, eject), the playback, the player overlay (controls, full screen,
// network alerts), the chat (history, pushed lines, input bar) and the class's messages (their
// dispatch, the question panel, the notices); it tears everything down on leaving.
//   URLAction::openWithQuery("lm://live", {{"courseID", "1024"}, {"lesson", "1"}, {"subLesson", "2"}});
//   URLAction::open("lm://live/1024/1/2");
// It is also the base of the replay screens, which replace fetchInfo, networkReachability,
// urlWithString, playerControl, _dismiss and the paging. Main thread. Every delayed call and
// timer is the screen's and ends with its teardown.
class LMLiveViewController : public WListTableViewController {
public:
    // What the network optimisation screen answers through "complete": its success flag, the
    // optimised server addresses (none when it found nothing) and itself, for closing.
    using OptimizeComplete = std::function<void(bool success, std::optional<std::vector<std::string>> addresses,
                                                std::shared_ptr<ui::ViewController> screen)>;
    static constexpr int kChatPageLength = 50;

    LMLiveViewController();
    ~LMLiveViewController() override;

    void initWithNavigatorURL(const std::string& url, const core::ValueMap& query) override;
    bool initWithPatternArguments(const std::vector<std::string>& selectors, const std::vector<std::string>& arguments) override;
    void initWithCourseID(const std::string& courseID, const std::string& lesson, const std::string& subLesson);

    const std::shared_ptr<LMRecordModel>& recordInfo() const { return m_recordInfo; }
    void setRecordInfo(std::shared_ptr<LMRecordModel> record) { m_recordInfo = std::move(record); }
    const std::string& inTitle() const { return m_inTitle; }
    void setInTitle(const std::string& title) { m_inTitle = title; }
    const std::string& subTitle() const { return m_subTitle; }
    void setSubTitle(const std::string& title) { m_subTitle = title; }

    // The parts; made when the view loads (the session at creation).
    LMLiveSession& session() const { return *m_session; }
    LMLivePlayback& playback() const { return *m_playback; }
    LMPlayerOverlay& overlay() const { return *m_overlay; }
    LMLiveChat& chat() const { return *m_chat; }
    const std::shared_ptr<ui::View>& contentView() const { return m_contentView; }
    const std::shared_ptr<ui::Button>& optimizeNetworkBtn() const { return m_optimizeNetworkBtn; }
    const std::shared_ptr<ui::Button>& downloadButton() const { return m_downloadButton; }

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
    void prepareView(bool live);
    // Back: leaves full screen, else asks before leaving.
    void dismiss() override;
    // The teardown: player, delayed calls, position, counter, "leave", then the screen closes.
    virtual void _dismiss();

    // The live host's calls of this screen (the session's).
    std::shared_ptr<net::HttpOperation> liveRequest(const std::string& method, const std::string& path, core::Json parameters,
                                                    bool withLiveFields, net::Completion completion);

    // Recorded-mode chat history.
    void scrollView_didTriggerPullToRefresh(ui::ScrollView& scrollView, WPRLMWrapper& driver) override;
    void scrollView_didTriggerLoadMore(ui::ScrollView& scrollView, WPRLMWrapper& driver) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;

    // The push channel's connection.
    virtual void didConnect(bool success);
    virtual void didDisConnect();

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

protected:
    LMDelayedCalls& delayedCalls() { return *m_calls; }
    // Closes the screen itself wherever it sits in its stack, with whatever covers it; nothing
    // once it is closed.
    void closeScreen();
    // Reads the route's ids and texts; the query's values are texts or numbers.
    void readQuery(const core::ValueMap& query);

private:
    void makeParts();
    void makeViewParts();
    void makeNavigationButtons();
    void entered(const std::shared_ptr<class LMValidateResponseItem>& item, const core::Json& value);
    void subscribePushChannel();
    void eject(const std::string& hint);
    void makeBarButtons();
    void layoutBelowPlayer();
    void observeAppearance();
    void optimized(const std::optional<std::vector<std::string>>& addresses, const std::shared_ptr<ui::ViewController>& screen);
    void setOptimizeTitle(const std::string& title);

    std::shared_ptr<LMRecordModel> m_recordInfo;
    std::string m_inTitle, m_subTitle;
    double m_keyboardHeight = 0;

    std::unique_ptr<LMDelayedCalls> m_calls;
    std::unique_ptr<LMLiveSession> m_session;
    std::unique_ptr<LMPlayerOverlay> m_overlay;
    std::unique_ptr<LMLivePlayback> m_playback;
    std::shared_ptr<LMLiveChat> m_chat;
    std::unique_ptr<LMLiveMessages> m_messages;

    std::shared_ptr<ui::View> m_contentView;
    std::shared_ptr<ui::Button> m_optimizeNetworkBtn;
    std::shared_ptr<ui::Button> m_downloadButton;

    core::Lifetime m_appearanceLifetime; // the application's active and resign notifications
    core::Lifetime m_pushLifetime;       // the push channel, until the screen goes
    core::Lifetime m_keyboardLifetime;   // the keyboard, from the first appearance until the screen goes
};
