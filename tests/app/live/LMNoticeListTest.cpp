/*
 * Drives the live notice list against a loopback server that answers the /allNotice request. It
 * checks the order and unescaping of loaded notices, notices pushed before and after the reply,
 * and the empty row shown on failure. It also checks that long notices fold to an 80-point row
 * with an expand button, that dates show the calendar year, and that the tab row reports its
 * selection late and manages its red dot. Each test builds its screen through list() and calls
 * settle() so the request is answered and its callbacks run before values() reads the rows.
 */
#include <gtest/gtest.h>

#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/kit/WTableSection.h"
#include "app/live/LMLiveSectionItem.h"
#include "app/live/LMNoticeListItem.h"
#include "app/live/LMNoticeListViewController.h"
#include "demo/LoopbackServer.h"
#include "platform/core/DateFormatter.h"
#include "platform/core/Json.h"
#include "platform/ui/TableView.h"
#include "testing/Fresh.h"

namespace {

using Json = core::Json;
using lmdemo::Reply;

class LMNoticeListTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        server.start();
    }

    // Holds the clock until the live manager's operation queue is empty, then drains the run loop,
    // so a reply's completion handlers have run before any row is read.
    void settle()
    {
        auto queue = LMHTTPManager::liveManager()->client()->operationQueue();
        holdClockUntil([&] { return queue->operationCount() == 0; });
        loop().runUntilIdle();
    }

    // Each call builds a new controller whose request goes out for course 1024 with lesson parts 3
    // and 4. The 375×400 frame gives the table a width to measure cell heights against.
    std::shared_ptr<LMNoticeListViewController> list()
    {
        auto l = std::make_shared<LMNoticeListViewController>();
        l->initWithCourseId("1024", "3", "4");
        l->view()->setFrame({0, 0, 375, 400});
        return l;
    }

    // Flattens the rows into strings. A notice gives its value, the empty-row item gives its fail
    // text wrapped in angle brackets, and any other row type is skipped.
    static std::vector<std::string> values(const LMNoticeListViewController& l)
    {
        std::vector<std::string> out;
        for (const auto& row : l.oneDItems()->items) {
            if (auto notice = std::dynamic_pointer_cast<LMNoticeListItem>(row))
                out.push_back(notice->value);
            else if (auto empty = std::dynamic_pointer_cast<LMNoNoticeCellItem>(row))
                out.push_back("<" + empty->failText().value_or("") + ">");
        }
        return out;
    }

    // Builds a notice item from the same value and sendTime fields a server row carries, as a
    // pushed notice arrives.
    static std::shared_ptr<LMNoticeListItem> notice(const std::string& value, double sendTime)
    {
        return WObject::create<LMNoticeListItem>(Json{{"value", value}, {"sendTime", sendTime}});
    }

    lmdemo::LoopbackServer server;
};

} // namespace

TEST_F(LMNoticeListTest, NewestFirstAndPushedNoticesKept)
{
    // The rows arrive out of order and one sendTime is a string. The expected order 3000, 2500,
    // 2000, 1000 shows that both kinds are sorted by time, and the &amp; entity is expected back
    // unescaped.
    const Json three = Json::array({{{"id", "1"}, {"sendTime", 1000}, {"value", "one"}},
                                    {{"id", "3"}, {"sendTime", 3000}, {"value", "three"}},
                                    {{"id", "2"}, {"sendTime", "2000"}, {"value", "two &amp; more"}}});
    server.reply("GET", "live", "/allNotice", Reply::json(Json{{"issucc", 1}, {"value", three}}));
    auto l = list();
    // Pushed before the reply: shown at once, and kept by the reply.
    l->addNewNotice(notice("pushed", 2500));
    EXPECT_EQ(values(*l), (std::vector<std::string>{"pushed"}));
    settle();
    const auto sent = server.requests("live", "/allNotice");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].param("courseId"), "1024");
    // Lesson 3 and part 4 are joined with a dash into one lessonId.
    EXPECT_EQ(sent[0].param("lessonId"), "3-4");
    EXPECT_EQ(values(*l), (std::vector<std::string>{"three", "pushed", "two & more", "one"}));
    // Sent time 500 is older than every loaded row, yet this notice lands first, so a pushed
    // notice is placed at the top without sorting.
    l->addNewNotice(notice("latest", 500));
    EXPECT_EQ(values(*l).front(), "latest") << "a pushed notice goes to the top";

    // Failures and empty lists show the empty row, which the next pushed notice replaces.
    for (const Reply& reply : {Reply::json(Json{{"issucc", 0}, {"value", three}}), Reply::text("down", "text/plain", 502),
                               Reply::json(Json{{"issucc", 1}, {"value", Json::array()}})}) {
        // Each case builds a new screen. A refused reply, a 502 text reply and an empty successful
        // array all end in the single empty row, and one pushed notice removes it.
        server.reply("GET", "live", "/allNotice", reply);
        auto empty = list();
        settle();
        EXPECT_EQ(values(*empty), (std::vector<std::string>{"<暂时没有公告>"}));
        empty->addNewNotice(notice("new", 1));
        EXPECT_EQ(values(*empty), (std::vector<std::string>{"new"}));
    }
}

