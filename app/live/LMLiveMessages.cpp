/*
 * Routes each element of a push-channel array either to the chat as a row or, when it is a known
 * control type from class staff, to the screen. Control types stop playback and re-enter, pass
 * stopPlay to the session, change chat permission through LMLiveChat, add notices to a lazily
 * built notice list with a new mark on the tab row, or drive one question panel at a time. The tab
 * row and the notice list are made on first use and then kept. layout and a frame observer keep
 * the notice list over the chat table and the panel between the player and the chat bar. Callbacks
 * are guarded by m_owner and stop once it goes.
 */
#include "app/live/LMLiveMessages.h"

#include <algorithm>

#include "app/kit/LMLiveAlertView.h"
#include "app/kit/WObject.h"
#include "app/live/LMChatBottomBar.h"
#include "app/live/LMChatCellItem.h"
#include "app/live/LMDelayedCalls.h"
#include "app/live/LMLiveChat.h"
#include "app/live/LMLiveLoadingView.h"
#include "app/live/LMLivePlayback.h"
#include "app/live/LMLiveSectionItem.h"
#include "app/live/LMLiveSession.h"
#include "app/live/LMNoticeListItem.h"
#include "app/live/LMNoticeListViewController.h"
#include "app/live/LMPlayerOverlay.h"
#include "app/live/LMQuestionViewController.h"
#include "app/messages/PZPushClient.h"
#include "app/playback/player/HitView.h"
#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/core/Json.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TapGuard.h"

namespace {

// "startPushing": the new entry waits for the new stream.
constexpr double kReenterDelay = 5;

// The control messages of the push channel; every other type is a chat line.
bool isControlType(const std::string& type)
{
    static const char* const types[] = {"startPushing", "stopPlay", "forbidChat", "forbidAllChat", "allowChat", "allowAllChat",
                                        "noticeAll", "noticeSingle", "question", "answerStatistics", "stopSubmitAnswer"};
    // An exact match against the fixed list; an unknown type, or one that differs in case, is
    // treated as chat.
    return std::any_of(std::begin(types), std::end(types), [&](const char* t) { return type == t; });
}

} // namespace

LMLiveMessages::LMLiveMessages(std::weak_ptr<void> owner, LMDelayedCalls& calls, LMLiveSession& session, LMLivePlayback& playback,
                               LMPlayerOverlay& overlay, LMLiveChat& chat, std::shared_ptr<ui::View> content, std::shared_ptr<ui::TableView> table,
                               Hooks hooks)
    : m_owner(std::move(owner)), m_calls(calls), m_session(session), m_playback(playback), m_overlay(overlay), m_chat(chat),
      m_content(std::move(content)), m_table(std::move(table)), m_hooks(std::move(hooks))
{
}

LMLiveMessages::~LMLiveMessages() = default;

void LMLiveMessages::subscribePushChannel()
{
    LM_ASSERT_MAIN();
    // Held subscriptions mean an earlier call; subscribing again would deliver every message
    // twice.
    if (m_pushLifetime.size() != 0)
        return;
    auto push = PZPushClient::sharedInstance();
    m_pushLifetime += push->messageSignal().subscribe(core::guarded(m_owner, [this](const core::Json& elements) { didReceiveMessage(elements); }));
    m_pushLifetime += push->disconnectSignal().subscribe(core::guarded(m_owner, [this](const std::shared_ptr<DruminClient>&) { m_chat.disconnected(); }));
    m_pushLifetime += push->connectSignal().subscribe(core::guarded(m_owner, [this](bool success) { m_chat.connected(success); }));
}

void LMLiveMessages::entered(const core::Json& value)
{
    LM_ASSERT_MAIN();
    const std::string type = core::asText(core::at(value, "type"));
    // Both the single and the class-wide mute leave the learner muted; every other entry type
    // changes nothing.
    if (type == "forbidChat" || type == "forbidAllChat")
        m_chat.mutedOnEntry(m_hooks.hint);
}

