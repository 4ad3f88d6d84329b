#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/JsonFwd.h"
#include "platform/core/Lifetime.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/TextField.h"

class LMChatBottomBar;
class LMChatHistoryCellItem;
class LMDelayedCalls;
class LMLiveSession;
class WListTableViewController;
class WPRLMWrapper;
class WTableSection;
class WTableViewCellItem;

// The discussion of the classroom screens: the rows of the screen's table (pushed lines,
// notices, connection lines, or the paged chat history of a recorded lesson) and the input bar
// that sends a line on Return. Pushed rows are only appended: the table gets the new rows
// inserted, never a reload of the whole discussion, and follows its end when the reader was
// there.
// Main thread. Its replies and delayed calls run only while the screen lives.
class LMLiveChat : public ui::TextFieldDelegate {
public:
    using Row = std::shared_ptr<WTableViewCellItem>;
    using Rows = std::vector<std::shared_ptr<LMChatHistoryCellItem>>;
    // Chat-history rows asked per page.
    static constexpr int kPageLength = 50;

    LMChatBottomBar& bar() const { return *m_bar; }
    const std::shared_ptr<LMChatBottomBar>& chatBar() const { return m_bar; }

    // list: the screen whose table shows the rows.
    LMLiveChat(WListTableViewController& list, LMDelayedCalls& calls, LMLiveSession& session);
    ~LMLiveChat() override;

    void append(Row row);
    // A one-line notice row ("提示:…").
    void appendNotice(const std::string& text);
    // The push channel's connection lines.
    void connected(bool success);
    void disconnected();
    // Shows the appended rows on the next turn of the run loop.
    void refreshOnNextTurn();
    // Shows the appended rows now.
    void update();

    // Chat permission: the bar muted or open again, with a hint and a notice row.
    using Hint = std::function<void(const std::string& text, double seconds)>;
    void forbid(bool all, const Hint& hint);
    void allow(bool all, const Hint& hint);
    // The entry said the learner is muted already.
    void mutedOnEntry(const Hint& hint);
    void endEditing();

    // The keyboard lifts the bar: changed gets its height as it comes and 0 as it goes, and a
    // reader at the end of the list stays there. Once; the observation ends with the chat.
    void observeKeyboard(std::function<void(double height)> changed);
    double keyboardHeight() const { return m_keyboardHeight; }

    // The chat-history rows loaded so far.
    unsigned historyCount() const { return m_historyCount; }
    // Asks the live host for a page of the lesson's chat history: the first one (refresh) or
    // the next; a failed first page says so.
    void loadHistory(bool refresh, WPRLMWrapper* driver);
    // A page of history rows arrived: refresh replaces the rows, otherwise they follow.
    void acceptPage(const Rows& rows, bool refresh, WPRLMWrapper* driver);
    // The rows of a history reply's "value" (none when it is no list).
    static Rows historyRows(const std::optional<core::Json>& reply);

    // Return sends the line; it never inserts a line break.
    bool textFieldShouldReturn(ui::TextField& textField) override;

private:
    void keyboardChanged(double height);
    bool readerAtEnd() const;
    void followEnd(bool animated);
    void showAll();

    WListTableViewController& m_list;
    LMDelayedCalls& m_calls;
    LMLiveSession& m_session;
    std::shared_ptr<LMChatBottomBar> m_bar;
    std::vector<Row> m_rows;
    // The section on the table and how many of m_rows it shows.
    std::weak_ptr<WTableSection> m_shown;
    size_t m_shownCount = 0;
    unsigned m_historyCount = 0;
    int m_disconnects = 0;
    bool m_followingEnd = false; // the last animated scroll was to the end
    double m_keyboardHeight = 0;
    std::function<void(double)> m_keyboardChanged;
    core::Lifetime m_keyboardLifetime;
};