TEST_F(LMNoticeListTest, LongNoticesFoldAndOpen)
{
    // Twelve <br>-separated lines make this notice taller than the 80-point fold, and sendTime 2
    // puts it first.
    std::string longText;
    for (int i = 0; i < 12; ++i)
        longText += "第" + std::to_string(i) + "行<br>";
    server.reply("GET", "live", "/allNotice",
                 Reply::json(Json{{"issucc", 1}, {"value", Json::array({{{"sendTime", 2}, {"value", longText}}, {{"sendTime", 1}, {"value", "短"}}})}}));
    auto l = list();
    settle();
    auto table = l->tableView();
    // Layout runs before heights are read so the cells are measured at the table's width.
    l->view()->layoutIfNeeded();
    auto folded = std::dynamic_pointer_cast<LMNoticeListItem>(l->oneDItems()->items[0]);
    auto shortOne = std::dynamic_pointer_cast<LMNoticeListItem>(l->oneDItems()->items[1]);
    // A folded long notice reports 80, while cellHeight keeps the full measured height that the
    // row uses once opened.
    EXPECT_EQ(folded->heightForTableView(*table), 80);
    EXPECT_GT(folded->cellHeight, 80);
    EXPECT_LT(shortOne->heightForTableView(*table), 80);

    auto cell = std::dynamic_pointer_cast<LMNoticeListCell>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->expandButton()->isHidden());
    EXPECT_EQ(cell->expandButton()->currentTitle(), "展开");
    // Tapping expand opens the item, and the table lays out that row again at cellHeight.
    cell->expandButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    loop().runUntilIdle();
    EXPECT_TRUE(folded->isOpen);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).height(), folded->cellHeight);
    auto shortCell = std::dynamic_pointer_cast<LMNoticeListCell>(table->cellForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(shortCell);
    // A notice that fits under the fold shows no expand button.
    EXPECT_TRUE(shortCell->expandButton()->isHidden());
}

TEST_F(LMNoticeListTest, SendTimeShowsTheCalendarYear)
{
    // The zone is fixed so the millisecond timestamps map to the same wall-clock text on any
    // machine. The expected year is the calendar year, not the week-based year.
    core::DateFormatter::setDefaultTimeZone("Asia/Shanghai");
    // 31 December 2018 20:15:00 in Shanghai, in the last week that counts to 2019.
    EXPECT_EQ(LMNoticeListItem::sendTimeText(1546258500000.0), "2018年12月31日 20:15:00");
    // The month and day are written without padding, while the hour keeps its leading zero.
    EXPECT_EQ(LMNoticeListItem::sendTimeText(1457140050000.0), "2016年3月5日 09:07:30");
}

TEST_F(LMNoticeListTest, TheTabRowSlidesAndKeepsTheRedDotForUnseenNotices)
{
    auto item = std::make_shared<LMLiveSectionItem>();
    std::vector<int> told;
    // Records each index the row reports, so the test can see when the selection is announced.
    item->setDidSelectIndex([&](int index) { told.push_back(index); });
    auto cell = std::make_shared<LMLiveSectionCell>();
    cell->setFrame({0, 0, 375, 48});
    cell->setTableViewCellItem(item);
    cell->layoutIfNeeded();
    EXPECT_TRUE(cell->buttons()[0]->isSelected());
    cell->setHasNew(true);
    EXPECT_FALSE(cell->redDot()->isHidden());

    // Switching tabs starts the underline moving. The index is not reported and the dot is not
    // cleared until 0.3 s have passed and the loop is idle.
    cell->buttons()[1]->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_TRUE(told.empty()) << "told when the underline arrives";
    EXPECT_FALSE(cell->redDot()->isHidden());
    loop().advance(0.3);
    loop().runUntilIdle();
    EXPECT_EQ(told, (std::vector<int>{1}));
    EXPECT_TRUE(cell->redDot()->isHidden());
    EXPECT_TRUE(cell->buttons()[1]->isSelected());
    EXPECT_EQ(cell->underline()->frame().x(), cell->buttons()[1]->frame().x());
    cell->setHasNew(true);
    EXPECT_TRUE(cell->redDot()->isHidden()) << "no dot while the notices show";
}