void LMLiveMessages::didReceiveMessage(const core::Json& elements)
{
    LM_ASSERT_MAIN();
    auto items = WObject::arrayWithDicionaryArray<LMChatCellItem>(elements);
    // Input that is no array of dictionaries is dropped without a chat refresh.
    if (!items)
        return;
    for (const auto& item : *items)
        handleMsgType(item);
    // One refresh for the whole array, after every element was handled, so its rows appear
    // together.
    m_chat.refreshOnNextTurn();
}

void LMLiveMessages::handleMsgType(const std::shared_ptr<LMChatCellItem>& item)
{
    LM_ASSERT_MAIN();
    // Only the platform and the class's teachers steer the screen; a control type from anyone
    // else is just a line of chat.
    if (!isControlType(item->type) || !item->isFromClassStaff()) {
        m_chat.append(item);
        return;
    }
    const std::string& type = item->type;
    if (type == "startPushing") {
        m_playback.stop();
        m_hooks.hint("切换视频流...", 2);
        m_overlay.loadingView()->setHidden(false);
        // The re-entry runs kReenterDelay seconds later through the screen's delayed calls, with
        // the loading overlay shown meanwhile.
        m_calls.after(kReenterDelay, [this] { m_hooks.reenter(); });
    } else if (type == "stopPlay") {
        m_session.stopPlay(item->sign);
    } else if (type == "forbidChat" || type == "forbidAllChat") {
        // The flag only picks the class-wide wording; the bar is muted the same way in both cases.
        m_chat.forbid(type == "forbidAllChat", m_hooks.hint);
    } else if (type == "allowChat" || type == "allowAllChat") {
        m_chat.allow(type == "allowAllChat", m_hooks.hint);
    } else if (type == "noticeAll" || type == "noticeSingle") {
        showNotice(item);
    } else {
        // Only question, answerStatistics and stopSubmitAnswer reach this branch.
        questionMessage(type, item);
    }
}

void LMLiveMessages::showNotice(const std::shared_ptr<LMChatCellItem>& item)
{
    // A notice sent again is no news.
    if (!noticeViewController()->addNewNotice(WObject::create<LMNoticeListItem>(core::Json{{"value", item->value}, {"sendTime", item->sendTime}})))
        return;
    // sectionItemCell builds the tab row if it was never made, so the mark is kept even before the
    // row is shown.
    sectionItemCell()->setHasNew(true);
    m_chat.appendNotice("提示:有新的公告");
}

void LMLiveMessages::questionMessage(const std::string& type, const std::shared_ptr<LMChatCellItem>& item)
{
    if (type == "question") {
        showQuestion(item);
    } else if (type == "answerStatistics") {
        // Statistics, or a stop, with no panel open are ignored.
        if (!m_questionController)
            return;
        auto analysis = std::make_shared<AnalysisItem>();
        analysis->answer = item->answer;
        analysis->answerStatistics = item->answerStatistics;
        m_questionController->analysisItem = analysis;
    } else if (type == "stopSubmitAnswer") {
        if (m_questionController)
            m_questionController->status = LMQuestionStatus::Stopped;
    }
}

void LMLiveMessages::showQuestion(const std::shared_ptr<LMChatCellItem>& item)
{
    // One panel at a time: an earlier question's view is removed before the new one is built.
    if (m_questionController) {
        m_questionController->view()->removeFromSuperview();
        m_questionController = nullptr;
    }
    m_hooks.endEditing();
    auto panel = std::make_shared<LMQuestionViewController>();
    panel->initWithQuestion(item->questionContent);
    auto panelView = panel->view();
    // Never over the screen's alert: a question is no reason to hide an answer asked for.
    const auto alert = m_overlay.alertView();
    // The alert is checked by its superview; when it is not in content, the panel simply goes on
    // top.
    if (alert->superview() == m_content)
        m_content->insertSubviewBelow(panelView, alert.get());
    else
        m_content->addSubview(panelView);
    // It follows the player area through later layouts, full screen included.
    panelView->setFrame(questionFrame());
    // A question that comes up under a typing finger must not take its next keys.
    ui::TapGuard::shared().layerCame(*panelView, false);
    panel->setQuestionId(item->questionId);
    panel->status = LMQuestionStatus::Answering;
    m_questionController = panel;
}

