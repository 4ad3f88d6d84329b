#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/WListTableViewController.h"
#include "platform/core/JsonFwd.h"
#include "platform/net/HttpClient.h"

class LMDelayedCalls;
class LMLiveChat;
class LMLiveMessages;
class LMLiveNavigationButtons;
class LMLivePlayback;
class LMLiveSession;
class LMPlayerOverlay;
class LMRecordModel;

// The live classroom: the video of a lesson taught now (live mode) or its recording (recorded
// mode) above the lesson's discussion. It wires six parts: the session with the live host
// (entry, heartbeat, leave, eject), the playback, the player overlay (controls, full screen,
// network alerts), the chat (history, pushed lines, input bar, keyboard), the class's messages
// (the push channel, their dispatch, the question panel, the notices) and the navigation bar's
// buttons (network optimisation, download); it tears them all down on leaving.
//   URLAction::openWithQuery("lm://live", {{"courseID", "1024"}, {"lesson", "1"}, {"subLesson", "2"}});
//   URLAction::open("lm://live/1024/1/2");
// It is also the base of the replay screens, which replace fetchInfo, networkReachability,
// urlWithString, playerControl, leavesLiveHost and the paging, and share its teardown. Main
// thread. Every delayed call and timer is the screen's and ends with its teardown.
class LMLiveViewController : public WListTableViewController {
public:
    LMLiveViewController();
    ~LMLiveViewController() override;

    void initWithNavigatorURL(const std::string& url, const core::ValueMap& query) override;
    bool initWithPatternArguments(const std::vector<std::string>& selectors, const std::vector<std::string>& arguments) override;
    void initWithCourseID(const std::string& courseID, const std::string& lesson, const std::string& subLesson);

    // Base kit switches.
    bool hasPZNavigationBar() const override { return true; }
    bool hideNavigationBar() const override { return true; }
    bool autoGenerateBackBarButtonItem() const override { return true; }
    bool enableDragBack() const override { return false; }
    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }
    // Only recorded mode pages its chat history.
    bool enablePullToRefresh() const override;
    bool enableLoadMore() const override { return enablePullToRefresh(); }
    // Hints turn with the player in full screen.
    std::shared_ptr<ui::View> hudView() override { return m_contentView ? m_contentView : view(); }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Back: leaves full screen, else asks before leaving.
    void dismiss() override;

    // Recorded-mode chat history.
    void scrollView_didTriggerPullToRefresh(ui::ScrollView& scrollView, WPRLMWrapper& driver) override;
    void scrollView_didTriggerLoadMore(ui::ScrollView& scrollView, WPRLMWrapper& driver) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;

protected:
    // The parts the replay screens build on; made when the view loads.
    LMLivePlayback& playback() const { return *m_playback; }
    LMPlayerOverlay& overlay() const { return *m_overlay; }
    LMLiveChat& chat() const { return *m_chat; }

    const std::shared_ptr<LMRecordModel>& recordInfo() const { return m_recordInfo; }
    void setRecordInfo(std::shared_ptr<LMRecordModel> record) { m_recordInfo = std::move(record); }
    const std::string& inTitle() const { return m_inTitle; }
    void setInTitle(const std::string& title) { m_inTitle = title; }
    void setSubTitle(const std::string& title) { m_subTitle = title; }

    // Entry and attendance.
    virtual void fetchInfo();
    // Asks before playing over cellular data, resumes when Wi-Fi returns, offers to reload
    // when the network is lost. A replay screen may do without.
    virtual void networkReachability();
    void prepareView(bool live);
    // The teardown, shared by every classroom screen: the parts end (delayed calls, network
    // reactions, player, position, counter), the live host hears "leave" where the screen
    // entered through it, then the screen closes. Torn down already, it only closes.
    virtual void _dismiss();
    // A replay never entered through the live host and does not say "leave".
    virtual bool leavesLiveHost() const { return true; }
    // Torn down.
    bool closed() const;

    // The live host's calls of this screen (the session's).
    std::shared_ptr<net::HttpOperation> liveRequest(const std::string& method, const std::string& path, core::Json parameters,
                                                    bool withLiveFields, net::Completion completion);

    void play(const std::string& address);
    // The address the player opens for a text; a replay screen answers a file of its own.
    virtual std::string urlWithString(const std::string& text) { return text; }
    // The play button.
    virtual void playerControl();

    // Reads the route's ids and texts; the query's values are texts or numbers.
    void readQuery(const core::ValueMap& query);

private:
    void makeParts();
    void makeViewParts();
    void entered(const std::shared_ptr<class LMValidateResponseItem>& item, const core::Json& value);
    void fetchInfoFail();
    void eject(const std::string& hint);
    void touchDownAction();
    void layoutBelowPlayer();

    std::shared_ptr<LMRecordModel> m_recordInfo;
    std::string m_inTitle, m_subTitle;

    std::unique_ptr<LMDelayedCalls> m_calls;
    std::unique_ptr<LMLiveSession> m_session;
    std::unique_ptr<LMPlayerOverlay> m_overlay;
    std::unique_ptr<LMLivePlayback> m_playback;
    std::shared_ptr<LMLiveChat> m_chat;
    std::unique_ptr<LMLiveMessages> m_messages;
    std::unique_ptr<LMLiveNavigationButtons> m_buttons;

    std::shared_ptr<ui::View> m_contentView;
};
