/*
 * Keeps the discussion rows in m_rows and mirrors them into the screen's one-section table.
 * Appends only add rows, and refreshOnNextTurn schedules update, which inserts just the rows not
 * yet shown or rebuilds the section through showAll when it no longer matches. The table scrolls
 * to the end only if the reader was there before the change: readerAtEnd measures that and
 * followEnd does the scroll. History pages go through loadHistory and acceptPage, which count
 * loaded rows for the next page's start. Return posts a line and clears the field only after the
 * host took it.
 */
#include "app/live/LMLiveChat.h"

#include <algorithm>

#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WListTableViewController.h"
#include "app/kit/WPRLMWrapper.h"
#include "app/kit/WTableSection.h"
#include "app/live/LMChatBottomBar.h"
#include "app/live/LMChatHistoryCellItem.h"
#include "app/live/LMChatStatusItem.h"
#include "app/live/LMDelayedCalls.h"
#include "app/live/LMLiveSession.h"
#include "app/live/LMNoticeChatCellItem.h"
#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/core/Json.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TableView.h"

namespace {

const char* const kSendFailed = "发送失败，请检查网络";

// Whether the live host took a chat line: no transport error and no refusal in its envelope (a
// reply without one is taken as it comes).
bool sendTaken(const std::optional<core::Json>& reply, const std::optional<net::Error>& error)
{
    if (error)
        return false;
    // A reply that is no object, or that has no "issucc", yields null and counts as taken; any
    // issucc that does not read as 1 is a refusal.
    const core::Json& taken = reply && reply->is_object() ? core::at(*reply, "issucc") : core::Json();
    return taken.is_null() || core::asInt64(taken) == 1;
}

} // namespace

LMLiveChat::LMLiveChat(WListTableViewController& list, LMDelayedCalls& calls, LMLiveSession& session)
    : m_list(list), m_calls(calls), m_session(session), m_bar(std::make_shared<LMChatBottomBar>())
{
}

LMLiveChat::~LMLiveChat() = default;

void LMLiveChat::append(Row row) { m_rows.push_back(std::move(row)); }

void LMLiveChat::appendNotice(const std::string& text) { append(std::make_shared<LMNoticeChatCellItem>()->applyNotice(text)); }

void LMLiveChat::connected(bool success)
{
    LM_ASSERT_MAIN();
    PZLogManager::log(std::string(success ? "LiveDiscussReconnect" : "LiveDiscussFail"));
    append(success ? std::make_shared<LMChatStatusItem>(WColorWithHex(0x09BC64), "讨论区连接成功！")
                   : std::make_shared<LMChatStatusItem>(ui::Color::red(), "重连失败"));
    refreshOnNextTurn();
}

void LMLiveChat::disconnected()
{
    LM_ASSERT_MAIN();
    PZLogManager::log(std::string("LiveDiscussDisconnect"));
    append(std::make_shared<LMChatStatusItem>(WColorWithHex(0x09BC64),
                                              m_disconnects == 0 ? "欢迎来到Morvane，正在连接讨论区..." : "讨论区断开连接，正在尝试重连..."));
    ++m_disconnects;
    refreshOnNextTurn();
}

void LMLiveChat::refreshOnNextTurn()
{
    LM_ASSERT_MAIN();
    // A zero delay still puts update on a later turn, so several appends in one turn cost one
    // table update.
    m_calls.after(0, [this] { update(); });
}

bool LMLiveChat::readerAtEnd() const
{
    auto table = m_list.tableView();
    // On its way to the end the list is at the end: lines that come faster than the scroll
    // would otherwise find it short of the end and leave it there.
    if (m_followingEnd && table->isScrollAnimating())
        return true;
    // Within 15 points of the bottom counts as the end. With content 2000 and view 600, offset
    // 1390 gives 1990 > 1985, which is at the end; offset 1380 gives 1980, which is not.
    return table->contentOffset().y + table->bounds().height() > table->contentSize().height - 15;
}

void LMLiveChat::followEnd(bool animated)
{
    auto table = m_list.tableView();
    // Clamped at 0, so a list shorter than the view scrolls to its top rather than to a negative
    // offset.
    table->setContentOffset({0, std::max(table->contentSize().height - table->bounds().height(), 0.0)}, animated);
    // Set only for a scroll that really animates; readerAtEnd relies on it while that scroll runs.
    m_followingEnd = animated && table->isScrollAnimating();
}

void LMLiveChat::showAll()
{
    m_list.setOneDItems(std::vector<Row>(m_rows.begin(), m_rows.end()));
    m_shown = m_list.oneDItems();
    m_shownCount = m_rows.size();
}

void LMLiveChat::update()
{
    LM_ASSERT_MAIN();
    // Taken before the table grows; after the insert the same offset would no longer look like the
    // end.
    const bool atEnd = readerAtEnd();
    auto section = m_shown.lock();
    // The section is rebuilt when it was released, when the list holds another section, when its
    // item count changed elsewhere, or when m_rows shrank below what is shown.
    if (!section || section != m_list.oneDItems() || section->items.size() != m_shownCount || m_shownCount > m_rows.size()) {
        showAll();
    } else if (m_shownCount < m_rows.size()) {
        // Only the new rows: the cost of a line stays the same however long the class runs.
        std::vector<ui::IndexPath> added;
        for (size_t i = m_shownCount; i < m_rows.size(); ++i) {
            section->items.push_back(m_rows[i]);
            // A row's index in m_rows is also its index in section 0, because the two matched up
            // to m_shownCount.
            added.push_back({0, int(i)});
        }
        m_shownCount = m_rows.size();
        m_list.tableView()->insertRowsAtIndexPaths(added, ui::TableViewRowAnimation::None);
    }
    if (atEnd)
        followEnd(true);
}

