#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/core/JsonFwd.h"
#include "platform/core/Lifetime.h"
#include "platform/ui/Geometry.h"

namespace ui {
class TableView;
class View;
}
class LMChatCellItem;
class LMDelayedCalls;
class LMLiveChat;
class LMLivePlayback;
class LMLiveSectionCell;
class LMLiveSectionItem;
class LMLiveSession;
class LMNoticeListViewController;
class LMPlayerOverlay;
class LMQuestionViewController;

// The live tabs' row under the picture, which the chat's table starts below.
inline constexpr double kLMLiveTabRowHeight = 48;

// The class's pushed messages on the live screen: each element of a delivered array either
// steers the screen (a new stream, another device, chat permission, notices, questions and
// their statistics; only from the platform or the class's teachers) or is a line of chat. It
// keeps the question panel laid over the chat, and the tab row with the notice list it opens.
//   LMLiveMessages messages(owner, calls, session, playback, overlay, chat, content, table, hooks);
//   messages.didReceiveMessage(elements);
// Main thread. Its delayed calls are the screen's.
class LMLiveMessages {
public:
    struct Hooks {
        std::function<void(const std::string& text, double seconds)> hint;
        // A new entry to the class ("startPushing").
        std::function<void()> reenter;
        // Editing ends on the whole screen (a question arrives).
        std::function<void()> endEditing;
    };

    // content: the screen's turning content view; table: the chat table the notices lie over.
    LMLiveMessages(std::weak_ptr<void> owner, LMDelayedCalls& calls, LMLiveSession& session, LMLivePlayback& playback, LMPlayerOverlay& overlay,
                   LMLiveChat& chat, std::shared_ptr<ui::View> content, std::shared_ptr<ui::TableView> table, Hooks hooks);
    ~LMLiveMessages();

    // Follows the push channel from now on: its messages, and its connection as status lines
    // in the chat. Once; it ends with the part.
    void subscribePushChannel();
    // One delivered array: every element acted on in order, then one refresh of the chat.
    void didReceiveMessage(const core::Json& elements);
    void handleMsgType(const std::shared_ptr<LMChatCellItem>& item);
    // The entry reply's "value": its type may say the learner is muted already.
    void entered(const core::Json& value);

    // The tab row ("讨论区" / "公告") joins the content view; made on first use.
    void showTabRow();
    // The tab row, the notice list and the question panel in their places below the player.
    void layout(bool liveMode, bool rotated);

private:
    const std::shared_ptr<LMLiveSectionCell>& sectionItemCell();
    const std::shared_ptr<LMNoticeListViewController>& noticeViewController();
    // The tab row: 1 lays the notices over the chat, anything else takes them away.
    void selectedIndex(int index);
    void showNotice(const std::shared_ptr<LMChatCellItem>& item);
    void showQuestion(const std::shared_ptr<LMChatCellItem>& item);
    void questionMessage(const std::string& type, const std::shared_ptr<LMChatCellItem>& item);
    ui::Rect questionFrame() const;

    std::weak_ptr<void> m_owner;
    LMDelayedCalls& m_calls;
    LMLiveSession& m_session;
    LMLivePlayback& m_playback;
    LMPlayerOverlay& m_overlay;
    LMLiveChat& m_chat;
    std::shared_ptr<ui::View> m_content;
    std::shared_ptr<ui::TableView> m_table;
    Hooks m_hooks;

    std::shared_ptr<LMLiveSectionItem> m_sectionItem;
    std::shared_ptr<LMLiveSectionCell> m_sectionItemCell;
    std::shared_ptr<LMNoticeListViewController> m_noticeViewController;
    std::shared_ptr<LMQuestionViewController> m_questionController;
    core::Subscription m_noticeFrame; // the notice list follows the table's frame
    core::Lifetime m_pushLifetime;    // the push channel, until the screen goes
};
