/*
 * Drives the message center screen end to end against a loopback course server, checking paging,
 * failed pages, card layout and link handling. SetUp installs the app's appearance and URL map,
 * opens the root and fixes the time zone. Each test then scripts replies for the message endpoint
 * before open() pushes the screen and plays frames until idle. The helpers read back what the
 * screen shows: the recorded requests, the row count, the title of a card once it is scrolled into
 * view, and the HUD's detail text. Replies are served in script order, one per request, so the
 * order of loads in a test decides which page each load gets.
 */
#include <gtest/gtest.h>

#include "app/frame/AppDelegate.h"
#include "app/Classes/Rows/LMNoMsgCellItem.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigator.h"
#include "app/messages/LMMsgCenterViewController.h"
#include "platform/core/DateFormatter.h"
#include "platform/ui/HTMLImport.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"
#include "testing/DiscoverTestSupport.h"

using catalogtest::RouteTarget;
using lmdemo::Reply;

namespace {

// A message as the course API sends it; the n-th is sent n minutes before the first.
core::Json message(int n, std::string content = "<p>第一段</p><p>见 <a href=\"lm://msgCenter\">消息</a></p>")
{
    // The id falls as n rises, so message(0) has id "1000" and message(9) has "991". sendTime is
    // in milliseconds, so message(9) is 540000 ms older than message(0).
    return {{"id", std::to_string(1000 - n)}, {"title", "消息 " + std::to_string(n)}, {"content", std::move(content)},
            {"sendTime", 1797228300000.0 - n * 60000.0}, {"sender", "Morvane"}};
}

Reply pageOf(int first, int count)
{
    // pageOf(10, 10) gives messages 10 to 19, each older than every message on pageOf(0, 10). This
    // keeps a later page after the earlier one in newest-first order.
    core::Json data = core::Json::array();
    for (int i = first; i < first + count; ++i)
        data.push_back(message(i));
    // The error field is null here; the failure test sends null data with an error string instead.
    return Reply::json({{"data", data}, {"error", nullptr}});
}

class LMMsgCenterViewControllerTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        server.start();
        // Opening the test routes records them in RouteTarget::opened, which the link test reads.
        catalogtest::setUpRoutes("RouteTarget");
        AppDelegate app;
        app.setupUIAppearance();
        app.setupURLMap();
        URLAction::open("lm://root");
        WNavigator::navigator()->window()->makeKeyAndVisible();
        // Opening the root may itself record routes, so the list is cleared afterwards and holds
        // only what a test opens.
        RouteTarget::opened.clear();
        // A fixed zone makes the card's time label the same on every machine.
        core::DateFormatter::setDefaultTimeZone("Asia/Shanghai");
    }

    std::shared_ptr<LMMsgCenterViewController> open()
    {
        // The cast yields null, and the expectation fails, if the route opens some other kind of
        // controller.
        auto screen = std::dynamic_pointer_cast<LMMsgCenterViewController>(URLAction::open("lm://msgCenter"));
        EXPECT_TRUE(screen);
        // Idling lets the first page's request and reply finish before the caller counts rows.
        ui.playFramesUntilIdle();
        return screen;
    }
    // Pulls the list up past its end, as a learner asks for the next page.
    void loadMore(LMMsgCenterViewController& screen)
    {
        auto table = screen.tableView();
        // Scrolls to the bottom first, clamped at zero when the content is shorter than the view,
        // so the drag pulls past the end instead of scrolling the list.
        table->setContentOffset({0, std::max(0.0, table->contentSize().height - table->bounds().height())});
        // This is an upward drag of 250 points, from y 600 to y 350.
        ui.drag({187, 600}, {187, 350});
        ui.playFramesUntilIdle();
    }
    // Only requests to the message endpoint on the course host are counted.
    std::vector<lmdemo::RecordedRequest> requests() { return server.requests("course", "/course/app/msg.json"); }
    // The title on the card of row, once the list is scrolled to it.
    std::string titleAt(LMMsgCenterViewController& screen, int row)
    {
        auto table = screen.tableView();
        // Scrolling without animation and then laying out makes the row's cell exist; a row that
        // still has no cell gives an empty title.
        table->scrollToRowAtIndexPath({0, row}, ui::TableViewScrollPosition::Bottom, false);
        table->layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<LMMsgCell>(table->cellForRowAtIndexPath({0, row}));
        if (!cell)
            return {};
        cell->layoutIfNeeded();
        return cell->titleLabel()->text();
    }
    // The count includes the placeholder row shown when there are no messages, and is zero while
    // the list is not built.
    size_t rows(LMMsgCenterViewController& screen) { return screen.oneDItems() ? screen.oneDItems()->items.size() : 0; }
    static std::string hint(ui::ViewController& screen)
    {
        // Returns an empty string when no HUD is on the screen's view.
        auto hud = ui::ProgressHUD::HUDForView(screen.view());
        return hud ? hud->detailsLabelText() : std::string();
    }

    lmdemo::LoopbackServer server;
    // Replies scripted here are served in order, one per request to the message endpoint.
    catalogtest::ScriptedReplies replies{server, "/course/app/msg.json"};
    lmtest::UIDriver ui;
};

} // namespace