ui::Rect LMLiveMessages::questionFrame() const
{
    const ui::Rect player = m_overlay.playerView()->frame();
    const ui::Rect content = m_content->bounds();
    // In the turned layout the panel covers the player exactly.
    if (m_overlay.rotated())
        return player;
    // Down to the chat bar when it is shown, so the field keeps taking taps.
    const auto bar = m_chat.chatBar();
    const double bottom = bar->isHidden() ? content.height() : bar->frame().y();
    // The height is clamped at 0. With the player's bottom at 300 and the bar at 280 it is 0
    // rather than -20; with the bar at 700 it is 400.
    return ui::Rect{0, player.maxY(), content.width(), std::max(0.0, bottom - player.maxY())};
}

const std::shared_ptr<LMLiveSectionCell>& LMLiveMessages::sectionItemCell()
{
    LM_ASSERT_MAIN();
    if (!m_sectionItemCell) {
        m_sectionItem = std::make_shared<LMLiveSectionItem>();
        // Guarded by the owner, so a tab tap after the owner is gone does nothing.
        m_sectionItem->setDidSelectIndex(core::guarded(m_owner, [this](int index) { selectedIndex(index); }));
        m_sectionItemCell = std::make_shared<LMLiveSectionCell>();
        m_sectionItemCell->setTableViewCellItem(m_sectionItem);
    }
    return m_sectionItemCell;
}

void LMLiveMessages::showTabRow()
{
    // Added to content at most once; the first call builds the row.
    if (!sectionItemCell()->superview())
        m_content->addSubview(m_sectionItemCell);
}

const std::shared_ptr<LMNoticeListViewController>& LMLiveMessages::noticeViewController()
{
    LM_ASSERT_MAIN();
    if (!m_noticeViewController) {
        m_noticeViewController = std::make_shared<LMNoticeListViewController>();
        // Built with the session's course and lessons as they are at first use.
        m_noticeViewController->initWithCourseId(m_session.courseID(), m_session.lesson(), m_session.subLesson());
        auto list = std::weak_ptr<ui::View>(m_noticeViewController->view());
        auto table = std::weak_ptr<ui::TableView>(m_table);
        m_noticeViewController->view()->setFrame(m_table->frame());
        // The observer holds only weak references, so it keeps neither view alive; m_noticeFrame
        // ends it together with this object.
        m_noticeFrame = m_table->observeFrameChanges([list, table] {
            auto l = list.lock();
            auto t = table.lock();
            if (l && t)
                l->setFrame(t->frame());
        });
    }
    return m_noticeViewController;
}

void LMLiveMessages::selectedIndex(int index)
{
    LM_ASSERT_MAIN();
    auto list = noticeViewController()->view();
    if (index == 1) {
        list->setFrame(m_table->frame());
        // Placed above the table, so the notices cover the chat.
        m_content->insertSubviewAbove(list, m_table.get());
    } else {
        list->removeFromSuperview();
    }
}

void LMLiveMessages::layout(bool liveMode, bool rotated)
{
    if (m_sectionItemCell) {
        // Shown only in live mode and when not turned; the frame is set even while hidden, so the
        // row is in place when shown again.
        m_sectionItemCell->setHidden(!liveMode || rotated);
        m_sectionItemCell->setFrame({0, m_overlay.playerView()->frame().maxY(), m_content->bounds().width(), kLMLiveTabRowHeight});
    }
    // The notice list lies over the table, whatever a turn did to its frame.
    if (m_noticeViewController && m_noticeViewController->view()->superview() == m_content)
        m_noticeViewController->view()->setFrame(m_table->frame());
    // Only a panel still in the content view is placed; one removed elsewhere is left alone.
    if (m_questionController && m_questionController->view()->superview() == m_content)
        m_questionController->view()->setFrame(questionFrame());
}
