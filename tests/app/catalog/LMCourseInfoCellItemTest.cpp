/*
 * Tests that course info cards shown in a list log exactly one event per tap, open the right route
 * with the right query, and lay out their texts and frames. Each test builds cards from JSON with
 * card, hands them to show, and reads rows back through cell. SetUp must run first: it registers
 * the routes, opens the root list and advances once so the list exists before any card is set.
 * Every assertion that reads the screen waits on playFramesUntilIdle so taps and layout have
 * settled.
 */
#include "app/catalog/LMCourseInfoCellItem.h"
#include "app/Classes/Settings/LMSettings.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WListTableViewController.h"
#include "app/kit/WNavigationController.h"
#include "app/kit/WNavigator.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/TableView.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"
#include "testing/DiscoverTestSupport.h"

using catalogtest::Event;
using catalogtest::RouteTarget;

class CourseCardTestList : public WListTableViewController {};
LM_REGISTER_CLASS(ui::ViewController, CourseCardTestList);

namespace {

std::shared_ptr<LMCourseInfoCellItem> card(const char* json) { return WObject::create<LMCourseInfoCellItem>(core::Json::parse(json)); }

class LMCourseInfoCellItemTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        catalogtest::setUpRoutes("CourseCardTestList");
        // A failed cast leaves list null, and the ASSERT stops the test before show or cell would
        // dereference it.
        list = std::dynamic_pointer_cast<CourseCardTestList>(URLAction::open("lm://root"));
        ASSERT_TRUE(list);
        advance(1);
    }
    void show(WListTableViewController::Items cards)
    {
        list->setOneDItems(std::move(cards));
        // Frames are played until idle so the rows exist before any cell is looked up or tapped.
        ASSERT_TRUE(ui.playFramesUntilIdle());
    }
    std::shared_ptr<LMCourseInfoCell> cell(int row)
    {
        // Only rows that the table has a cell for can be read; a missing one fails through
        // EXPECT_TRUE and returns null rather than aborting, so callers still ASSERT on it.
        auto c = std::dynamic_pointer_cast<LMCourseInfoCell>(list->tableView()->cellForRowAtIndexPath({0, row}));
        EXPECT_TRUE(c);
        // Laying out first makes the frames read by the layout checks final.
        if (c)
            c->layoutIfNeeded();
        return c;
    }

    std::shared_ptr<CourseCardTestList> list;
    lmtest::UIDriver ui;
};

} // namespace

TEST_F(LMCourseInfoCellItemTest, ATapLogsTheCardsEventOnceAndOpensTheDetailOrTheCoursePage)
{
    // The course site's own scheme, not a fixed "http://".
    LMSettings::shared().setText("courseSiteRoot", "https://courses.example.org/");
    // One tapped row per case: the card JSON, the event it must log, the route it must open and
    // that route's whole query.
    struct Case {
        const char* json;
        Event event;
        const char* route;
        core::ValueMap query;
    };
    const Case cases[] = {
        {R"({"courseId": "7", "courseTitle": "雅思", "categoryName": "留学"})", {"CourseRecmdCard", "7"}, "lm://courseDetail",
         {{"courseId", "7"}, {"courseName", "雅思"}}},
        {R"({"courseId": 42, "courseTitle": "职场", "wapPage": true})", {"CourseZoneCard", "42"}, "lm://webview",
         {{"url", "https://courses.example.org/course/detail/42"}}},
        // A present but empty category still marks a featured card; an odd id stays one path segment.
        {R"({"courseId": "../x?y", "categoryName": "", "wapPage": 1})", {"CourseRecmdCard", "../x?y"}, "lm://webview",
         {{"url", "https://courses.example.org/course/detail/..%2Fx%3Fy"}}},
    };
    WListTableViewController::Items cards;
    for (const auto& c : cases)
        cards.push_back(card(c.json));
    show(cards);
    auto stack = std::dynamic_pointer_cast<WNavigationController>(WNavigator::navigator()->window()->rootViewController());
    ASSERT_TRUE(stack);

    for (int row = 0; row < int(std::size(cases)); ++row) {
        SCOPED_TRACE(row);
        const Case& c = cases[row];
        // Both the route record and the event count are reset or taken per row, so each case sees
        // only what its own tap caused.
        RouteTarget::opened.clear();
        const size_t before = catalogtest::events().size();
        ASSERT_TRUE(ui.tapRow(0, row));
        ASSERT_TRUE(ui.playFramesUntilIdle());
        const auto logged = catalogtest::events();
        ASSERT_EQ(logged.size(), before + 1) << "once per tap";
        EXPECT_EQ(logged.back(), c.event);
        ASSERT_EQ(RouteTarget::opened.size(), 1u);
        EXPECT_EQ(RouteTarget::opened[0].first, c.route);
        // The sizes are compared first so that an extra query key fails even when every expected
        // key matches.
        ASSERT_EQ(RouteTarget::opened[0].second.size(), c.query.size());
        for (const auto& [key, value] : c.query)
            EXPECT_EQ(core::at(RouteTarget::opened[0].second, key).text(), value.text()) << key;
        // Returning to the root keeps the next tap on the list rather than on the page just
        // opened.
        stack->popToRootViewControllerAnimated(false);
        ASSERT_TRUE(ui.playFramesUntilIdle());
    }
}