void LMLiveChat::forbid(bool all, const Hint& hint)
{
    LM_ASSERT_MAIN();
    endEditing();
    hint(all ? "课堂禁止发言" : "您正在被禁言", 1);
    m_bar->forbidChat();
    appendNotice(all ? "提示:课堂禁止发言" : "提示:您已被禁止发言");
}

void LMLiveChat::allow(bool all, const Hint& hint)
{
    LM_ASSERT_MAIN();
    // An enabled field means chat is open already, so a repeated allow adds no hint and no notice.
    if (m_bar->textField()->isEnabled())
        return;
    hint(all ? "课堂开放发言" : "您已被允许发言", 1);
    m_bar->allowChat();
    appendNotice(all ? "提示:课堂开放发言" : "提示:您已被允许发言");
}

void LMLiveChat::mutedOnEntry(const Hint& hint)
{
    LM_ASSERT_MAIN();
    endEditing();
    hint("您已被禁言", 1);
    m_bar->forbidChat();
    appendNotice("提示:课堂禁止发言");
    refreshOnNextTurn();
}

void LMLiveChat::endEditing() { m_bar->endEditing(true); }

void LMLiveChat::observeKeyboard(std::function<void(double)> changed)
{
    LM_ASSERT_MAIN();
    // A second call is ignored, including its changed callback.
    if (m_keyboardLifetime.size() != 0)
        return;
    m_keyboardChanged = std::move(changed);
    const auto screen = m_list.weak_from_this();
    auto& center = core::NotificationCenter::defaultCenter();
    for (const auto& name : {ui::KeyboardWillShowNotification, ui::KeyboardDidShowNotification})
        m_keyboardLifetime += center.addObserver(name, nullptr, core::guarded(screen, [this](const core::Notification& n) {
                                                     const auto end = core::at(n.userInfo, ui::KeyboardFrameEndUserInfoKey).object<ui::Rect>();
                                                     keyboardChanged(end ? end->height() : 0);
                                                 }));
    for (const auto& name : {ui::KeyboardWillHideNotification, ui::KeyboardDidHideNotification})
        m_keyboardLifetime += center.addObserver(name, nullptr, core::guarded(screen, [this](const core::Notification&) { keyboardChanged(0); }));
}

void LMLiveChat::keyboardChanged(double height)
{
    // The end position is read before the callback moves the bar, and only while the keyboard
    // shows; hiding it never scrolls.
    const bool atEnd = height > 0 && readerAtEnd();
    m_keyboardHeight = height;
    if (m_keyboardChanged)
        m_keyboardChanged(height);
    if (atEnd)
        followEnd(false);
}

LMLiveChat::Rows LMLiveChat::historyRows(const std::optional<core::Json>& reply)
{
    // A missing reply, or a "value" that is no array of dictionaries, gives an empty Rows.
    return WObject::arrayWithDicionaryArray<LMChatHistoryCellItem>(core::at(reply.value_or(core::Json()), "value")).value_or(Rows());
}

void LMLiveChat::loadHistory(bool refresh, WPRLMWrapper*)
{
    LM_ASSERT_MAIN();
    core::Json parameters{{"courseId", m_session.courseID()},
                          {"lessonId", m_session.lessonID()},
                          {"start", refresh ? 0u : m_historyCount},
                          {"length", kPageLength}};
    m_session.request("GET", "chatRecords", std::move(parameters), true,
                      [this, refresh](const auto&, const std::optional<core::Json>& reply, const std::optional<net::Error>& error) {
                          auto driver = m_list.prlmWrapper().get();
                          if (error && refresh)
                              m_list.showHint("加载失败，请检查网络", 1.3);
                          // A page that failed may be asked again: more stays on offer.
                          if (!error)
                              acceptPage(historyRows(reply), refresh, driver);
                          if (driver)
                              refresh ? driver->didFinishRefreshing() : driver->didFinishLoadMore();
                      });
}

void LMLiveChat::acceptPage(const Rows& rows, bool refresh, WPRLMWrapper* driver)
{
    LM_ASSERT_MAIN();
    if (refresh) {
        m_rows.assign(rows.begin(), rows.end());
        m_historyCount = unsigned(rows.size());
    } else {
        m_rows.insert(m_rows.end(), rows.begin(), rows.end());
        m_historyCount += unsigned(rows.size());
    }
    if (driver)
        driver->setHasMore(rows.size() >= size_t(kPageLength));
    // A refresh replaced m_rows, so the whole section is rebuilt; a later page only appended,
    // which update inserts.
    if (refresh)
        showAll();
    else
        update();
}

bool LMLiveChat::textFieldShouldReturn(ui::TextField& textField)
{
    LM_ASSERT_MAIN();
    const std::string text = textField.text();
    if (text.empty())
        return false;
    // Only a weak reference goes into the reply, so a field destroyed in the meantime is left
    // alone.
    auto field = std::weak_ptr<ui::TextField>(std::static_pointer_cast<ui::TextField>(textField.shared_from_this()));
    m_session.request("POST", "pushChatMsgGroup", core::Json{{"content", text}}, false,
                      [this, field, text](const auto&, const std::optional<core::Json>& reply, const std::optional<net::Error>& error) {
                          // A line the host never took stays in the field, and the learner is told,
                          // so it can be sent again rather than lost without a word.
                          if (!sendTaken(reply, error)) {
                              m_list.showHint(kSendFailed, 1.3);
                              return;
                          }
                          auto f = field.lock();
                          // Cleared only if the text is unchanged, so anything typed after sending
                          // stays.
                          if (f && f->text() == text)
                              f->setText("");
                      });
    // Returns false in every case, so the field itself never handles Return.
    return false;
}