TEST_F(LMMsgCenterViewControllerTest, TheFirstPageDecidesWhetherMoreAreOffered)
{
    struct Case {
        const char* name;
        Reply reply;
        size_t rows;
        bool hasMore;
        bool emptyRow;
    };
    // A full page of ten, matching len 10, leaves more to load, while nine ends the list. An empty
    // list, or a data field that is not a list, gives one placeholder row.
    const Case cases[] = {
        {"ten", pageOf(0, 10), 10, true, false},
        {"nine", pageOf(0, 9), 9, false, false},
        {"none", pageOf(0, 0), 1, false, true},
        {"data not a list", Reply::json({{"data", {{"id", "1"}}}, {"error", nullptr}}), 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        replies.script({c.reply});
        server.clearRequests();
        auto screen = open();
        // The first page asks for 10 and sends no endTime, since no message is shown yet.
        ASSERT_EQ(requests().size(), 1u);
        EXPECT_EQ(requests()[0].param("len"), "10");
        EXPECT_FALSE(requests()[0].params.count("endTime"));
        EXPECT_EQ(rows(*screen), c.rows);
        EXPECT_EQ(screen->prlmWrapper()->hasMore(), c.hasMore);
        EXPECT_EQ(screen->prlmWrapper()->state(), WPRLMWrapper::Normal);
        // items.at(0) exists in every case, since each case has at least one row.
        const bool emptyRow = std::dynamic_pointer_cast<LMNoMsgCellItem>(screen->oneDItems()->items.at(0)) != nullptr;
        EXPECT_EQ(emptyRow, c.emptyRow);
        if (!c.emptyRow) {
            // For "ten", row 9 must show message 9, the oldest sent, so the list runs newest
            // first.
            EXPECT_EQ(titleAt(*screen, int(c.rows) - 1), "消息 " + std::to_string(c.rows - 1)) << "the last row is the oldest message";
        }
        // Popping back to the root makes the next case open a new screen.
        WNavigator::navigator()->popToRootViewController();
        ui.playFramesUntilIdle();
    }
}

TEST_F(LMMsgCenterViewControllerTest, LoadMoreAsksAfterTheLastMessageAndAppends)
{
    // The pages of 10, 10 and 3 go in order to the first load and the two pull-ups.
    replies.script({pageOf(0, 10), pageOf(10, 10), pageOf(20, 3)});
    auto screen = open();
    // Message 9 is the oldest shown, so the next page must start after it.
    const double lastShown = message(9)["sendTime"].get<double>();

    loadMore(*screen);
    ASSERT_EQ(requests().size(), 2u);
    // endTime carries message 9's sendTime.
    EXPECT_EQ(core::leadingDecimal(requests()[1].param("endTime")), lastShown);
    EXPECT_EQ(requests()[1].param("len"), "10");
    EXPECT_EQ(rows(*screen), 20u);
    EXPECT_TRUE(screen->prlmWrapper()->hasMore());

    loadMore(*screen);
    // The page of 3 is shorter than 10, so it is appended and ends the list.
    EXPECT_EQ(rows(*screen), 23u);
    EXPECT_FALSE(screen->prlmWrapper()->hasMore());
    EXPECT_EQ(titleAt(*screen, 22), "消息 22");
    EXPECT_EQ(screen->prlmWrapper()->state(), WPRLMWrapper::Normal);

    // A pull reloads the first page in place of everything.
    replies.script({pageOf(0, 4)});
    // The refresh replaces all 23 rows with the 4 rows of the new first page.
    screen->prlmWrapper()->triggerPullToRefresh();
    ui.playFramesUntilIdle();
    EXPECT_EQ(rows(*screen), 4u);
}

TEST_F(LMMsgCenterViewControllerTest, AFailedPageShowsItsErrorAndKeepsTheList)
{
    // The second reply is an error with null data, and the third answers the retry.
    replies.script({pageOf(0, 10), Reply::json({{"data", nullptr}, {"error", "服务器繁忙"}}), pageOf(10, 10)});
    auto screen = open();
    loadMore(*screen);
    // The server's error text is shown, while rows and hasMore stay as they were, so the learner
    // can pull again.
    EXPECT_EQ(hint(*screen), "服务器繁忙");
    EXPECT_EQ(rows(*screen), 10u);
    EXPECT_TRUE(screen->prlmWrapper()->hasMore());
    EXPECT_EQ(screen->prlmWrapper()->state(), WPRLMWrapper::Normal);

    // Once the hint has gone, the next pull up asks again after the same last message.
    advance(1.5);
    ui.playFramesUntilIdle();
    loadMore(*screen);
    ASSERT_EQ(requests().size(), 3u);
    // The failed page added nothing, so the retry's endTime is still message 9's.
    EXPECT_EQ(core::leadingDecimal(requests()[2].param("endTime")), message(9)["sendTime"].get<double>());
    EXPECT_EQ(rows(*screen), 20u);

    // With the server stopped, the refresh fails at the network. The screen shows its own message
    // and keeps the 20 rows.
    server.stop();
    screen->prlmWrapper()->triggerPullToRefresh();
    ui.playFramesUntilIdle();
    EXPECT_EQ(hint(*screen), "网络不给力!");
    EXPECT_EQ(rows(*screen), 20u);
    EXPECT_EQ(screen->prlmWrapper()->state(), WPRLMWrapper::Normal);
}

TEST_F(LMMsgCenterViewControllerTest, ACardShowsTitleTwentyFourHourTimeAndStyledContentAtItsMeasuredHeight)
{
    core::Json m = message(0, "<p>请按时参加 <b>直播</b>：</p><p><a href=\"lm://msgCenter\">打开消息</a></p>");
    m["sendTime"] = 1797228300000.0; // 2026-12-14 14:05 in Shanghai
    // The second message has an integer id, no content and a sendTime that is not a number, and it
    // must still make a card.
    replies.script({Reply::json({{"data", {m, {{"id", 7}, {"title", "无内容"}, {"sendTime", "oops"}}}}, {"error", nullptr}})});
    auto screen = open();
    ASSERT_EQ(rows(*screen), 2u);
    auto table = screen->tableView();
    auto cell = std::dynamic_pointer_cast<LMMsgCell>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    cell->layoutIfNeeded();
    const auto& text = cell->webView()->attributedText();
    EXPECT_EQ(text.string(), "请按时参加 直播：\n打开消息");
    // The bold word and the link get the same 14-point system font as the plain text.
    for (size_t at : {size_t(0), text.string().find("直播"), text.string().find("打开")}) {
        EXPECT_EQ(*text.attribute<ui::Font>(ui::attr::Font, at), WSystemFont(14)) << at;
    }
    EXPECT_EQ(*text.attribute<ui::Color>(ui::attr::ForegroundColor, 0), ui::Color::black());
    // Only the link takes the HTML link color; the text before it is black.
    EXPECT_EQ(*text.attribute<ui::Color>(ui::attr::ForegroundColor, text.string().find("打开")), ui::HTMLImport::linkColor());
    // A message with no content still makes a card.
    auto bare = std::dynamic_pointer_cast<LMMsgCell>(table->cellForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(bare);
    bare->layoutIfNeeded();
    EXPECT_EQ(bare->titleLabel()->text(), "无内容");
    EXPECT_TRUE(bare->webView()->attributedText().empty());
    // The ids are kept, as text whichever way they come.
    LMMsgCellItem parsed;
    // updateWithDictionary stores a string id and an integer id in the same text form.
    parsed.updateWithDictionary(m);
    EXPECT_EQ(parsed.msgId, "1000");
    parsed.updateWithDictionary(core::Json{{"id", 7}});
    EXPECT_EQ(parsed.msgId, "7");

    // Row height is the content's label height at width 339 (375 less 18 on each side), plus 105
    // for the fixed parts.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).height(), WLabelHeightOfAttributedString(text, 375 - 36) + 105);
    // With no content, the row is just the fixed 105.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}).height(), 105);
    EXPECT_EQ(cell->titleLabel()->text(), "消息 0");
    EXPECT_EQ(cell->timeLabel()->text(), "2026-12-14 14:05");
    // Content starts 74 down and 18 in, and the time label ends 18 from the right edge of the
    // 375-wide screen.
    EXPECT_EQ(Sizes::top(*cell->webView()), 74);
    EXPECT_EQ(Sizes::left(*cell->webView()), 18);
    EXPECT_EQ(Sizes::right(*cell->timeLabel()), 375 - 18);
    // The content view is 10 shorter than its row, leaving a gap between cards.
    EXPECT_EQ(cell->contentView()->frame().height(), table->rectForRowAtIndexPath({0, 0}).height() - 10);
}

TEST_F(LMMsgCenterViewControllerTest, LinksOpenRoutesAndWebPagesOnly)
{
    replies.script({pageOf(0, 1)});
    auto screen = open();
    auto cell = std::dynamic_pointer_cast<LMMsgCell>(screen->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    auto& label = *cell->webView();
    ASSERT_TRUE(label.linkHandler());
    auto top = [] { return WNavigator::navigator()->visibleViewController(); };
    // Scripts, unknown routes, file URLs, other schemes and empty links must each leave the screen
    // on top and record no route.
    for (const char* link : {"javascript:alert(1)", "lm://no/such/route", "file:///etc/passwd", "pzcourse://x", ""}) {
        label.linkHandler()(label, link);
        ui.playFramesUntilIdle();
        EXPECT_EQ(top(), screen) << link;
    }
    EXPECT_TRUE(RouteTarget::opened.empty());
    label.linkHandler()(label, "lm://webview");
    ui.playFramesUntilIdle();
    ASSERT_EQ(RouteTarget::opened.size(), 1u);
    EXPECT_EQ(RouteTarget::opened[0].first, "lm://webview");
}