TEST_F(LMCourseInfoCellItemTest, TheCardShowsItsTextsAndNeverAnAbsentValue)
{
    show({card(R"({"courseTitle": "考研英语全程班", "courseTime": "6月1日开课", "categoryName": "考研", "userNum": 120,
                   "courseSalePrice": "899"})"),
          card(R"({"courseTitle": "已买", "isBuy": 1, "courseSalePrice": "899", "userNum": "5"})"),
          card(R"({"courseTitle": "缺数", "userNum": null})"),
          card(R"({"courseTitle": "长时间", "courseTime": "12月11日-12月19日 隔天 09:30 直播 共5课时"})")});

    auto full = cell(0);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->titleLabel()->text(), "考研英语全程班");
    EXPECT_EQ(full->timeLabel()->text(), "6月1日开课");
    EXPECT_EQ(full->categoryLabel()->text(), "考研");
    EXPECT_EQ(full->priceLabel()->text(), "￥899");
    const ui::AttributedString& signUps = full->userNumLabel()->attributedText();
    ASSERT_EQ(signUps.string(), "120人已报名");
    // Index 0 is the first digit of "120" and index 3 is the first suffix character, so the number
    // and the suffix each have their own colour but share a 12-point system font.
    for (auto [index, colour] : {std::pair<size_t, unsigned>{0, 0x209C61}, {3, 0xB9B9B9}}) {
        const ui::Color* c = signUps.attribute<ui::Color>(ui::attr::ForegroundColor, index);
        ASSERT_TRUE(c);
        EXPECT_EQ(*c, WColorWithHex(colour)) << index;
        EXPECT_EQ(*signUps.attribute<ui::Font>(ui::attr::Font, index), WSystemFont(12));
    }

    // A bought card shows its added text in place of the price.
    EXPECT_EQ(cell(1)->priceLabel()->text(), "已添加");
    auto bare = cell(2);
    ASSERT_TRUE(bare);
    // A null userNum and a missing price give empty texts rather than a placeholder.
    EXPECT_EQ(bare->priceLabel()->text(), "");
    EXPECT_EQ(bare->userNumLabel()->attributedText().string(), "");

    // A 116-point row: a 110-point white card, 7 points in at each side, 6 points of list under it.
    auto table = list->tableView();
    // 116 is the 110-point card plus the 6 points under it; 7 + 361 + 7 puts the card inside a
    // 375-point-wide table.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).height(), 116);
    EXPECT_EQ(full->contentView()->frame(), (ui::Rect{7, 0, 361, 110}));
    EXPECT_EQ(full->backgroundView()->frame(), full->contentView()->frame());
    EXPECT_EQ(full->backgroundView()->backgroundColor(), ui::Color::white());
    EXPECT_EQ(full->courseImg()->frame(), (ui::Rect{0, 0, 110, 110}));
    EXPECT_EQ(full->titleLabel()->frame().origin, (ui::Point{132, 16}));
    EXPECT_EQ(full->timeLabel()->frame().y(), full->titleLabel()->frame().maxY() + 4);
    // The price and category sit 11 points in from the card's right and bottom edges.
    EXPECT_EQ(full->priceLabel()->frame().maxX(), 361 - 11);
    EXPECT_EQ(full->priceLabel()->frame().maxY(), 110 - 11);
    EXPECT_EQ(full->categoryLabel()->frame().maxY(), 110 - 11);

    // A time text wider than the card stops inside it, on one line, where the title would.
    auto wide = cell(3);
    ASSERT_TRUE(wide);
    // The width limit is 10 points short of the card's right edge, and an equal height shows the
    // text did not wrap.
    EXPECT_LE(wide->timeLabel()->frame().maxX(), 361 - 10);
    EXPECT_EQ(wide->timeLabel()->frame().height(), full->timeLabel()->frame().height());
}
