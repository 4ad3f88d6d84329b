#include <gtest/gtest.h>

#include "app/kit/LMLiveAlertView.h"
#include "app/kit/WListTableViewController.h"
#include "app/kit/WTableSection.h"
#include "app/live/LMChatBottomBar.h"
#include "app/live/LMDelayedCalls.h"
#include "app/live/LMLiveChat.h"
#include "app/live/LMLiveSession.h"
#include "app/live/LMNoticeChatCellItem.h"
#include "app/live/LMPlayerOverlay.h"
#include "app/playback/HitView.h"
#include "platform/core/Json.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/TableView.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"

namespace {

class LMLivePartsTest : public lmtest::Fresh {
protected:
    std::shared_ptr<int> owner = std::make_shared<int>(0);
    LMDelayedCalls calls{owner};
};

} // namespace

TEST_F(LMLivePartsTest, TheChatInsertsPushedRowsIntoTheSectionItShows)
{
    auto list = std::make_shared<WListTableViewController>();
    list->view()->setFrame({0, 0, 375, 300});
    list->tableView()->setFrame({0, 0, 375, 300});
    LMLiveSession session(owner, calls);
    auto chat = std::make_shared<LMLiveChat>(*list, calls, session);
    for (int i = 0; i < 20; ++i)
        chat->appendNotice("提示:" + std::to_string(i));
    chat->update();
    auto shown = list->oneDItems();
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->items.size(), 20u);

    // Later rows join the same section: the table gets them inserted, the rest stays.
    chat->appendNotice("提示:new");
    chat->refreshOnNextTurn();
    EXPECT_EQ(shown->items.size(), 20u) << "shown on the next turn";
    loop().runUntilIdle();
    EXPECT_EQ(list->oneDItems(), shown);
    ASSERT_EQ(shown->items.size(), 21u);
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 21);
    EXPECT_EQ(std::dynamic_pointer_cast<LMNoticeChatCellItem>(shown->items.back())->notice, "提示:new");

    // A history page replaces the rows; its count is what paging asks from next.
    chat->acceptPage(LMLiveChat::historyRows(core::Json{{"value", core::Json::array({{{"value", "a"}}, {{"value", "b"}}})}}), true, nullptr);
    EXPECT_EQ(list->oneDItems()->items.size(), 2u);
    EXPECT_EQ(chat->historyCount(), 2u);
    chat->acceptPage(LMLiveChat::historyRows(core::Json{{"value", core::Json::array({{{"value", "c"}}})}}), false, nullptr);
    EXPECT_EQ(list->oneDItems()->items.size(), 3u);
    EXPECT_EQ(chat->historyCount(), 3u);
}

TEST_F(LMLivePartsTest, TheSessionEjectsOnAnotherDevicesSignOnly)
{
    LMLiveSession session(owner, calls);
    std::vector<std::string> ejected;
    session.setEject([&](const std::string& hint) { ejected.push_back(hint); });
    session.setIds("1024", "1", "2");
    EXPECT_TRUE(session.hasIds());
    EXPECT_EQ(session.lessonID(), "1-2");
    EXPECT_EQ(LMLiveSession::md5("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(LMLiveSession::md5(std::string("abc\0def", 7)), LMLiveSession::md5("abc")) << "up to the first zero byte";

    const std::string sign = session.entrySign();
    EXPECT_EQ(core::UserDefaults::standard().stringForKey("SIGNKEY"), sign);
    session.stopPlay(sign);
    EXPECT_TRUE(ejected.empty());
    session.stopPlay("");
    session.stopPlay("0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(ejected, (std::vector<std::string>{"已在其他端登录观看直播", "已在其他端登录观看直播"}));

    // Attendance starts once.
    EXPECT_TRUE(session.startAttendance());
    EXPECT_FALSE(session.startAttendance());
    // Once the calls end, no heartbeat is left to come.
    calls.end();
    EXPECT_FALSE(calls.after(1, [] {}));
}

TEST_F(LMLivePartsTest, TheOverlayPlacesThePlayerAreaAndKeepsTheAlertOnTop)
{
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 667});
    auto content = std::make_shared<ui::View>(root->bounds());
    root->addSubview(content);
    int left = 0, reloads = 0, pauses = 0;
    LMPlayerOverlay::Actions actions;
    actions.leave = [&] { ++left; };
    actions.reload = [&] { ++reloads; };
    actions.pause = [&] { ++pauses; };
    actions.live = [] { return true; };
    LMPlayerOverlay overlay(owner, calls, content, root, nullptr, actions);
    overlay.placeContent();
    overlay.layout();
    EXPECT_EQ(overlay.playerView()->frame(), ui::Rect(0, 20, 375, 375.0 * 9 / 16));

    overlay.setRotated(true);
    lmtest::UIDriver().runUntilIdle();
    overlay.layout();
    EXPECT_EQ(content->bounds().size, ui::Size(667, 375));
    EXPECT_EQ(overlay.playerView()->frame(), content->bounds());
    overlay.setRotated(false);
    lmtest::UIDriver().runUntilIdle();
    overlay.layout();
    EXPECT_EQ(content->bounds().size, ui::Size(375, 667));

    // The load-failure alert pauses; "重新加载" enters again a second later, "退出" leaves.
    overlay.showLoadFailure();
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(overlay.alertView()->superview(), content);
    EXPECT_EQ(content->subviews().back(), overlay.alertView());
    overlay.alertView()->button2()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    advance(1);
    EXPECT_EQ(reloads, 1);
    overlay.showLoadFailure();
    overlay.alertView()->button1()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    lmtest::UIDriver().runUntilIdle();
    EXPECT_EQ(left, 1);
}
