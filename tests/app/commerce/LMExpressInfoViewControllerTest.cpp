/*
 * Opens the express-info screen for orders built by the order test support and checks the single
 * LMExpressCell it shows. The checks cover the cell's height, its summary view, one label per
 * parcel, the send-time text and the tracking link a parcel number opens. openFor() passes the
 * order to openForOrder, plays frames until idle and returns the top controller. Each case must
 * therefore tap back before the next one opens.
 */
#include "app/commerce/LMExpressInfoViewController.h"
#include "platform/core/DateFormatter.h"
#include "platform/ui/TableView.h"
#include "testing/OrderScreenTestSupport.h"
#include "testing/OrderTestSupport.h"

namespace {

using ordertest::RouteTarget;

class LMExpressInfoViewControllerTest : public ordertest::OrderScreenTest {
protected:
    // Returns null when the top controller is not an LMExpressInfoViewController, which each
    // caller asserts against.
    std::shared_ptr<LMExpressInfoViewController> openFor(const core::Json& orderJson)
    {
        auto order = WObject::create<LMOrderItem>(orderJson);
        LMExpressInfoViewController::openForOrder(*order);
        ui.playFramesUntilIdle();
        return std::dynamic_pointer_cast<LMExpressInfoViewController>(top());
    }
    std::shared_ptr<LMExpressCell> cell() const { return ui.find<LMExpressCell>(); }
};

} // namespace

TEST_F(LMExpressInfoViewControllerTest, TheRowGrowsWithCoursesAndParcels)
{
    struct Case {
        core::Json order;
        double row, summary;
        size_t parcels;
    };
    // The last argument of each builder matches the parcel count. The numbers fit a row height of
    // summary + 104 + 70 per parcel: 140 + 104 + 140 = 384, 400 + 104 + 70 = 574, and 140 + 104 =
    // 244.
    for (const auto& c : {Case{ordertest::orderJson("1", 11, 99, 2), 384, 140, 2}, Case{ordertest::packageJson("2", 3, 1), 574, 400, 1},
                          Case{ordertest::orderJson("3", 11, 99, 0), 244, 140, 0}}) {
        SCOPED_TRACE(c.row);
        auto screen = openFor(c.order);
        ASSERT_TRUE(screen);
        auto row = cell();
        ASSERT_TRUE(row);
        EXPECT_EQ(row->bounds().height(), c.row);
        EXPECT_EQ(row->wapperView()->frame().height(), c.summary);
        ASSERT_EQ(row->parcelLabels().size(), c.parcels);
        for (size_t i = 0; i < c.parcels; ++i)
            EXPECT_EQ(row->parcelLabels()[i]->attributedText().string(), "包裹" + std::to_string(i + 1) + " 顺丰速运 SF10" + std::to_string(i + 1));
        if (c.parcels == 2) {
            // The first parcel label starts 35 points below the time label.
            EXPECT_EQ(row->parcelLabels()[0]->frame().minY(), row->timeLabel()->frame().maxY() + 35);
            screenshot("express_info");
        }
        ASSERT_TRUE(ui.tapBack());
        ui.playFramesUntilIdle();
    }
}

TEST_F(LMExpressInfoViewControllerTest, ATapOnANumberOpensItsTrackingPageOverHttpsWithEscapedValues)
{
    const core::DateFormatter format("yyyy.MM.dd HH:mm");
    const double afternoon = *format.dateFromString("2026.11.21 14:05");
    core::Json order = ordertest::orderJson("1", 11, 99, 2);
    // sendTime is given in milliseconds, hence the factor of 1000 on the seconds the formatter
    // returns.
    order["expressInfo"][0] = {{"logisticId", "SF1&type=x#y"}, {"company", "顺丰 速运"}, {"sendTime", afternoon * 1000}};
    auto screen = openFor(order);
    ASSERT_TRUE(screen);
    EXPECT_EQ(cell()->timeLabel()->text(), "2026.11.21 14:05") << "a 24-hour clock";

    // Tapping the hint text must record no route at all.
    ui.tapText("点击单号查询");
    EXPECT_TRUE(RouteTarget::opened.empty()) << "the hint below a number is no link";
    // The number's tap target lies over its label.
    const auto& number = cell()->parcelLabels()[0];
    // The label's centre is converted to window coordinates, since tapAt takes a window point.
    ASSERT_TRUE(ui.tapAt(number->convertPoint(number->bounds().center(), nullptr)));
    ui.playFramesUntilIdle();
    ASSERT_EQ(RouteTarget::opened.size(), 1u);
    const auto& [route, query] = RouteTarget::opened[0];
    EXPECT_EQ(route, "lm://webview");
    EXPECT_EQ(core::at(query, "title").text(), "顺丰 速运");
    // Spaces, &, = and # inside the carrier and the number are percent-encoded, so the number
    // cannot add a query parameter or fragment of its own. The fixed fragment after postid stays
    // as written.
    EXPECT_EQ(core::at(query, "url").text(), "https://www.elsewhere.test/index_all.html?type=%E9%A1%BA%E4%B8%B0%20%E9%80%9F%E8%BF%90"
                                             "&postid=SF1%26type%3Dx%23y#result&ui-state=dialog");
}

TEST_F(LMExpressInfoViewControllerTest, AParcelWithoutASendTimeShowsNoDate)
{
    struct Case {
        const char* name;
        core::Json sendTime;
    };
    // Zero, a missing member and a negative millisecond value all leave the time label empty.
    for (const auto& c : {Case{"zero", 0}, Case{"missing", nullptr}, Case{"before 1970", -1000}}) {
        SCOPED_TRACE(c.name);
        core::Json order = ordertest::orderJson("1", 11, 99, 1);
        if (c.sendTime.is_null())
            order["expressInfo"][0].erase("sendTime");
        else
            order["expressInfo"][0]["sendTime"] = c.sendTime;
        ASSERT_TRUE(openFor(order));
        EXPECT_EQ(cell()->timeLabel()->text(), "");
        EXPECT_EQ(cell()->parcelLabels().size(), 1u) << "the parcel itself still shows";
        ASSERT_TRUE(ui.tapBack());
        ui.playFramesUntilIdle();
    }
}
